/*
 * COM starts only when the application runs its start-up hooks; the flag carries the outcome to
 * the finaliser, which then uninitialises at most once.
 */
#include "Com.h"

#include "Application.h"

namespace platform {

namespace {

bool support_initialized_com = false;

}  // namespace

void ComSupportInitialize() {
  support_initialized_com = false;
  AddStartupHook([] { support_initialized_com = ComInitialize(); });
}

void ComSupportFinalize() {
  // Drops the hooks of every unit, not only this one's.
  ClearStartupHooks();
  if (support_initialized_com) {
    support_initialized_com = false;
    ComUninitialize();
  }
}

}  // namespace platform
