#include "Com.h"

#include <objbase.h>

namespace platform {

namespace {

// Successful initialisations of this thread not yet undone, so that an
// uninitialisation never outnumbers them.
thread_local int com_count = 0;

}  // namespace

bool ComInitialize() {
  // S_FALSE (already initialised on this thread) is a success too, and needs
  // its uninitialisation like S_OK.
  const HRESULT result = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(result)) return false;
  ++com_count;
  return true;
}

void ComUninitialize() {
  if (com_count == 0) return;
  --com_count;
  ::CoUninitialize();
}

int ComInitCount() { return com_count; }

}  // namespace platform
