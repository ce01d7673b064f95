#include "SystemErrors.h"

#include <errno.h>
#include <locale.h>
#include <string.h>

#include "LibTexts.h"

namespace SystemErrors {

std::string Text(int error) {
  if (error == EMFILE || error == ENFILE) return LibTexts::kTooManyOpenFiles;
  // Only the messages category follows the environment, and only for this
  // call.
  locale_t messages = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
  if (messages == static_cast<locale_t>(0)) {
    messages = newlocale(LC_MESSAGES_MASK, "C", static_cast<locale_t>(0));
  }
  if (messages == static_cast<locale_t>(0)) return strerror(error);
  // A translation comes out in the character set of LC_CTYPE: UTF-8, the
  // program's own, whatever the user's locale uses.
  const locale_t both = newlocale(LC_CTYPE_MASK, "C.UTF-8", messages);
  if (both == static_cast<locale_t>(0)) {
    freelocale(messages);
    return strerror(error);
  }
  std::string text = strerror_l(error, both);
  freelocale(both);
  return text;
}

}  // namespace SystemErrors
