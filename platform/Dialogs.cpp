// What both backends' dialogs share: the responder that answers in place of
// a person, and the error dialog built on each backend's error box.
#include "Dialogs.h"

#include "PlatformTexts.h"

namespace platform {

namespace {

DialogResponder* responder = nullptr;

}  // namespace

void SetDialogResponder(DialogResponder* r) { responder = r; }

DialogResponder* CurrentDialogResponder() { return responder; }

void ShowErrorDialog(std::string_view text) {
  ShowErrorBox(DialogKind::kErrorMessage, texts::kErrorCaption, text);
}

}  // namespace platform
