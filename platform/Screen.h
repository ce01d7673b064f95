// Font objects and the screen object of the window layer: values only, free
// of any toolkit type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// 0x00BBGGRR, or one of the system colours (high bit set) that the backend
// resolves from the running system's palette.
using Color = std::uint32_t;
inline constexpr Color kClBlack = 0x00000000;
inline constexpr Color kClWindowText = 0x80000008;
inline constexpr Color kClBtnFace = 0x8000000F;
inline constexpr Color kClInfoText = 0x80000017;

inline constexpr int kDefaultCharset = 1;
inline constexpr int kShiftJisCharset = 128;

enum FontStyle : unsigned {
  kFsBold = 1,
  kFsItalic = 2,
  kFsUnderline = 4,
  kFsStrikeOut = 8,
};

enum class FontPitch { kDefault, kFixed, kVariable };

// A font object. Copies are independent: whoever takes a font keeps its own.
// The defaults are those of a newly created font.
struct Font {
  std::string name;  // face name, UTF-8; empty: the system's interface face
  int size = 8;      // points
  Color color = kClWindowText;
  unsigned style = 0;  // FontStyle bits
  int charset = kDefaultCharset;
  FontPitch pitch = FontPitch::kDefault;

  friend bool operator==(const Font&, const Font&) = default;
};

// The screen object. Valid between InitializeFramework() and
// FinalizeFramework() (Application.h).
namespace screen {

// The installed font families, sorted without regard to letter case.
std::vector<std::string> FontFamilies();

// Whether `family` is installed, compared without regard to letter case.
// Only real family names count, never a substitute.
bool HasFontFamily(std::string_view family);

// Makes FontFamilies() and HasFontFamily() answer from `families` instead of
// the installed fonts, so that what depends on them can be tested on any
// machine; nullopt restores the installed fonts.
void SetFontFamiliesForTesting(std::optional<std::vector<std::string>> families);

// The screen's icon-title, menu and hint fonts. Each setter takes a copy.
Font IconFont();
void SetIconFont(const Font& font);
Font MenuFont();
void SetMenuFont(const Font& font);
Font HintFont();
void SetHintFont(const Font& font);

}  // namespace screen
}  // namespace platform
