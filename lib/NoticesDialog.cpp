// The error notice of the Notices unit, over the window layer's dialogs.
#include "Notices.h"

#include "Dialogs.h"

namespace Notices {

void ShowError(std::string_view message, bool beep) {
  if (beep) platform::MessageBeep(platform::BeepKind::kExclamation);
  platform::ShowErrorDialog(message);
}

}  // namespace Notices
