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
#include <cderr.h>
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

// Pixels per inch of the screen: the system's setting when the program
// started.
int ScreenDpi();
// Pixels per inch of the screen that `window` stands on (with per-monitor
// awareness, it follows the window); ScreenDpi() where the system cannot
// tell.
int DpiOf(HWND window);
// AdjustWindowRectEx() for a window on a screen of `dpi`.
void AdjustFrameForDpi(RECT& frame, DWORD style, DWORD ex_style, int dpi);

// A GDI font for `font` on a screen of `dpi`; the caller deletes it.
HFONT CreateFontFor(const Font& font, int dpi = ScreenDpi());
Font FromLogFont(const LOGFONTW& font, Color color);
COLORREF ToColorRef(Color color);

// Handles one message the way the application's message loop does: dialog
// keyboard handling within a form (Tab between controls), Enter on a focused
// push button, and the tasks of PostToEventLoop().
void DispatchLoopMessage(MSG& message);
// Handles every message waiting, without waiting for more.
void ProcessPendingMessages();

// Input that arrived during a BusyScope (Application.h): dropped, or Esc
// and the stop button's clicks acted on. True when `message` was taken so
// and must not be dispatched.
bool TakeBusyInput(const MSG& message);
// A request to close `window` during a BusyScope of its form: the scope's
// handler runs and true comes back; false when no scope is on it.
bool OfferCloseToBusyScope(HWND window);

// Sent by the message loop to a form when Enter is pressed in one of its
// edit boxes: the form presses its default button.
inline constexpr UINT kPressDefaultButton = WM_APP + 2;

// Whether KeepResponsive() is handling messages: a form then refuses close
// requests and the end of the session, which would act in the middle of a
// handler.
bool KeepingResponsive();

// Shows the dialog that `show` opens modally. With a DialogResponder set, the
// dialog is answered as soon as it is active: `answer` acts on its window,
// and a dialog still open after that is cancelled, so nothing waits for a
// person. `info` is what the caller built; a message box's caption, text,
// icon and buttons are read back from the box itself.
using DialogAction = std::function<void(HWND dialog, const DialogAnswer& answer)>;
int ShowAnswered(DialogInfo info, const std::function<int()>& show, const DialogAction& answer);

// The form's window and its controls, for the test driver.
HWND WindowOf(Form& form);
// The dots per inch the form is laid out for.
int FormDpi(Form& form);
// Throws std::out_of_range for an unknown name.
HWND ControlOf(Form& form, std::string_view name);
// The layout name of `control`; empty when it is none of the form's.
std::string NameOf(Form& form, HWND control);

void ShowMainForm(Form& form, int show_command);
void InitializeScreenFonts();

}  // namespace win32
}  // namespace platform
