// What both backends' application objects share: the default error box's
// text and the guard around every event handler.
#include "Application.h"

#include <exception>
#include <new>

#include "Forms.h"

namespace platform {

std::string DefaultErrorText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  // A failure ends the handler, not the program; nothing may leave a window
  // procedure or a toolkit callback by an exception.
  try {
    handler();
  } catch (const std::bad_alloc&) {
    ShowDefaultError(kOutOfMemoryText);
  } catch (const std::exception& e) {
    ShowDefaultError(e.what());
  } catch (...) {
    ShowDefaultError("不明なエラーが発生しました");
  }
}

}  // namespace platform
