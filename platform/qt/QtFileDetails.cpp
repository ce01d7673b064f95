// The details columns of the open-file dialog in Japanese. Qt's file model
// formats sizes and dates with the locale of the process environment and
// names folders with a text that its Japanese translation lacks.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <algorithm>

#include "PlatformTexts.h"
#include "QtInternal.h"

namespace platform::qt {

namespace {

// Columns of QFileSystemModel.
enum Column { kName, kSize, kType, kModified };

class JapaneseFileDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || index.column() == kName) {
      return QIdentityProxyModel::data(index, role);
    }
    const QModelIndex file = mapToSource(index).siblingAtColumn(kName);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    switch (index.column()) {
      case kSize:
        if (files->isDir(file)) break;
        return japanese.formattedDataSize(files->size(file));
      case kType:
        if (files->isDir(file)) return QString::fromUtf8(texts::kFolderType);
        break;
      case kModified:
        return japanese.toString(files->lastModified(file), QLocale::ShortFormat);
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }
};

}  // namespace

void UseJapaneseFileDetails(QFileDialog& dialog) {
  dialog.setProxyModel(new JapaneseFileDetails(&dialog));
  // Qt sizes these columns for its English texts; the Japanese ones would
  // be cut off ("46…イト"), and the date pushed out of sight.
  if (auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    for (int column : {kSize, kType, kModified}) {
      view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  dialog.resize(std::max(dialog.width(), 800), dialog.height());
}

}  // namespace platform::qt
