#include "Com.h"

#include "Application.h"

namespace platform {

namespace {

int com_count = 0;
bool support_initialized_com = false;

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

void ComSupportInitialize() {
  support_initialized_com = false;
  AddStartupHook([] { support_initialized_com = ComInitialize(); });
}

void ComSupportFinalize() {
  ClearStartupHooks();
  if (support_initialized_com) {
    support_initialized_com = false;
    ComUninitialize();
  }
}

}  // namespace platform
