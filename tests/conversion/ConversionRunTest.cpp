#include "ConversionRun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ConvertLinesSupport.h"
#include "InterruptCleanup.h"
#include "PathText.h"
#include "SystemErrors.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace {

namespace fs = std::filesystem;
using conversion::RunOutcome;
using PathText::FromUtf8;

// The system's reasons, in its own (Japanese) words on Windows.
#ifdef _WIN32
constexpr char kIsAFolder[] = "アクセスが拒否されました。";
const std::string kNoSuchFolder = SystemErrors::Text(ERROR_PATH_NOT_FOUND);
#else
constexpr char kIsAFolder[] = "Is a directory";
const std::string kNoSuchFolder = "No such file or directory";
#endif

// Records what a run does to its window.
class FakeView : public conversion::RunView {
 public:
  explicit FakeView(fs::path source) : source_(std::move(source)) {}
  fs::path SourcePath() override { return source_; }
  void ShowProgress(bool visible) override { shown.push_back(visible); }
  void SetProgress(int position) override { positions.push_back(position); }
  void SetStatus(std::string_view text) override { status = text; }

  std::vector<bool> shown;
  std::vector<int> positions;
  std::string status = "ver 1.3.1.6";

 private:
  fs::path source_;
};

class ConversionRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("rpk-run-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / PathText::FromUtf8(name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(PathText::ToUtf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(ConversionRun, ConvertsBesideTheSource) {
  const auto source = Write("work.rpk", "a\n%\nb\n%\n&f($x,y)\nE:z\nc\nd");
  FakeView view(source);
  const auto result = conversion::RunConversion(view);
  EXPECT_EQ(RunOutcome::kConverted, result.outcome);
  EXPECT_EQ(dir_ / "work.kvd", result.target);
  EXPECT_EQ("=?/?/? work\r\na|b\r\n&f(1,y,,,$x)\r\nD:z\r\nc\r\nd\r\n", Read(dir_ / "work.kvd"));
  EXPECT_EQ((std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}), view.positions);
  EXPECT_EQ((std::vector<bool>{true, false}), view.shown);
  EXPECT_EQ("変換完了！", view.status);
  EXPECT_EQ((std::vector<std::string>{"work.kvd", "work.rpk"}), Files())
      << "no temporary file left";
}

TEST_F(ConversionRun, ProgressPositionsRoundHalfToEven) {
  const std::pair<std::size_t, std::vector<int>> cases[] = {
      {3, {0, 33, 67}},
      {1, {0}},
      {2, {0, 50}},
  };
  for (const auto& [count, expected] : cases) {
    std::vector<int> positions;
    for (std::size_t i = 0; i < count; ++i)
      positions.push_back(conversion::ProgressPosition(i, count));
    EXPECT_EQ(expected, positions) << count;
  }
  EXPECT_EQ(99, conversion::ProgressPosition(198, 200));
  EXPECT_EQ(100, conversion::ProgressPosition(199, 200));
}

// The view hears of each new position once, in order, and of no line
// between: runs of lines that no rule changes go through the converter at
// once, but never past a line after which the bar moves.
TEST_F(ConversionRun, EveryPositionOnceInOrder) {
  for (const std::size_t count : {std::size_t{199}, std::size_t{200}, std::size_t{1234}}) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += i % 7 == 0 ? "&f($a,b)\r\n" : "plain line\r\n";
    FakeView view(Write("many.rpk", text));
    ASSERT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
    std::vector<int> expected;
    for (std::size_t i = 0; i < count; ++i) {
      const int position = conversion::ProgressPosition(i, count);
      if (expected.empty() || expected.back() != position) expected.push_back(position);
    }
    EXPECT_EQ(expected, view.positions) << count;
  }
}

// Files of several blocks, large enough to be counted and converted in
// parts at once, and written on a thread of their own (from 16 MB on): the
// same bytes as the rules give line by line, and the same positions in the
// same order.
TEST_F(ConversionRun, LargeFileIsConvertedAsLineByLine) {
  // Blocks and calls all over, one block that spans the place where a
  // block of the file would be cut, and long lines that go out in parts.
  std::string mixed = "=2026/01/01 first\r\n";
  for (std::size_t i = 0; mixed.size() < (17 << 20); ++i) {
    mixed += i % 5 == 0 ? "2026/01/02 \"note\" &f($a,b)\r\n" : "2026/01/03 plain\r\n";
    if (i % 11 == 0) mixed += "%\r\nm \"q\"\r\n%\r\n";
    if (i == 40000) mixed += "%\r\n" + std::string(1 << 20, 'x') + "\r\n%\n";
    if (i == 300000) mixed += std::string(3 << 20, 'y') + " &f($a,b)\r\n";
    if (i % 13 == 0) mixed += "E:x E:y\n";
  }
  // The middle of the first block read (a megabyte of whole lines) falls
  // between the CR and the LF of one break.
  std::string short_lines = "\r\n";
  while (short_lines.size() < (3 << 20)) short_lines += "x\r\n";
  for (const std::string& text : {mixed, short_lines}) {
    const auto source = Write("large.rpk", text);
    FakeView view(source);
    const auto result = conversion::RunConversion(view);
    ASSERT_EQ(RunOutcome::kConverted, result.outcome) << result.message;

    const auto lines = TextLines::ReadLines(source);
    std::string expected;
    for (const auto& line : conversion::ConvertLines(lines, "large")) expected += line + "\r\n";
    EXPECT_TRUE(Read(dir_ / "large.kvd") == expected)
        << "the target differs from the rules' result";
    std::vector<int> positions;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int position = conversion::ProgressPosition(i, lines.size());
      if (positions.empty() || positions.back() != position) positions.push_back(position);
    }
    EXPECT_EQ(positions, view.positions);
  }
}

TEST_F(ConversionRun, MissingSource) {
  fs::create_directories(dir_ / "folder.rpk");
  const fs::path sources[] = {"", "   ", dir_ / "none.rpk", dir_ / "folder.rpk"};
  for (const auto& source : sources) {
    FakeView view(source);
    const auto result = conversion::RunConversion(view);
    EXPECT_EQ(RunOutcome::kMissingSource, result.outcome) << source;
    EXPECT_EQ("ファイルがありません", result.message);
    EXPECT_TRUE(view.shown.empty()) << "the bar is not shown";
    EXPECT_EQ("ver 1.3.1.6", view.status);
  }
}

// A path that cannot be followed is no missing file: the user reads why it
// cannot be opened. (Windows: no links in the tests; a name too long there
// is refused as an invalid name, by Wine as a missing one.)
#ifndef _WIN32
TEST_F(ConversionRun, UnreachableSourceKeepsTheSystemsReason) {
  fs::create_symlink("loop", dir_ / "loop");
  const struct {
    fs::path source;
    int error;
  } cases[] = {
      {dir_ / "loop", ELOOP},
      {dir_ / "loop" / "a.rpk", ELOOP},
      {dir_ / (std::string(300, 'a') + ".rpk"), ENAMETOOLONG},
  };
  for (const auto& c : cases) {
    FakeView view(c.source);
    const auto result = conversion::RunConversion(view);
    EXPECT_EQ(RunOutcome::kFailed, result.outcome) << c.source;
    EXPECT_EQ(TextLines::OpenError(c.source, SystemErrors::Text(c.error)).what(), result.message);
    EXPECT_TRUE(view.shown.empty()) << "the bar is not shown";
  }
}
#endif

TEST_F(ConversionRun, EmptyTargetWritesNothingAndLeavesOldTarget) {
  const std::string sources[] = {"", "%", "%\r\n"};
  for (const auto& bytes : sources) {
    const auto source = Write("e.rpk", bytes);
    Write("e.kvd", "old");
    FakeView view(source);
    EXPECT_EQ(RunOutcome::kNothingWritten, conversion::RunConversion(view).outcome);
    EXPECT_EQ("old", Read(dir_ / "e.kvd"));
    EXPECT_EQ((std::vector<bool>{true, false}), view.shown);
    EXPECT_EQ("変換完了！", view.status);
  }
}

TEST_F(ConversionRun, FailuresLeaveOldTargetAndBarVisible) {
  const std::pair<std::string, std::string> cases[] = {
      {"%\r\nmemo\r\n%\r\n", "リストのインデックスが範囲を超えています (-1)"},
      {std::string("a\r\n\0b", 5),
       "ファイル " + PathText::ToUtf8(dir_ / "f.rpk") +
           " のオフセット 3 に NUL 文字があり、その後ろのデータが失われるため読み込めません。"},
  };
  for (const auto& [bytes, message] : cases) {
    const auto source = Write("f.rpk", bytes);
    Write("f.kvd", "old");
    FakeView view(source);
    const auto result = conversion::RunConversion(view);
    EXPECT_EQ(RunOutcome::kFailed, result.outcome);
    EXPECT_EQ(message, result.message);
    EXPECT_EQ(std::vector<bool>{true}, view.shown);
    EXPECT_EQ("ver 1.3.1.6", view.status);
    EXPECT_EQ("old", Read(dir_ / "f.kvd"));
    EXPECT_EQ((std::vector<std::string>{"f.kvd", "f.rpk"}), Files());
  }
}

TEST_F(ConversionRun, TargetNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain.kvd"},
      {"notes.txt", "notes.kvd"},
      {"dot.", "dot.kvd"},
      {"予定表.rpk", "予定表.kvd"},
  };
  for (const auto& [name, target] : cases) {
    FakeView view(Write(name, "x"));
    EXPECT_EQ(dir_ / FromUtf8(target), conversion::RunConversion(view).target);
    EXPECT_TRUE(fs::exists(dir_ / FromUtf8(target))) << target;
  }
  EXPECT_EQ("=?/?/? \x97\x5C\x92\xE8\x95\x5C\r\nx\r\n", Read(dir_ / FromUtf8("予定表.kvd")));
}

#ifndef _WIN32
TEST_F(ConversionRun, ReplacesTargetKeepingItsPermissions) {
  const auto source = Write("p.rpk", "=x");
  const auto target = Write("p.kvd", "old old old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  FakeView view(source);
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  EXPECT_EQ("=x\r\n", Read(target));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
            fs::status(target).permissions() & fs::perms::all);
}
#else
// Windows has no POSIX modes: the file's attributes are what a replaced
// target keeps, and the read-only attribute is what protects it.
TEST_F(ConversionRun, ReplacesTargetKeepingItsAttributes) {
  const auto source = Write("p.rpk", "=x");
  const auto target = Write("p.kvd", "old old old");
  ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
  FakeView view(source);
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  EXPECT_EQ("=x\r\n", Read(target));
  EXPECT_TRUE(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ((std::vector<std::string>{"p.kvd", "p.rpk"}), Files());
}

TEST_F(ConversionRun, ReadOnlyTargetIsNotReplaced) {
  const auto source = Write("r.rpk", "=x");
  const auto target = Write("r.kvd", "old");
  ASSERT_TRUE(::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  FakeView view(source);
  const auto result = conversion::RunConversion(view);
  ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ(
      "ファイル \"" + PathText::ToUtf8(target) + "\" を作成できません。アクセスが拒否されました。",
      result.message);
  EXPECT_EQ("old", Read(target));
  EXPECT_EQ((std::vector<std::string>{"r.kvd", "r.rpk"}), Files()) << "no temporary file left";
}

// The source is read with others allowed to read it, not to write it: a
// program that holds it open for writing keeps the run from starting.
TEST_F(ConversionRun, SourceHeldOpenForWritingCannotBeOpened) {
  const auto source = Write("held.rpk", "x");
  const HANDLE writer =
      ::CreateFileW(source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, writer);
  FakeView view(source);
  const auto result = conversion::RunConversion(view);
  ::CloseHandle(writer);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  // Wine and Windows word the sharing violation differently.
  EXPECT_EQ("ファイル " + PathText::ToUtf8(source) + " は開けません。 " +
                SystemErrors::Text(ERROR_SHARING_VIOLATION),
            result.message);
  EXPECT_EQ((std::vector<std::string>{"held.rpk"}), Files());
}
#endif

// Replacing the target would destroy the source: refused before anything is
// read or written, whichever way the two names meet.
TEST_F(ConversionRun, SourceThatIsItsOwnTargetIsRefused) {
  struct Case {
    std::string source;  // created with the bytes below
    std::string link;    // a symbolic link to the source, when not empty
    std::string hard;    // a second name of the source, when not empty
    std::string output;  // the target given instead of the one beside it
    std::string target;  // named in the message
  };
  const Case cases[] = {
      {"same.kvd", "", "", "", "same.kvd"},
#ifndef _WIN32  // Wine has no symbolic links
      {"s.rpk", "s.kvd", "", "", "s.kvd"},
#endif
      {"h.rpk", "", "h.kvd", "", "h.kvd"},        {"o.rpk", "", "", "o.rpk", "o.rpk"},
      {"sub/../p.rpk", "", "", "p.rpk", "p.rpk"},
  };
  fs::create_directories(dir_ / "sub");
  for (const auto& c : cases) {
    const auto source = dir_ / FromUtf8(c.source);
    Write(c.source, "a\r\nb\r\n");
    if (!c.link.empty()) fs::create_symlink(source.filename(), dir_ / c.link);
    if (!c.hard.empty()) fs::create_hard_link(source, dir_ / FromUtf8(c.hard));
    FakeView view(source);
    conversion::RunOptions options;
    if (!c.output.empty()) options.target_override = dir_ / FromUtf8(c.output);
    const auto result = conversion::RunConversion(view, options);
    EXPECT_EQ(RunOutcome::kFailed, result.outcome) << c.source;
    EXPECT_EQ("ファイル \"" + PathText::ToUtf8(dir_ / FromUtf8(c.target)) +
                  "\" は変換元と同じファイルのため、変換結果で上書きできません。",
              result.message);
    EXPECT_TRUE(view.shown.empty()) << "refused before the bar is shown";
    EXPECT_EQ("a\r\nb\r\n", Read(source)) << c.source;
  }
}

// Standard output appending to the source (a shell's "-o - SRC >> SRC")
// would add the result to what is being read.
TEST_F(ConversionRun, DescriptorOnTheSourceIsRefused) {
  const auto source = Write("d.rpk", "a\r\nb\r\n");
  std::FILE* const out = std::fopen(source.string().c_str(), "ab");
  ASSERT_NE(nullptr, out);
  FakeView view(source);
  conversion::RunOptions options;
  options.target_descriptor = fileno(out);
  const auto result = conversion::RunConversion(view, options);
  std::fclose(out);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ("ファイル \"" + PathText::ToUtf8(source) +
                "\" は変換元と同じファイルのため、変換結果で上書きできません。",
            result.message);
  EXPECT_TRUE(view.shown.empty()) << "refused before the bar is shown";
  EXPECT_EQ("a\r\nb\r\n", Read(source));
}

#ifndef _WIN32  // no named pipes or devices in the file system there
TEST_F(ConversionRun, SourceThatIsNoRegularFile) {
  ASSERT_EQ(0, ::mkfifo((dir_ / "pipe.rpk").c_str(), 0600));
  const fs::path sources[] = {dir_ / "pipe.rpk", "/dev/null"};
  for (const auto& source : sources) {
    FakeView view(source);
    const auto result = conversion::RunConversion(view);
    EXPECT_EQ(RunOutcome::kFailed, result.outcome) << source;
    EXPECT_EQ(
        "ファイル " + PathText::ToUtf8(source) + " は通常のファイルではないため、変換できません。",
        result.message);
    EXPECT_TRUE(view.shown.empty());
  }
  EXPECT_EQ((std::vector<std::string>{"pipe.rpk"}), Files());
}
#endif

#ifndef _WIN32  // Wine has no symbolic links
TEST_F(ConversionRun, TargetThroughALinkReplacesTheLinkedFile) {
  const auto source = Write("l.rpk", "=new");
  const auto real = Write("real.kvd", "old");
  fs::create_symlink(real, dir_ / "l.kvd");
  FakeView view(source);
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  EXPECT_TRUE(fs::is_symlink(dir_ / "l.kvd"));
  EXPECT_EQ("=new\r\n", Read(real));
}

// A link whose file does not exist yet is followed as well: the file it
// names is created and the link stays.
TEST_F(ConversionRun, TargetThroughADanglingLinkCreatesTheLinkedFile) {
  fs::create_directories(dir_ / "out");
  fs::create_symlink("out/chain.kvd", dir_ / "d.kvd");
  fs::create_symlink("real.kvd", dir_ / "out" / "chain.kvd");
  FakeView view(Write("d.rpk", "=new"));
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  EXPECT_TRUE(fs::is_symlink(dir_ / "d.kvd"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "out" / "chain.kvd"));
  EXPECT_EQ("=new\r\n", Read(dir_ / "out" / "real.kvd"));
  EXPECT_EQ((std::vector<std::string>{"d.kvd", "d.rpk", "out"}), Files());

  fs::create_symlink("loop.kvd", dir_ / "loop.kvd");
  conversion::RunOptions options;
  options.target_override = dir_ / "loop.kvd";
  const auto result = conversion::RunConversion(view, options);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ("ファイル \"" + PathText::ToUtf8(dir_ / "loop.kvd") +
                "\" を作成できません。Too many levels of symbolic links",
            result.message);
}
#endif

TEST_F(ConversionRun, TargetThatIsAFolderCannotBeCreated) {
  const auto source = Write("d.rpk", "x");
  fs::create_directories(dir_ / "d.kvd");
  FakeView view(source);
  const auto result = conversion::RunConversion(view);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ("ファイル \"" + PathText::ToUtf8(dir_ / "d.kvd") + "\" を作成できません。" + kIsAFolder,
            result.message);
  EXPECT_EQ((std::vector<std::string>{"d.kvd", "d.rpk"}), Files());
}

TEST_F(ConversionRun, OverrideTargetStillNamesTheSourceInTheHeader) {
  const auto source = Write("src.rpk", "x");
  FakeView view(source);
  conversion::RunOptions options;
  options.target_override = dir_ / "elsewhere.out";
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view, options).outcome);
  EXPECT_EQ("=?/?/? src\r\nx\r\n", Read(dir_ / "elsewhere.out"));
  EXPECT_FALSE(fs::exists(dir_ / "src.kvd"));
}

// What a batch asks of an existing target: left alone when it already holds
// the result (not even its time changes), kept under --no-clobber, and under
// --backup kept as the first free backup, never over an earlier one. A dry
// run says the same without writing.
TEST_F(ConversionRun, ExistingTargetsAsABatchAsks) {
  const std::string result = "=?/?/? s\r\nx\r\n";
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  const struct {
    const char* what;
    std::string old;  // the target's bytes before
    bool dry_run, no_replace, keep_backup;
    RunOutcome outcome;
    std::string after;  // the target's bytes after
    std::vector<std::string> files;
  } cases[] = {
      {"equal: left alone",
       result,
       false,
       false,
       false,
       RunOutcome::kUnchanged,
       result,
       {"s.kvd", "s.rpk"}},
      {"equal, --backup: no backup",
       result,
       false,
       false,
       true,
       RunOutcome::kUnchanged,
       result,
       {"s.kvd", "s.rpk"}},
      {"equal, dry run",
       result,
       true,
       false,
       false,
       RunOutcome::kUnchanged,
       result,
       {"s.kvd", "s.rpk"}},
      {"longer by a byte: replaced",
       result + "x",
       false,
       false,
       false,
       RunOutcome::kConverted,
       result,
       {"s.kvd", "s.rpk"}},
      {"shorter by a byte: replaced",
       result.substr(1),
       false,
       false,
       false,
       RunOutcome::kConverted,
       result,
       {"s.kvd", "s.rpk"}},
      {"--no-clobber: kept",
       "edited",
       false,
       true,
       false,
       RunOutcome::kTargetExists,
       "edited",
       {"s.kvd", "s.rpk"}},
      {"--backup over an earlier backup: numbered",
       "edited",
       false,
       false,
       true,
       RunOutcome::kConverted,
       result,
       {"s.kvd", "s.kvd.bak", "s.kvd.bak.001", "s.rpk"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const auto source = Write("s.rpk", "x");
    const auto target = Write("s.kvd", c.old);
    if (c.keep_backup && c.old != result) Write("s.kvd.bak", "older");
    fs::last_write_time(target, long_ago);
    // As the file system holds it (Windows keeps 100 ns steps).
    const auto stamped = fs::last_write_time(target);
    FakeView view(source);
    conversion::RunOptions options;
    options.dry_run = c.dry_run;
    options.no_replace = c.no_replace;
    options.keep_backup = c.keep_backup;
    options.keep_equal_target = true;
    const auto run = conversion::RunConversion(view, options);
    EXPECT_EQ(c.outcome, run.outcome) << c.what << run.message;
    EXPECT_EQ(c.dry_run ? c.old : c.after, Read(target)) << c.what;
    EXPECT_EQ(c.files, Files()) << c.what;
    if (c.outcome != RunOutcome::kConverted) {
      EXPECT_EQ(stamped, fs::last_write_time(target)) << c.what;
    }
    if (c.files.size() == 4) {
      EXPECT_EQ("older", Read(dir_ / "s.kvd.bak")) << c.what;
      EXPECT_EQ("edited", Read(dir_ / "s.kvd.bak.001")) << c.what;
    }
  }
}

// Lines of about `bytes` of target; 2 MB is more than one write buffer.
std::string DatedLines(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "2026/01/01 x\r\n";
  return lines;
}

// Changes the source with `change` when the first position is shown, that
// is between counting the lines and converting them.
class ChangingView : public FakeView {
 public:
  ChangingView(fs::path source, std::function<bool(const fs::path&)> change)
      : FakeView(std::move(source)), change_(std::move(change)) {}
  void SetProgress(int position) override {
    if (positions.empty()) changed = change_(SourcePath());
    FakeView::SetProgress(position);
  }
  bool changed = false;

 private:
  std::function<bool(const fs::path&)> change_;
};

// A change that appends `more` to the file.
std::function<bool(const fs::path&)> Append(std::string more) {
  return [more](const fs::path& source) {
    std::ofstream out(source, std::ios::app | std::ios::binary);
    return static_cast<bool>(out << more << std::flush);
  };
}

// A file that changes while it is converted would give a target of old and
// new bytes: the run fails instead of showing nonsense or writing half a
// file, whether the line count changes or not. On Windows no program can
// write the source while it is read.
TEST_F(ConversionRun, SourceChangedDuringTheRun) {
  const std::string lines = DatedLines(3 << 20);  // more than one block
  const struct {
    const char* change;
    std::string bytes;
    std::function<bool(const fs::path&)> make;
  } cases[] = {
      {"a line more", lines, Append("more\r\n")},
      {"the last line longer", lines + "no break", Append(" more")},
      {"8 bytes rewritten in place", lines,
       [](const fs::path& source) {
         std::fstream out(source, std::ios::in | std::ios::out | std::ios::binary);
         return static_cast<bool>(out.seekp(1000) << "XXXXXXXX" << std::flush);
       }},
      // Read only once, for counting and converting both.
      {"8 bytes rewritten in place in a small file", DatedLines(4000),
       [](const fs::path& source) {
         std::fstream out(source, std::ios::in | std::ios::out | std::ios::binary);
         return static_cast<bool>(out.seekp(1000) << "XXXXXXXX" << std::flush);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const auto source = Write("change.rpk", c.bytes);
    ChangingView view(source, c.make);
    const auto result = conversion::RunConversion(view);
#ifdef _WIN32
    EXPECT_FALSE(view.changed);
    EXPECT_EQ(RunOutcome::kConverted, result.outcome);
    fs::remove(dir_ / "change.kvd");
    continue;
#endif
    ASSERT_TRUE(view.changed);
    EXPECT_EQ(RunOutcome::kFailed, result.outcome);
    EXPECT_EQ("ファイル " + PathText::ToUtf8(source) + " は変換中に変更されました。",
              result.message);
    EXPECT_EQ((std::vector<std::string>{"change.rpk"}), Files());
  }
}

// Standard output cannot be taken back: of a source that grew, no line
// beyond those counted may reach it, even where blocks of the new lines are
// converted in two halves at once.
TEST_F(ConversionRun, SourceChangedDuringTheRunToAStream) {
  const auto source = Write("grow.rpk", DatedLines(2 << 20));
  std::string more;
  while (more.size() < (3 << 20)) more += "more\r\n";
  ChangingView view(source, Append(more));
  const fs::path out_path = dir_ / "out.txt";
  std::FILE* const out = std::fopen(out_path.string().c_str(), "wb");
  ASSERT_NE(nullptr, out);
  conversion::RunOptions options;
  options.target_descriptor = fileno(out);
  const auto result = conversion::RunConversion(view, options);
  std::fclose(out);
#ifdef _WIN32
  EXPECT_EQ(RunOutcome::kConverted, result.outcome);
  return;
#endif
  ASSERT_TRUE(view.changed);
  EXPECT_EQ("ファイル " + PathText::ToUtf8(source) + " は変換中に変更されました。", result.message);
  EXPECT_EQ(std::string::npos, Read(out_path).find("more"));
}

#ifdef __linux__
// Ctrl-C and the like must reach only the thread that waits for them, never
// one that writes a temporary file: the helper that the run starts inherits
// the block of the thread that installed the cleanup. (The waiting thread
// itself shows them unblocked while it waits.)
TEST_F(ConversionRun, HelperThreadTakesNoInterrupts) {
  TargetFiles::InstallInterruptCleanup();
  class ThreadsView : public FakeView {
   public:
    using FakeView::FakeView;
    void SetProgress(int position) override {
      for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (task.path().filename() == std::to_string(::gettid())) continue;
        std::ifstream name(task.path() / "comm");
        if (std::string comm; std::getline(name, comm) && comm == "interrupts") continue;
        std::ifstream task_status(task.path() / "status");
        for (std::string line; std::getline(task_status, line);) {
          if (line.starts_with("SigBlk:"))
            blocked.push_back(std::stoull(line.substr(7), nullptr, 16));
        }
      }
      FakeView::SetProgress(position);
    }
    std::vector<unsigned long long> blocked;  // the other threads' masks
  } view(Write("big.rpk", DatedLines(3 << 20)));
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: no helper thread";
  ASSERT_FALSE(view.blocked.empty());
  // Those that this process was not started ignoring.
  sigset_t own;
  ASSERT_EQ(0, ::pthread_sigmask(SIG_BLOCK, nullptr, &own));
  ASSERT_EQ(1, sigismember(&own, SIGTERM));
  for (const unsigned long long mask : view.blocked) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      if (sigismember(&own, signal) != 1) continue;
      EXPECT_NE(0u, mask & (1ull << (signal - 1))) << "signal " << signal;
    }
  }
}
#endif

// The longest name the file system takes must still be writable: the
// temporary name must not add to it.
TEST_F(ConversionRun, LongestTargetName) {
  std::string name;
  for (int i = 0; i < 82; ++i) name += "予";  // 246 bytes of UTF-8
  FakeView view(Write(name + ".rpk", "x"));
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  EXPECT_EQ((std::vector<std::string>{name + ".kvd", name + ".rpk"}), Files());
}

// The target is created when the first megabyte is written, in the middle of
// the pass, but a failure to create it shows where a save at the end would
// show it: after the bar has reached its last position.
TEST_F(ConversionRun, CreateErrorComesAfterThePass) {
  const auto source = Write("big.rpk", DatedLines(2 << 20));
  FakeView view(source);
  conversion::RunOptions options;
  options.target_override = dir_ / "no-such-folder" / "big.kvd";
  const auto result = conversion::RunConversion(view, options);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ("ファイル \"" + PathText::ToUtf8(options.target_override) + "\" を作成できません。" +
                kNoSuchFolder,
            result.message);
  EXPECT_EQ(100, view.positions.back());
  EXPECT_EQ(std::vector<bool>{true}, view.shown);

  // An error of the conversion itself still comes first.
  FakeView marker(Write("marker.rpk", "%\r\nmemo\r\n%\r\n" + DatedLines(2 << 20)));
  EXPECT_EQ("リストのインデックスが範囲を超えています (-1)",
            conversion::RunConversion(marker, options).message);
}

// A CommitGroup kept from one group to the next, as a batch keeps it: each
// target comes to its own result, in the order added (written, empty and so
// never created, failed to be created, an old one replaced, one that
// appeared under --no-clobber), and the next group's saves on the same
// threads are as whole. Nothing else is left.
TEST_F(ConversionRun, GroupCommitsKeepEachTargetsOwnResult) {
  Write("old.kvd", "old\r\n");
  Write("theirs.kvd", "theirs\r\n");
  TargetFiles::CommitGroup group;
  struct Row {
    const char* name;
    fs::path target;
    std::string bytes;
    bool no_replace = false;
  };
  const std::string big(3 << 20, 'x');  // larger than the buffer: written while added
  const std::vector<std::vector<Row>> groups = {
      {{"new", dir_ / "new.kvd", "new\r\n"},
       {"empty", dir_ / "empty.kvd", ""},
       {"unmade", dir_ / "no-such-folder" / "x.kvd", "x\r\n"},
       {"replaced", dir_ / "old.kvd", "replaced\r\n"},
       {"appeared", dir_ / "theirs.kvd", "mine\r\n", true}},
      {{"second", dir_ / "second.kvd", "second\r\n"}, {"big", dir_ / "big.kvd", big}},
  };
  std::vector<std::string> said;
  for (const auto& rows : groups) {
    std::vector<std::unique_ptr<TargetFiles::TargetFile>> targets;
    for (const Row& row : rows) {
      targets.push_back(std::make_unique<TargetFiles::TargetFile>(
          row.target, TargetFiles::SaveOptions{.no_replace = row.no_replace}));
      targets.back()->Write(row.bytes);
      group.Add(*targets.back());
    }
    const auto results = group.Commit();
    ASSERT_EQ(rows.size(), results.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string what = results[i].written ? "written" : "not written";
      if (results[i].failure) {
        try {
          std::rethrow_exception(results[i].failure);
        } catch (const TargetFiles::TargetExists&) {
          what = "exists";
        } catch (const TargetFiles::WriteError&) {
          what = "failed";
        }
      }
      said.push_back(std::string(rows[i].name) + ": " + what);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"new: written", "empty: not written", "unmade: failed",
                                      "replaced: written", "appeared: exists", "second: written",
                                      "big: written"}),
            said);
  EXPECT_EQ("new\r\n", Read(dir_ / "new.kvd"));
  EXPECT_EQ("replaced\r\n", Read(dir_ / "old.kvd"));
  EXPECT_EQ("theirs\r\n", Read(dir_ / "theirs.kvd"));
  EXPECT_EQ("second\r\n", Read(dir_ / "second.kvd"));
  EXPECT_EQ(big, Read(dir_ / "big.kvd"));
  EXPECT_EQ((std::vector<std::string>{"big.kvd", "new.kvd", "old.kvd", "second.kvd", "theirs.kvd"}),
            Files());
}

#ifdef _WIN32
// Ctrl-C removes the temporary file from the console's own thread while the
// save still holds it open: the file must allow that, and nothing is left.
TEST_F(ConversionRun, TemporaryFileCanBeRemovedWhileItIsWritten) {
  const auto source = Write("big.rpk", DatedLines(2 << 20));
  const auto target = Write("big.kvd", "old");
  class Interrupter : public FakeView {
   public:
    Interrupter(fs::path source, fs::path dir)
        : FakeView(std::move(source)), dir_(std::move(dir)) {}
    void SetProgress(int position) override {
      if (position >= 90 && !tried) {
        tried = true;
        for (const auto& entry : fs::directory_iterator(dir_)) {
          if (entry.path().extension() == ".tmp")
            removed = ::DeleteFileW(entry.path().c_str()) != 0;
        }
      }
      FakeView::SetProgress(position);
    }
    bool tried = false;
    bool removed = false;

   private:
    fs::path dir_;
  } view(source, dir_);
  conversion::RunConversion(view);
  EXPECT_TRUE(view.removed);
  EXPECT_EQ("old", Read(target));
  EXPECT_EQ((std::vector<std::string>{"big.kvd", "big.rpk"}), Files()) << "no temporary file left";
}
#endif

#ifndef _WIN32  // POSIX modes and owners
// While it is written, the temporary file is no more open than the target it
// replaces, and (for root) belongs to the same owner; nothing of it is left.
TEST_F(ConversionRun, TemporaryFileHasTheTargetsModeFromTheStart) {
  const auto source = Write("private.rpk", DatedLines(2 << 20));
  const auto target = Write("private.kvd", "old");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, ::chown(target.c_str(), 65534, 65534));
  }
  class Watcher : public FakeView {
   public:
    Watcher(fs::path source, fs::path dir) : FakeView(std::move(source)), dir_(std::move(dir)) {}
    void SetProgress(int position) override {
      // Every descriptor open on a file in the folder, other than the source.
      if (position == 90 && (positions.empty() || positions.back() != 90)) {
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
          std::error_code ec;
          const std::string to = fs::read_symlink(fd.path(), ec).string();
          if (ec || to.rfind(dir_.string() + "/", 0) != 0 || to.ends_with(".rpk")) continue;
          struct stat st {};
          if (::stat(fd.path().c_str(), &st) == 0) seen.push_back(st);
        }
      }
      FakeView::SetProgress(position);
    }
    std::vector<struct stat> seen;

   private:
    fs::path dir_;
  } view(source, dir_);
  EXPECT_EQ(RunOutcome::kConverted, conversion::RunConversion(view).outcome);
  ASSERT_EQ(1u, view.seen.size()) << "the temporary file, open while it is written";
  struct stat after {};
  ASSERT_EQ(0, ::stat(target.c_str(), &after));
  for (const struct stat& st : {view.seen[0], after}) {
    EXPECT_EQ(0600, st.st_mode & 07777);
    if (root) {
      EXPECT_EQ(65534u, st.st_uid);
      EXPECT_EQ(65534u, st.st_gid);
    }
  }
  EXPECT_EQ((std::vector<std::string>{"private.kvd", "private.rpk"}), Files());
}

#endif

// A line too long for the memory there is fails like any other error.
TEST_F(ConversionRun, OutOfMemory) {
  class Hungry : public FakeView {
   public:
    using FakeView::FakeView;
    void SetProgress(int) override { throw std::bad_alloc(); }
  } view(Write("m.rpk", DatedLines(2 << 20)));
  const auto result = conversion::RunConversion(view);
  EXPECT_EQ(RunOutcome::kFailed, result.outcome);
  EXPECT_EQ("メモリが不足しています。", result.message);
  EXPECT_EQ((std::vector<std::string>{"m.rpk"}), Files());
}

#ifndef _WIN32  // no full device there
// A large source is written on a thread of its own: its failure still ends
// the run, by name or through a descriptor (which fails at once).
TEST_F(ConversionRun, WriteErrorOnFullDevice) {
  const auto large = Write("large.rpk", DatedLines(17 << 20));
  const auto small = Write("w.rpk", "x");
  for (const bool descriptor : {false, true}) {
    for (const auto& source : {small, large}) {
      FakeView view(source);
      conversion::RunOptions options;
      std::FILE* const full = descriptor ? std::fopen("/dev/full", "wb") : nullptr;
      if (descriptor) {
        ASSERT_NE(nullptr, full);
        options.target_descriptor = fileno(full);
      } else {
        options.target_override = "/dev/full";
      }
      const auto result = conversion::RunConversion(view, options);
      if (full != nullptr) std::fclose(full);
      EXPECT_EQ(RunOutcome::kFailed, result.outcome) << source << " " << descriptor;
      EXPECT_EQ("ストリームへの書き込みエラー", result.message) << source << " " << descriptor;
    }
  }
}
#endif

}  // namespace
