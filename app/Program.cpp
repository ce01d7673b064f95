#include "Program.h"

#include <exception>
#include <memory>
#include <string>

#include "Application.h"
#include "FailureText.h"
#include "ProgramName.h"
#include "Unit1.h"

namespace app {

namespace {

constexpr int kStartupFailed = 1;

}  // namespace

int RunProgram(std::span<const UnitRow> rows, const std::vector<std::filesystem::path>& arguments) {
  // The window layer lies below the library: it learns the name and the
  // failure texts from here.
  platform::SetProgramName(kProgramName);
  platform::SetFailureText(FailureText::Of);
  UnitTable units(rows);
  try {
    units.Initialize();  // step 1; on failure the table has finalised what it reached
  } catch (...) {
    platform::ReportFatalError(FailureText::Of(std::current_exception()));
    return kStartupFailed;
  }
  std::exception_ptr failure;
  try {
    platform::InitializeApplication();
    platform::SetApplicationTitle(kTitle);
    auto form = std::make_unique<TFormMain>();
    FormMain = form.get();
    // Before the window is shown: the execute button, enabled now and first
    // in tab order, takes the focus. Several files or folders are a batch.
    if (!arguments.empty()) form->OpenFiles(arguments);
    platform::RunApplication(form->Form());
    FormMain = nullptr;
  } catch (...) {
    // The start-up hooks or the window's creation failed; the loop itself
    // shows the failures of event handlers and goes on.
    FormMain = nullptr;
    failure = std::current_exception();
  }
  if (failure) platform::ReportFatalError(FailureText::Of(failure));
  units.Finalize();
  return failure ? kStartupFailed : 0;
}

}  // namespace app
