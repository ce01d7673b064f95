// Forms from stored layouts on Qt Widgets: a plain top-level widget with its
// controls placed at their stored positions and moved by their anchors.
#include "Forms.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "Application.h"
#include "FormBase.h"
#include "QtAccess.h"
#include "QtInternal.h"

namespace platform {

namespace {

// The events of the window that the form needs.
class FormWindow : public QWidget {
 public:
  // Each callback may be empty; the event handlers test for that before they call it.
  std::function<void()> on_resize;
  std::function<void(const std::vector<std::filesystem::path>&)> on_drop;
  std::function<void()> on_close;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (on_resize) on_resize();
  }
  // Without acceptance here Qt delivers no drop, and the pointer shows that the form refuses the
  // data. One local file among the URLs is enough.
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (on_drop && !qt::KeepingResponsive() && !LocalFiles(event->mimeData()).empty()) {
      event->acceptProposedAction();
    }
  }
  void dropEvent(QDropEvent* event) override {
    const std::vector<std::filesystem::path> files = LocalFiles(event->mimeData());
    // Tested again, since the handler or the busy state can have changed between the drag's entry
    // and the drop.
    if (!on_drop || qt::KeepingResponsive() || files.empty()) return;
    event->acceptProposedAction();
    RunHandler([&] { on_drop(files); });
  }
  void closeEvent(QCloseEvent* event) override {
    // The busy scope is asked first, so that its handler learns of the request even while
    // KeepResponsive() is handling events. In both cases the window stays open and `on_close` does
    // not run.
    if (qt::OfferCloseToBusyScope(this) || qt::KeepingResponsive()) {
      event->ignore();
      return;
    }
    QWidget::closeEvent(event);
    if (on_close) on_close();
  }

 private:
  // Keeps the order of the URLs and skips those that are not local files, such as web links. Null
  // data or data without URLs gives an empty list.
  static std::vector<std::filesystem::path> LocalFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (data == nullptr || !data->hasUrls()) return files;
    for (const QUrl& url : data->urls()) {
      if (url.isLocalFile()) files.push_back(qt::QStringToPath(url.toLocalFile()));
    }
    return files;
  }
};

// A handle to a label that the window owns. With `auto_size_` set, the widget follows its text, so
// each change of text or font has to be followed by FitToText().
class QtLabel : public Label {
 public:
  QtLabel(QLabel* widget, bool auto_size) : widget_(widget), auto_size_(auto_size) {}
  std::string Text() const override { return qt::ToUtf8(widget_->text()); }
  void SetText(std::string_view text) override {
    widget_->setText(qt::ToQString(text));
    FitToText();
  }
  void FitToText() {
    if (auto_size_) widget_->adjustSize();
  }

 private:
  QLabel* widget_;
  bool auto_size_;
};

class QtEdit : public Edit {
 public:
  // The lambda reads `on_change_` when the signal arrives, so a handler set later still takes
  // effect. It captures `this`, so the object must not move; the form keeps it behind a
  // unique_ptr.
  QtEdit(QLineEdit* widget, std::function<void()> on_enter) : widget_(widget) {
    QObject::connect(widget_, &QLineEdit::textChanged, widget_, [this] { RunHandler(on_change_); });
    QObject::connect(widget_, &QLineEdit::returnPressed, widget_, std::move(on_enter));
  }
  std::string Text() const override { return qt::ToUtf8(widget_->text()); }
  void SetText(std::string_view text) override {
    const QString q = qt::ToQString(text);
    // Setting an equal text again would still move the cursor to the end and drop the selection
    // and the undo history.
    if (widget_->text() != q) widget_->setText(q);
  }
  void SetOnChange(std::function<void()> handler) override { on_change_ = std::move(handler); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }

 private:
  QLineEdit* widget_;
  std::function<void()> on_change_;
};

// Enter presses the focused button as Space does, the way buttons work on
// Windows; Qt leaves Enter to a dialog's default button.
class EnterPushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // A held key clicks once: its repeats go to the base class instead of running the handler
    // again and again.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !event->isAutoRepeat()) {
      event->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// A handle to a push button that the window owns. Mouse, keyboard and Click() all end in the
// widget's clicked signal, so `on_click_` has a single path.
class QtButton : public Button {
 public:
  explicit QtButton(QPushButton* widget) : widget_(widget) {
    QObject::connect(widget_, &QPushButton::clicked, widget_, [this] { RunHandler(on_click_); });
  }
  bool Enabled() const override { return widget_->isEnabled(); }
  void SetEnabled(bool enabled) override { widget_->setEnabled(enabled); }
  void SetVisible(bool visible) override { widget_->setVisible(visible); }
  void SetFocus() override { widget_->setFocus(Qt::OtherFocusReason); }
  void SetOnClick(std::function<void()> handler) override { on_click_ = std::move(handler); }
  // Does nothing on a disabled button, as QAbstractButton::click() ignores it.
  void Click() { widget_->click(); }

 private:
  QPushButton* widget_;
  std::function<void()> on_click_;
};

// Knows the position it last drew, so that a new position is drawn exactly
// once: QProgressBar repaints by itself only for some changes.
class PaintedProgressBar : public QProgressBar {
 public:
  using QProgressBar::QProgressBar;
  // Starts outside the range 0 to 100, so no position counts as drawn before the first paint.
  int painted = -1;

 protected:
  void paintEvent(QPaintEvent* event) override {
    painted = value();
    QProgressBar::paintEvent(event);
  }
};

class QtProgressBar : public ProgressBar {
 public:
  explicit QtProgressBar(PaintedProgressBar* widget) : widget_(widget) {}
  // Tells whether the bar itself is set to be shown, even while the form is still hidden;
  // isVisible() would be false then.
  bool Visible() const override { return widget_->isVisibleTo(widget_->parentWidget()); }
  void SetVisible(bool visible) override {
    widget_->setVisible(visible);
    // Drawn at once for the same reason as in SetPosition(), but only if the whole form is on
    // screen.
    if (visible && widget_->isVisible()) widget_->repaint();
  }
  int Position() const override { return widget_->value(); }
  void SetPosition(int position) override {
    // Out of range values are pulled in: 130 becomes 100 and -5 becomes 0. Without this
    // QProgressBar would ignore them and keep its old value.
    position = std::clamp(position, 0, 100);
    if (position == widget_->value()) return;
    // May already repaint by itself. If so, `painted` equals the new position and the test below
    // skips a second drawing; if not, `painted` still holds the older one and repaint() follows.
    widget_->setValue(position);
    // Drawn here and now: a run does not go back to the event loop.
    if (widget_->isVisible() && widget_->painted != position) widget_->repaint();
  }

 private:
  PaintedProgressBar* widget_;
};

// Keeps the last choice between calls: `file_name_` preselects the file or folder the next time,
// and a cancelled dialog leaves it and `file_names_` as they were. The layout is held by reference
// and must outlive this object.
class QtOpenDialog : public OpenDialog {
 public:
  QtOpenDialog(const OpenDialogLayout& layout, QWidget* parent)
      : layout_(layout), parent_(parent) {}

  bool Execute() override {
    QFileDialog dialog(parent_);
    // The widget-based dialog looks the same everywhere and can be answered
    // by a DialogResponder.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    qt::UseJapaneseFileDetails(dialog);
    dialog.setFileMode(layout_.multiple_files ? QFileDialog::ExistingFiles
                                              : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Collects what a person would see in the dialog, for the responder to answer.
    DialogInfo info;
    info.kind = DialogKind::kOpenFile;
    // As the dialog shows them, in Qt's Japanese.
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
      for (auto which : {QDialogButtonBox::Open, QDialogButtonBox::Cancel}) {
        if (QPushButton* b = box->button(which)) info.buttons.push_back(qt::ToUtf8(b->text()));
      }
    }
    QStringList filters;
    // Pairs of description and patterns ("a;b" on Windows, "a b" for Qt).
    const QStringList parts = QString::fromUtf8(layout_.filter).split(QLatin1Char('|'));
    // Two parts make one filter: "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log)" and "All
    // (*)". A last part without a partner is dropped, and an empty filter text adds none.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
      QString patterns = parts[i + 1];
      patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
      filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
      info.filter_names.push_back(qt::ToUtf8(parts[i]));
    }
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QString::fromUtf8(layout_.default_extension));
    info.default_extension = layout_.default_extension;
    if (!file_name_.empty()) dialog.selectFile(qt::PathToQString(file_name_));
    info.file_name = file_name_;
    info.multiple_files = layout_.multiple_files;
    // Fills in the dialog as a person would and then accepts it, so that Chosen() reads the result
    // the same way in both cases.
    qt::ExecModal(dialog, info, [](QDialog& d, const DialogAnswer& answer) {
      auto& file_dialog = static_cast<QFileDialog&>(d);
      // Falls back to the single name, so the list has at least one entry and front() below is
      // valid.
      const std::vector<std::filesystem::path> files =
          answer.file_names.empty() ? std::vector{answer.file_name} : answer.file_names;
      std::error_code ec;
      // The error_code overload makes a missing or unreadable path count as no file instead of
      // throwing.
      const bool all_files = std::all_of(files.begin(), files.end(), [&](const auto& file) {
        return std::filesystem::is_regular_file(file, ec);
      });
      // One bad name among several rejects the whole answer. Accepting it would make QFileDialog
      // show a warning of its own, which would wait for a person.
      if (!answer.accepted || !all_files) {
        file_dialog.reject();
        return;
      }
      file_dialog.selectFile(qt::PathToQString(files.front()));
      if (files.size() > 1) {
        // As a person types several names: each in double quotes. The list
        // of the folder is left unselected, so that the names count.
        QStringList quoted;
        for (const auto& file : files) {
          quoted << QLatin1Char('"') + qt::PathToQString(file) + QLatin1Char('"');
        }
        if (auto* name = file_dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
          name->setText(quoted.join(QLatin1Char(' ')));
        }
        for (auto* view : file_dialog.findChildren<QAbstractItemView*>()) {
          if (view->selectionModel() != nullptr) view->selectionModel()->clear();
        }
      }
      d.accept();  // QFileDialog::accept checks the chosen files
    });
    return Chosen(dialog);
  }

  // Shares `file_name_` with Execute(), so each of the two starts from what the other chose last.
  bool ExecuteFolder() override {
    QFileDialog dialog(parent_);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    qt::UseJapaneseFileDetails(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!file_name_.empty()) dialog.selectFile(qt::PathToQString(file_name_));
    DialogInfo info;
    info.kind = DialogKind::kOpenFolder;
    info.file_name = file_name_;
    qt::ExecModal(dialog, info, [](QDialog& d, const DialogAnswer& answer) {
      auto& file_dialog = static_cast<QFileDialog&>(d);
      std::error_code ec;
      // Only an existing folder is accepted; a missing one ends like a cancelled dialog.
      if (answer.accepted && std::filesystem::is_directory(answer.file_name, ec)) {
        file_dialog.setDirectory(qt::PathToQString(answer.file_name));
        file_dialog.selectFile(qt::PathToQString(answer.file_name));
        d.accept();
      } else {
        file_dialog.reject();
      }
    });
    return Chosen(dialog);
  }

  std::filesystem::path FileName() const override { return file_name_; }
  std::vector<std::filesystem::path> FileNames() const override { return file_names_; }

 private:
  // Stores the selection only after acceptance. The result code is needed as well as the list,
  // because in folder mode selectedFiles() can name the current folder with nothing selected.
  // Afterwards `file_name_` is the first entry of `file_names_`.
  bool Chosen(const QFileDialog& dialog) {
    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() != QDialog::Accepted || chosen.isEmpty()) return false;
    file_names_.clear();
    for (const QString& file : chosen) file_names_.push_back(qt::QStringToPath(file));
    file_name_ = file_names_.front();
    return true;
  }

  const OpenDialogLayout& layout_;
  QWidget* parent_;
  std::filesystem::path file_name_;
  std::vector<std::filesystem::path> file_names_;
};

using QtKit = FormKit<QWidget*, QtLabel, QtEdit, QtButton, QtProgressBar, QtOpenDialog>;

// Owns the window, whose children are the controls, while `controls_` holds the handles that point
// to them. The controls also keep pointers into the layout, which must therefore outlive the form.
class QtForm : public FormBase<QtKit> {
 public:
  // The controls are created before SetTabOrder() and SetFont(), since both go through
  // `controls_`. The window's callbacks are set last, when all they use is in place.
  explicit QtForm(const FormLayout& layout) : FormBase(layout), window_(new FormWindow) {
    window_->setWindowTitle(QString::fromUtf8(layout.caption));
    window_->resize(layout.client_width, layout.client_height);
    if (!layout.icon_ico.empty()) {
      QPixmap icon;
      icon.loadFromData(layout.icon_ico.data(), static_cast<uint>(layout.icon_ico.size()), "ICO");
      window_->setWindowIcon(QIcon(icon));
    }
    // An invalid colour stands for a system colour; the window then keeps the background of its
    // palette.
    const QColor color = qt::ToQColor(layout.color);
    if (color.isValid()) {
      QPalette palette = window_->palette();
      palette.setColor(QPalette::Window, color);
      window_->setPalette(palette);
    }
    window_->setAutoFillBackground(true);
    for (const ControlLayout& c : layout.controls) AddControl(c);
    AddOpenDialogs(window_.get());
    SetTabOrder();
    SetFont(layout.font);
    // Only lets drags reach the window. Until SetOnFileDrop() sets a handler, dragEnterEvent still
    // refuses them.
    window_->setAcceptDrops(layout.accepts_dropped_files);
    window_->on_resize = [this] { PlaceControls(); };
    // `is_main_` is read when the window closes, so MarkMain() may come after construction.
    // Closing any other form leaves the application running.
    window_->on_close = [this] {
      if (is_main_) QCoreApplication::quit();
    };
  }

  ~QtForm() override {
    // The widgets go first, so that no signal reaches a handle that is gone.
    window_.reset();
  }

  // Sets font and text colour on the window, from which the controls inherit them. Can be called
  // again at any time.
  void SetFont(const Font& font) override {
    font_ = font;
    window_->setFont(qt::ToQFont(font));
    QPalette palette = window_->palette();
    const QColor color = qt::ToQColor(font.color);
    if (color.isValid()) {
      // Not the disabled group: a disabled control keeps the style's greyed
      // text, so that it looks as unavailable as it is.
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
          palette.setColor(group, role, color);
        }
      }
    } else {
      // Takes back a colour set by an earlier call: after a red font, one with a system colour
      // must bring the standard text colours back.
      const QPalette standard = QApplication::palette(window_.get());
      for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
          palette.setColor(group, role, standard.color(group, role));
        }
      }
    }
    window_->setPalette(palette);
    // A new font changes the width and height of the text, so labels that size themselves are
    // measured again.
    for (Control& c : controls_) {
      if (c.label) c.label->FitToText();
    }
  }

  void SetOnFileDrop(
      std::function<void(const std::vector<std::filesystem::path>&)> handler) override {
    window_->on_drop = std::move(handler);
  }

  bool Visible() const override { return window_->isVisible(); }

  void Show() override { ShowAs(ShowState::kNormal); }

  // Centres the window before its first show, so that it does not jump; later shows leave it where
  // the user put it. In a free area of 1920 by 1040 at the origin, a window of 400 by 300 goes to
  // 759, 369.
  void ShowAs(ShowState state) {
    if (FirstShow()) {
      if (QScreen* screen = window_->screen()) {
        const QRect area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
      }
    }
    switch (state) {
      case ShowState::kMaximized:
        window_->showMaximized();
        break;
      case ShowState::kMinimized:
        window_->showMinimized();
        break;
      case ShowState::kNormal:
        window_->show();
        break;
    }
    // Has to follow the show: the controls of a hidden window are not visible, and none would be
    // found.
    FocusFirstControl();
  }

  // Goes through closeEvent, so a busy form can refuse it and stay open.
  void Close() override { window_->close(); }

  QWidget* Window() { return window_.get(); }
  QWidget* Widget(std::string_view name) { return Find(name).native; }

 private:
  // Creates the widget as a child of the window and, for its kind, one handle. The other handles
  // stay null, which is how the rest of the class tells the kinds apart.
  void AddControl(const ControlLayout& layout) {
    Control c{&layout, nullptr, nullptr, nullptr, nullptr, nullptr};
    const QString text = QString::fromUtf8(layout.text);
    switch (layout.kind) {
      case ControlKind::kLabel: {
        auto* w = new QLabel(text, window_.get());
        // Keeps a text with characters such as "<" from being read as rich text.
        w->setTextFormat(Qt::PlainText);
        // Labels are drawn on the form itself, beneath every other control:
        // a control placed over a label covers it.
        w->lower();
        c.native = w;
        c.label = std::make_unique<QtLabel>(w, layout.auto_size);
        break;
      }
      case ControlKind::kEdit: {
        auto* w = new QLineEdit(text, window_.get());
        // Drops go to the form, which takes the file's path, not its URL.
        w->setAcceptDrops(false);
        c.native = w;
        // The default button is looked up at each press of Enter, not here, as the button may not
        // exist yet and can be enabled or disabled later.
        c.edit = std::make_unique<QtEdit>(w, [this] { PressDefaultButton(); });
        break;
      }
      case ControlKind::kButton: {
        // Not auto-default: a form is no dialog, and no button is drawn as
        // the default one.
        auto* w = new EnterPushButton(text, window_.get());
        w->setAutoDefault(false);
        c.native = w;
        c.button = std::make_unique<QtButton>(w);
        break;
      }
      case ControlKind::kProgressBar: {
        auto* w = new PaintedProgressBar(window_.get());
        // The same range that SetPosition() clamps to.
        w->setRange(0, 100);
        // A new QProgressBar holds -1, its reset state; Position() is to start at 0.
        w->setValue(0);
        w->setTextVisible(false);
        c.native = w;
        c.progress_bar = std::make_unique<QtProgressBar>(w);
        break;
      }
    }
    c.native->setObjectName(QString::fromUtf8(layout.name));
    c.native->setGeometry(layout.left, layout.top, layout.width, layout.height);
    c.native->setEnabled(layout.enabled);
    // A child set visible appears only together with the window, so nothing shows up early.
    c.native->setVisible(layout.visible);
    // Takes away focus by mouse click as well as by Tab.
    if (layout.tab_order == kNoTabStop) c.native->setFocusPolicy(Qt::NoFocus);
    controls_.push_back(std::move(c));
    // Comes after setGeometry(), so that the size of the text replaces the stored one. `c` has
    // been moved from, hence the access through `controls_`.
    if (controls_.back().label) controls_.back().label->FitToText();
  }

  // Links neighbours in turn: for A, B and C first A to B, then B to C. Qt needs the pairs in this
  // order, or a later call breaks up the chain. Fewer than two controls need no link.
  void SetTabOrder() {
    const std::vector<Control*> order = InTabOrder();
    for (std::size_t i = 1; i < order.size(); ++i) {
      QWidget::setTabOrder(order[i - 1]->native, order[i]->native);
    }
  }

  // Enter in an edit box.
  void PressDefaultButton() {
    // Without an enabled default button Enter does nothing.
    if (Control* c = EnabledDefaultButton()) c->button->Click();
  }

  void FocusFirstControl() {
    for (Control* c : InTabOrder()) {
      QWidget* w = c->native;
      // Passes over labels and controls without a tab stop, as well as those hidden or disabled.
      // If none is left, the focus stays as it is.
      if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0) {
        w->setFocus(Qt::ActiveWindowFocusReason);
        return;
      }
    }
  }

  // Works from the stored layout and the present window size, not from the last positions, so
  // repeated resizing adds up no rounding errors and returning to a size restores the places.
  void PlaceControls() {
    for (Control& c : controls_) {
      const Rect r = AnchoredRect(layout_, *c.layout, window_->width(), window_->height());
      if (c.layout->auto_size) {
        // Moved only: setGeometry() would undo the size that FitToText() gave the label.
        c.native->move(r.left, r.top);
      } else {
        c.native->setGeometry(r.left, r.top, r.width, r.height);
      }
    }
  }

  // Deleting the window deletes the widgets too, so the raw pointers in the handles are valid only
  // as long as it exists.
  std::unique_ptr<FormWindow> window_;
};

}  // namespace

// The layout is not copied for the controls; the caller keeps it alive as long as the form.
std::unique_ptr<Form> Form::Create(const FormLayout& layout) {
  return std::make_unique<QtForm>(layout);
}

namespace qt {

// Marks the form before showing it, so that closing it ends the application from the first moment.
// The casts here and below rely on the form being one made by Form::Create().
void ShowMainForm(Form& form, ShowState state) {
  auto& f = static_cast<QtForm&>(form);
  f.MarkMain();
  f.ShowAs(state);
}

QWidget* WindowOf(Form& form) { return static_cast<QtForm&>(form).Window(); }

// The widget still belongs to the form and must not be deleted by the caller.
QWidget* WidgetOf(Form& form, std::string_view name) {
  return static_cast<QtForm&>(form).Widget(name);
}

}  // namespace qt
}  // namespace platform
