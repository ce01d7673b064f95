/*
 * Tracks live temporary files and the text an interrupt prints, under one mutex. Files enter under
 * a CleanupLock and leave through Remove or Release. EndRun deletes whatever is still registered,
 * then writes the text.
 */
#include "InterruptCleanup.h"

#include "InterruptRegistry.h"

namespace TargetFiles {

void Registry::EndRun(NoteWriter fallback) {
  mutex.lock();
  for (const TemporaryFile* file : files) file->Delete();
  const std::string text = lead + line + note;
  if (!text.empty()) (writer ? writer : fallback)(text);
}

void InstallInterruptCleanup(std::string_view line, NoteWriter writer) {
  static std::once_flag once;
  std::call_once(once, [&] {
    Registry& registry = Registry::Get();
    {
      const std::lock_guard lock(registry.mutex);
      registry.line = line;
      registry.writer = writer;
    }
    // Comes last, so that an interrupt handled at once already finds the line and writer.
    StartWaitingForInterrupts();
  });
}

void SetInterruptNote(std::string_view text, std::string_view lead) {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  registry.note = text;
  registry.lead = lead;
}

CleanupLock::CleanupLock() : lock_(Registry::Get().mutex) {}

void TemporaryFile::Enter() {
  // Takes no lock: the caller's CleanupLock already holds this non-recursive mutex.
  Registry::Get().files.insert(this);
  registered_ = true;
}

void TemporaryFile::Remove() {
  // The destructor's call after Release or an earlier Remove stops here.
  if (!registered_) return;
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  Delete();
  registry.files.erase(this);
  registered_ = false;
}

void TemporaryFile::Release() {
  if (!registered_) return;
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  registry.files.erase(this);
  registered_ = false;
}

}  // namespace TargetFiles
