// Application object on Qt Widgets.
#include "Application.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "Dialogs.h"
#include "Forms.h"
#include "PlatformTexts.h"
#include "QtInternal.h"

#if defined(__unix__) && !defined(__APPLE__)
#include <xcb/xcb.h>
#define RPK_X11 1
#endif

namespace platform {

namespace qt {
void ShowMainForm(Form& form, ShowState state);
QWidget* WindowOf(Form& form);
QWidget* WidgetOf(Form& form, std::string_view name);
}  // namespace qt

// Drops the user's input to the application while a long handler runs, but
// for Esc and the stop button. Input reaches a widget through its window
// first: only the widget's own delivery is judged.
struct BusyScope::State : QObject {
  QWidget* window = nullptr;
  QPointer<QWidget> stop;
  QPointer<QWidget> saved_focus;
  std::function<void()> on_stop;
  std::function<void()> on_close;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A dialog opened meanwhile (the question of on_close) takes its input.
    if (widget == nullptr || QApplication::activeModalWidget() != nullptr) return false;
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat()) RunHandler(on_stop);
        return true;
      }
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return widget != stop.data();
      default:
        return false;
    }
  }
};

namespace {
BusyScope::State* busy = nullptr;
}  // namespace

namespace {

// The program reads no command-line arguments; Qt gets only the program's
// name, so that options meant for it are never taken from the user's
// command line. Qt keeps the array for the application's life.
int app_argc = 1;
std::string app_arg0;
char* app_argv[] = {nullptr, nullptr};

std::unique_ptr<QApplication> NewApplication() {
  app_arg0 = ProgramName();
  app_argv[0] = app_arg0.data();
  return std::make_unique<QApplication>(app_argc, app_argv);
}

std::unique_ptr<QApplication> application;
int keeping_responsive = 0;
std::unique_ptr<QTranslator> qt_texts;

const char* EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

#ifdef RPK_X11
// Whether the X server named by DISPLAY accepts a connection, tried the way
// Qt's X11 platform connects.
bool XServerAnswers() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers;
}
#endif

// Why Qt could not open a screen; empty when it can. Qt ends the process
// itself (abort) when it cannot, before the program can report anything or
// run a finaliser, so this is asked before any application object exists.
std::string ScreenProblem() {
#ifdef RPK_X11
  const std::string qpa = EnvOrEmpty("QT_QPA_PLATFORM");
  const std::string display = EnvOrEmpty("DISPLAY");
  const bool wayland = *EnvOrEmpty("WAYLAND_DISPLAY") != '\0';
  const bool x11_only = qpa.starts_with("xcb");
  // Another platform chosen by name (offscreen, wayland, vnc) is Qt's to open.
  if (!qpa.empty() && !x11_only) return {};
  if (display.empty()) {
    if (wayland && !x11_only) return {};
    return texts::kNoDisplaySet;
  }
  if (XServerAnswers()) return {};
  // A Wayland session may still serve Qt when its X server does not.
  if (wayland && !x11_only) return {};
  return texts::kDisplayUnreachableBefore + display + texts::kDisplayUnreachableAfter;
#else
  return {};
#endif
}

// Whether a person could see a message box.
bool PersonCanSee() {
  const std::string qpa = EnvOrEmpty("QT_QPA_PLATFORM");
  if (qpa == "offscreen" || qpa == "minimal") return false;
  return ScreenProblem().empty();
}

// Qt's own texts (file dialog, the edit box's menu) in Japanese, and
// Japanese dates and numbers, like every text of the program, whatever the
// user's locale. Without the translation files Qt's English stays.
void UseJapanese() {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  QLocale::setDefault(japanese);
  auto translator = std::make_unique<QTranslator>();
  if (translator->load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    qt_texts = std::move(translator);
  }
}

}  // namespace

void InitializeFramework() {
  if (application) return;
  if (const std::string problem = ScreenProblem(); !problem.empty()) {
    throw std::runtime_error(problem);
  }
  application = NewApplication();
  UseJapanese();
  // The main form ends the loop itself when it closes (RunApplication);
  // closing a dialog must never end it.
  QApplication::setQuitOnLastWindowClosed(false);
  qt::RegisterFaceSubstitutes();
  qt::InitializeScreenFonts();
}

namespace qt {

bool KeepingResponsive() { return keeping_responsive > 0; }

}  // namespace qt

void KeepResponsive() {
  if (!application) return;
  RunKeepResponsiveHook();
  ++keeping_responsive;
  // Paints, the window system's requests and posted events. Input is taken
  // off the queue and dropped by the busy scope's filter; without one it
  // stays queued until the loop runs again.
  QCoreApplication::processEvents(busy != nullptr ? QEventLoop::AllEvents
                                                  : QEventLoop::ExcludeUserInputEvents);
  --keeping_responsive;
}

BusyScope::BusyScope(Form& form, std::string_view stop, std::function<void()> on_stop,
                     std::function<void()> on_close)
    : state_(new State) {
  state_->window = qt::WindowOf(form);
  state_->stop = qt::WidgetOf(form, stop);
  state_->on_stop = std::move(on_stop);
  state_->on_close = std::move(on_close);
  state_->saved_focus = QApplication::focusWidget();
  // The form itself holds the focus, so that Esc reaches the filter and no
  // control is left focused while disabled.
  state_->window->setFocus(Qt::OtherFocusReason);
  QCoreApplication::instance()->installEventFilter(state_);
  busy = state_;
}

BusyScope::~BusyScope() {
  // What the window system still holds is read and dropped here.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  QCoreApplication::instance()->removeEventFilter(state_);
  busy = nullptr;
  if (QWidget* w = state_->saved_focus.data(); w != nullptr && w->isEnabled() && w->isVisible()) {
    w->setFocus(Qt::OtherFocusReason);
  }
  delete state_;
}

namespace qt {

bool OfferCloseToBusyScope(QWidget* window) {
  if (busy == nullptr || busy->window != window) return false;
  RunHandler(busy->on_close);
  return true;
}

}  // namespace qt

void FinalizeFramework() {
  qt_texts.reset();  // a translator leaves the application's list when destroyed
  application.reset();
}

bool FrameworkInitialized() { return application != nullptr; }

ShowState StartupShowState() { return ShowState::kNormal; }

void RunApplication(Form& main_form) {
  qt::ShowMainForm(main_form, StartupShowState());
  QApplication::exec();
}

void ShowFatalErrorBox(std::string_view caption, std::string_view text) {
  if (!PersonCanSee() && CurrentDialogResponder() == nullptr) return;
  std::unique_ptr<QApplication> temporary;
  if (QApplication::instance() == nullptr) {
    if (!ScreenProblem().empty()) return;
    temporary = NewApplication();
  }
  ShowErrorBox(DialogKind::kFatalError, caption, text);
}

}  // namespace platform
