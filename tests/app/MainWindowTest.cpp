// The main window driven in-process, as a user would: keys, clicks, the
// browse dialog, a dropped file, and conversion runs. The same cases run on
// every backend of the window layer, through its test driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Application.h"
#include "DialogRecorder.h"
#include "Fonts.h"
#include "FormDriver.h"
#include "PathText.h"
#include "Unit1.h"
#include "VerInfos.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using platform::Key;
using platform::Rect;
using testing_support::DialogRecorder;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Window texts are UTF-8, whatever the system's code page.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The positions the bar was drawn at, in order. Between the steps of a run
// the window paints what needs it, so a position may be drawn twice in a row
// (Qt paints the bar again once it has been shown); only the sequence of
// positions counts.
std::vector<int> DrawnPositions(const std::vector<int>& paints) {
  std::vector<int> positions;
  for (int p : paints) {
    if (positions.empty() || positions.back() != p) positions.push_back(p);
  }
  return positions;
}

// 0 for black, 765 for white.
int Brightness(platform::Color c) {
  return static_cast<int>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF));
}

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::InitializeFramework();
    Fonts::Initialize();
    VerInfos::Initialize();
    platform::SetApplicationTitle(app::kTitle);
  }
  static void TearDownTestSuite() {
    VerInfos::Finalize();
    Fonts::Finalize();
    platform::FinalizeFramework();
  }

  void SetUp() override {
    // Unique per test and per run: test processes may run side by side.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    dir_ = fs::temp_directory_path() /
           ("rpk-window-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(stamp));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    form_ = std::make_unique<app::TFormMain>();
    form_->Form().Show();
    ui_ = platform::FormDriver::Create(form_->Form());
  }

  void TearDown() override {
    platform::SetKeepResponsiveHook(nullptr);
    ui_.reset();
    form_.reset();
    fs::remove_all(dir_);
  }

  // Pixels of the stored layout (96 dots per inch) on the test's screen.
  int S(int pixels) { return platform::ScaleToDpi(pixels, ui_->Dpi()); }

  // The stored layout, scaled to the screen, with every text whole. The
  // client area may be a few pixels off the scaled one (after a move to
  // another screen the system suggests the size of the frame); the anchored
  // controls follow it.
  void ExpectLaidOutForTheScreen() {
    const int dpi = ui_->Dpi();
    const int dx = ui_->ClientRect().width - S(516);
    struct Case {
      const char* name;
      Rect stored;
      int grow, move;  // by dx
    };
    const Case cases[] = {
        {"EditFileName", {16, 56, 404, 20}, 1, 0},  {"ButtonReference", {427, 54, 75, 25}, 0, 1},
        {"ButtonExecute", {427, 96, 73, 41}, 0, 1}, {"ProgressBar", {16, 108, 404, 17}, 1, 0},
        {"ButtonFolder", {16, 131, 75, 22}, 0, 0},
    };
    for (const Case& c : cases) {
      const Rect s = c.stored;
      EXPECT_EQ(ui_->Geometry(c.name),
                (Rect{S(s.left) + c.move * dx, S(s.top), S(s.width) + c.grow * dx, S(s.height)}))
          << c.name << " at " << dpi;
    }
    EXPECT_EQ(ui_->Font("Label1").pixels, S(12)) << dpi;
    // The labels size themselves to their texts: nothing is cut off.
    for (const Case& c : {Case{"Label1", {16, 24}, 0, 0}, Case{"Label2", {16, 109}, 0, 0}}) {
      const Rect r = ui_->Geometry(c.name);
      const Rect text = ui_->TextExtent(c.name);
      EXPECT_EQ(r.left, S(c.stored.left)) << c.name << " at " << dpi;
      EXPECT_EQ(r.top, S(c.stored.top)) << c.name << " at " << dpi;
      EXPECT_GE(r.width, text.width) << c.name << " at " << dpi;
      EXPECT_GE(r.height, text.height) << c.name << " at " << dpi;
    }
    // The box's frame leaves room for its text's whole height.
    form_->EditFileName.SetText("C:\\予定\\gy.rpk");
    EXPECT_GE(ui_->Geometry("EditFileName").height, ui_->TextExtent("EditFileName").height + 4)
        << dpi;
  }

  // Puts `source` into the box as the browse button would and presses the
  // execute button.
  void Run(const fs::path& source) {
    form_->EditFileName.SetText(Utf8(source));
    ui_->Click("ButtonExecute");
  }

  // Runs `input` once, at the `step`th time a run lets the window paint
  // (1: when the bar is shown, then at each new position).
  void AtStep(int step, std::function<void()> input) {
    platform::SetKeepResponsiveHook([this, step, input = std::move(input)] {
      if (++steps_ == step) input();
    });
  }

  // The names in the test's folder, sorted.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
      names.push_back(Utf8(e.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  int steps_ = 0;
  fs::path dir_;
  std::unique_ptr<app::TFormMain> form_;
  std::unique_ptr<platform::FormDriver> ui_;
};

TEST_F(MainWindowTest, StartsWithDisabledButtonHiddenBarAndVersion) {
  EXPECT_EQ(ui_->Caption(), "るぺこデータ → Kestavoデータ変換");
  EXPECT_EQ(ui_->ClientRect(), (Rect{0, 0, S(516), S(157)}));
  EXPECT_EQ(ui_->IconSize(), (Rect{0, 0, 32, 32}));
  EXPECT_FALSE(ui_->Enabled("ButtonExecute"));
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  // When shown, it covers the status label.
  EXPECT_TRUE(ui_->DrawnAbove("ProgressBar", "Label2"));
  EXPECT_FALSE(ui_->Visible("ButtonStop"));
  EXPECT_EQ(ui_->BarPosition("ProgressBar"), 0);
  EXPECT_EQ(ui_->Text("EditFileName"), "");
  EXPECT_EQ(ui_->FocusedControl(), "EditFileName");
  EXPECT_EQ(ui_->Text("Label2"), "ver 1.3.1.6");
  EXPECT_EQ(ui_->Text("Label1"),
            "変換するファイル名を入力してから、「変換実行」ボタンをクリックしてください。");
  EXPECT_EQ(ui_->Text("ButtonExecute"), "変換実行");
  EXPECT_EQ(ui_->Text("ButtonReference"), "参照");
}

TEST_F(MainWindowTest, EveryControlUsesTheInterfaceFont) {
  ASSERT_TRUE(Fonts::InterfaceFont);
  EXPECT_EQ(form_->Form().GetFont(), *Fonts::InterfaceFont);
  for (const char* name :
       {"ButtonExecute", "EditFileName", "ButtonReference", "Label1", "ProgressBar", "Label2"}) {
    const platform::DrawnFont font = ui_->Font(name);
    EXPECT_EQ(font.face, Fonts::InterfaceFont->name) << name;
    EXPECT_EQ(font.points, 9) << name;
    EXPECT_EQ(font.pixels, S(12)) << name;
    // The Windows face is drawn in an installed Japanese one.
    EXPECT_TRUE(font.japanese) << name;
  }
}

TEST_F(MainWindowTest, ButtonFollowsTheText) {
  struct Case {
    const char* typed;
    int characters;
    bool enabled;
  };
  const Case cases[] = {
      {"a", 1, true},
      {"表", 1, true},
      {"   ", 3, true},  // blanks are text too; the run reports the missing file
  };
  for (const Case& c : cases) {
    ui_->Type(c.typed);
    EXPECT_EQ(ui_->Text("EditFileName"), c.typed);
    EXPECT_EQ(ui_->Enabled("ButtonExecute"), c.enabled) << c.typed;
    for (int i = 0; i < c.characters; ++i) ui_->Press(Key::kBackspace);
    EXPECT_EQ(ui_->Text("EditFileName"), "");
    EXPECT_FALSE(ui_->Enabled("ButtonExecute")) << c.typed;
  }
}

TEST_F(MainWindowTest, TabGoesFromTheBoxToBrowseToFolderToExecute) {
  ui_->Type("a");
  ui_->Press(Key::kTab);
  EXPECT_EQ(ui_->FocusedControl(), "ButtonReference");
  ui_->Press(Key::kTab);
  EXPECT_EQ(ui_->FocusedControl(), "ButtonFolder");
  ui_->Press(Key::kTab);
  EXPECT_EQ(ui_->FocusedControl(), "ButtonExecute");
  ui_->Press(Key::kTab);
  EXPECT_EQ(ui_->FocusedControl(), "EditFileName");
}

TEST_F(MainWindowTest, EnterAndSpacePressTheFocusedButton) {
  struct Case {
    Key key;
    int tabs;  // from the file-name box
    DialogKind shown;
  };
  const Case cases[] = {
      {Key::kEnter, 1, DialogKind::kOpenFile},  // the browse button
      {Key::kSpace, 1, DialogKind::kOpenFile},
      {Key::kEnter, 2, DialogKind::kOpenFolder},
      {Key::kSpace, 2, DialogKind::kOpenFolder},
      {Key::kEnter, 3, DialogKind::kErrorMessage},  // execute: no such file
      {Key::kSpace, 3, DialogKind::kErrorMessage},
  };
  ui_->Type("x");
  for (const Case& c : cases) {
    DialogRecorder dialogs;
    dialogs.Queue({false, {}});
    for (int i = 0; i < c.tabs; ++i) ui_->Press(Key::kTab);
    ui_->Press(c.key);
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.tabs;
    EXPECT_EQ(dialogs.shown[0].kind, c.shown);
    // Back to the box.
    for (int i = c.tabs; i < 4; ++i) ui_->Press(Key::kTab);
    ASSERT_EQ(ui_->FocusedControl(), "EditFileName");
  }
}

// As in a dialog whose default button is the execute button, which is not
// drawn as one.
TEST_F(MainWindowTest, EnterInTheBoxRunsWhenTheButtonIsEnabled) {
  DialogRecorder dialogs;
  ui_->Press(Key::kEnter);  // empty box, disabled button
  EXPECT_TRUE(dialogs.shown.empty());

  const fs::path source = dir_ / "enter.rpk";
  WriteFile(source, "a\r\n");
  ui_->Type(Utf8(source));
  ui_->Press(Key::kEnter);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
  EXPECT_EQ(ReadFile(dir_ / "enter.kvd"), "=?/?/? enter\r\na\r\n");
  EXPECT_EQ(ui_->FocusedControl(), "EditFileName");
}

TEST_F(MainWindowTest, DisabledButtonIsDrawnGreyed) {
  const auto darkest = [&](const char* name) {
    const std::vector<platform::Color> colors = ui_->ColorsInside(name);
    int result = 765;
    for (platform::Color c : colors) result = std::min(result, Brightness(c));
    return result;
  };
  // The interface font is black; a disabled button draws its text grey.
  EXPECT_LT(darkest("ButtonReference"), 100);
  EXPECT_GT(darkest("ButtonExecute"), 200);
  ui_->Type("a");
  EXPECT_LT(darkest("ButtonExecute"), 100);
}

TEST_F(MainWindowTest, BrowseConfirmedFillsTheBoxAndOffersTheFileAgain) {
  const fs::path file = dir_ / u8"予定.rpk";
  WriteFile(file, "a\r\n");
  DialogRecorder dialogs;
  dialogs.Queue({true, file});
  ui_->Click("ButtonReference");

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kOpenFile);
  EXPECT_EQ(dialogs.shown[0].filter_names,
            (std::vector<std::string>{"るぺこデータ (*.rpk)", "すべてのファイル (*.*)"}));
  EXPECT_EQ(dialogs.shown[0].default_extension, "rpk");
  EXPECT_TRUE(dialogs.shown[0].multiple_files);
  EXPECT_TRUE(dialogs.shown[0].file_name.empty());
  EXPECT_EQ(ui_->Text("EditFileName"), Utf8(file));
  EXPECT_TRUE(ui_->Enabled("ButtonExecute"));
  // Enter converts the chosen file rather than opening the dialog again.
  EXPECT_EQ(ui_->FocusedControl(), "ButtonExecute");

  dialogs.Queue({false, {}});
  ui_->Click("ButtonReference");
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].file_name, file);
  EXPECT_EQ(ui_->Text("EditFileName"), Utf8(file));
}

TEST_F(MainWindowTest, BrowseCancelledChangesNothing) {
  ui_->Type("x");
  DialogRecorder dialogs;
  dialogs.Queue({false, {}});
  ui_->Click("ButtonReference");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(ui_->Text("EditFileName"), "x");
  EXPECT_TRUE(ui_->Enabled("ButtonExecute"));
}

TEST_F(MainWindowTest, RunConvertsWithProgressAndCompletionText) {
  const fs::path source = dir_ / "work.rpk";
  WriteFile(source, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  ui_->RecordPaints("ProgressBar");
  DialogRecorder dialogs;
  Run(source);

  // Drawn when shown, then at each new position.
  EXPECT_EQ(DrawnPositions(ui_->Paints("ProgressBar")),
            (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
  EXPECT_EQ(ReadFile(dir_ / "work.kvd"), "=?/?/? work\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
}

TEST_F(MainWindowTest, MissingFileIsReportedWithBeepAndNoBar) {
  // After a completed run, so that its text is seen to go.
  const fs::path good = dir_ / "good.rpk";
  WriteFile(good, "a\r\n");
  Run(good);
  ASSERT_EQ(ui_->Text("Label2"), "変換完了！");
  ui_->RecordPaints("ProgressBar");
  DialogRecorder dialogs;
  Run(dir_ / "none.rpk");

  ASSERT_EQ(dialogs.shown.size(), 1u);
  const platform::DialogInfo& box = dialogs.shown[0];
  EXPECT_EQ(box.kind, DialogKind::kErrorMessage);
  EXPECT_EQ(box.caption, "エラー");
  EXPECT_EQ(box.text, "ファイルがありません");
  EXPECT_EQ(box.icon, platform::DialogIcon::kError);
  EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(dialogs.beeps, std::vector<platform::BeepKind>{platform::BeepKind::kExclamation});
  EXPECT_TRUE(ui_->Paints("ProgressBar").empty());
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ui_->Text("Label2"), "変換は完了しませんでした");
}

TEST_F(MainWindowTest, FailedRunShowsDefaultErrorBoxAndHidesTheBar) {
  const fs::path source = dir_ / "block.rpk";
  WriteFile(source, "%\r\nx\r\n");
  DialogRecorder dialogs;
  Run(source);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  const platform::DialogInfo& box = dialogs.shown[0];
  EXPECT_EQ(box.kind, DialogKind::kDefaultError);
  EXPECT_EQ(box.caption, "るぺこデータ → Kestavoデータ変換");
  // ")" sorts before ".", so no full stop is added.
  EXPECT_EQ(box.text, "リストのインデックスが範囲を超えています (-1)");
  EXPECT_EQ(box.icon, platform::DialogIcon::kError);
  EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
  EXPECT_TRUE(dialogs.beeps.empty());
  // No bar stopped half-way, and the label says the run did not complete.
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ui_->Text("Label2"), "変換は完了しませんでした");
  EXPECT_FALSE(fs::exists(dir_ / "block.kvd"));

  // The window stays usable.
  const fs::path good = dir_ / "good.rpk";
  WriteFile(good, "a\r\n");
  Run(good);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
}

// A source named like its target would be destroyed by the save: refused
// before the bar is shown, and the file stays as it was.
TEST_F(MainWindowTest, SourceThatIsItsOwnTargetIsRefused) {
  const fs::path source = dir_ / "same.kvd";
  WriteFile(source, "a\r\n");
  DialogRecorder dialogs;
  Run(source);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kDefaultError);
  // The sentence ends with "。": the default error box adds no ".".
  EXPECT_EQ(dialogs.shown[0].text,
            "ファイル \"" + Utf8(source) +
                "\" は変換元と同じファイルのため、変換結果で上書きできません。");
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ReadFile(source), "a\r\n");
}

// The stored layout is in pixels at 96 dots per inch; on a screen of
// another scale (the tests run at 100 %, 150 % and 200 %) positions, sizes,
// the client area and the font grow in proportion, and every text fits.
TEST_F(MainWindowTest, LayoutAndFontScaleWithTheScreen) {
  const int dpi = ui_->Dpi();
  // The scale the run was started with: Qt's QT_SCALE_FACTOR, or the dpi
  // given to Wine's screen.
  if (const char* factor = std::getenv("QT_SCALE_FACTOR")) {
    EXPECT_EQ(dpi, static_cast<int>(std::lround(96 * std::atof(factor))));
  } else if (const char* wanted = std::getenv("RPK_TEST_DPI")) {
    EXPECT_EQ(dpi, std::atoi(wanted));
  } else {
    EXPECT_EQ(dpi, 96);
  }
  if (dpi == 144) {
    EXPECT_EQ(ui_->ClientRect(), (Rect{0, 0, 774, 236}));
  }
  ExpectLaidOutForTheScreen();
}

// Moved onto a screen of another scale, the window is laid out for that.
TEST_F(MainWindowTest, LaidOutAgainOnAScreenOfAnotherScale) {
  const int dpi = ui_->Dpi();
  // Half a step of 96 more: a window that outgrows the test's screen would
  // be cut to it.
  if (!ui_->MoveToScreenOfDpi(dpi + 48)) {
    GTEST_SKIP() << "the toolkit lays out a window moved between screens itself";
  }
  EXPECT_EQ(ui_->Dpi(), dpi + 48);
  // The window grew with the scale, give or take the frame's pixels (the
  // height also the caption's, which a staged move leaves at the real
  // screen's scale).
  EXPECT_NEAR(ui_->ClientRect().width, S(516), S(4));
  ExpectLaidOutForTheScreen();
  ASSERT_TRUE(ui_->MoveToScreenOfDpi(dpi));
  EXPECT_NEAR(ui_->ClientRect().width, S(516), S(4));
  ExpectLaidOutForTheScreen();
}

TEST_F(MainWindowTest, WideningMovesButtonsAndStretchesBoxAndBar) {
  const int dx = S(616) - S(516);
  ui_->Resize(S(616), S(257));
  struct Case {
    const char* name;
    Rect geometry;
  };
  const Case cases[] = {
      {"EditFileName", {S(16), S(56), S(404) + dx, S(20)}},
      {"ButtonReference", {S(427) + dx, S(54), S(75), S(25)}},
      {"ButtonExecute", {S(427) + dx, S(96), S(73), S(41)}},
      {"ProgressBar", {S(16), S(108), S(404) + dx, S(17)}},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_->Geometry(c.name), c.geometry) << c.name;
  // The labels keep their place.
  for (const Case& c : {Case{"Label1", {S(16), S(24)}}, Case{"Label2", {S(16), S(109)}}}) {
    const Rect r = ui_->Geometry(c.name);
    EXPECT_EQ(r.left, c.geometry.left) << c.name;
    EXPECT_EQ(r.top, c.geometry.top) << c.name;
  }
}

// What Explorer's "copy as path" gives: the path in double quotes.
TEST_F(MainWindowTest, OnePairOfSurroundingQuotesIsNoPartOfThePath) {
  const fs::path source = dir_ / "quoted.rpk";
  WriteFile(source, "a\r\n");
  const std::string path = Utf8(source);
  struct Case {
    std::string typed;
    bool converted;
  };
  const Case cases[] = {
      {"\"" + path + "\"", true},   {path, true}, {"\"\"" + path + "\"\"", false},  // one pair only
      {"\"" + path, false},          // both ends or none
      {" \"" + path + "\"", false},  // the quotes must surround the whole text
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "quoted.kvd");
    DialogRecorder dialogs;
    form_->EditFileName.SetText(c.typed);
    ui_->Click("ButtonExecute");
    EXPECT_EQ(fs::exists(dir_ / "quoted.kvd"), c.converted) << c.typed;
    EXPECT_EQ(dialogs.shown.empty(), c.converted) << c.typed;
  }
}

// Where a name may hold double quotes, a file whose name is the text as
// typed, quotes and all, is that file.
TEST_F(MainWindowTest, QuotesStayWhenTheTextAsTypedNamesAFile) {
  EXPECT_EQ(app::PathInBox("\"a b.rpk\""), fs::path("a b.rpk"));
  EXPECT_EQ(app::PathInBox("\""), fs::path("\""));
  EXPECT_EQ(app::PathInBox("\"\""), fs::path());
#ifndef _WIN32
  const fs::path quoted = dir_ / "\"x.rpk\"";
  WriteFile(quoted, "a\r\n");
  const std::string typed = "\"" + Utf8(dir_) + "/\"x.rpk\"\"";  // "DIR/"x.rpk""
  EXPECT_EQ(app::PathInBox(Utf8(quoted)), quoted);
  EXPECT_EQ(app::PathInBox(typed), fs::path(Utf8(dir_) + "/\"x.rpk\""));
#endif
}

// A long run keeps the window painting and answering the system (asked from
// another thread, as the system asks to find hung windows), while the bar
// shows the same positions as ever.
TEST_F(MainWindowTest, WindowAnswersDuringARun) {
  const fs::path source = dir_ / "long.rpk";
  {
    std::string lines;
    // 仕事始め in code page 932, as sources are.
    for (int i = 0; i < 400000; ++i) {
      lines += "2026/01/05 \"\x8E\x64\x8E\x96\x8E\x6E\x82\xDF\" &f($red,09:00)\r\n";
    }
    WriteFile(source, lines);
  }
  form_->EditFileName.SetText(Utf8(source));
  ui_->RecordPaints("ProgressBar");
  std::atomic<bool> ended = false;
  int answered_during_run = 0;
  std::thread asker([&] {
    while (!ended) {
      if (ui_->AskVisible("ProgressBar", std::chrono::milliseconds(50)).value_or(false)) {
        ++answered_during_run;
      }
    }
  });
  // Give the asker time to ask before the run starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DialogRecorder dialogs;
  ui_->Click("ButtonExecute");
  ended = true;
  asker.join();

  EXPECT_GT(answered_during_run, 0);
  std::vector<int> positions(101);  // 100 from 200 lines on
  for (int i = 0; i <= 100; ++i) positions[i] = i;
  EXPECT_EQ(DrawnPositions(ui_->Paints("ProgressBar")), positions);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
}

// Keys pressed during a run are dropped, not handed on after it: a second
// Enter would convert again, Tab and Enter would open the dialog.
TEST_F(MainWindowTest, InputDuringARunIsDropped) {
  const fs::path source = dir_ / "keys.rpk";
  WriteFile(source, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  ui_->Type(Utf8(source));
  ui_->RecordPaints("ProgressBar");
  DialogRecorder dialogs;
  struct Seen {
    bool box = true, browse = true, folder = true, execute = true, execute_shown = false,
         browse_shown = true, stop_shown = false;
    Rect stop;
  } seen;
  AtStep(3, [&] {
    seen = {ui_->Enabled("EditFileName"),  ui_->Enabled("ButtonReference"),
            ui_->Enabled("ButtonFolder"),  ui_->Enabled("ButtonExecute"),
            ui_->Visible("ButtonExecute"), ui_->Visible("ButtonReference"),
            ui_->Visible("ButtonStop"),    ui_->Geometry("ButtonStop")};
    ui_->Press(Key::kEnter);
    ui_->Press(Key::kSpace);
    ui_->Type("x");
    ui_->Press(Key::kBackspace);
    ui_->Press(Key::kTab);
    ui_->Press(Key::kEnter);
  });
  ui_->Press(Key::kEnter);

  // Greyed while it ran, the stop button in the browse button's place,
  // beside the execute button: a second click where that one stands (a
  // double click) lands on nothing that takes it.
  EXPECT_FALSE(seen.box);
  EXPECT_FALSE(seen.browse);
  EXPECT_FALSE(seen.folder);
  EXPECT_FALSE(seen.execute);
  EXPECT_TRUE(seen.execute_shown);
  EXPECT_FALSE(seen.browse_shown);
  EXPECT_TRUE(seen.stop_shown);
  EXPECT_EQ(seen.stop, ui_->Geometry("ButtonReference"));
  const Rect execute = ui_->Geometry("ButtonExecute");
  EXPECT_TRUE(seen.stop.top + seen.stop.height <= execute.top ||
              execute.top + execute.height <= seen.stop.top)
      << "the stop button overlaps the execute button";
  // One run: a second would have drawn the bar again and found the target
  // unchanged.
  EXPECT_EQ(DrawnPositions(ui_->Paints("ProgressBar")),
            (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
  EXPECT_EQ(ui_->Text("EditFileName"), Utf8(source));
  EXPECT_TRUE(ui_->Enabled("EditFileName"));
  EXPECT_TRUE(ui_->Enabled("ButtonReference"));
  EXPECT_TRUE(ui_->Enabled("ButtonExecute"));
  EXPECT_TRUE(ui_->Visible("ButtonExecute"));
  EXPECT_TRUE(ui_->Visible("ButtonReference"));
  EXPECT_FALSE(ui_->Visible("ButtonStop"));
  EXPECT_EQ(ui_->FocusedControl(), "EditFileName");
}

// Esc or the stop button ends a run; the target is as it was before it.
TEST_F(MainWindowTest, StoppedRunLeavesTheTargetAsItWas) {
  struct Case {
    const char* how;
    bool target_existed;
  };
  const Case cases[] = {
      {"Esc", false},
      {"Esc", true},
      {"ButtonStop", false},
      {"ButtonStop", true},
  };
  const fs::path source = dir_ / "stop.rpk";
  const fs::path target = dir_ / "stop.kvd";
  WriteFile(source, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  for (const Case& c : cases) {
    const std::string what = std::string(c.how) + (c.target_existed ? ", old target" : "");
    fs::remove(target);
    if (c.target_existed) WriteFile(target, "old\r\n");
    DialogRecorder dialogs;
    steps_ = 0;
    AtStep(3, [&] {
      if (std::string_view(c.how) == "Esc") {
        ui_->Press(Key::kEscape);
      } else {
        ui_->Click("ButtonStop");
      }
    });
    Run(source);
    platform::SetKeepResponsiveHook(nullptr);

    EXPECT_TRUE(dialogs.shown.empty()) << what;
    EXPECT_FALSE(ui_->Visible("ProgressBar")) << what;
    EXPECT_EQ(ui_->Text("Label2"), "変換を中止しました") << what;
    // No temporary file either.
    EXPECT_EQ(Names(), c.target_existed ? (std::vector<std::string>{"stop.kvd", "stop.rpk"})
                                        : std::vector<std::string>{"stop.rpk"})
        << what;
    if (c.target_existed) {
      EXPECT_EQ(ReadFile(target), "old\r\n") << what;
    }
    EXPECT_TRUE(ui_->Enabled("ButtonExecute")) << what;
  }
}

// The close box during a run asks whether to stop it and close.
TEST_F(MainWindowTest, CloseDuringARunAsks) {
  struct Case {
    std::size_t answer;
    bool converted;
  };
  const Case cases[] = {{0, false}, {1, true}};
  const fs::path source = dir_ / "close.rpk";
  WriteFile(source, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  for (const Case& c : cases) {
    fs::remove(dir_ / "close.kvd");
    form_->Form().Show();
    DialogRecorder dialogs;
    dialogs.Queue({true, {}, c.answer});
    steps_ = 0;
    AtStep(3, [&] { form_->Form().Close(); });
    Run(source);
    platform::SetKeepResponsiveHook(nullptr);

    ASSERT_EQ(dialogs.shown.size(), 1u) << c.answer;
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kQuestion);
    EXPECT_EQ(dialogs.shown[0].caption, "るぺこデータ → Kestavoデータ変換");
    EXPECT_EQ(dialogs.shown[0].text, "変換中です。変換を中止して閉じますか？");
    EXPECT_EQ(dialogs.shown[0].buttons, (std::vector<std::string>{"中止して閉じる", "続ける"}));
    EXPECT_EQ(fs::exists(dir_ / "close.kvd"), c.converted) << c.answer;
    EXPECT_EQ(form_->Form().Visible(), c.converted) << c.answer;
  }
}

// A source that an editor saved as UTF-8 is converted only when the user
// says so, and then from UTF-8: the result is its Shift-JIS twin's.
TEST_F(MainWindowTest, SourceInUtf8IsConvertedFromItOnlyWhenAsked) {
  const fs::path source = dir_ / "u.rpk";
  const fs::path target = dir_ / "u.kvd";
  WriteFile(source, "予定です\r\nE:会議\r\n");
  // 予定です and 会議 in code page 932.
  const std::string twin = "=?/?/? u\r\n\x97\x5C\x92\xE8\x82\xC5\x82\xB7\r\nD:\x89\xEF\x8B\x63\r\n";
  struct Case {
    std::size_t answer;
    bool converted;
    std::string status;
  };
  const Case cases[] = {{0, true, "変換完了！"}, {1, false, "変換は完了しませんでした"}};
  for (const Case& c : cases) {
    fs::remove(target);
    DialogRecorder dialogs;
    dialogs.Queue({true, {}, c.answer});
    Run(source);

    ASSERT_EQ(dialogs.shown.size(), 1u) << c.answer;
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kQuestion);
    EXPECT_EQ(
        dialogs.shown[0].text,
        "ファイル " + Utf8(source) +
            " は Shift-JIS ではなく UTF-8 で保存されています (メモ帳などで保存し直したファイル)。"
            "UTF-8 から変換しますか？");
    EXPECT_EQ(dialogs.shown[0].buttons,
              (std::vector<std::string>{"UTF-8 から変換する", "キャンセル"}));
    EXPECT_EQ(fs::exists(target), c.converted) << c.answer;
    if (c.converted) {
      EXPECT_EQ(ReadFile(target), twin);
    }
    EXPECT_FALSE(ui_->Visible("ProgressBar")) << c.answer;
    EXPECT_EQ(ui_->Text("Label2"), c.status) << c.answer;
  }
}

// A target that exists and differs is replaced only when the user says so;
// nothing is asked when it already holds the result.
TEST_F(MainWindowTest, ExistingTargetIsReplacedOnlyWhenTheUserSaysSo) {
  const fs::path source = dir_ / "r.rpk";
  const fs::path target = dir_ / "r.kvd";
  const std::string result = "=?/?/? r\r\na\r\n";
  WriteFile(source, "a\r\n");
  struct Case {
    std::size_t answer;
    std::string target, backup, status;
  };
  const Case cases[] = {
      {0, result, "", "変換完了！"},
      {1, result, "old\r\n", "変換完了！"},
      {2, "old\r\n", "", "変換結果は保存しませんでした"},
  };
  for (const Case& c : cases) {
    fs::remove(dir_ / "r.kvd.bak");
    WriteFile(target, "old\r\n");
    DialogRecorder dialogs;
    dialogs.Queue({true, {}, c.answer});
    Run(source);

    ASSERT_EQ(dialogs.shown.size(), 1u) << c.answer;
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kQuestion);
    EXPECT_EQ(dialogs.shown[0].text,
              "ファイル \"" + Utf8(fs::absolute(target)) +
                  "\" は既にあり、変換結果と内容が異なります。置き換えますか？");
    EXPECT_EQ(
        dialogs.shown[0].buttons,
        (std::vector<std::string>{"置き換える", "バックアップを残して置き換える", "キャンセル"}));
    EXPECT_EQ(ReadFile(target), c.target) << c.answer;
    EXPECT_EQ(fs::exists(dir_ / "r.kvd.bak"), !c.backup.empty()) << c.answer;
    if (!c.backup.empty()) {
      EXPECT_EQ(ReadFile(dir_ / "r.kvd.bak"), c.backup);
    }
    EXPECT_EQ(ui_->Text("Label2"), c.status) << c.answer;
    EXPECT_FALSE(ui_->Visible("ProgressBar")) << c.answer;
  }

  // Holding the result already: not asked, not rewritten.
  WriteFile(target, result);
  const auto stamp = fs::last_write_time(target) - std::chrono::hours(24);
  fs::last_write_time(target, stamp);
  DialogRecorder dialogs;
  Run(source);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ReadFile(target), result);
  EXPECT_EQ(fs::last_write_time(target), stamp);
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！ (変換先は同じ内容のため、書き換えていません)");
}

// Several files and folders: the batch's plan and execution, the position
// in the instruction line, and the list of what each source came to.
class ManyFilesTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    fs::create_directories(dir_ / "in");
    WriteFile(dir_ / "in" / "a.rpk", "a\r\n");
    WriteFile(dir_ / "in" / "b.RPK", "E:b\r\n");
    WriteFile(dir_ / "in" / "bad.rpk", "%\r\nx\r\n");  // the index error
    WriteFile(dir_ / "in" / "c.txt", "not a source\r\n");
    WriteFile(dir_ / u8"予定2019.rpk", "z\r\n");
  }

  fs::path In(const char* name) { return dir_ / "in" / name; }
  fs::path Z() { return dir_ / u8"予定2019.rpk"; }

  // The results in source order: a folder's in name order, then the file.
  std::vector<std::string> ExpectedLines() {
    return {Utf8(In("a.rpk")) + ": 変換しました (2 行)",
            Utf8(In("b.RPK")) + ": 変換しました (2 行)",
            Utf8(In("bad.rpk")) + ": リストのインデックスが範囲を超えています (-1)",
            Utf8(Z()) + ": 変換しました (2 行)"};
  }
  void ExpectTargets() {
    EXPECT_EQ(ReadFile(dir_ / "in" / "a.kvd"), "=?/?/? a\r\na\r\n");
    EXPECT_EQ(ReadFile(dir_ / "in" / "b.kvd"), "=?/?/? b\r\nD:b\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "in" / "bad.kvd"));
    EXPECT_FALSE(fs::exists(dir_ / "in" / "c.kvd"));
    // The header names the source in code page 932.
    EXPECT_EQ(ReadFile(dir_ / u8"予定2019.kvd"),
              "=?/?/? \x97\x5c\x92\xe8"
              "2019\r\nz\r\n");
  }
};

TEST_F(ManyFilesTest, DroppedFolderAndFileAreConvertedInTurn) {
  ASSERT_TRUE(ui_->DropFiles({dir_ / "in", Z()}));
  // Each path in quotes, a blank between them.
  std::string quoted;
  for (const fs::path& p : {dir_ / "in", Z()}) {
    quoted.append(quoted.empty() ? "\"" : " \"").append(Utf8(p)).append("\"");
  }
  EXPECT_EQ(ui_->Text("EditFileName"), quoted);
  ui_->RecordPaints("ProgressBar");
  std::vector<std::string> positions;
  platform::SetKeepResponsiveHook([&] {
    const std::string text = ui_->Text("Label1");
    if (positions.empty() || positions.back() != text) positions.push_back(text);
  });
  DialogRecorder dialogs;
  dialogs.Queue({true, {}, 1});  // copy the list, then the box closes
  ui_->Click("ButtonExecute");
  platform::SetKeepResponsiveHook(nullptr);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  const platform::DialogInfo& list = dialogs.shown[0];
  EXPECT_EQ(list.kind, DialogKind::kResultList);
  EXPECT_EQ(list.caption, "るぺこデータ → Kestavoデータ変換");
  EXPECT_EQ(list.text, "変換 3 件、スキップ 0 件、失敗 1 件");
  EXPECT_EQ(list.buttons, (std::vector<std::string>{"フォルダーを開く", "一覧をコピー", "閉じる"}));
  EXPECT_EQ(list.lines, ExpectedLines());
  std::string copied = list.text + "\n";
  for (const std::string& line : ExpectedLines()) copied += line + "\n";
  EXPECT_EQ(platform::ClipboardText(), copied);
  ExpectTargets();
  // The bar shows the whole batch: a quarter for each source.
  const std::vector<int> drawn = DrawnPositions(ui_->Paints("ProgressBar"));
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  EXPECT_EQ(drawn.back(), 75);
  // The instruction line says where the batch is, then comes back.
  const std::string instruction =
      "変換するファイル名を入力してから、「変換実行」ボタンをクリックしてください。";
  EXPECT_EQ(positions, (std::vector<std::string>{instruction, "1/4 件 変換中: a.rpk",
                                                 "2/4 件 変換中: b.RPK", "3/4 件 変換中: bad.rpk",
                                                 "4/4 件 変換中: 予定2019.rpk", instruction}));
  EXPECT_EQ(ui_->Text("Label1"), instruction);
  EXPECT_EQ(ui_->Text("Label2"), "変換は完了しませんでした");
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
}

// A folder typed into the box, or chosen with the folder button, is a batch
// of its sources.
TEST_F(ManyFilesTest, FolderInTheBoxIsABatch) {
  fs::remove(In("bad.rpk"));
  DialogRecorder dialogs;
  dialogs.Queue({true, dir_ / "in"});
  ui_->Click("ButtonFolder");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kOpenFolder);
  EXPECT_EQ(fs::path(PathText::FromUtf8(ui_->Text("EditFileName"))), dir_ / "in");
  EXPECT_EQ(ui_->FocusedControl(), "ButtonExecute");
  ui_->Press(Key::kEnter);

  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].kind, DialogKind::kResultList);
  EXPECT_EQ(dialogs.shown[1].text, "変換 2 件、スキップ 0 件、失敗 0 件");
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
}

// Existing targets that differ from their results: one question for the
// whole batch, and each answer does what it says; a target that already
// holds its result is left alone whatever the answer.
TEST_F(ManyFilesTest, DifferingTargetsAreAskedAboutOnce) {
  fs::remove(In("bad.rpk"));
  struct Case {
    std::size_t answer;
    std::string a, backup, a_line;
    bool converted;
  };
  const std::string a_result = "=?/?/? a\r\na\r\n";
  const std::string a_kvd = Utf8(In("a.kvd"));
  const Case cases[] = {
      {0, a_result, "", "変換しました (2 行)", true},
      {1, a_result, "old\r\n", "変換しました (2 行)", true},
      {2, "old\r\n", "", "ファイル \"" + a_kvd + "\" は既にあるため、変換しませんでした", true},
      {3, "old\r\n", "", "", false},
  };
  for (const Case& c : cases) {
    for (const char* name : {"a.kvd.bak", "b.kvd"}) fs::remove(dir_ / "in" / name);
    WriteFile(In("a.kvd"), "old\r\n");
    WriteFile(In("b.kvd"), "=?/?/? b\r\nD:b\r\n");
    const auto stamp = fs::last_write_time(In("b.kvd")) - std::chrono::hours(24);
    fs::last_write_time(In("b.kvd"), stamp);
    DialogRecorder dialogs;
    dialogs.Queue({true, {}, c.answer});
    dialogs.Queue({true, {}, 2});
    Run(dir_ / "in");

    ASSERT_EQ(dialogs.shown.size(), c.converted ? 2u : 1u) << c.answer;
    EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kQuestion);
    EXPECT_EQ(dialogs.shown[0].text,
              "変換結果と内容が異なる変換先のファイルが既に 1 件あります。どうしますか？ "
              "(同じ内容のもの 1 件は、そのままにします)");
    EXPECT_EQ(dialogs.shown[0].buttons,
              (std::vector<std::string>{"置き換える", "バックアップを残して置き換える",
                                        "既にあるものは変換しない", "キャンセル"}));
    EXPECT_EQ(ReadFile(In("a.kvd")), c.a) << c.answer;
    EXPECT_EQ(fs::exists(In("a.kvd.bak")), !c.backup.empty()) << c.answer;
    if (!c.backup.empty()) {
      EXPECT_EQ(ReadFile(In("a.kvd.bak")), c.backup) << c.answer;
    }
    // The identical one is neither rewritten nor backed up.
    EXPECT_EQ(ReadFile(In("b.kvd")), "=?/?/? b\r\nD:b\r\n") << c.answer;
    EXPECT_EQ(fs::last_write_time(In("b.kvd")), stamp) << c.answer;
    EXPECT_FALSE(fs::exists(In("b.kvd.bak"))) << c.answer;
    EXPECT_FALSE(ui_->Visible("ProgressBar")) << c.answer;
    if (!c.converted) {
      EXPECT_EQ(ui_->Text("Label2"), "変換結果は保存しませんでした");
      continue;
    }
    const std::vector<std::string>& lines = dialogs.shown[1].lines;
    ASSERT_EQ(lines.size(), 2u) << c.answer;
    EXPECT_EQ(lines[0], Utf8(In("a.rpk")) + ": " + c.a_line);
    // Skipped under "keep the existing ones", else left alone as it is.
    EXPECT_EQ(lines[1],
              Utf8(In("b.RPK")) + ": ファイル \"" + Utf8(In("b.kvd")) +
                  (c.answer == 2 ? "\" は既にあるため、変換しませんでした"
                                 : "\" は既に変換結果と同じ内容のため、書き込みませんでした"))
        << c.answer;
    EXPECT_EQ(ui_->Text("Label2"), "変換完了！") << c.answer;
  }
}

// Run again over targets that all hold their results already (or none yet):
// nothing is asked, and the old targets are left as they are. Before the
// question would come, the existing targets are compared in a run of their
// own, which the instruction line names.
TEST_F(ManyFilesTest, IdenticalTargetsAreNotAskedAbout) {
  fs::remove(In("bad.rpk"));
  WriteFile(In("a.kvd"), "=?/?/? a\r\na\r\n");
  WriteFile(In("b.kvd"), "=?/?/? b\r\nD:b\r\n");
  std::vector<fs::file_time_type> stamps;
  for (const char* name : {"a.kvd", "b.kvd"}) {
    stamps.push_back(fs::last_write_time(In(name)) - std::chrono::hours(24));
    fs::last_write_time(In(name), stamps.back());
  }
  form_->OpenFiles({dir_ / "in", Z()});
  std::vector<std::string> positions;
  platform::SetKeepResponsiveHook([&] {
    const std::string text = ui_->Text("Label1");
    if (positions.empty() || positions.back() != text) positions.push_back(text);
  });
  DialogRecorder dialogs;
  dialogs.Queue({true, {}, 2});  // the list: closed
  ui_->Click("ButtonExecute");
  platform::SetKeepResponsiveHook(nullptr);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kResultList);
  EXPECT_EQ(dialogs.shown[0].text, "変換 1 件、スキップ 2 件、失敗 0 件");
  const std::string same = "\" は既に変換結果と同じ内容のため、書き込みませんでした";
  EXPECT_EQ(
      dialogs.shown[0].lines,
      (std::vector<std::string>{Utf8(In("a.rpk")) + ": ファイル \"" + Utf8(In("a.kvd")) + same,
                                Utf8(In("b.RPK")) + ": ファイル \"" + Utf8(In("b.kvd")) + same,
                                Utf8(Z()) + ": 変換しました (2 行)"}));
  ExpectTargets();
  EXPECT_EQ(fs::last_write_time(In("a.kvd")), stamps[0]);
  EXPECT_EQ(fs::last_write_time(In("b.kvd")), stamps[1]);
  EXPECT_FALSE(fs::exists(In("a.kvd.bak")));
  const std::string instruction =
      "変換するファイル名を入力してから、「変換実行」ボタンをクリックしてください。";
  EXPECT_EQ(positions, (std::vector<std::string>{instruction, "1/2 件 変換先と比較中: a.rpk",
                                                 "2/2 件 変換先と比較中: b.RPK", instruction,
                                                 "1/3 件 変換中: a.rpk", "2/3 件 変換中: b.RPK",
                                                 "3/3 件 変換中: 予定2019.rpk", instruction}));
  EXPECT_EQ(ui_->Text("Label2"), "変換完了！");
}

// Esc while the existing targets are compared: nothing is asked, nothing
// is written.
TEST_F(ManyFilesTest, StoppedCompareWritesNothing) {
  fs::remove(In("bad.rpk"));
  WriteFile(In("a.kvd"), "old\r\n");
  AtStep(2, [&] { ui_->Press(Key::kEscape); });
  DialogRecorder dialogs;
  Run(dir_ / "in");

  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ReadFile(In("a.kvd")), "old\r\n");
  EXPECT_FALSE(fs::exists(In("b.kvd")));
  EXPECT_FALSE(ui_->Visible("ProgressBar"));
  EXPECT_EQ(ui_->Text("Label2"), "変換を中止しました");
  EXPECT_TRUE(ui_->Enabled("ButtonExecute"));
}

// Several files chosen at once in the browse dialog: into the box as a drop
// of them puts them, and Enter converts them as a batch.
TEST_F(ManyFilesTest, SeveralFilesChosenInTheDialogAreABatch) {
  const std::vector<fs::path> chosen = {In("a.rpk"), In("b.RPK"), In("bad.rpk")};
  DialogRecorder dialogs;
  dialogs.Queue({true, {}, 0, chosen});
  dialogs.Queue({true, {}, 2});  // the list: closed
  ui_->Click("ButtonReference");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kOpenFile);
  std::string quoted;
  for (const fs::path& p : chosen) {
    quoted.append(quoted.empty() ? "\"" : " \"").append(Utf8(p)).append("\"");
  }
  EXPECT_EQ(ui_->Text("EditFileName"), quoted);
  EXPECT_EQ(ui_->FocusedControl(), "ButtonExecute");
  ui_->Press(Key::kEnter);

  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].kind, DialogKind::kResultList);
  EXPECT_EQ(dialogs.shown[1].text, "変換 2 件、スキップ 0 件、失敗 1 件");
  std::vector<std::string> expected = ExpectedLines();
  expected.pop_back();  // not chosen
  EXPECT_EQ(dialogs.shown[1].lines, expected);
  EXPECT_EQ(ReadFile(In("a.kvd")), "=?/?/? a\r\na\r\n");
  EXPECT_EQ(ReadFile(In("b.kvd")), "=?/?/? b\r\nD:b\r\n");
  EXPECT_FALSE(fs::exists(In("bad.kvd")));
  EXPECT_FALSE(fs::exists(dir_ / u8"予定2019.kvd"));

  // The dialog offers the first of them again; one file chosen is one file.
  dialogs.Queue({true, Z()});
  ui_->Click("ButtonReference");
  ASSERT_EQ(dialogs.shown.size(), 3u);
  EXPECT_EQ(dialogs.shown[2].file_name, In("a.rpk"));
  EXPECT_EQ(ui_->Text("EditFileName"), Utf8(Z()));
}

// Esc during a batch: the files done stay, the one in flight and those after
// it are not converted, and the list says so.
TEST_F(ManyFilesTest, StoppedBatchKeepsWhatIsDone) {
  fs::remove(In("bad.rpk"));
  WriteFile(In("b.RPK"), "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  form_->OpenFiles({dir_ / "in", Z()});
  // a.rpk: shown, one position; b.RPK: its third position.
  AtStep(5, [&] { ui_->Press(Key::kEscape); });
  DialogRecorder dialogs;
  ui_->Click("ButtonExecute");

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "中止しました。変換 1 件、スキップ 0 件、失敗 0 件");
  EXPECT_EQ(dialogs.shown[0].lines,
            (std::vector<std::string>{Utf8(In("a.rpk")) + ": 変換しました (2 行)",
                                      Utf8(In("b.RPK")) + ": 中止したため、変換しませんでした",
                                      Utf8(Z()) + ": 中止したため、変換しませんでした"}));
  EXPECT_TRUE(fs::exists(In("a.kvd")));
  EXPECT_FALSE(fs::exists(In("b.kvd")));
  EXPECT_FALSE(fs::exists(dir_ / u8"予定2019.kvd"));
  EXPECT_EQ(ui_->Text("Label2"), "変換を中止しました");
}

TEST(SourcesInBoxTest, AQuotedListIsSeveralPaths) {
  struct Case {
    std::string text;
    std::vector<fs::path> paths;
  };
  const Case cases[] = {
      {"\"a.rpk\" \"b c.rpk\"", {"a.rpk", "b c.rpk"}},
      {"\"a.rpk\"  \"dir\"  ", {"a.rpk", "dir"}},
      {"\"a b.rpk\"", {"a b.rpk"}},                // one path in quotes
      {"\"a.rpk\"\"b.rpk\"", {"a.rpk\"\"b.rpk"}},  // no blank between: one path
      {"a.rpk \"b.rpk\"", {"a.rpk \"b.rpk\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(app::SourcesInBox(c.text), c.paths) << c.text;
}

TEST_F(MainWindowTest, DroppedFileGoesIntoTheBox) {
  const fs::path file = dir_ / u8"落とした.rpk";
  WriteFile(file, "a\r\n");
  EXPECT_TRUE(ui_->DropFile(file));
  EXPECT_EQ(ui_->Text("EditFileName"), Utf8(file));
  EXPECT_TRUE(ui_->Enabled("ButtonExecute"));
}

}  // namespace
