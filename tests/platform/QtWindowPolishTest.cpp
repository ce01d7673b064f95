// The window layer as a Japanese desktop user expects it: disabled buttons
// look disabled, Enter presses the focused button, Qt's own texts and
// formats are Japanese, and running out of memory is said in the program's
// words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractProxyModel>
#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "DialogRecorder.h"
#include "Forms.h"
#include "qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;
using platform::ControlKind;
using platform::kAkLeft;
using platform::kAkTop;

// The tests fetch controls by these names: DisabledButtonTextIsGreyed draws ButtonExecute,
// EnterPressesTheFocusedButton sends its keys to ButtonReference. A name changed here must change
// there too.
constexpr platform::ControlLayout kControls[] = {
    {"ButtonExecute", ControlKind::kButton, 8, 8, 73, 41, kAkLeft | kAkTop, "変換実行", 0, true,
     true, false},
    {"ButtonReference", ControlKind::kButton, 8, 56, 75, 25, kAkLeft | kAkTop, "参照", 1, true,
     true, false},
};

constexpr platform::OpenDialogLayout kOpenDialogs[] = {
    {"OpenDialog", "rpk", "るぺこデータ|*.rpk"},
};

platform::FormLayout MakeLayout() {
  platform::FormLayout layout{};
  layout.name = "Form";
  layout.caption = "フォーム";
  layout.client_width = 200;
  layout.client_height = 100;
  layout.font.size = 9;
  layout.controls = kControls;
  layout.open_dialogs = kOpenDialogs;
  return layout;
}

const platform::FormLayout& Layout() {
  // Built on first use and kept until the program ends, so a form may go on referring to it.
  static const platform::FormLayout layout = MakeLayout();
  return layout;
}

// The darkest grey drawn anywhere in the widget, 0 (black) to 255.
int DarkestGrey(QWidget* widget) {
  // grab() paints the widget into a pixmap even if it was never shown, so the caller needs no
  // visible window. An empty image would leave the result at 255.
  const QImage image = widget->grab().toImage();
  int darkest = 255;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, qGray(image.pixel(x, y)));
  }
  return darkest;
}

// Qt widgets cannot exist without an application object, so the framework is started before the
// first test of the suite and ended after the last one, not once per test.
class QtWindowPolishTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::InitializeFramework(); }
  static void TearDownTestSuite() { platform::FinalizeFramework(); }
};

// Looks for the greying in two places, the palette and the drawn pixels, because a style need not
// draw with the palette's colour.
TEST_F(QtWindowPolishTest, DisabledButtonTextIsGreyed) {
  // The program's black, and the system's own text colour.
  for (platform::Color color : {platform::kClBlack, platform::kClWindowText}) {
    SCOPED_TRACE(color);
    auto form = platform::Form::Create(Layout());
    platform::Font font = form->GetFont();
    font.color = color;
    form->SetFont(font);
    QWidget* widget = platform::qt::WidgetOf(*form, "ButtonExecute");
    const QPalette palette = widget->palette();
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText),
              palette.color(QPalette::Active, QPalette::ButtonText));
    // Only black has a value known beforehand; the system's text colour depends on the desktop's
    // theme.
    if (color == platform::kClBlack) {
      EXPECT_EQ(palette.color(QPalette::Active, QPalette::ButtonText), QColor(Qt::black));
      EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::black));
    }
    // As drawn: the enabled text is the darkest thing on the button, the
    // disabled one is grey.
    const int enabled = DarkestGrey(widget);
    // The same widget is drawn twice with only the enabled state changed in between, so a
    // difference in darkness comes from that state.
    form->GetButton("ButtonExecute").SetEnabled(false);
    const int disabled = DarkestGrey(widget);
    // The margins leave room for anti-aliased text. If the enabled text reaches 0, the disabled
    // one must be 49 or lighter.
    EXPECT_LT(enabled, 64);
    EXPECT_GT(disabled, enabled + 48);
  }
}

TEST_F(QtWindowPolishTest, EnterPressesTheFocusedButton) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool enabled;
    int clicks;
  } cases[] = {
      {"Enter", Qt::Key_Return, Qt::NoModifier, true, 1},
      {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, 1},
      {"Space", Qt::Key_Space, Qt::NoModifier, true, 1},
      {"Enter on a disabled button", Qt::Key_Return, Qt::NoModifier, false, 0},
      {"Escape", Qt::Key_Escape, Qt::NoModifier, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = platform::Form::Create(Layout());
    // A count, not a flag: a key press handled twice would give 2 and fail as well.
    int clicks = 0;
    platform::Button& button = form->GetButton("ButtonReference");
    button.SetOnClick([&clicks] { ++clicks; });
    button.SetEnabled(c.enabled);
    form->Show();
    QWidget* widget = platform::qt::WidgetOf(*form, "ButtonReference");
    // Needs the Show() above, since a hidden widget gets the focus only once it becomes visible.
    widget->setFocus();
    // Sends a press and a release. Both matter, because a Qt button answers Space on the release.
    QTest::keyClick(widget, c.key, c.modifiers);
    EXPECT_EQ(clicks, c.clicks);
    form->Close();
  }
}

TEST_F(QtWindowPolishTest, EditMenuIsJapanese) {
  QLineEdit edit(QStringLiteral("文字"));
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    // Qt may put the shortcut behind a tab in the same text. Section 0 keeps what stands before
    // it, so "コピー(&C)" and a tab with "Ctrl+C" gives "コピー(&C)".
    if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
  }
  EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(),
            "元に戻す(&U)|やり直す(&R)|切り取り(&T)|コピー(&C)|貼り付け(&P)|削除|すべてを選択");
}

// Looks at the open-file dialog while it is open, then cancels it.
class DialogInspector : public testing_support::DialogRecorder {
 public:
  // Must be set before a file dialog opens, because calling an empty std::function throws.
  std::function<void(QFileDialog&)> inspect;

  platform::DialogAnswer Answer(const platform::DialogInfo& info) override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
        inspect(*dialog);
      }
    }
    // The base class is called for its record, which the test reads through `shown`. Its answer is
    // dropped: the dialog is always cancelled.
    DialogRecorder::Answer(info);
    return platform::DialogAnswer{false, {}};
  }
};

// Execute() opens the dialog and the inspector collects its texts while it is open. They are
// compared only after the folder is gone, so a failed comparison leaves nothing behind.
TEST_F(QtWindowPolishTest, OpenDialogIsJapanese) {
  const fs::path dir = fs::temp_directory_path() / ("rpk-dialog-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "フォルダ");
  std::ofstream(dir / "a.rpk") << "x";
  {
    QFile file(QString::fromStdString((dir / "a.rpk").string()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Day 15 cannot be taken for a month, and 9:05 shows that the hour has no leading zero while
    // the minute has one.
    file.setFileTime(QDateTime(QDate(2026, 12, 15), QTime(9, 5)),
                     QFileDevice::FileModificationTime);
  }
  const fs::path previous = fs::current_path();
  fs::current_path(dir);  // the dialog opens in the current folder

  QStringList labels, buttons, headers, folder, file;
  QString file_type;
  DialogInspector inspector;
  inspector.inspect = [&](QFileDialog& dialog) {
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
      if (auto* label = dialog.findChild<QLabel*>(QLatin1String(name))) labels << label->text();
    }
    auto* box = dialog.findChild<QDialogButtonBox*>();
    // A failing ASSERT leaves just this lambda. The dialog is still cancelled and the folder
    // removed, and the comparisons at the end then fail on the missing texts.
    ASSERT_NE(box, nullptr);
    for (auto which : {QDialogButtonBox::Open, QDialogButtonBox::Cancel}) {
      if (QPushButton* b = box->button(which)) buttons << b->text();
    }
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    for (int column = 0; column < 4; ++column) {
      headers << model->headerData(column, Qt::Horizontal).toString();
    }
    const QString root = QString::fromStdString(dir.string());
    // The folder is read in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(root)) == 2; }, 10000));
    const QModelIndex sub = model->index(root + QStringLiteral("/フォルダ"));
    const QModelIndex rpk = model->index(root + QStringLiteral("/a.rpk"));
    // As the view shows them: through the dialog's proxy.
    QAbstractItemModel* shown = dialog.proxyModel();
    ASSERT_NE(shown, nullptr);
    // Maps the file's index to the proxy, then keeps its row and parent and swaps the column:
    // cell(rpk, 3) is the date in the row of a.rpk.
    const auto cell = [&](const QModelIndex& source, int column) {
      const QModelIndex index = dialog.proxyModel()->mapFromSource(source);
      return shown->index(index.row(), column, index.parent()).data().toString();
    };
    // The folder's date is the moment of the run, so only its type can be compared with a fixed
    // text.
    folder << cell(sub, 2);
    file << cell(rpk, 1) << cell(rpk, 3);
    file_type = cell(rpk, 2);
  };
  auto form = platform::Form::Create(Layout());
  form->GetOpenDialog("OpenDialog").Execute();
  // Leave the folder before removing it: some systems refuse to delete the current folder, and
  // later relative paths would lead nowhere.
  fs::current_path(previous);
  fs::remove_all(dir);

  EXPECT_EQ(labels.join(QLatin1Char('|')).toStdString(),
            "アドレス:|ファイル名(&N):|ファイルの種類:");
  EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), "開く(&O)|キャンセル");
  ASSERT_EQ(inspector.shown.size(), 1u);
  EXPECT_EQ(inspector.shown[0].buttons, (std::vector<std::string>{"開く(&O)", "キャンセル"}));
  EXPECT_EQ(headers.join(QLatin1Char('|')).toStdString(), "名前|サイズ|タイプ|更新日");
  EXPECT_EQ(folder.join(QLatin1Char('|')).toStdString(), "フォルダー");
  EXPECT_EQ(file.join(QLatin1Char('|')).toStdString(), "1 バイト|2026/12/15 9:05");
  // The name of a file's type comes from the system's MIME database, in its
  // Japanese wording ("平文テキストドキュメント" on Debian).
  EXPECT_TRUE(std::any_of(file_type.begin(), file_type.end(), [](QChar c) {
    return c.script() == QChar::Script_Katakana;
  })) << file_type.toStdString();
}

}  // namespace
