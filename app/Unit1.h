// Unit1: the main window. Its stored layout is FormMainLayout()
// (Unit1Form.cpp); its handlers hold its whole behaviour, the batch's part
// in Unit1Batch.cpp.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ConversionRun.h"
#include "Forms.h"

namespace cli {
struct Plan;
struct Outcome;
}  // namespace cli

namespace app {

// Caption of the main window and title of the application.
inline constexpr char kTitle[] = "るぺこデータ → Kestavoデータ変換";

const platform::FormLayout& FormMainLayout();

class TFormMain : private conversion::RunView {
  // First, so that it exists before the control references below.
  std::unique_ptr<platform::Form> form_;

 public:
  // Builds the form from its stored layout, hidden, and runs FormCreate.
  // Needs the interface font and the version reader of start-up.
  TFormMain();
  ~TFormMain() override;

  platform::Form& Form() { return *form_; }

  // Components, in declared order.
  platform::Button& ButtonExecute;
  platform::Edit& EditFileName;
  platform::Button& ButtonReference;
  platform::OpenDialog& OpenDialog;
  platform::Label& Label1;
  platform::ProgressBar& ProgressBar;
  platform::Label& Label2;
  // Takes the browse button's place while a run lasts.
  platform::Button& ButtonStop;
  // Chooses a folder of sources.
  platform::Button& ButtonFolder;

  void FormCreate();
  void ButtonExecuteClick();
  void ButtonReferenceClick();
  void EditFileNameChange();
  void ButtonStopClick();
  void ButtonFolderClick();

  // Puts `path` into the file-name box: a dropped file, or the file the
  // program was started with.
  void OpenFile(const std::filesystem::path& path);
  // Several files or folders: each in double quotes, a blank between them.
  void OpenFiles(const std::vector<std::filesystem::path>& paths);

 private:
  class Running;

  // What the conversion run needs of the window.
  std::filesystem::path SourcePath() override;
  void ShowProgress(bool visible) override;
  void SetProgress(int position) override;
  void SetStatus(std::string_view text) override;
  bool StopRequested() override { return stop_requested_; }

  // The close box during a run.
  void AskToStop();
  // One file: converted into memory first where a target exists, so that
  // an identical one is left alone and a different one replaced only when
  // the user says so.
  conversion::RunResult ConvertOne(conversion::InputEncoding encoding);
  // Several files or a folder: the command line's plan and its execution,
  // then the list of what each source came to.
  void ConvertMany(const std::vector<std::filesystem::path>& sources);
  // Runs `plan` as a run of the window, the bar over the whole of it and the
  // instruction line saying where it is; `dry_run`: in memory only.
  std::vector<cli::Outcome> ExecuteBatch(const cli::Plan& plan, bool dry_run);
  // The targets of `plan` that exist, by whether they differ from their
  // new results: found by converting their sources in memory first (a dry
  // run of those items). nullopt when the user stopped it.
  struct ExistingTargets {
    std::size_t differing = 0;
    std::size_t identical = 0;
  };
  std::optional<ExistingTargets> CheckExistingTargets(const cli::Plan& plan);

  std::atomic<bool> stop_requested_ = false;
  bool close_after_run_ = false;
};

// The path that the file-name box's text names. One pair of surrounding
// double quotes, as Explorer's "copy as path" gives, is no part of it: on
// Windows always taken off (a name cannot hold '"'), elsewhere only when the
// text as typed names nothing.
std::filesystem::path PathInBox(std::string_view text);

// The paths the box's text names: several where it is a list of two or more
// paths each in double quotes, blanks between them (what OpenFiles puts
// there); else the one of PathInBox.
std::vector<std::filesystem::path> SourcesInBox(std::string_view text);

// The main window while the program block runs; null otherwise.
extern TFormMain* FormMain;

}  // namespace app
