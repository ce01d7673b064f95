// Modal dialogs and the message beep on Qt Widgets.
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "Application.h"
#include "QtInternal.h"

namespace platform {

void MessageBeep(BeepKind kind) {
  if (DialogResponder* r = CurrentDialogResponder()) r->Beeped(kind);
  QApplication::beep();
}

void ShowErrorBox(DialogKind kind, std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, qt::ToQString(caption), qt::ToQString(text),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  qt::ExecModal(box, ErrorBoxInfo(kind, caption, text), [](QDialog& dialog, const DialogAnswer&) {
    static_cast<QMessageBox&>(dialog).button(QMessageBox::Ok)->click();
  });
}

std::size_t AskQuestion(std::string_view text, const std::vector<std::string>& buttons,
                        std::size_t cancel) {
  const std::string caption = ApplicationTitle();
  QMessageBox box(QMessageBox::Question, qt::ToQString(caption), qt::ToQString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  std::vector<QPushButton*> pushed;
  for (const std::string& b : buttons) {
    pushed.push_back(box.addButton(qt::ToQString(b), QMessageBox::ActionRole));
  }
  if (!pushed.empty()) box.setDefaultButton(pushed.front());
  // Esc and the close box.
  if (cancel < pushed.size()) box.setEscapeButton(pushed[cancel]);
  DialogInfo info;
  info.kind = DialogKind::kQuestion;
  info.caption = caption;
  info.text = std::string(text);
  info.buttons = buttons;
  qt::ExecModal(box, info, [&](QDialog&, const DialogAnswer& answer) {
    const std::size_t chosen = answer.accepted ? answer.button : cancel;
    if (chosen < pushed.size()) pushed[chosen]->click();
  });
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    if (box.clickedButton() == pushed[i]) return i;
  }
  return cancel;
}

namespace qt {

int ExecModal(QDialog& dialog, const DialogInfo& info,
              const std::function<void(QDialog&, const DialogAnswer&)>& answer) {
  if (DialogResponder* r = CurrentDialogResponder()) {
    QPointer<QDialog> guard(&dialog);
    // Runs inside the dialog's own loop, once it is open.
    QTimer::singleShot(0, &dialog, [guard, r, &info, &answer] {
      if (!guard) return;
      answer(*guard, r->Answer(info));
      if (guard && guard->isVisible()) guard->reject();
    });
  }
  return dialog.exec();
}

}  // namespace qt
}  // namespace platform
