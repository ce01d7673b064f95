// COM on the interface thread. Outside Windows there is no COM: a count
// stands in for it, so that initialisations and uninitialisations can be
// seen to balance.
#pragma once

namespace platform {

// Initialises COM for the calling thread as a single-threaded apartment.
// True when it succeeded; each success needs one ComUninitialize().
bool ComInitialize();
void ComUninitialize();

// Successful initialisations not yet undone.
int ComInitCount();

// The framework's COM support unit: its initialiser installs ComInitialize()
// as a start-up hook of the application (Application.h); its finaliser
// removes the hooks and uninitialises once if that hook succeeded.
void ComSupportInitialize();
void ComSupportFinalize();

}  // namespace platform
