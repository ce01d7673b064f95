// The main window driven in-process, as a user would: keys, clicks, the
// browse dialog, a dropped file, and conversion runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "DialogRecorder.h"
#include "Fonts.h"
#include "Unit1.h"
#include "VerInfos.h"
#include "qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogKind;
using testing_support::DialogRecorder;

// Keeps the value the bar had each time it was drawn.
class PaintRecorder : public QObject {
 public:
  std::vector<int> positions;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      positions.push_back(static_cast<QProgressBar*>(watched)->value());
    }
    return false;
  }
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class MainWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::InitializeFramework();
    Fonts::Initialize();
    VerInfos::Initialize();
    platform::SetApplicationTitle(app::kTitle);
  }
  static void TearDownTestSuite() {
    VerInfos::Finalize();
    Fonts::Finalize();
    platform::FinalizeFramework();
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rpk-window-" +
            std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    form_ = std::make_unique<app::TFormMain>();
    form_->Form().Show();
    window_ = platform::qt::WindowOf(form_->Form());
    QApplication::setActiveWindow(window_);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    edit_ = Widget<QLineEdit>("EditFileName");
    execute_ = Widget<QPushButton>("ButtonExecute");
    bar_ = Widget<QProgressBar>("ProgressBar");
    label2_ = Widget<QLabel>("Label2");
  }

  void TearDown() override {
    form_.reset();
    fs::remove_all(dir_);
  }

  template <typename T>
  T* Widget(const char* name) {
    return static_cast<T*>(platform::qt::WidgetOf(form_->Form(), name));
  }

  // Sends `text` as key events: QTest::keyClicks cannot type Japanese.
  void Type(const QString& text) {
    for (const QChar c : text) {
      QTest::sendKeyEvent(QTest::Click, edit_, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }

  void Run(const fs::path& source) {
    edit_->setText(QString::fromStdString(source.string()));
    QTest::mouseClick(execute_, Qt::LeftButton);
  }

  fs::path dir_;
  std::unique_ptr<app::TFormMain> form_;
  QWidget* window_ = nullptr;
  QLineEdit* edit_ = nullptr;
  QPushButton* execute_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* label2_ = nullptr;
};

TEST_F(MainWindowTest, StartsWithDisabledButtonHiddenBarAndVersion) {
  EXPECT_EQ(window_->windowTitle().toStdString(), "るぺこデータ → Kestavoデータ変換");
  EXPECT_EQ(window_->size(), QSize(516, 157));
  EXPECT_EQ(window_->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
  EXPECT_FALSE(execute_->isEnabled());
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(bar_->value(), 0);
  EXPECT_TRUE(edit_->text().isEmpty());
  EXPECT_TRUE(edit_->hasFocus());
  EXPECT_EQ(label2_->text().toStdString(), "ver 1.3.1.6");
  EXPECT_EQ(Widget<QLabel>("Label1")->text().toStdString(),
            "変換するファイル名を入力してから、「変換実行」ボタンをクリックしてください。");
  EXPECT_EQ(execute_->text().toStdString(), "変換実行");
  EXPECT_EQ(Widget<QPushButton>("ButtonReference")->text().toStdString(), "参照");
}

TEST_F(MainWindowTest, EveryControlUsesTheInterfaceFont) {
  ASSERT_TRUE(Fonts::InterfaceFont);
  EXPECT_EQ(form_->Form().GetFont(), *Fonts::InterfaceFont);
  for (const char* name :
       {"ButtonExecute", "EditFileName", "ButtonReference", "Label1", "ProgressBar", "Label2"}) {
    const QFont font = platform::qt::WidgetOf(form_->Form(), name)->font();
    EXPECT_EQ(font.family().toStdString(), Fonts::InterfaceFont->name) << name;
    EXPECT_EQ(font.pointSize(), 9) << name;
    // The Windows face is drawn in an installed Japanese one.
    const QString drawn = QFontInfo(font).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::Japanese))
        << name << " drawn in " << drawn.toStdString();
  }
}

TEST_F(MainWindowTest, ButtonFollowsTheText) {
  struct Case {
    const char* typed;
    bool enabled;
  };
  const Case cases[] = {
      {"a", true},
      {"表", true},
      {"   ", true},  // blanks are text too; the run reports the missing file
  };
  for (const Case& c : cases) {
    Type(QString::fromUtf8(c.typed));
    EXPECT_EQ(execute_->isEnabled(), c.enabled) << c.typed;
    for (int i = 0; i < QString::fromUtf8(c.typed).size(); ++i) {
      QTest::keyClick(edit_, Qt::Key_Backspace);
    }
    EXPECT_TRUE(edit_->text().isEmpty());
    EXPECT_FALSE(execute_->isEnabled()) << c.typed;
  }
}

TEST_F(MainWindowTest, TabGoesFromTheBoxToBrowseToExecute) {
  Type("a");
  QTest::keyClick(edit_, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Widget<QPushButton>("ButtonReference"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), execute_);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), edit_);
}

TEST_F(MainWindowTest, BrowseConfirmedFillsTheBoxAndOffersTheFileAgain) {
  const fs::path file = dir_ / "予定.rpk";
  WriteFile(file, "a\r\n");
  DialogRecorder dialogs;
  dialogs.Queue({true, file});
  QTest::mouseClick(Widget<QPushButton>("ButtonReference"), Qt::LeftButton);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kOpenFile);
  EXPECT_EQ(dialogs.shown[0].filter_names, std::vector<std::string>{"るぺこデータ"});
  EXPECT_EQ(dialogs.shown[0].default_extension, "rpk");
  EXPECT_TRUE(dialogs.shown[0].file_name.empty());
  EXPECT_EQ(edit_->text().toStdString(), file.string());
  EXPECT_TRUE(execute_->isEnabled());

  dialogs.Queue({false, {}});
  QTest::mouseClick(Widget<QPushButton>("ButtonReference"), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].file_name, file);
}

TEST_F(MainWindowTest, BrowseCancelledChangesNothing) {
  Type("x");
  DialogRecorder dialogs;
  dialogs.Queue({false, {}});
  QTest::mouseClick(Widget<QPushButton>("ButtonReference"), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(edit_->text().toStdString(), "x");
  EXPECT_TRUE(execute_->isEnabled());
}

TEST_F(MainWindowTest, RunConvertsWithProgressAndCompletionText) {
  const fs::path source = dir_ / "work.rpk";
  WriteFile(source, "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
  PaintRecorder paints;
  bar_->installEventFilter(&paints);
  DialogRecorder dialogs;
  Run(source);

  // Drawn once when shown, then once per new position.
  EXPECT_EQ(paints.positions, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(label2_->text().toStdString(), "変換完了！");
  EXPECT_EQ(ReadFile(dir_ / "work.kvd"), "=?/?/? work\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n");
}

TEST_F(MainWindowTest, MissingFileIsReportedWithBeepAndNoBar) {
  PaintRecorder paints;
  bar_->installEventFilter(&paints);
  DialogRecorder dialogs;
  Run(dir_ / "none.rpk");

  ASSERT_EQ(dialogs.shown.size(), 1u);
  const platform::DialogInfo& box = dialogs.shown[0];
  EXPECT_EQ(box.kind, DialogKind::kErrorMessage);
  EXPECT_EQ(box.caption, "エラー");
  EXPECT_EQ(box.text, "ファイルがありません");
  EXPECT_EQ(box.icon, platform::DialogIcon::kError);
  EXPECT_EQ(box.buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(dialogs.beeps, std::vector<platform::BeepKind>{platform::BeepKind::kExclamation});
  EXPECT_TRUE(paints.positions.empty());
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(label2_->text().toStdString(), "ver 1.3.1.6");
}

TEST_F(MainWindowTest, FailedRunShowsDefaultErrorBoxAndLeavesTheBar) {
  const fs::path source = dir_ / "block.rpk";
  WriteFile(source, "%\r\nx\r\n");
  DialogRecorder dialogs;
  Run(source);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  const platform::DialogInfo& box = dialogs.shown[0];
  EXPECT_EQ(box.kind, DialogKind::kDefaultError);
  EXPECT_EQ(box.caption, "るぺこデータ → Kestavoデータ変換");
  // ")" sorts before ".", so no full stop is added.
  EXPECT_EQ(box.text, "リストのインデックスが範囲を超えています (-1)");
  EXPECT_EQ(box.icon, platform::DialogIcon::kError);
  EXPECT_TRUE(dialogs.beeps.empty());
  EXPECT_TRUE(bar_->isVisible());
  // It covers the status label, which keeps its text beneath it.
  EXPECT_GT(window_->children().indexOf(bar_), window_->children().indexOf(label2_));
  EXPECT_EQ(label2_->text().toStdString(), "ver 1.3.1.6");
  EXPECT_FALSE(fs::exists(dir_ / "block.kvd"));

  // The window stays usable.
  const fs::path good = dir_ / "good.rpk";
  WriteFile(good, "a\r\n");
  Run(good);
  EXPECT_EQ(dialogs.shown.size(), 1u);
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(label2_->text().toStdString(), "変換完了！");
}

// A source named like its target would be destroyed by the save: refused
// before the bar is shown, and the file stays as it was.
TEST_F(MainWindowTest, SourceThatIsItsOwnTargetIsRefused) {
  const fs::path source = dir_ / "same.kvd";
  WriteFile(source, "a\r\n");
  DialogRecorder dialogs;
  Run(source);

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, DialogKind::kDefaultError);
  // "。" sorts after ".", so the default error box adds one.
  EXPECT_EQ(dialogs.shown[0].text,
            "ファイル \"" + source.string() + "\" は変換元と同じファイルのため、変換結果で上書きできません。.");
  EXPECT_FALSE(bar_->isVisible());
  EXPECT_EQ(ReadFile(source), "a\r\n");
}

TEST_F(MainWindowTest, WideningMovesButtonsAndStretchesBoxAndBar) {
  window_->resize(616, 257);
  struct Case {
    const char* name;
    QRect geometry;
  };
  const Case cases[] = {
      {"EditFileName", QRect(16, 56, 504, 20)},
      {"ButtonReference", QRect(527, 54, 75, 25)},
      {"ButtonExecute", QRect(527, 96, 73, 41)},
      {"ProgressBar", QRect(16, 108, 504, 17)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::qt::WidgetOf(form_->Form(), c.name)->geometry(), c.geometry) << c.name;
  }
  EXPECT_EQ(Widget<QLabel>("Label1")->pos(), QPoint(16, 24));
  EXPECT_EQ(label2_->pos(), QPoint(16, 109));
}

TEST_F(MainWindowTest, DroppedFileGoesIntoTheBox) {
  const fs::path file = dir_ / "dropped.rpk";
  WriteFile(file, "a\r\n");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window_, &drop);

  EXPECT_EQ(edit_->text().toStdString(), file.string());
  EXPECT_TRUE(execute_->isEnabled());
}

}  // namespace
