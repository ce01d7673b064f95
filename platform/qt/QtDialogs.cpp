// Modal dialogs and the message beep on Qt Widgets.
#include "Dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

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
