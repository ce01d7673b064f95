// The Linux backend draws the Windows interface faces in an installed
// Japanese face, without making them installed families.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QList>

#include "Application.h"
#include "Screen.h"

namespace {

class QtFaceSubstitutesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::InitializeFramework(); }
  static void TearDownTestSuite() { platform::FinalizeFramework(); }
};

TEST_F(QtFaceSubstitutesTest, WindowsJapaneseFacesAreDrawnInAnInstalledJapaneseFace) {
  for (const char* face : {"Ms UI Gothic", "ＭＳ Ｐゴシック"}) {
    // A substitute, not an installed family: the look-up stays exact.
    EXPECT_FALSE(platform::screen::HasFontFamily(face)) << face;
    const QString drawn = QFontInfo(QFont(QString::fromUtf8(face))).family();
    EXPECT_TRUE(QFontDatabase::writingSystems(drawn).contains(QFontDatabase::Japanese))
        << face << " drawn in " << drawn.toStdString();
  }
}

}  // namespace
