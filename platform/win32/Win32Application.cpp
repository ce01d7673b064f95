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

struct BusyScope::State {
  HWND form = nullptr;
  HWND stop = nullptr;
  HWND saved_focus = nullptr;
  std::function<void()> on_stop;
  std::function<void()> on_close;
};

namespace {

BusyScope::State* busy = nullptr;

bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Takes the input waiting in the queue: dropped, or acted on by
// TakeBusyInput(); the stop button's clicks go to the button.
void DrainInput() {
  MSG message;
  for (UINT first : {UINT{WM_KEYFIRST}, UINT{WM_MOUSEFIRST}}) {
    const UINT last = first == WM_KEYFIRST ? WM_KEYLAST : WM_MOUSELAST;
    while (PeekMessageW(&message, nullptr, first, last, PM_REMOVE)) {
      if (!win32::TakeBusyInput(message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
  }
}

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
  if (TakeBusyInput(message)) return;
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

bool TakeBusyInput(const MSG& message) {
  if (busy == nullptr || !IsInput(message.message)) return false;
  switch (message.message) {
    case WM_KEYDOWN:
      if (message.wParam == VK_ESCAPE && (message.lParam & (LPARAM{1} << 30)) == 0) {
        RunHandler(busy->on_stop);
      }
      return true;
    case WM_SYSKEYDOWN:
      // Alt+F4 asks to close, as ever; the form's close handling decides.
      return message.wParam != VK_F4;
    default:
      break;
  }
  const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= WM_MOUSELAST;
  return !(mouse && message.hwnd == busy->stop);
}

bool OfferCloseToBusyScope(HWND window) {
  if (busy == nullptr || busy->form != window) return false;
  RunHandler(busy->on_close);
  return true;
}

}  // namespace win32

BusyScope::BusyScope(Form& form, std::string_view stop, std::function<void()> on_stop,
                     std::function<void()> on_close)
    : state_(new State) {
  state_->form = win32::WindowOf(form);
  state_->stop = win32::ControlOf(form, stop);
  state_->on_stop = std::move(on_stop);
  state_->on_close = std::move(on_close);
  HWND focus = GetFocus();
  if (focus != nullptr && IsChild(state_->form, focus)) state_->saved_focus = focus;
  // The form itself holds the focus, so that Esc comes to it and no control
  // is left focused while disabled.
  SetFocus(state_->form);
  busy = state_;
}

BusyScope::~BusyScope() {
  DrainInput();
  busy = nullptr;
  HWND saved = state_->saved_focus;
  if (saved != nullptr && IsWindow(saved) && IsWindowEnabled(saved) && IsWindowVisible(saved)) {
    SetFocus(saved);
  }
  delete state_;
}

void KeepResponsive() {
  RunKeepResponsiveHook();
  ++keeping_responsive;
  // During a busy scope input is taken off the queue and dropped, never
  // handed on after the handler; the frame's own mouse messages (the close
  // box, moving the window) are handled.
  if (busy != nullptr) {
    DrainInput();
    MSG frame;
    while (PeekMessageW(&frame, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
      DispatchMessageW(&frame);
    }
  }
  MSG message;
  // Messages sent by the system and other programs are handled inside
  // PeekMessageW itself, whatever it removes; asking also tells the system
  // that the thread is alive. Other posted messages (dropped files, tasks)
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
