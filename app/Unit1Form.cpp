// The stored layout of TFormMain: pixels at 96 dots per inch.
#include "AppIcon.h"
#include "Unit1.h"

namespace app {

namespace {

using platform::ControlKind;
using platform::kAkLeft;
using platform::kAkRight;
using platform::kAkTop;
using platform::kNoTabStop;

constexpr platform::ControlLayout kControls[] = {
    // name, kind, left, top, width, height, anchors, text, tab order, enabled, visible, auto size
    {"ButtonExecute", ControlKind::kButton, 427, 96, 73, 41, kAkTop | kAkRight, "変換実行", 0,
     false, true, false},
    {"EditFileName", ControlKind::kEdit, 16, 56, 404, 20, kAkLeft | kAkTop | kAkRight, "", 1, true,
     true, false},
    {"ButtonReference", ControlKind::kButton, 427, 54, 75, 25, kAkTop | kAkRight, "参照", 2, true,
     true, false},
    {"Label1", ControlKind::kLabel, 16, 24, 387, 12, kAkLeft | kAkTop,
     "変換するファイル名を入力してから、「変換実行」ボタンをクリックしてください。", kNoTabStop,
     true, true, true},
    {"ProgressBar", ControlKind::kProgressBar, 16, 108, 404, 17, kAkLeft | kAkTop | kAkRight, "", 3,
     true, false, false},
    {"Label2", ControlKind::kLabel, 16, 109, 4, 12, kAkLeft | kAkTop, "", kNoTabStop, true, true,
     true},
    // A folder of sources, under the status line: the instruction line
    // takes the whole width in some faces. After the progress bar in tab
    // order, so that the order of the others stays.
    {"ButtonFolder", ControlKind::kButton, 16, 131, 75, 22, kAkLeft | kAkTop, "フォルダー", 4, true,
     true, false},
    // Shown in the browse button's place while a run lasts, beside the
    // execute button, which stays where it was: a second click meant for
    // it never stops the run.
    {"ButtonStop", ControlKind::kButton, 427, 54, 75, 25, kAkTop | kAkRight, "中止", kNoTabStop,
     true, false, false},
};

constexpr platform::OpenDialogLayout kOpenDialogs[] = {
    // Several files at once are a batch, as when they are dropped.
    {"OpenDialog", "rpk", "るぺこデータ (*.rpk)|*.rpk|すべてのファイル (*.*)|*", true},
};

platform::FormLayout MakeLayout() {
  platform::FormLayout layout{};
  layout.name = "FormMain";
  layout.caption = kTitle;
  layout.client_width = 516;
  layout.client_height = 157;
  layout.color = platform::kClBtnFace;
  layout.font.name = "ＭＳ Ｐゴシック";
  layout.font.size = 9;  // a character height of 12 pixels
  layout.font.color = platform::kClWindowText;
  layout.font.charset = platform::kShiftJisCharset;
  layout.icon_ico = kAppIconIco;
  layout.controls = kControls;
  layout.open_dialogs = kOpenDialogs;
  layout.accepts_dropped_files = true;
  layout.default_button = "ButtonExecute";
  return layout;
}

}  // namespace

const platform::FormLayout& FormMainLayout() {
  static const platform::FormLayout layout = MakeLayout();
  return layout;
}

}  // namespace app
