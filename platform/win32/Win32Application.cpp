// Application object on the Win32 API.
#include "Application.h"

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <vector>

#include "Dialogs.h"
#include "FormDriver.h"
#include "Forms.h"
#include "PlatformTexts.h"
#include "Win32Internal.h"

namespace platform {

namespace {

// Thread message that runs the tasks of PostToEventLoop().
constexpr UINT kRunTasks = WM_APP + 1;

bool initialized = false;
int keeping_responsive = 0;
std::deque<std::function<void()>> tasks;

LRESULT CALLBACK FormClassProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

// The form that `control` stands on when it is of window class `kind`.
HWND FormOfControl(HWND control, const wchar_t* kind) {
  if (control == nullptr) return nullptr;
  wchar_t name[16] = {};
  GetClassNameW(control, name, 16);
  if (lstrcmpiW(name, kind) != 0) return nullptr;
  HWND form = GetAncestor(control, GA_ROOT);
  wchar_t form_class[32] = {};
  GetClassNameW(form, form_class, 32);
  return lstrcmpW(form_class, win32::kFormClass) == 0 ? form : nullptr;
}

bool IsPushButtonOfAForm(HWND control) {
  if (FormOfControl(control, WC_BUTTONW) == nullptr) return false;
  const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

void RunTasks() {
  while (!tasks.empty()) {
    std::function<void()> task = std::move(tasks.front());
    tasks.pop_front();
    RunHandler(task);
  }
}

}  // namespace

namespace win32 {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void DispatchLoopMessage(MSG& message) {
  if (message.hwnd == nullptr && message.message == kRunTasks) {
    RunTasks();
    return;
  }
  // Windows users expect Enter to press the focused button; the dialog
  // manager would send it to the form's default button, which it has none.
  if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
    if (IsPushButtonOfAForm(GetFocus())) {
      SendMessageW(GetFocus(), BM_CLICK, 0, 0);
      return;
    }
    // In an edit box, as in a dialog: the form's default button.
    if (HWND form = FormOfControl(GetFocus(), WC_EDITW)) {
      SendMessageW(form, kPressDefaultButton, 0, 0);
      return;
    }
  }
  HWND root = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
  wchar_t name[32] = {};
  if (root != nullptr) GetClassNameW(root, name, 32);
  if (root != nullptr && lstrcmpW(name, kFormClass) == 0 && IsDialogMessageW(root, &message)) {
    return;
  }
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

void ProcessPendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the loop that owns it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    DispatchLoopMessage(message);
  }
}

bool KeepingResponsive() { return keeping_responsive > 0; }

}  // namespace win32

void KeepResponsive() {
  ++keeping_responsive;
  MSG message;
  // Messages sent by the system and other programs are handled inside
  // PeekMessageW itself, whatever it removes; asking also tells the system
  // that the thread is alive. Posted messages (input, dropped files, tasks)
  // stay queued.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  // A window that handles its paint validates it; a bound against one that
  // does not.
  for (int i = 0; i < 256 && PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE); ++i) {
    DispatchMessageW(&message);
  }
  --keeping_responsive;
}

void InitializeFramework() {
  if (initialized) return;
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  WNDCLASSEXW form_class{};
  form_class.cbSize = sizeof(form_class);
  form_class.lpfnWndProc = FormClassProc;  // each form puts its own procedure in
  form_class.hInstance = win32::Instance();
  form_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  form_class.lpszClassName = win32::kFormClass;
  if (RegisterClassExW(&form_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error(texts::kNoWindowClass);
  }
  win32::InitializeScreenFonts();
  initialized = true;
}

void FinalizeFramework() {
  if (!initialized) return;
  UnregisterClassW(win32::kFormClass, win32::Instance());
  tasks.clear();
  initialized = false;
}

bool FrameworkInitialized() { return initialized; }

ShowState StartupShowState() {
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  GetStartupInfoW(&startup);
  if ((startup.dwFlags & STARTF_USESHOWWINDOW) == 0) return ShowState::kNormal;
  switch (startup.wShowWindow) {
    case SW_SHOWMAXIMIZED:
      return ShowState::kMaximized;
    case SW_SHOWMINNOACTIVE:
      return ShowState::kMinimized;
    default:
      return ShowState::kNormal;
  }
}

void RunApplication(Form& main_form) {
  int command = SW_SHOWNORMAL;
  switch (StartupShowState()) {
    case ShowState::kMaximized:
      command = SW_SHOWMAXIMIZED;
      break;
    case ShowState::kMinimized:
      command = SW_SHOWMINNOACTIVE;
      break;
    case ShowState::kNormal:
      break;
  }
  win32::ShowMainForm(main_form, command);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) win32::DispatchLoopMessage(message);
}

void ShowFatalErrorBox(std::string_view caption, std::string_view text) {
  ShowErrorBox(DialogKind::kFatalError, caption, text);
}

void PostToEventLoop(std::function<void()> task) {
  tasks.push_back(std::move(task));
  PostThreadMessageW(GetCurrentThreadId(), kRunTasks, 0, 0);
}

}  // namespace platform
