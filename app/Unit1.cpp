#include "Unit1.h"

#include <stdexcept>
#include <string>
#include <system_error>

#include "Application.h"
#include "Cp932.h"
#include "Fonts.h"
#include "Notices.h"
#include "PathText.h"
#include "VerInfos.h"

namespace app {

TFormMain* FormMain = nullptr;

namespace {

#ifdef _WIN32
constexpr bool kNamesMayHoldQuotes = false;
#else
constexpr bool kNamesMayHoldQuotes = true;
#endif

}  // namespace

TFormMain::TFormMain()
    : form_(platform::Form::Create(FormMainLayout())),
      ButtonExecute(form_->GetButton("ButtonExecute")),
      EditFileName(form_->GetEdit("EditFileName")),
      ButtonReference(form_->GetButton("ButtonReference")),
      OpenDialog(form_->GetOpenDialog("OpenDialog")),
      Label1(form_->GetLabel("Label1")),
      ProgressBar(form_->GetProgressBar("ProgressBar")),
      Label2(form_->GetLabel("Label2")) {
  ButtonExecute.SetOnClick([this] { ButtonExecuteClick(); });
  ButtonReference.SetOnClick([this] { ButtonReferenceClick(); });
  EditFileName.SetOnChange([this] { EditFileNameChange(); });
  form_->SetOnFileDrop([this](const std::filesystem::path& path) { OpenFile(path); });
  FormCreate();
}

TFormMain::~TFormMain() = default;

void TFormMain::FormCreate() {
  if (Fonts::InterfaceFont) form_->SetFont(*Fonts::InterfaceFont);
  std::string version;
  if (VerInfos::VerInfo)
    version = Cp932::ToUtf8(VerInfos::VerInfo->FileVersion());  // the window shows UTF-8
  Label2.SetText("ver " + version);
}

void TFormMain::ButtonExecuteClick() {
  const conversion::RunResult result = conversion::RunConversion(*this);
  switch (result.outcome) {
    case conversion::RunOutcome::kMissingSource:
      Notices::ShowError(result.message, true);
      break;
    case conversion::RunOutcome::kFailed:
      // The default error box shows it; the bar stays where the run left it.
      throw std::runtime_error(result.message);
    case conversion::RunOutcome::kConverted:
    case conversion::RunOutcome::kNothingWritten:
    case conversion::RunOutcome::kUnchanged:     // only asked for by a batch
    case conversion::RunOutcome::kTargetExists:  // only asked for by a batch
      break;
  }
}

void TFormMain::ButtonReferenceClick() {
  if (OpenDialog.Execute()) EditFileName.SetText(PathText::ToUtf8(OpenDialog.FileName()));
}

void TFormMain::EditFileNameChange() { ButtonExecute.SetEnabled(!EditFileName.Text().empty()); }

void TFormMain::OpenFile(const std::filesystem::path& path) {
  EditFileName.SetText(PathText::ToUtf8(path));
}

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
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return typed;
  std::error_code ec;
  if (kNamesMayHoldQuotes && std::filesystem::exists(std::filesystem::symlink_status(typed, ec)))
    return typed;
  return PathText::FromUtf8(text.substr(1, text.size() - 2));
}

}  // namespace app
