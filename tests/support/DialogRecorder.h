// Answers the window layer's dialogs in place of a person and keeps what
// they showed, and the beeps.
#pragma once

#include <deque>
#include <vector>

#include "Dialogs.h"

namespace testing_support {

class DialogRecorder : public platform::DialogResponder {
 public:
  DialogRecorder() { platform::SetDialogResponder(this); }
  ~DialogRecorder() override { platform::SetDialogResponder(nullptr); }

  // Answers for the coming dialogs, in order; without one a dialog is
  // confirmed with no file.
  void Queue(platform::DialogAnswer answer) { answers.push_back(std::move(answer)); }

  platform::DialogAnswer Answer(const platform::DialogInfo& dialog) override {
    shown.push_back(dialog);
    if (answers.empty()) return {};
    platform::DialogAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Beeped(platform::BeepKind kind) override { beeps.push_back(kind); }

  std::vector<platform::DialogInfo> shown;
  std::vector<platform::BeepKind> beeps;
  std::deque<platform::DialogAnswer> answers;
};

}  // namespace testing_support
