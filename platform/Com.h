// COM on the interface thread: the system's on Windows (ComWin32.cpp); a count
// standing in for it elsewhere (ComPosix.cpp), so that initialisations and
// uninitialisations can be seen to balance.
#pragma once

namespace platform {

// Initialises COM for the calling thread as a single-threaded apartment.
// True when it succeeded (finding COM already initialised counts as success);
// each success needs one ComUninitialize(). An uninitialisation beyond the
// successes is ignored.
bool ComInitialize();
void ComUninitialize();

// Successful initialisations of the calling thread not yet undone.
int ComInitCount();

// The framework's COM support unit: its initialiser installs ComInitialize()
// as a start-up hook of the application (Application.h); its finaliser
// removes the hooks and uninitialises once if that hook succeeded.
void ComSupportInitialize();
void ComSupportFinalize();

}  // namespace platform
