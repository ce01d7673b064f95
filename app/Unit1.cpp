#include "Unit1.h"

#include <stdexcept>
#include <string>

#include "Cp932.h"
#include "Fonts.h"
#include "Notices.h"
#include "VerInfos.h"

namespace app {

TFormMain* FormMain = nullptr;

namespace {

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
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
      Label2(form_->GetLabel("Label2")) {
  ButtonExecute.SetOnClick([this] { ButtonExecuteClick(); });
  ButtonReference.SetOnClick([this] { ButtonReferenceClick(); });
  EditFileName.SetOnChange([this] { EditFileNameChange(); });
  form_->SetOnFileDrop([this](const std::filesystem::path& path) { FileDropped(path); });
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
      break;
  }
}

void TFormMain::ButtonReferenceClick() {
  if (OpenDialog.Execute()) EditFileName.SetText(PathToUtf8(OpenDialog.FileName()));
}

void TFormMain::EditFileNameChange() { ButtonExecute.SetEnabled(!EditFileName.Text().empty()); }

void TFormMain::FileDropped(const std::filesystem::path& path) {
  EditFileName.SetText(PathToUtf8(path));
}

std::filesystem::path TFormMain::SourcePath() {
  const std::string text = EditFileName.Text();
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

void TFormMain::ShowProgress(bool visible) { ProgressBar.SetVisible(visible); }

void TFormMain::SetProgress(int position) { ProgressBar.SetPosition(position); }

void TFormMain::SetStatus(std::string_view text) { Label2.SetText(text); }

}  // namespace app
