// The save's side of interrupts: a temporary file must not outlive a run
// that the user ends. Implemented beside the save (TargetFilePosix.cpp,
// TargetFileWin32.cpp), whose temporary file it removes.
#pragma once

#include <functional>
#include <string_view>

namespace TargetFiles {

// Saves of different targets may run at once, on different threads, up to
// this many; the interrupt cleanup removes the temporary files of all.
inline constexpr unsigned kMaxSavesAtOnce = 64;

// Makes a save that the user interrupts (Ctrl-C, termination, hang-up, quit)
// remove its temporary file before the process ends as the signal would end
// it. A signal that the process was started ignoring stays ignored. Call once
// at start-up, before any save.
void InstallInterruptCleanup();

// Runs `start`, which starts a thread, so that the thread never takes those
// interrupts: they must reach the thread that creates a temporary file and
// arms its removal, or one that comes in between would leave the file.
void StartThreadWithoutInterrupts(const std::function<void()>& start);

// UTF-8 text, ending in a line break, that an interrupt writes to standard
// error once the temporary files are gone (a batch's summary so far); empty
// for none. At most 1,000 bytes are kept.
void SetInterruptNote(std::string_view text);

}  // namespace TargetFiles
