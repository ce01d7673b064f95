// The application object of the window layer. Everything here runs on the
// interface thread.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class Form;

// What the program hands this layer before InitializeFramework(), as it
// lies above it: its name (the toolkit's, and in front of a start-up
// failure's report) and how a failure that escaped an event handler reads
// to the user. Until then the name is empty and a failure reads as its
// std::exception::what() (empty for anything else).
void SetProgramName(std::string_view name);
std::string ProgramName();
using FailureText = std::function<std::string(std::exception_ptr)>;
void SetFailureText(FailureText describe);

// The framework's own unit, first in the program's start-up order: creates
// the application and screen objects, with Qt's own texts and the locale's
// formats in Japanese. Throws std::runtime_error when no display can be
// opened, before any application object exists. FinalizeFramework() releases them; it is harmless
// when InitializeFramework() did not run or failed.
void InitializeFramework();
void FinalizeFramework();
bool FrameworkInitialized();

// Hooks that InitializeApplication() runs, in the order added. The COM
// support unit installs its COM start-up here.
void AddStartupHook(std::function<void()> hook);
void ClearStartupHooks();

// Step 2 of the program block: runs the start-up hooks.
void InitializeApplication();

// The title of the application: taskbar, and caption of the default error
// box. UTF-8.
void SetApplicationTitle(std::string_view title);
std::string ApplicationTitle();

// How the launcher asked the program to show its main window. Only Windows
// passes one; elsewhere it is always kNormal.
enum class ShowState { kNormal, kMaximized, kMinimized };
ShowState StartupShowState();

// Shows `main_form` in the start-up show state and processes events until it
// is closed. Failures that escape an event handler go to ShowDefaultError()
// and the loop goes on.
void RunApplication(Form& main_form);

// For a handler that runs long (a conversion), between its steps: paints
// what waits to be painted and answers the system's messages, so that the
// windows keep drawing and are never taken for hung. Input is not taken:
// keys and clicks wait for the handler's end; a dropped file and a request
// to close a form are refused.
void KeepResponsive();

// Tests: runs `hook` at the start of each KeepResponsive() call, so that
// input can be given at a known step of a long handler. Null: none.
void SetKeepResponsiveHook(std::function<void()> hook);
// Backends: the hook's call, first in KeepResponsive().
void RunKeepResponsiveHook();

// While a long handler runs on `form` (a conversion): keys and clicks are
// taken off the queue and dropped, never handed on after the handler, but
// Esc and a click on the control named `stop` raise `on_stop`, and a request
// to close the form raises `on_close` instead of closing it. The keyboard
// focus leaves the controls (the caller may disable them) and comes back at
// the end to the control that had it, if it can take it then; input still
// waiting at the end is dropped too. One at a time.
class BusyScope {
 public:
  BusyScope(Form& form, std::string_view stop, std::function<void()> on_stop,
            std::function<void()> on_close);
  ~BusyScope();
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  // The backend's state.
  struct State;

 private:
  State* state_;
};

// The message of the default error box: `message` with "." appended when its
// last character sorts after ".", unless it ends with a full-width sentence
// end (。！？．).
std::string DefaultErrorText(std::string_view message);

// The default error box for a failure that escaped an event handler: the
// text of DefaultErrorText(), the application title as caption, the error
// icon and one OK button. Modal; returns when it is closed.
void ShowDefaultError(std::string_view message);

// Report of a failure that stopped start-up: always on standard error, and
// in a message box when a display is present (or a DialogResponder is set).
void ReportFatalError(std::string_view message);

// The backend's part of ReportFatalError(): the message box, where a person
// could see one (QtApplication.cpp, Win32Application.cpp).
void ShowFatalErrorBox(std::string_view caption, std::string_view text);

}  // namespace platform
