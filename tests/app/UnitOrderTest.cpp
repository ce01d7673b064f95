// Start-up and shutdown of the library units in the program's unit table:
// each unit's work shows in its state at the row where the table says, in
// table order and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CaseTable.h"
#include "DateNames.h"
#include "DayNumbers.h"
#include "FaceNames.h"
#include "Holidays.h"
#include "KvTypes.h"
#include "Notices.h"
#include "SharedInts.h"
#include "Strs.h"
#include "System.h"
#include "TimeNames.h"
#include "UnitTable.h"

namespace {

namespace fs = std::filesystem;

// The rows whose work this test watches; the work of all other rows is left
// out, so the test needs no window system.
const std::set<std::string> kWatchedRows = {
    "case table",  "KvTypes",         "Strs",      "Holidays",  "time names", "date names",
    "day numbers", "shared integers", "face name", "ShowError",
};

int objects_alive = 0;

class Counted : public Notices::TObject {
 public:
  Counted() { ++objects_alive; }
  ~Counted() override { --objects_alive; }
};

// Gives the units that have nothing to do at start-up something that their
// finalisers must release.
void Seed() {
  KvTypes::EmptyValueInfo.Name = "seed";
  Strs::StrFlags.assign(3, 1);
  SharedInts::SharedIntegers.assign({1, 2, 3});
  Notices::SharedObject1 = std::make_unique<Counted>();
  Notices::SharedObject2 = std::make_unique<Counted>();
  Notices::SharedObject3 = std::make_unique<Counted>();
}

// One letter per unit: '-' as loaded (and seeded), 'I' initialised,
// 'F' finalised, '?' anything else.
char Either(bool loaded, bool released) { return loaded ? '-' : released ? 'F' : '?'; }

char CaseTableState() {
  const auto& t = CaseTable::UpperTable;
  if (std::all_of(t.begin(), t.end(), [](std::uint8_t b) { return b == 0; })) return '-';
  return t['a'] == 'A' && t['A'] == 'A' && t[0xE0] == 0xE0 ? 'I' : '?';
}

char KvTypesState() {
  const KvTypes::RValueInfo& v = KvTypes::EmptyValueInfo;
  if (v.Index != -1) return '?';
  return Either(v.Name == "seed", v.Name.empty());
}

template <class... Tables>
char TablesState(const Tables&... tables) {
  const bool full = (... && std::none_of(tables.begin(), tables.end(),
                                         [](std::string_view e) { return e.empty(); }));
  const bool empty = (... && std::all_of(tables.begin(), tables.end(),
                                         [](std::string_view e) { return e.empty(); }));
  return Either(full, empty);
}

char StrsState() {
  const char tables = TablesState(Strs::EmphasisNotes, Strs::FullWidthDigits, Strs::KanjiDigits2);
  if (tables == '-' && !Strs::StrFlags.empty()) return '-';
  if (tables == 'F' && Strs::StrFlags.empty()) return 'F';
  return '?';
}

char HolidaysState() {
  const bool names =
      !Holidays::HolidayTable.front().Name.empty() && !Holidays::HolidayTable.back().Name.empty();
  if (Holidays::Holiday != nullptr) return names ? 'I' : '?';
  return Either(names, !names);
}

char DayNumbersState() {
  const DayNumbers::RDate d = DayNumbers::TodayDate;
  const bool unset = d.Year == 0 && d.Month == 0 && d.Day == 0;
  const bool today = d.Year == 2024 && d.Month == 2 && d.Day == 29 &&
                     DayNumbers::TodayWeekDay == 4 && DayNumbers::TodayDayNumber == 60369;
  const char names = TablesState(DayNumbers::DatePartNames);
  if (names == '-') return unset ? '-' : today ? 'I' : '?';
  // The finaliser keeps the date.
  return names == 'F' && today ? 'F' : '?';
}

char SlotsState() {
  const bool full = Notices::SharedObject1 && Notices::SharedObject2 && Notices::SharedObject3;
  const bool empty = !Notices::SharedObject1 && !Notices::SharedObject2 && !Notices::SharedObject3;
  return Either(full && objects_alive == 3, empty && objects_alive == 0);
}

// In table order: case table, KvTypes, Strs, Holidays, time names, date
// names, day numbers, shared integers, face name, ShowError.
std::string State() {
  return {
      CaseTableState(),
      KvTypesState(),
      StrsState(),
      HolidaysState(),
      TablesState(TimeNames::AmPmEnglish, TimeNames::AmPmJapanese2),
      TablesState(DateNames::EraNames, DateNames::LaterAnniversaryNames),
      DayNumbersState(),
      Either(!SharedInts::SharedIntegers.empty(), SharedInts::SharedIntegers.empty()),
      Either(!FaceNames::DefaultFaceName.empty(), FaceNames::DefaultFaceName.empty()),
      SlotsState(),
  };
}

// "row: state" each time a row's initialiser or finaliser changed the state.
std::vector<std::string> log_lines;
std::string last_state;
std::vector<app::UnitRow> rows;

void Record(const char* row) {
  std::string state = State();
  if (state == last_state) return;
  log_lines.push_back(std::string(row) + ": " + state);
  last_state = std::move(state);
}

template <std::size_t I>
void Initialize() {
  if (rows[I].initialize != nullptr) rows[I].initialize();
  Record(rows[I].name);
}

template <std::size_t I>
void Finalize() {
  if (rows[I].finalize != nullptr) rows[I].finalize();
  Record(rows[I].name);
}

constexpr std::size_t kRowCount = 18;

template <std::size_t... I>
std::vector<app::UnitRow> Recording(std::index_sequence<I...>) {
  return {app::UnitRow{rows[I].name, Initialize<I>, Finalize<I>}...};
}

// Runs start-up and shutdown over the program's table. Returns the exit
// code for the death test: 0 when the log is `expected`.
int StartAndShutDown(const fs::path& dir, const std::vector<std::string>& expected) {
  platform::SetExecutablePathForTesting(dir / "rpk2kvd");
  platform::SetClockForTesting([] { return platform::LocalDate{2024, 2, 29}; });
  Seed();
  for (const app::UnitRow& row : app::ProgramUnits()) {
    rows.push_back(kWatchedRows.contains(row.name) ? row
                                                   : app::UnitRow{row.name, nullptr, nullptr});
  }
  if (rows.size() != kRowCount) {
    std::cerr << "the table has " << rows.size() << " rows";
    return 1;
  }
  const std::vector<app::UnitRow> recording = Recording(std::make_index_sequence<kRowCount>());
  Record("start");
  app::UnitTable table(recording);
  try {
    table.Initialize();
    log_lines.push_back("records: " + std::to_string(Holidays::Holiday->ManualHolidays.size()));
    table.Finalize();
  } catch (const std::exception& e) {
    log_lines.push_back(std::string("error: ") + e.what());
  }
  if (log_lines == expected) return 0;
  std::cerr << "log:\n";
  for (const std::string& line : log_lines) std::cerr << "  " << line << "\n";
  return 1;
}

class UnitOrder : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(testing::TempDir()) / ("unit_order_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path File() const { return dir_ / "Holiday.kvd"; }

  fs::path dir_;
};

// Shutdown after a complete start-up: every finaliser from the bottom up.
const std::vector<std::string> kShutdown = {
    "ShowError: I--I--I--F",   "face name: I--I--I-FF",  "shared integers: I--I--IFFF",
    "day numbers: I--I--FFFF", "date names: I--I-FFFFF", "time names: I--IFFFFFF",
    "Holidays: I--FFFFFFF",    "Strs: I-FFFFFFFF",       "KvTypes: IFFFFFFFFF",
};

std::vector<std::string> CompleteRun(int records) {
  std::vector<std::string> lines = {
      "start: ----------",
      "case table: I---------",
      "Holidays: I--I------",
      "day numbers: I--I--I---",
      "records: " + std::to_string(records),
  };
  lines.insert(lines.end(), kShutdown.begin(), kShutdown.end());
  return lines;
}

TEST_F(UnitOrder, WithoutManualHolidayFile) {
  EXPECT_EXIT(std::exit(StartAndShutDown(dir_, CompleteRun(0))), testing::ExitedWithCode(0), "");
}

TEST_F(UnitOrder, WithManualHolidayFile) {
  std::ofstream(File(), std::ios::binary) << "2024/02/11 A\r\n\r\n2024/02/23 B\r\n";
  EXPECT_EXIT(std::exit(StartAndShutDown(dir_, CompleteRun(3))), testing::ExitedWithCode(0), "");
}

TEST_F(UnitOrder, AFolderNamedLikeTheFileDoesNotCount) {
  fs::create_directory(File());
  EXPECT_EXIT(std::exit(StartAndShutDown(dir_, CompleteRun(0))), testing::ExitedWithCode(0), "");
}

TEST_F(UnitOrder, AnUnreadableFileEndsStartUpAtHolidays) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no /proc/self/mem; its unreadable file and message come with "
                  "the Windows reading of files";
#endif
  // Reading this process's memory from offset 0 fails whatever the file
  // modes, even for root.
  fs::create_symlink("/proc/self/mem", File());
  // The units up to Holidays are finalised back to the first; the later
  // ones are never reached.
  const std::vector<std::string> expected = {
      "start: ----------",
      "case table: I---------",
      "Holidays: I--F------",
      "Strs: I-FF------",
      "KvTypes: IFFF------",
      "error: ファイル " + File().string() + " は開けません。 Input/output error",
  };
  EXPECT_EXIT(std::exit(StartAndShutDown(dir_, expected)), testing::ExitedWithCode(0), "");
}

}  // namespace
