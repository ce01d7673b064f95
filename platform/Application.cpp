// What both backends' application objects share: the start-up hooks, the
// title, the default error box's text and the guard around every event
// handler.
#include "Application.h"

#include <cstdio>
#include <exception>
#include <vector>

#include "Dialogs.h"
#include "Forms.h"
#include "PlatformTexts.h"

namespace platform {

namespace {

std::vector<std::function<void()>> startup_hooks;
std::string title;
std::string program_name;

std::string WhatItSays(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return {};
  }
}

FailureText failure_text = WhatItSays;

std::function<void()> keep_responsive_hook;

}  // namespace

void SetProgramName(std::string_view name) { program_name = std::string(name); }

std::string ProgramName() { return program_name; }

void SetFailureText(FailureText describe) {
  failure_text = describe ? std::move(describe) : FailureText(WhatItSays);
}

void AddStartupHook(std::function<void()> hook) { startup_hooks.push_back(std::move(hook)); }

void ClearStartupHooks() { startup_hooks.clear(); }

void InitializeApplication() {
  for (const auto& hook : startup_hooks) hook();
}

// Kept here, not as the toolkit's application name: Qt would append that to
// the caption of every dialog. The taskbar shows the main window, whose
// caption is the title.
void SetApplicationTitle(std::string_view text) { title = std::string(text); }

std::string ApplicationTitle() { return title; }

void SetKeepResponsiveHook(std::function<void()> hook) { keep_responsive_hook = std::move(hook); }

void RunKeepResponsiveHook() {
  if (keep_responsive_hook) keep_responsive_hook();
}

std::string DefaultErrorText(std::string_view message) {
  std::string text(message);
  // A full-width sentence end already ends the sentence; a "." behind it
  // would read as a stray mark ("。.").
  for (std::string_view end : {"。", "！", "？", "．"}) {
    if (text.ends_with(end)) return text;
  }
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

void RunHandler(const std::function<void()>& handler) {
  if (!handler) return;
  // A failure ends the handler, not the program; nothing may leave a window
  // procedure or a toolkit callback by an exception.
  try {
    handler();
  } catch (...) {
    ShowDefaultError(failure_text(std::current_exception()));
  }
}

void ShowDefaultError(std::string_view message) {
  ShowErrorBox(DialogKind::kDefaultError, ApplicationTitle(), DefaultErrorText(message));
}

void ReportFatalError(std::string_view message) {
  const std::string text = texts::kStartupFailed + std::string(message);
  std::fprintf(stderr, "%s: %s\n", program_name.c_str(), text.c_str());
  std::fflush(stderr);
  ShowFatalErrorBox(program_name, text);
}

}  // namespace platform
