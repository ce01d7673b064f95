// Outside Windows there is no COM: a count stands in for the system's, so
// that initialisations and uninitialisations can be seen to balance.
#include "Com.h"

namespace platform {

namespace {

int com_count = 0;

}  // namespace

bool ComInitialize() {
  ++com_count;
  return true;
}

void ComUninitialize() {
  // An uninitialisation without its initialisation would unbalance the
  // system's count; ignore it.
  if (com_count > 0) --com_count;
}

int ComInitCount() { return com_count; }

}  // namespace platform
