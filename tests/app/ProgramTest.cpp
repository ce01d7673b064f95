// The program block: start-up through a unit table, the window's lifetime
// between start-up and shutdown, and a start-up that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Com.h"
#include "DialogRecorder.h"
#include "FileNames.h"
#include "Fonts.h"
#include "FormDriver.h"
#include "Program.h"
#include "Unit1.h"
#include "VerInfos.h"

namespace {

std::vector<std::string> events;

// What the window looked like when the loop first ran.
std::string window_status;
bool window_visible = false;

void Note(const char* what) { events.emplace_back(what); }

// Closes the main window from inside the loop, as a user would.
void CloseWindowWhenShown() {
  platform::PostToEventLoop([] {
    Note("loop");
    ASSERT_NE(app::FormMain, nullptr);
    window_visible = app::FormMain->Form().Visible();
    window_status = app::FormMain->Label2.Text();
    app::FormMain->Form().Close();
  });
}

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    events.clear();
    window_status.clear();
    window_visible = false;
  }
};

TEST_F(ProgramTest, WindowLivesBetweenStartUpAndShutdown) {
  static const app::UnitRow kRows[] = {
      {"framework",
       [] {
         platform::InitializeFramework();
         Note("init framework");
       },
       [] {
         platform::FinalizeFramework();
         Note("fin framework");
       }},
      {"COM support",
       [] {
         platform::ComSupportInitialize();
         Note("init COM support");
       },
       [] {
         platform::ComSupportFinalize();
         Note("fin COM support");
       }},
      {"FileNames",
       [] {
         FileNames::Initialize();
         Note("init FileNames");
       },
       [] {
         FileNames::Finalize();
         Note("fin FileNames");
       }},
      {"fonts",
       [] {
         Fonts::Initialize();
         Note("init fonts");
       },
       [] {
         // Every form is gone before the first finaliser runs.
         EXPECT_EQ(app::FormMain, nullptr);
         Fonts::Finalize();
         Note("fin fonts");
       }},
      {"watcher",
       [] {
         platform::AddStartupHook([] {
           // Both COM initialisations are in place before the window exists.
           EXPECT_EQ(platform::ComInitCount(), 2);
           Note("application");
         });
         platform::AddStartupHook(CloseWindowWhenShown);
         Note("init watcher");
       },
       [] { Note("fin watcher"); }},
      {"VerInfos",
       [] {
         VerInfos::Initialize();
         Note("init VerInfos");
       },
       [] {
         VerInfos::Finalize();
         Note("fin VerInfos");
       }},
  };

  EXPECT_EQ(app::RunProgram(kRows), 0);

  EXPECT_EQ(events,
            (std::vector<std::string>{"init framework", "init COM support", "init FileNames",
                                      "init fonts", "init watcher", "init VerInfos", "application",
                                      "loop", "fin VerInfos", "fin watcher", "fin fonts",
                                      "fin FileNames", "fin COM support", "fin framework"}));
  EXPECT_TRUE(window_visible);
  EXPECT_EQ(window_status, "ver 1.3.1.6");
  EXPECT_EQ(app::FormMain, nullptr);
  EXPECT_EQ(platform::ComInitCount(), 0);
  EXPECT_FALSE(Fonts::InterfaceFont);
  EXPECT_FALSE(platform::FrameworkInitialized());
}

TEST_F(ProgramTest, FailingInitialiserFinalisesBackwardsAndReports) {
  static const app::UnitRow kRows[] = {
      {"first", [] { Note("init first"); }, [] { Note("fin first"); }},
      {"no work", nullptr, nullptr},
      {"failing",
       [] {
         Note("init failing");
         throw std::runtime_error("Holiday.kvd を読めません");
       },
       [] { Note("fin failing"); }},
      {"never", [] { Note("init never"); }, [] { Note("fin never"); }},
  };

  testing_support::DialogRecorder dialogs;
  testing::internal::CaptureStderr();
  const int code = app::RunProgram(kRows);
  const std::string report = testing::internal::GetCapturedStderr();

  EXPECT_NE(code, 0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"init first", "init failing", "fin failing", "fin first"}));
  // The toolkit may add notes of its own behind the report.
  EXPECT_TRUE(report.starts_with("rpk2kvd: 起動できませんでした: Holiday.kvd を読めません\n"))
      << report;
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::DialogKind::kFatalError);
  EXPECT_EQ(dialogs.shown[0].text, "起動できませんでした: Holiday.kvd を読めません");
  EXPECT_EQ(dialogs.shown[0].icon, platform::DialogIcon::kError);
  EXPECT_EQ(app::FormMain, nullptr);
}

// A file dropped onto the program's icon, or opened with it, is its first
// argument: in the box before the window is first shown, with the execute
// button enabled and focused.
// Several files on the command line are a batch: each in quotes in the box.
TEST_F(ProgramTest, ArgumentsGoIntoTheBox) {
  static const app::UnitRow kRows[] = {
      {"framework", [] { platform::InitializeFramework(); }, [] { platform::FinalizeFramework(); }},
      {"fonts", [] { Fonts::Initialize(); }, [] { Fonts::Finalize(); }},
      {"watcher",
       [] {
         platform::AddStartupHook([] {
           platform::PostToEventLoop([] {
             ASSERT_NE(app::FormMain, nullptr);
             auto ui = platform::FormDriver::Create(app::FormMain->Form());
             Note(("box " + ui->Text("EditFileName")).c_str());
             Note(ui->Enabled("ButtonExecute") ? "enabled" : "disabled");
             Note(("focus " + ui->FocusedControl()).c_str());
             app::FormMain->Form().Close();
           });
         });
       },
       [] { platform::ClearStartupHooks(); }},
  };
  const std::filesystem::path file = std::filesystem::path(u8"予定 1.rpk");
  EXPECT_EQ(app::RunProgram(kRows, {file, "second.rpk"}), 0);
  EXPECT_EQ(events, (std::vector<std::string>{"box \"予定 1.rpk\" \"second.rpk\"", "enabled",
                                              "focus ButtonExecute"}));
}

}  // namespace
