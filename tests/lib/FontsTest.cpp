// The font unit: the interface font and the screen's copies of it.
#include "Fonts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Application.h"
#include "Screen.h"

namespace {

// The framework runs once for the whole suite, since Initialize hands fonts to the screen.
// TearDown finalizes the unit and drops the replaced family list even when a test stops early at a
// failed ASSERT, so the next test starts without a font.
class FontsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::InitializeFramework(); }
  static void TearDownTestSuite() { platform::FinalizeFramework(); }
  void TearDown() override {
    Fonts::Finalize();
    platform::screen::SetFontFamiliesForTesting(std::nullopt);
  }
};

// The machine's own fonts never decide a case: each case brings its list.
TEST_F(FontsTest, FaceIsTheJapaneseFamilyOnlyWhenThatNameIsInstalled) {
  const struct {
    std::vector<std::string> families;
    const char* face;
  } cases[] = {
      {{"DejaVu Sans", "メイリオ", "VL PGothic"}, "メイリオ"},
      {{"メイリオ"}, "メイリオ"},
      {{"DejaVu Sans", "VL PGothic"}, "Ms UI Gothic"},
      {{}, "Ms UI Gothic"},
      // The same face under its other name does not count.
      {{"Meiryo", "Meiryo UI"}, "Ms UI Gothic"},
      {{"メイリオ UI"}, "Ms UI Gothic"},
  };
  for (const auto& c : cases) {
    // The list has to be in place before Initialize, which chooses the face from it.
    platform::screen::SetFontFamiliesForTesting(c.families);
    Fonts::Initialize();
    ASSERT_TRUE(Fonts::InterfaceFont);
    const platform::Font& font = *Fonts::InterfaceFont;
    EXPECT_EQ(font.name, c.face) << testing::PrintToString(c.families);
    EXPECT_EQ(font.size, 9);
    EXPECT_EQ(font.color, platform::kClBlack);
    EXPECT_EQ(font.style, 0u);
    EXPECT_EQ(font.charset, platform::kDefaultCharset);
    EXPECT_EQ(font.pitch, platform::FontPitch::kDefault);
    // Font equality covers the whole record, so the screen must have received the same face, size
    // and colour.
    EXPECT_EQ(platform::screen::MenuFont(), font);
    ASSERT_TRUE(Fonts::FontList);
    EXPECT_TRUE(Fonts::FontList->empty());
    // Initialize keeps a font that already exists. Without this call the second case would still
    // see the face chosen for the first list.
    Fonts::Finalize();
  }
}

TEST_F(FontsTest, ScreenFontsAreCopiesOfTheInterfaceFont) {
  Fonts::Initialize();
  EXPECT_EQ(platform::screen::IconFont(), *Fonts::InterfaceFont);
  EXPECT_EQ(platform::screen::MenuFont(), *Fonts::InterfaceFont);
  // Black, not the system's tooltip colour.
  EXPECT_EQ(platform::screen::HintFont(), *Fonts::InterfaceFont);
  // The change comes after the screen got its fonts: a hint font still at 9 proves a copy, not a
  // reference to the same object.
  Fonts::InterfaceFont->size = 20;
  EXPECT_EQ(platform::screen::HintFont().size, 9);
}

TEST_F(FontsTest, FontIsMadeOnceAndReleasedAtShutdown) {
  Fonts::Initialize();
  // The address is kept, not the value, because a second font with equal fields would pass a
  // comparison by value. It is not read through after Finalize.
  const platform::Font* first = Fonts::InterfaceFont.get();
  Fonts::Initialize();
  EXPECT_EQ(Fonts::InterfaceFont.get(), first);
  Fonts::Finalize();
  EXPECT_FALSE(Fonts::InterfaceFont);
  EXPECT_FALSE(Fonts::FontList);
}

}  // namespace
