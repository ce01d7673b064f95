// The error notice of the Notices unit.
#include <gtest/gtest.h>

#include <vector>

#include "Application.h"
#include "DialogRecorder.h"
#include "Notices.h"

namespace {

// The framework is started once for the suite and shut down after its last test.
class NoticesDialogTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::InitializeFramework(); }
  static void TearDownTestSuite() { platform::FinalizeFramework(); }
};

TEST_F(NoticesDialogTest, ShowsTheErrorDialogWithOrWithoutBeep) {
  for (const bool beep : {true, false}) {
    // A new recorder for each pass starts with empty lists, so the counts below belong to one
    // call.
    testing_support::DialogRecorder dialogs;
    Notices::ShowError("ファイルがありません", beep);
    // Must hold before shown[0] is read, and also rules out a second dialog.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    const platform::DialogInfo& box = dialogs.shown[0];
    EXPECT_EQ(box.kind, platform::DialogKind::kErrorMessage);
    EXPECT_EQ(box.caption, "エラー");
    EXPECT_EQ(box.text, "ファイルがありません");
    EXPECT_EQ(box.icon, platform::DialogIcon::kError);
    EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
    // The flag changes nothing but the sound: one beep or none.
    EXPECT_EQ(dialogs.beeps.size(), beep ? 1u : 0u);
  }
}

}  // namespace
