// The plan's executor as the window calls it: without a console, stopped by
// a flag, each file's failure its own.
#include "BatchRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "FailureText.h"
#include "PathText.h"

namespace {

namespace fs = std::filesystem;

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rpk-batch-run-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path data = PathText::FromUtf8(RPK_TEST_DATA);
    for (const char* name : {"a", "b", "c", "d"}) {
      fs::copy_file(data / "calendar.rpk", dir_ / (std::string(name) + ".rpk"));
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  cli::Plan PlanOfFolder() const { return cli::MakePlan({dir_}, {}); }
  bool Written(const char* name) const { return fs::exists(dir_ / (std::string(name) + ".kvd")); }

  fs::path dir_;
};

// The stop flag is looked at before each file starts: those not started
// are not converted, whatever the number at once.
TEST_F(BatchRun, StopLeavesTheRestNotConverted) {
  const cli::Plan plan = PlanOfFolder();
  ASSERT_EQ(4u, plan.items.size());
  for (const unsigned jobs : {1u, 3u}) {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() == ".kvd") fs::remove(entry.path());
    }
    std::atomic<bool> stop{false};
    cli::ExecuteCallbacks callbacks;
    int calls_at_once = 0, most_at_once = 0;
    callbacks.finished = [&](std::size_t, const cli::Outcome&) {
      most_at_once = std::max(most_at_once, ++calls_at_once);
      stop = true;  // after the first file that finishes
      --calls_at_once;
    };
    const auto outcomes = cli::ExecutePlan(plan, {.jobs = jobs, .stop = &stop}, callbacks);
    ASSERT_EQ(4u, outcomes.size());
    int converted = 0, not_converted = 0;
    for (const auto& outcome : outcomes) {
      converted += outcome.kind == cli::Outcome::kConverted;
      not_converted += outcome.kind == cli::Outcome::kNotConverted;
      EXPECT_NE(cli::Count::kFailed, cli::CountOf(outcome));
    }
    EXPECT_EQ(4, converted + not_converted) << jobs;
    EXPECT_LE(1, converted) << jobs;
    EXPECT_LE(1, not_converted) << jobs;
    EXPECT_EQ(1, most_at_once) << jobs;
    if (jobs == 1) {
      EXPECT_EQ(cli::Outcome::kConverted, outcomes[0].kind);
      EXPECT_TRUE(Written("a"));
      EXPECT_FALSE(Written("d"));
    }
  }
}

// Whatever one file throws (here its progress callback) fails that file
// only, with our text.
TEST_F(BatchRun, AThrowFailsOneFile) {
  const cli::Plan plan = PlanOfFolder();
  cli::ExecuteCallbacks callbacks;
  callbacks.progress = [](std::size_t item, int) {
    if (item == 1) throw std::logic_error("broken");
  };
  const auto outcomes = cli::ExecutePlan(plan, {.jobs = 2}, callbacks);
  ASSERT_EQ(4u, outcomes.size());
  EXPECT_EQ(cli::Outcome::kFailed, outcomes[1].kind);
  EXPECT_EQ(FailureText::kInternal, outcomes[1].message);
  for (const std::size_t i : {0u, 2u, 3u}) EXPECT_EQ(cli::Outcome::kConverted, outcomes[i].kind);
  EXPECT_FALSE(Written("b"));
}

// Saves committed in groups by a thread of their own: an item is said
// finished only once its target has its name, however many jobs and however
// many saves may wait; the outcomes are those of saves committed at once,
// and no temporary file stays.
TEST_F(BatchRun, GroupedSavesAreNamedBeforeTheyFinish) {
  const cli::Plan plan = PlanOfFolder();
  ASSERT_EQ(4u, plan.items.size());
  struct Row {
    unsigned jobs, waiting_saves;
  };
  for (const Row row : {Row{1, 0}, Row{1, 1}, Row{1, 64}, Row{3, 2}}) {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() == ".kvd") fs::remove(entry.path());
    }
    cli::ExecuteCallbacks callbacks;
    std::vector<std::size_t> unnamed;
    callbacks.finished = [&](std::size_t item, const cli::Outcome&) {
      if (!fs::is_regular_file(plan.items[item].target)) unnamed.push_back(item);
    };
    const auto outcomes =
        cli::ExecutePlan(plan, {.jobs = row.jobs, .waiting_saves = row.waiting_saves}, callbacks);
    const std::string name =
        std::to_string(row.jobs) + " jobs, " + std::to_string(row.waiting_saves) + " waiting";
    EXPECT_TRUE(unnamed.empty()) << name;
    for (const auto& outcome : outcomes) EXPECT_EQ(cli::Outcome::kConverted, outcome.kind) << name;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      ++files;
      EXPECT_TRUE(entry.path().extension() == ".rpk" || entry.path().extension() == ".kvd")
          << name << ": " << entry.path();
    }
    EXPECT_EQ(8u, files) << name;
  }
}

}  // namespace
