// What both systems' halves of InterruptCleanup share: the registered
// temporary files and the note, under one mutex. Only InterruptCleanup*.cpp
// include this.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "InterruptCleanup.h"

namespace TargetFiles {

struct Registry {
  std::mutex mutex;
  std::set<const TemporaryFile*> files;
  std::string line, lead, note;
  NoteWriter writer = nullptr;

  // Never destroyed: the thread that handles an interrupt may still use it
  // while the process exits.
  static Registry& Get() {
    static Registry& registry = *new Registry;
    return registry;
  }

  // On an interrupt: takes the mutex for good (no temporary file is created
  // or renamed from here on), removes every registered file and writes the
  // line and the note, through `fallback` when no writer was given.
  void EndRun(NoteWriter fallback);
};

// The system's half of InstallInterruptCleanup, called once: starts waiting
// for the interrupts, which end with Registry::EndRun.
void StartWaitingForInterrupts();

}  // namespace TargetFiles
