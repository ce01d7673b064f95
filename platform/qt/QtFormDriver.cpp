// The test driver on Qt: QTest input and the widgets' own state.
#include "FormDriver.h"

#include <unistd.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "QtAccess.h"
#include "QtInternal.h"

namespace platform {

namespace {

// Keeps the value the bar had each time it was drawn.
class PaintRecorder : public QObject {
 public:
  std::vector<int> positions;

 protected:
  // Runs before the bar handles the event, and false lets the paint go on. The cast holds because
  // RecordPaints installs the recorder on progress bars only.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      positions.push_back(static_cast<QProgressBar*>(watched)->value());
    }
    return false;
  }
};

// Finds controls by name and sends them events directly. Sizes of the window, its controls and
// their text cross this interface in screen pixels, while Qt works in its own units, so they are
// multiplied by Scale() on the way out and divided on the way in.
class QtFormDriver : public FormDriver {
 public:
  explicit QtFormDriver(Form& form) : form_(form), window_(qt::WindowOf(form)) {
    // Key events go to the focus widget, and there is one only in an active window.
    QApplication::setActiveWindow(window_);
    (void)QTest::qWaitForWindowExposed(window_);
  }

  void Click(std::string_view control) override {
    QTest::mouseClick(Widget(control), Qt::LeftButton);
  }

  void Type(std::string_view text) override {
    // QTest::keyClicks cannot type Japanese: one key event per character.
    for (const QChar c : qt::ToQString(text)) {
      // The character travels as the event's text and the key code stays unknown. The focus is
      // looked up anew each time because a character may move it.
      QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  void Press(Key key) override {
    static const std::map<Key, Qt::Key> keys = {{Key::kBackspace, Qt::Key_Backspace},
                                                {Key::kTab, Qt::Key_Tab},
                                                {Key::kEnter, Qt::Key_Return},
                                                {Key::kSpace, Qt::Key_Space},
                                                {Key::kEscape, Qt::Key_Escape}};
    // at() throws std::out_of_range for a key missing from the table.
    QTest::keyClick(Focused(), keys.at(key));
  }

  bool DropFiles(const std::vector<std::filesystem::path>& files) override {
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files) urls.push_back(QUrl::fromLocalFile(qt::PathToQString(file)));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window_, &drop);
    return drop.isAccepted();
  }

  void Resize(int width, int height) override {
    // At a scale of 1.5, 960 screen pixels become 640 in Qt's units.
    window_->resize(qRound(width / Scale()), qRound(height / Scale()));
  }

  // Qt lays out in pixels of 96 dots per inch and scales them to the screen.
  int Dpi() override { return qRound(96 * Scale()); }

  bool MoveToScreenOfDpi(int) override { return false; }

  std::string Caption() override { return qt::ToUtf8(window_->windowTitle()); }

  Rect ClientRect() override {
    return {0, 0, OnScreen(window_->width()), OnScreen(window_->height())};
  }

  Rect IconSize() override {
    const QList<QSize> sizes = window_->windowIcon().availableSizes();
    if (sizes.isEmpty()) return {};
    return {0, 0, sizes.front().width(), sizes.front().height()};
  }

  std::string FocusedControl() override {
    if (QApplication::activeWindow() == nullptr) QApplication::setActiveWindow(window_);
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? qt::ToUtf8(focus->objectName()) : std::string();
  }

  std::string Text(std::string_view control) override {
    QWidget* w = Widget(control);
    if (auto* label = qobject_cast<QLabel*>(w)) return qt::ToUtf8(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return qt::ToUtf8(edit->text());
    if (auto* button = qobject_cast<QPushButton*>(w)) return qt::ToUtf8(button->text());
    return {};
  }

  bool Enabled(std::string_view control) override { return Widget(control)->isEnabled(); }

  // Tells whether the control would show if the window did, so a hidden window does not count
  // against it.
  bool Visible(std::string_view control) override { return Widget(control)->isVisibleTo(window_); }

  Rect Geometry(std::string_view control) override {
    const QRect r = Widget(control)->geometry();
    // Each number is rounded alone: at a scale of 1.25, left 10 and width 10 both give 13, though
    // the right edge at 20 scales to 25.
    return {OnScreen(r.left()), OnScreen(r.top()), OnScreen(r.width()), OnScreen(r.height())};
  }

  DrawnFont Font(std::string_view control) override {
    const QFont font = Widget(control)->font();
    // family() is the name asked for; QFontInfo describes the font Qt really found, so the pixel
    // size and Japanese support come from the latter.
    const QFontInfo info(font);
    return {qt::ToUtf8(font.family()), font.pointSize(), OnScreen(info.pixelSize()),
            QFontDatabase::writingSystems(info.family()).contains(QFontDatabase::Japanese)};
  }

  Rect TextExtent(std::string_view control) override {
    const QFontMetricsF metrics(Widget(control)->font());
    const QString text = qt::ToQString(Text(control));
    return {0, 0, static_cast<int>(std::ceil(metrics.horizontalAdvance(text) * Scale())),
            static_cast<int>(std::ceil(metrics.height() * Scale()))};
  }

  // For a thread other than the form's: called on the form's own thread, it would block the events
  // it waits for. No answer means the form's thread did not get to the request within the timeout.
  std::optional<bool> AskVisible(std::string_view control,
                                 std::chrono::milliseconds timeout) override {
    struct Answer {
      QSemaphore given;
      std::atomic<bool> visible = false;
    };
    // Shared with the posted event, which may run after a timeout has ended this call.
    auto answer = std::make_shared<Answer>();
    QWidget* widget = Widget(control);
    QWidget* window = window_;
    // A posted event: handled whenever the form's thread handles events.
    QMetaObject::invokeMethod(
        window_,
        [answer, widget, window] {
          // Stored before the release, so the waiting thread reads the finished answer.
          answer->visible = widget->isVisibleTo(window);
          answer->given.release();
        },
        Qt::QueuedConnection);
    if (!answer->given.tryAcquire(1, static_cast<int>(timeout.count()))) return std::nullopt;
    return answer->visible.load();
  }

  bool DrawnAbove(std::string_view upper, std::string_view lower) override {
    // Siblings are drawn in the order of their parent's children.
    const QObjectList& children = window_->children();
    // Both must be direct children of the window; indexOf gives -1 for any other.
    return children.indexOf(Widget(upper)) > children.indexOf(Widget(lower));
  }

  int BarPosition(std::string_view bar) override { return Bar(bar)->value(); }

  void RecordPaints(std::string_view bar) override {
    // A second call for the same bar keeps the recorder and what it has gathered.
    auto& recorder = recorders_[std::string(bar)];
    if (!recorder) {
      recorder = std::make_unique<PaintRecorder>();
      Bar(bar)->installEventFilter(recorder.get());
    }
  }

  std::vector<int> Paints(std::string_view bar) override {
    const auto it = recorders_.find(std::string(bar));
    return it != recorders_.end() ? it->second->positions : std::vector<int>{};
  }

  std::vector<Color> ColorsInside(std::string_view control) override {
    const QImage picture = Widget(control)->grab().toImage();
    std::set<Color> colors;
    // Skips a border of 4 pixels, so a picture 20 high is read from row 4 to row 15, and one of 8
    // or less gives no colors.
    for (int y = 4; y < picture.height() - 4; ++y) {
      for (int x = 4; x < picture.width() - 4; ++x) {
        const QRgb p = picture.pixel(x, y);
        // Red goes in the low byte: pure red is 0x0000FF, pure blue 0xFF0000. The set drops
        // duplicates and sorts.
        colors.insert(static_cast<Color>(qRed(p) | qGreen(p) << 8 | qBlue(p) << 16));
      }
    }
    return {colors.begin(), colors.end()};
  }

  // Looks the bars up by name again, so the form must still exist when its driver goes.
  ~QtFormDriver() override {
    for (auto& [name, recorder] : recorders_) {
      if (QWidget* w = qt::WidgetOf(form_, name)) w->removeEventFilter(recorder.get());
    }
  }

 private:
  QWidget* Widget(std::string_view control) { return qt::WidgetOf(form_, control); }
  double Scale() const { return window_->devicePixelRatioF(); }
  int OnScreen(int pixels) const { return qRound(pixels * Scale()); }
  QProgressBar* Bar(std::string_view bar) {
    auto* w = qobject_cast<QProgressBar*>(Widget(bar));
    if (w == nullptr) throw std::out_of_range("no progress bar " + std::string(bar));
    return w;
  }
  QWidget* Focused() {
    // A window manager gives the activation back to the form when a modal
    // dialog closes; the offscreen platform has none, so do it here.
    if (QApplication::activeWindow() == nullptr) QApplication::setActiveWindow(window_);
    QWidget* focus = QApplication::focusWidget();
    // The window stands in when no control has the focus, so a key still has a receiver.
    return focus != nullptr ? focus : window_;
  }

  Form& form_;
  QWidget* window_;
  std::map<std::string, std::unique_ptr<PaintRecorder>> recorders_;
};

}  // namespace

std::unique_ptr<FormDriver> FormDriver::Create(Form& form) {
  return std::make_unique<QtFormDriver>(form);
}

// Must run before the application object exists, because Qt reads QT_QPA_PLATFORM when it is
// built. A platform already set is kept.
void PrepareTestEnvironment() {
  // No display needed, and none used even when one is present.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    // The user id keeps the directories of different users apart, and Qt expects a runtime
    // directory open to its owner alone.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("rpk-runtime-" + std::to_string(getuid()));
    std::filesystem::create_directories(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
}

// Returns at once; task runs when the calling thread's event loop next handles timers.
void PostToEventLoop(std::function<void()> task) { QTimer::singleShot(0, std::move(task)); }

}  // namespace platform
