// Modal dialogs and the message beep, with a seam through which tests and
// automation answer every dialog instead of a person.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class DialogKind {
  kErrorMessage,  // ShowErrorDialog()
  kDefaultError,  // ShowDefaultError() (Application.h)
  kFatalError,    // ReportFatalError() (Application.h)
  kOpenFile,      // OpenDialog::Execute() (Forms.h)
  kOpenFolder,    // OpenDialog::ExecuteFolder() (Forms.h)
  kQuestion,      // AskQuestion()
  kResultList,    // ShowResultList()
};

enum class DialogIcon { kNone, kError };

// What a dialog shows, as built.
struct DialogInfo {
  DialogKind kind = DialogKind::kErrorMessage;
  std::string caption;
  std::string text;
  DialogIcon icon = DialogIcon::kNone;
  std::vector<std::string> buttons;
  // Open-file dialog only.
  std::vector<std::string> filter_names;  // the entries of the file-type list as shown
  std::string default_extension;          // without the dot
  std::filesystem::path file_name;        // offered file name
  bool multiple_files = false;            // several files may be chosen at once
  // Result list only: one line per source.
  std::vector<std::string> lines;
};

// What an error box of `kind` shows: the error icon, `text` and one "OK"
// button under `caption`. Every backend's error boxes are built from it.
inline DialogInfo ErrorBoxInfo(DialogKind kind, std::string_view caption, std::string_view text) {
  DialogInfo info;
  info.kind = kind;
  info.caption = std::string(caption);
  info.text = std::string(text);
  info.icon = DialogIcon::kError;
  info.buttons = {"OK"};
  return info;
}

// What a question (AskQuestion) and the result list (ShowResultList) show,
// as every backend builds them.
DialogInfo QuestionInfo(std::string_view text, const std::vector<std::string>& buttons);
DialogInfo ResultListInfo(std::string_view summary, const std::vector<std::string>& lines);

struct DialogAnswer {
  bool accepted = true;             // OK / open; false cancels
  std::filesystem::path file_name;  // open-file or folder dialog: the file or folder chosen
  std::size_t button = 0;           // question: the index of the button pressed
  // Open-file dialog that takes several files: those chosen, all in one
  // folder, in place of file_name.
  std::vector<std::filesystem::path> file_names = {};
};

enum class BeepKind { kExclamation };

// Answers dialogs in place of a person: every modal dialog is built and
// opened as usual, then closed at once with the answer. Not owned; null
// restores the person.
class DialogResponder {
 public:
  virtual ~DialogResponder() = default;
  virtual DialogAnswer Answer(const DialogInfo& dialog) = 0;
  virtual void Beeped(BeepKind) {}
};
void SetDialogResponder(DialogResponder* responder);
DialogResponder* CurrentDialogResponder();

// A message box of `kind` as ErrorBoxInfo() describes it, answered by the
// responder when one is set; returns when it is closed. Each backend builds
// it (QtDialogs.cpp, Win32Dialogs.cpp).
void ShowErrorBox(DialogKind kind, std::string_view caption, std::string_view text);

// The message dialog of the error kind: caption "エラー", the error icon,
// `text` and one "OK" button. Returns when it is closed.
void ShowErrorDialog(std::string_view text);

// A question under the application's title, with `buttons` (texts) from
// left to right; the first is the default. Returns the index of the button
// pressed, or `cancel` when the box is closed otherwise (Esc, close box).
// Modal; each backend builds it.
std::size_t AskQuestion(std::string_view text, const std::vector<std::string>& buttons,
                        std::size_t cancel);

// The end of a many-file run: `summary` over `lines` (one per source), with
// the buttons 「フォルダーを開く」 (shows `folder` in the system's file
// manager), 「一覧をコピー」 (the summary and the lines onto the clipboard)
// and 「閉じる」; the first two leave it open. Under the application's
// title; modal. A responder's answer presses the button of its index, then
// the box is closed.
void ShowResultList(std::string_view summary, const std::vector<std::string>& lines,
                    const std::filesystem::path& folder);

// The text on the system's clipboard, lines ended by LF; empty when it holds
// none.
std::string ClipboardText();

// The system's sound of the given kind; does not wait for it to end.
void MessageBeep(BeepKind kind);

}  // namespace platform
