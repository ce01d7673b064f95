/*
 * Converts a single source for the main window and turns the file-name box's text into paths.
 * Dropping and browsing write into that box, and a click on execute parses its text anew: a list
 * or a folder goes to ConvertMany, a single file to ConvertOne. ConvertOne passes this object to
 * RunConversion as its view, so the run reads the path and reports progress through the private
 * overrides. Stop and close requests arrive as flags, which each Running scope clears at its start
 * and the click handler acts on once that scope has ended.
 */
#include "Unit1.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "AppTexts.h"
#include "Application.h"
#include "Cp932.h"
#include "Dialogs.h"
#include "FailureText.h"
#include "Fonts.h"
#include "LongPath.h"
#include "Messages.h"
#include "Notices.h"
#include "PathText.h"
#include "Paths.h"
#include "SourceFile.h"
#include "TargetFile.h"
#include "TextLines.h"
#include "Unit1Running.h"
#include "VerInfos.h"

namespace app {

TFormMain* FormMain = nullptr;

namespace {

#ifdef _WIN32
constexpr bool kNamesMayHoldQuotes = false;
#else
constexpr bool kNamesMayHoldQuotes = true;
#endif

// Whether `file` holds exactly `bytes`. A file that cannot be read counts as
// different: the question comes, and the save reports what is wrong.
bool HoldsBytes(const std::filesystem::path& file, std::string_view bytes) {
  try {
    TextLines::SourceFile existing(file);
    if (existing.Size() != bytes.size()) return false;
    std::vector<char> block(std::size_t{1} << 16);
    for (std::size_t at = 0; at < bytes.size();) {
      // A read may return fewer bytes than asked for, so the position advances by what came. For
      // 150,000 bytes the requests are at most 65,536, 65,536 and 18,928. A file that ends early
      // gives 0 and counts as different.
      const std::size_t n = existing.Read(block.data(), std::min(block.size(), bytes.size() - at));
      if (n == 0 || std::memcmp(block.data(), bytes.data() + at, n) != 0) return false;
      at += n;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TFormMain::TFormMain()
    : form_(platform::Form::Create(FormMainLayout())),
      ButtonExecute(form_->GetButton("ButtonExecute")),
      EditFileName(form_->GetEdit("EditFileName")),
      ButtonReference(form_->GetButton("ButtonReference")),
      OpenDialog(form_->GetOpenDialog("OpenDialog")),
      Label1(form_->GetLabel("Label1")),
      ProgressBar(form_->GetProgressBar("ProgressBar")),
      Label2(form_->GetLabel("Label2")),
      ButtonStop(form_->GetButton("ButtonStop")),
      ButtonFolder(form_->GetButton("ButtonFolder")) {
  // The names looked up above must match those in the stored layout. The handlers capture a bare
  // this, so they must not run after this object is gone.
  ButtonExecute.SetOnClick([this] { ButtonExecuteClick(); });
  ButtonStop.SetOnClick([this] { ButtonStopClick(); });
  ButtonFolder.SetOnClick([this] { ButtonFolderClick(); });
  ButtonReference.SetOnClick([this] { ButtonReferenceClick(); });
  EditFileName.SetOnChange([this] { EditFileNameChange(); });
  form_->SetOnFileDrop(
      [this](const std::vector<std::filesystem::path>& paths) { OpenFiles(paths); });
  FormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::FormCreate() {
  // Without an interface font the layout's own font stays; without a version reader the label
  // shows just "ver ".
  if (Fonts::InterfaceFont) form_->SetFont(*Fonts::InterfaceFont);
  std::string version;
  if (VerInfos::VerInfo)
    version = Cp932::ToUtf8(VerInfos::VerInfo->FileVersion());  // the window shows UTF-8
  Label2.SetText("ver " + version);
}

void TFormMain::ButtonExecuteClick() {
  const std::vector<std::filesystem::path> sources = SourcesInBox(EditFileName.Text());
  std::error_code ec;
  // SourcesInBox returns at least one path, so front() exists. A path whose status cannot be read
  // is no directory and goes on to ConvertOne.
  if (sources.size() > 1 || std::filesystem::is_directory(LongPath::Status(sources.front(), ec))) {
    ConvertMany(sources);
    return;
  }
  conversion::RunResult result;
  {
    // The inner block ends the run before the encoding question, so the controls are enabled again
    // while it is asked.
    Running running(*this);
    result = ConvertOne(conversion::InputEncoding::kDetect);
  }
  if (result.found != conversion::Encoding::kShiftJis && !close_after_run_) {
    const std::string_view encoding = conversion::EncodingName(result.found);
    const std::size_t answer = platform::AskQuestion(
        texts::OtherEncodingQuestion(TextLines::FullPathText(SourcePath()), encoding),
        {texts::ConvertFrom(encoding), texts::kCancel}, 1);
    if (answer == 0) {
      // A second run with its own scope: both flags start cleared, and its result replaces the
      // first one for the checks below.
      Running running(*this);
      result = ConvertOne(result.found == conversion::Encoding::kUtf8
                              ? conversion::InputEncoding::kUtf8
                              : conversion::InputEncoding::kUtf16);
    } else {
      ProgressBar.SetVisible(false);
      Label2.SetText(texts::kNotCompleted);
      return;
    }
  }
  // A close asked for during the run comes before the outcome, which is then not reported.
  if (close_after_run_) {
    Form().Close();
    return;
  }
  // Neither the completion text of an earlier run nor an empty bar stays
  // behind a run that did not complete.
  switch (result.outcome) {
    case conversion::RunOutcome::kMissingSource:
      Label2.SetText(texts::kNotCompleted);
      Notices::ShowError(result.message, true);
      break;
    case conversion::RunOutcome::kFailed:
      ProgressBar.SetVisible(false);
      Label2.SetText(texts::kNotCompleted);
      // Thrown last, when the bar and the status text are already set and the Running scope has
      // enabled the controls.
      throw std::runtime_error(result.message);  // to the default error box
    case conversion::RunOutcome::kStopped:
      ProgressBar.SetVisible(false);
      Label2.SetText(texts::kStopped);
      break;
    // ConvertOne has already set the status where it decided the end itself, as for a cancelled
    // replacement, so its text is left standing.
    case conversion::RunOutcome::kConverted:
    case conversion::RunOutcome::kNothingWritten:
    case conversion::RunOutcome::kUnchanged:     // not asked for here
    case conversion::RunOutcome::kTargetExists:  // not asked for here
      break;
  }
}

conversion::RunResult TFormMain::ConvertOne(conversion::InputEncoding encoding) {
  const std::filesystem::path target = conversion::TargetPathFor(SourcePath());
  conversion::RunOptions options;
  options.input_encoding = encoding;
  std::error_code ec;
  // Anything but an existing file: the save itself says what is wrong.
  if (!std::filesystem::is_regular_file(LongPath::Status(target, ec))) {
    return conversion::RunConversion(*this, options);
  }
  std::string bytes;
  // The result is collected here instead of being saved, so the existing target stays untouched
  // until the comparison and the answer below.
  options.target_bytes = &bytes;
  conversion::RunResult result = conversion::RunConversion(*this, options);
  if (result.outcome == conversion::RunOutcome::kNothingWritten) {
    ShowProgress(false);
    SetStatus(conversion::messages::kCompleted);
  }
  // Only a complete result goes on to the comparison; kNothingWritten also leaves here, its status
  // set above.
  if (result.outcome != conversion::RunOutcome::kConverted) return result;
  if (HoldsBytes(result.target, bytes)) {
    ShowProgress(false);
    SetStatus(texts::kUnchanged);
    return result;
  }
  const std::size_t answer =
      platform::AskQuestion(texts::ReplaceQuestion(TextLines::FullPathText(result.target)),
                            {texts::kReplace, texts::kReplaceKeepingBackup, texts::kCancel}, 2);
  // Answers are positions in the list above: 0 replaces, 1 replaces and keeps a backup, 2 cancels.
  if (answer == 2) {
    ShowProgress(false);
    SetStatus(texts::kReplaceCancelled);
    result.outcome = conversion::RunOutcome::kNothingWritten;
    return result;
  }
  try {
    TargetFiles::TargetFile file(result.target, {.keep_backup = answer == 1});
    file.Write(bytes);
    file.Commit();
  } catch (...) {
    // A failed save becomes an outcome like any other failure, so that ButtonExecuteClick hides
    // the bar and reports it in one place.
    result.outcome = conversion::RunOutcome::kFailed;
    result.message = FailureText::Of(std::current_exception());
    return result;
  }
  ShowProgress(false);
  SetStatus(conversion::messages::kCompleted);
  return result;
}

// Only sets the flag: a one-file run sees it through StopRequested, a batch through the pointer in
// its options.
void TFormMain::ButtonStopClick() { stop_requested_ = true; }

void TFormMain::AskToStop() {
  const std::size_t answer =
      platform::AskQuestion(texts::kStopAndClose, {texts::kStopAndCloseYes, texts::kContinue}, 1);
  if (answer == 0) {
    stop_requested_ = true;
    // The window is not closed here, since the run is still using it; the method that started the
    // run closes it afterwards.
    close_after_run_ = true;
  }
}

void TFormMain::ButtonReferenceClick() {
  if (!OpenDialog.Execute()) return;
  // Several files go into the box as a drop of them would put them.
  OpenFiles(OpenDialog.FileNames());
  // Enter now converts the chosen files instead of opening the dialog again.
  ButtonExecute.SetFocus();
}

void TFormMain::ButtonFolderClick() {
  if (!OpenDialog.ExecuteFolder()) return;
  // Written without quotes, so it is read back as one path, which ButtonExecuteClick then
  // recognises as a directory.
  EditFileName.SetText(PathText::ToUtf8(OpenDialog.FileName()));
  ButtonExecute.SetFocus();
}

// Running's destructor calls this too, so that after a run the button follows the box's text
// instead of being enabled regardless.
void TFormMain::EditFileNameChange() { ButtonExecute.SetEnabled(!EditFileName.Text().empty()); }

void TFormMain::OpenFile(const std::filesystem::path& path) {
  EditFileName.SetText(PathText::ToUtf8(path));
}

void TFormMain::OpenFiles(const std::vector<std::filesystem::path>& paths) {
  if (paths.size() == 1) {
    OpenFile(paths.front());
    return;
  }
  // Two paths a and b become "a" "b", the form SourcesInBox splits again. An empty list clears the
  // box.
  std::string text;
  for (const std::filesystem::path& path : paths) {
    if (!text.empty()) text += ' ';
    text += '"' + PathText::ToUtf8(path) + '"';
  }
  EditFileName.SetText(text);
}

// Read from the box at each call; Running keeps the box disabled, so the path cannot be edited
// between calls of one run.
std::filesystem::path TFormMain::SourcePath() { return PathInBox(EditFileName.Text()); }

// A run takes no input, but between its steps the window paints and answers
// the system, so that it is never taken for hung during a long run.
void TFormMain::ShowProgress(bool visible) {
  ProgressBar.SetVisible(visible);
  platform::KeepResponsive();
}

void TFormMain::SetProgress(int position) {
  ProgressBar.SetPosition(position);
  platform::KeepResponsive();
}

void TFormMain::SetStatus(std::string_view text) { Label2.SetText(text); }

std::filesystem::path PathInBox(std::string_view text) {
  const std::filesystem::path typed = PathText::FromUtf8(text);
  // The length check keeps a lone quote from counting as both ends of a pair.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return typed;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link with such a name still counts as
  // existing.
  if (kNamesMayHoldQuotes && std::filesystem::exists(std::filesystem::symlink_status(typed, ec)))
    return typed;
  return PathText::FromUtf8(text.substr(1, text.size() - 2));
}

// For "a" "b" the first pass takes a and skips the blank, the second takes b and empties the rest,
// giving two paths. For "a""b" no blank follows the first pair, so the loop breaks off and the
// whole text goes to PathInBox.
std::vector<std::filesystem::path> SourcesInBox(std::string_view text) {
  std::vector<std::filesystem::path> paths;
  std::string_view rest = text;
  while (!rest.empty()) {
    if (rest.front() != '"') break;
    const std::size_t end = rest.find('"', 1);
    if (end == std::string_view::npos) break;
    paths.push_back(PathText::FromUtf8(rest.substr(1, end - 1)));
    rest.remove_prefix(end + 1);
    const std::size_t next = rest.find_first_not_of(' ');
    if (next == 0) break;  // a quote must be followed by a blank or the end
    rest.remove_prefix(next == std::string_view::npos ? rest.size() : next);
  }
  // Each break leaves some text over, so a list that is only partly well formed is never returned
  // in part. A single quoted path also goes to PathInBox, which decides whether its quotes belong
  // to the name.
  if (rest.empty() && paths.size() >= 2) return paths;
  return {PathInBox(text)};
}

}  // namespace app
