// Helpers shared by the Qt backend's sources.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "Dialogs.h"
#include "Screen.h"

class QDialog;
class QFileDialog;

namespace platform::qt {

inline QString ToQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

// Paths in the file system's encoding of names, as Qt reads and writes them.
inline QString PathToQString(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}
inline std::filesystem::path QStringToPath(const QString& text) {
  return std::filesystem::path(QFile::encodeName(text).toStdString());
}

QFont ToQFont(const Font& font);
Font FromQFont(const QFont& font, Color color);
// Invalid for a system colour: the caller keeps the palette's own.
QColor ToQColor(Color color);

// Whether KeepResponsive() is handling events: a form then refuses drops
// and close requests, which would act in the middle of a handler.
bool KeepingResponsive();

// A request to close `window` during a BusyScope of its form: the scope's
// handler runs and true comes back; false when no scope is on it.
bool OfferCloseToBusyScope(QWidget* window);

// Gives the Windows interface faces a Japanese substitute when they are not
// installed. Needs the application object.
void RegisterFaceSubstitutes();
void InitializeScreenFonts();

// Sizes, dates and folder types of the dialog's file list in Japanese, like
// the rest of its texts. Before the dialog is shown.
void UseJapaneseFileDetails(QFileDialog& dialog);

// Opens `dialog` modally. With a DialogResponder set, `answer` closes it at
// once with the responder's answer to `info`; a dialog that the answer left
// open is rejected, so nothing ever waits for a person.
int ExecModal(QDialog& dialog, const DialogInfo& info,
              const std::function<void(QDialog&, const DialogAnswer&)>& answer);

}  // namespace platform::qt
