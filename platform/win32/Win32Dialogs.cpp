// Modal dialogs and the message beep on the Win32 API. A responder answers
// through a thread-local CBT hook that sees each dialog become active.
#include "Dialogs.h"

#include <cstring>
#include <vector>

#include "PlatformTexts.h"
#include "Win32Internal.h"

namespace platform {

namespace {

// The dialog being answered on this thread.
struct Answering {
  // Null until the hook is installed and also when installing failed; ShowAnswered() removes it
  // only when set.
  HHOOK hook = nullptr;
  // The first dialog activated during the show; once set, WatchActivation() ignores later ones, so
  // a box opened on top of it is not taken for it.
  HWND dialog = nullptr;
  DialogInfo info;
  const win32::DialogAction* action = nullptr;
  // Zero while no tick is due; AnswerNow() compares it with the timer that fired.
  UINT_PTR timer = 0;
  // Tells the first tick, which answers, from the second, which cancels a dialog still open.
  bool answered = false;
};
// Points at a record on the stack of the innermost ShowAnswered() call, and is null outside such a
// call.
thread_local Answering* answering = nullptr;

// Message boxes name their text control so on every Windows version.
constexpr int kMessageBoxText = 0xFFFF;

// Called for each child of the box: the captions of visible buttons are collected in the order of
// enumeration, and an icon control counts only when it really holds an icon.
BOOL CALLBACK ReadBoxChild(HWND child, LPARAM param) {
  auto& info = *reinterpret_cast<DialogInfo*>(param);
  wchar_t name[16] = {};
  GetClassNameW(child, name, 16);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  if (lstrcmpiW(name, WC_BUTTONW) == 0 && (style & WS_VISIBLE) != 0) {
    info.buttons.push_back(win32::ToUtf8(win32::WindowText(child)));
  } else if (lstrcmpiW(name, WC_STATICW) == 0 && (style & SS_TYPEMASK) == SS_ICON &&
             SendMessageW(child, STM_GETICON, 0, 0) != 0) {
    info.icon = DialogIcon::kError;  // the only icon the program asks for
  }
  // Goes on to the next child; FALSE would end the enumeration early.
  return TRUE;
}

// What a message box shows, read from the box itself.
void ReadMessageBox(HWND box, DialogInfo& info) {
  // Without that text control the dialog is no message box, and the description given by the
  // caller stands.
  if (GetDlgItem(box, kMessageBoxText) == nullptr) return;
  info.caption = win32::ToUtf8(win32::WindowText(box));
  info.text = win32::ToUtf8(win32::WindowText(GetDlgItem(box, kMessageBoxText)));
  info.icon = DialogIcon::kNone;
  // ReadBoxChild() appends, so the buttons described by the caller must go first.
  info.buttons.clear();
  EnumChildWindows(box, ReadBoxChild, reinterpret_cast<LPARAM>(&info));
}

// Runs up to twice for a dialog. The first tick asks the responder and acts on its answer; the
// second, two seconds later, cancels the dialog if that answer did not close it.
void CALLBACK AnswerNow(HWND, UINT, UINT_PTR timer, DWORD) {
  // A timer set by SetTimer() repeats until killed, and each tick here must come once.
  KillTimer(nullptr, timer);
  Answering* a = answering;
  // A tick that does not belong to the current record is dropped, as its dialog is not the one
  // being answered.
  if (a == nullptr || a->timer != timer) return;
  a->timer = 0;
  if (!IsWindow(a->dialog)) return;
  if (a->answered) {
    // The answer left it open: cancel, never wait for a person.
    PostMessageW(a->dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  // Set before the responder is asked, so that whatever comes of the answer, the next tick cancels
  // instead of asking again.
  a->answered = true;
  ReadMessageBox(a->dialog, a->info);
  DialogResponder* r = CurrentDialogResponder();
  const DialogAnswer answer = r != nullptr ? r->Answer(a->info) : DialogAnswer{false, {}};
  (*a->action)(a->dialog, answer);
  // Time for the posted answer to work; when the dialog closes sooner, ShowAnswered() kills this
  // timer.
  a->timer = SetTimer(nullptr, 0, 2000, AnswerNow);
}

// For HCBT_ACTIVATE the first parameter is the window about to become active. Only the system's
// dialog class is taken, so activating a form leaves the record untouched.
LRESULT CALLBACK WatchActivation(int code, WPARAM w, LPARAM l) {
  Answering* a = answering;
  if (a != nullptr && code == HCBT_ACTIVATE && a->dialog == nullptr) {
    HWND window = reinterpret_cast<HWND>(w);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (lstrcmpW(name, L"#32770") == 0) {
      a->dialog = window;
      // Answered from the dialog's own loop, once it is fully built.
      a->timer = SetTimer(nullptr, 0, 0, AnswerNow);
    }
  }
  // The result is passed on unchanged: a nonzero one from a CBT hook would prevent the activation.
  return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

namespace win32 {

// Runs `show`, which must block until its dialog closes, and returns its result. With a responder
// present, the hook finds the dialog, a timer tick asks for the answer and `action` carries it out
// inside the dialog's own message loop; without one, `info` and `action` go unused.
int ShowAnswered(DialogInfo info, const std::function<int()>& show, const DialogAction& action) {
  if (CurrentDialogResponder() == nullptr) return show();
  Answering state;
  state.info = std::move(info);
  state.action = &action;
  // Dialogs can nest, so the outer record is put back at the end.
  Answering* outer = answering;
  answering = &state;
  // Limited to this thread, so no module handle is needed and dialogs of other threads are not
  // seen.
  state.hook = SetWindowsHookExW(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
  const int result = show();
  if (state.hook != nullptr) UnhookWindowsHookEx(state.hook);
  // The two-second check is usually still due here, and the record it belongs to is about to go.
  if (state.timer != 0) KillTimer(nullptr, state.timer);
  answering = outer;
  return result;
}

}  // namespace win32

void ShowErrorBox(DialogKind kind, std::string_view caption, std::string_view text) {
  // For a responder, ReadMessageBox() replaces the caption, text, icon and buttons with those the
  // box really shows; the kind stays.
  DialogInfo info = ErrorBoxInfo(kind, caption, text);
  const std::wstring wide_caption = win32::ToWide(caption);
  const std::wstring wide_text = win32::ToWide(text);
  win32::ShowAnswered(
      std::move(info),
      [&] {
        return MessageBoxW(GetActiveWindow(), wide_text.c_str(), wide_caption.c_str(),
                           MB_OK | MB_ICONERROR);
      },
      [](HWND box, const DialogAnswer&) {
        // There is only OK to press, so the answer is not looked at. Posted, not sent, so the
        // timer callback returns before the box closes.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
      });
}

// A task dialog: a message box cannot name its buttons.
std::size_t AskQuestion(std::string_view text, const std::vector<std::string>& buttons,
                        std::size_t cancel) {
  // Button i has the id 1000 + i, well clear of IDCANCEL, which must stay distinguishable.
  constexpr int kFirstButton = 1000;
  DialogInfo info = QuestionInfo(text, buttons);
  const std::wstring caption = win32::ToWide(info.caption);
  const std::wstring content = win32::ToWide(text);
  std::vector<std::wstring> names;
  // All names are made before any pointer to them is taken: growing this vector later could move
  // the strings and leave the button list pointing at freed text.
  for (const std::string& b : buttons) names.push_back(win32::ToWide(b));
  std::vector<TASKDIALOG_BUTTON> list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    list.push_back({kFirstButton + static_cast<int>(i), names[i].c_str()});
  }
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = GetActiveWindow();
  config.hInstance = win32::Instance();
  // Esc and the close box answer IDCANCEL.
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = caption.c_str();
  config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszContent = content.c_str();
  config.cButtons = static_cast<UINT>(list.size());
  config.pButtons = list.data();
  config.nDefaultButton = kFirstButton;
  // Stands as the result when the dialog cannot be shown at all, which then counts as a cancel.
  int pressed = IDCANCEL;
  win32::ShowAnswered(
      std::move(info),
      [&] { return SUCCEEDED(TaskDialogIndirect(&config, &pressed, nullptr, nullptr)) ? 1 : 0; },
      [&](HWND dialog, const DialogAnswer& answer) {
        // A refusal presses the cancel button; an index past the list falls back to IDCANCEL
        // below.
        const std::size_t chosen = answer.accepted ? answer.button : cancel;
        if (chosen < list.size()) {
          PostMessageW(dialog, TDM_CLICK_BUTTON, static_cast<WPARAM>(list[chosen].nButtonID), 0);
        } else {
          PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        }
      });
  // With three buttons, 1002 gives index 2; IDCANCEL is 2 and gives -998, so the caller's `cancel`
  // is returned.
  const int index = pressed - kFirstButton;
  return index >= 0 && static_cast<std::size_t>(index) < list.size()
             ? static_cast<std::size_t>(index)
             : cancel;
}

namespace {

// The result list's buttons.
enum : int { kOpenFolderButton = 1000, kCopyButton, kCloseButton };
// A task dialog grows with its text: a long list is shown in part; the copy
// holds it whole.
constexpr std::size_t kLinesShown = 30;

// Lives on the stack of ShowResultList() and reaches ResultListEvent() by pointer.
struct ResultList {
  std::wstring folder;
  std::wstring all;  // lines ended by CR LF, as Windows programs paste them
};

void CopyToClipboard(const std::wstring& text) {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  // Counted in bytes, with the terminating NUL that the clipboard format requires.
  const SIZE_T size = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size)) {
    std::memcpy(GlobalLock(memory), text.c_str(), size);
    GlobalUnlock(memory);
    // Once accepted, the memory belongs to the system and must not be freed here; a refused block
    // is still ours.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
  }
  CloseClipboard();
}

// For a clicked button S_FALSE keeps the dialog open and S_OK lets it close, so the list can be
// copied and its folder opened in one showing. Close and cancel both take the default branch.
HRESULT CALLBACK ResultListEvent(HWND, UINT event, WPARAM w, LPARAM, LONG_PTR data) {
  if (event != TDN_BUTTON_CLICKED) return S_OK;
  const auto& list = *reinterpret_cast<const ResultList*>(data);
  switch (static_cast<int>(w)) {
    case kOpenFolderButton:
      ShellExecuteW(nullptr, L"open", list.folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
      return S_FALSE;  // stays open
    case kCopyButton:
      CopyToClipboard(list.all);
      return S_FALSE;
    default:
      return S_OK;
  }
}

}  // namespace

void ShowResultList(std::string_view summary, const std::vector<std::string>& lines,
                    const std::filesystem::path& folder) {
  ResultList list;
  list.folder = folder.wstring();
  // Each line below begins with a line break of its own, so this one leaves an empty line under
  // the summary.
  std::wstring shown = win32::ToWide(summary) + L"\n";
  list.all = win32::ToWide(summary) + L"\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::wstring line = win32::ToWide(lines[i]);
    list.all += line + L"\r\n";
    if (i < kLinesShown) shown += L"\n" + line;
  }
  // Of 45 lines, 30 are shown and the note speaks of the other 15.
  if (lines.size() > kLinesShown) {
    shown += L"\n" + win32::ToWide(texts::MoreLines(lines.size() - kLinesShown));
  }
  DialogInfo info = ResultListInfo(summary, lines);
  const std::wstring caption = win32::ToWide(info.caption);
  // Relies on ResultListInfo() giving at least three buttons, in the order open folder, copy,
  // close.
  const std::wstring names[] = {win32::ToWide(info.buttons[0]), win32::ToWide(info.buttons[1]),
                                win32::ToWide(info.buttons[2])};
  const TASKDIALOG_BUTTON buttons[] = {{kOpenFolderButton, names[0].c_str()},
                                       {kCopyButton, names[1].c_str()},
                                       {kCloseButton, names[2].c_str()}};
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  config.hwndParent = GetActiveWindow();
  config.hInstance = win32::Instance();
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pszWindowTitle = caption.c_str();
  config.pszContent = shown.c_str();
  config.cButtons = 3;
  config.pButtons = buttons;
  config.nDefaultButton = kCloseButton;
  config.pfCallback = ResultListEvent;
  // The address of a local is enough, as TaskDialogIndirect() returns only after the dialog has
  // closed.
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&list);
  win32::ShowAnswered(
      std::move(info),
      [&] { return SUCCEEDED(TaskDialogIndirect(&config, nullptr, nullptr, nullptr)) ? 1 : 0; },
      [](HWND dialog, const DialogAnswer& answer) {
        // Button 0 posts id 1000 and button 1 posts 1001. Both leave the dialog open, so the close
        // below is posted in every case and handled after them.
        if (answer.accepted && answer.button < 2) {
          PostMessageW(dialog, TDM_CLICK_BUTTON,
                       kOpenFolderButton + static_cast<int>(answer.button), 0);
        }
        PostMessageW(dialog, TDM_CLICK_BUTTON, kCloseButton, 0);
      });
}

// Empty when the clipboard cannot be opened or holds no text. Carriage returns are dropped, so a
// copied result list comes back with plain line feeds.
std::string ClipboardText() {
  std::wstring text;
  if (!OpenClipboard(nullptr)) return {};
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // Copied while locked: the memory stays the clipboard's and may not be used after it is
      // closed.
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  std::erase(text, L'\r');
  return win32::ToUtf8(text);
}

// A responder is told the kind; the sound is the same for every kind and is played either way.
void MessageBeep(BeepKind kind) {
  if (DialogResponder* r = CurrentDialogResponder()) r->Beeped(kind);
  ::MessageBeep(MB_ICONEXCLAMATION);
}

}  // namespace platform
