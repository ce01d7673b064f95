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

namespace {

DialogResponder* responder = nullptr;

}  // namespace

void SetDialogResponder(DialogResponder* r) { responder = r; }

DialogResponder* CurrentDialogResponder() { return responder; }

void ShowErrorDialog(std::string_view text) {
  qt::ShowErrorBox(DialogKind::kErrorMessage, "エラー", text);
}

void MessageBeep(BeepKind kind) {
  if (responder != nullptr) responder->Beeped(kind);
  QApplication::beep();
}

namespace qt {

void ShowErrorBox(DialogKind kind, std::string_view caption, std::string_view text) {
  QMessageBox box(QMessageBox::Critical, ToQString(caption), ToQString(text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
  ExecModal(box, ErrorBoxInfo(kind, caption, text), [](QDialog& dialog, const DialogAnswer&) {
    static_cast<QMessageBox&>(dialog).button(QMessageBox::Ok)->click();
  });
}

int ExecModal(QDialog& dialog, const DialogInfo& info,
              const std::function<void(QDialog&, const DialogAnswer&)>& answer) {
  if (responder != nullptr) {
    DialogResponder* r = responder;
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
