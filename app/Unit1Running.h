// What the window is while a run lasts, shared by the one-file run
// (Unit1.cpp) and the batch (Unit1Batch.cpp).
#pragma once

#include "Application.h"
#include "Unit1.h"

namespace app {

// A run in progress: the window takes no input but Esc, the stop button in
// the browse button's place, and the close box; the box and the buttons
// are greyed. The busy scope comes first, so that it takes the focus before
// the controls are disabled and gives it back after they are enabled again.
class TFormMain::Running {
 public:
  explicit Running(TFormMain& form)
      : form_(form),
        busy_(
            form.Form(), "ButtonStop", [&form] { form.ButtonStopClick(); },
            [&form] { form.AskToStop(); }) {
    form_.stop_requested_ = false;
    form_.close_after_run_ = false;
    form_.EditFileName.SetEnabled(false);
    form_.ButtonReference.SetEnabled(false);
    form_.ButtonFolder.SetEnabled(false);
    form_.ButtonExecute.SetEnabled(false);
    form_.ButtonReference.SetVisible(false);
    form_.ButtonStop.SetVisible(true);
  }
  ~Running() {
    form_.ButtonStop.SetVisible(false);
    form_.ButtonReference.SetVisible(true);
    form_.EditFileName.SetEnabled(true);
    form_.ButtonReference.SetEnabled(true);
    form_.ButtonFolder.SetEnabled(true);
    form_.EditFileNameChange();
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

 private:
  TFormMain& form_;
  platform::BusyScope busy_;
};

}  // namespace app
