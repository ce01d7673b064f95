// Helpers shared by the Win32 backend's sources. Texts cross the Windows
// boundary as UTF-16 (...W functions only).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which they need.
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Dialogs.h"
#include "Screen.h"

namespace platform {

class Form;

namespace win32 {

std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
// A window's or control's text.
std::wstring WindowText(HWND window);

// The window class of every form.
inline constexpr wchar_t kFormClass[] = L"Rpk2kvdForm";

HINSTANCE Instance();

// Pixels per inch of the screen.
int ScreenDpi();

// A GDI font for `font`; the caller deletes it.
HFONT CreateFontFor(const Font& font);
Font FromLogFont(const LOGFONTW& font, Color color);
COLORREF ToColorRef(Color color);

// Handles one message the way the application's message loop does: dialog
// keyboard handling within a form (Tab between controls), Enter on a focused
// push button, and the tasks of PostToEventLoop().
void DispatchLoopMessage(MSG& message);
// Handles every message waiting, without waiting for more.
void ProcessPendingMessages();

// Shows the dialog that `show` opens modally. With a DialogResponder set, the
// dialog is answered as soon as it is active: `answer` acts on its window,
// and a dialog still open after that is cancelled, so nothing waits for a
// person. `info` is what the caller built; a message box's caption, text,
// icon and buttons are read back from the box itself.
using DialogAction = std::function<void(HWND dialog, const DialogAnswer& answer)>;
int ShowAnswered(DialogInfo info, const std::function<int()>& show, const DialogAction& answer);

// The form's window and its controls, for the test driver.
HWND WindowOf(Form& form);
// Throws std::out_of_range for an unknown name.
HWND ControlOf(Form& form, std::string_view name);
// The layout name of `control`; empty when it is none of the form's.
std::string NameOf(Form& form, HWND control);

void ShowMainForm(Form& form, int show_command);
void InitializeScreenFonts();

}  // namespace win32
}  // namespace platform
