// Modal dialogs and the message beep on Qt Widgets.
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <vector>

#include "QtInternal.h"

namespace platform {

// The responder hears of the beep first, if one is set; the sound is made either way.
void MessageBeep(BeepKind kind) {
  if (DialogResponder* r = CurrentDialogResponder()) r->Beeped(kind);
  QApplication::beep();
}

void ShowErrorBox(DialogKind kind, std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, qt::ToQString(caption), qt::ToQString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  // There is only one way out, so the answer's content is ignored and OK is clicked, which closes
  // the box as a person would.
  qt::ExecModal(box, ErrorBoxInfo(kind, caption, text), [](QDialog& dialog, const DialogAnswer&) {
    static_cast<QMessageBox&>(dialog).button(QMessageBox::Ok)->click();
  });
}

// Returns the index of the clicked button, or `cancel` if none was clicked. `cancel` may lie past
// the last button; it is then returned as it is and no button is bound to Esc.
std::size_t AskQuestion(std::string_view text, const std::vector<std::string>& buttons,
                        std::size_t cancel) {
  const DialogInfo info = QuestionInfo(text, buttons);
  QMessageBox box(QMessageBox::Question, qt::ToQString(info.caption), qt::ToQString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<QPushButton*> pushed;
  for (const std::string& b : buttons) {
    pushed.push_back(box.addButton(qt::ToQString(b), QMessageBox::ActionRole));
  }
  if (!pushed.empty()) box.setDefaultButton(pushed.front());
  // Esc and the close box.
  if (cancel < pushed.size()) box.setEscapeButton(pushed[cancel]);
  qt::ExecModal(box, info, [&](QDialog&, const DialogAnswer& answer) {
    // A declined answer becomes a click on the cancel button: with three buttons and `cancel` 2,
    // the third is clicked and the loop below returns 2. An index out of range clicks nothing, and
    // ExecModal then rejects the box.
    const std::size_t chosen = answer.accepted ? answer.button : cancel;
    if (chosen < pushed.size()) pushed[chosen]->click();
  });
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    if (box.clickedButton() == pushed[i]) return i;
  }
  return cancel;
}

// `info.buttons` must hold at least three texts, in the order open folder, copy, close.
// `answer.button` indexes the same order.
void ShowResultList(std::string_view summary, const std::vector<std::string>& lines,
                    const std::filesystem::path& folder) {
  const DialogInfo info = ResultListInfo(summary, lines);
  QString list;
  for (const std::string& line : lines) list += qt::ToQString(line) + QLatin1Char('\n');
  const QString all = qt::ToQString(summary) + QLatin1Char('\n') + list;
  QDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(qt::ToQString(info.caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(qt::ToQString(summary), &dialog);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* view = new QPlainTextEdit(list, &dialog);
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(view);
  auto* box = new QDialogButtonBox(&dialog);
  QPushButton* const pushed[] = {
      box->addButton(qt::ToQString(info.buttons[0]), QDialogButtonBox::ActionRole),
      box->addButton(qt::ToQString(info.buttons[1]), QDialogButtonBox::ActionRole),
      box->addButton(qt::ToQString(info.buttons[2]), QDialogButtonBox::RejectRole)};
  layout->addWidget(box);
  // The lambdas may hold `folder` and `all` by reference because ExecModal returns only after the
  // dialog is closed.
  QObject::connect(pushed[0], &QPushButton::clicked, &dialog, [&folder] {
    QDesktopServices::openUrl(QUrl::fromLocalFile(qt::PathToQString(folder)));
  });
  QObject::connect(pushed[1], &QPushButton::clicked, &dialog,
                   [&all] { QGuiApplication::clipboard()->setText(all); });
  QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  pushed[2]->setDefault(true);
  dialog.resize(640, 360);
  // The first two buttons act but leave the dialog open, hence the reject after the click.
  qt::ExecModal(dialog, info, [&](QDialog& d, const DialogAnswer& answer) {
    if (answer.accepted && answer.button < std::size(pushed)) pushed[answer.button]->click();
    d.reject();
  });
}

std::string ClipboardText() { return qt::ToUtf8(QGuiApplication::clipboard()->text()); }

namespace qt {

// The timer is set before exec() because exec() blocks; the dialog's loop then fires it. `info`,
// `answer` and the responder must stay alive until this returns.
int ExecModal(QDialog& dialog, const DialogInfo& info,
              const std::function<void(QDialog&, const DialogAnswer&)>& answer) {
  if (DialogResponder* r = CurrentDialogResponder()) {
    // Turns null if the dialog is destroyed, even while the responder is answering.
    QPointer<QDialog> guard(&dialog);
    // Runs inside the dialog's own loop, once it is open.
    QTimer::singleShot(0, &dialog, [guard, r, &info, &answer] {
      if (!guard) return;
      answer(*guard, r->Answer(info));
      // A dialog that the answer has closed is no longer visible and is left alone: another
      // reject() would overwrite an accepted result.
      if (guard && guard->isVisible()) guard->reject();
    });
  }
  return dialog.exec();
}

}  // namespace qt
}  // namespace platform
