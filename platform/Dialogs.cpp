// What both backends' dialogs share: the responder that answers in place of
// a person, what the question and the result list show, and the error
// dialog built on each backend's error box.
#include "Dialogs.h"

#include "Application.h"
#include "PlatformTexts.h"

namespace platform {

namespace {

DialogResponder* responder = nullptr;

}  // namespace

void SetDialogResponder(DialogResponder* r) { responder = r; }

DialogResponder* CurrentDialogResponder() { return responder; }

DialogInfo QuestionInfo(std::string_view text, const std::vector<std::string>& buttons) {
  DialogInfo info;
  info.kind = DialogKind::kQuestion;
  info.caption = ApplicationTitle();
  info.text = std::string(text);
  info.buttons = buttons;
  return info;
}

DialogInfo ResultListInfo(std::string_view summary, const std::vector<std::string>& lines) {
  DialogInfo info;
  info.kind = DialogKind::kResultList;
  info.caption = ApplicationTitle();
  info.text = std::string(summary);
  info.buttons = {texts::kOpenFolder, texts::kCopyList, texts::kClose};
  info.lines = lines;
  return info;
}

void ShowErrorDialog(std::string_view text) {
  ShowErrorBox(DialogKind::kErrorMessage, texts::kErrorCaption, text);
}

}  // namespace platform
