// Notices: the unit of the error notice, with the small library state that
// lives beside it: three object slots and the operating-system test.
#pragma once

#include <memory>
#include <string_view>

namespace Notices {

// Root of the objects a slot may hold; a slot frees its object through it.
class TObject {
 public:
  virtual ~TObject() = default;
};

// Empty at load; nothing in the program fills them.
extern constinit std::unique_ptr<TObject> SharedObject1;
extern constinit std::unique_ptr<TObject> SharedObject2;
extern constinit std::unique_ptr<TObject> SharedObject3;

// True on the NT family from version 5.1 on. False on every other platform,
// and when the system's version query failed.
bool IsWinXPOrLater();

// The error notice: with `beep`, the system's exclamation sound (not waited
// for); then the modal error dialog captioned "エラー" with `message` (UTF-8)
// and one "OK" button. Returns when the dialog is closed. Defined in
// NoticesDialog.cpp, which needs the window layer.
void ShowError(std::string_view message, bool beep);

// Shutdown: frees the object of every slot that holds one and empties it.
void Finalize();

}  // namespace Notices
