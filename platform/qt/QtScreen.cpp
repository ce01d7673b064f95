// Fonts and the screen object on Qt, with fontconfig for the choice of a
// Japanese face.
#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QToolTip>
#include <algorithm>
#include <optional>

#include "QtInternal.h"
#include "Screen.h"

namespace platform {

namespace {

// No value means that the fonts really installed are used. An empty list is different: it stands
// for a system without fonts.
std::optional<QStringList> injected_families;

// Both FontFamilies and HasFontFamily ask here, so an injected list affects them alike.
// JapaneseSansFace asks fontconfig and does not see that list.
QStringList InstalledFamilies() {
  return injected_families ? *injected_families : QFontDatabase::families();
}

// These hold default values until InitializeScreenFonts has run.
Font icon_font;
Font menu_font;
Font hint_font;

// The faces that a window laid out on Windows asks for.
const char* const kWindowsJapaneseFaces[] = {"Ms UI Gothic", "ＭＳ Ｐゴシック"};

// Compares a narrow letter with a wide one: in a fixed-width face both advance by the same amount.
bool IsProportional(const QString& family) {
  const QFontMetrics metrics{QFont(family)};
  return metrics.horizontalAdvance(QLatin1Char('i')) != metrics.horizontalAdvance(QLatin1Char('M'));
}

// A sans-serif face for Japanese text in fontconfig's order of preference,
// the first proportional one when there is one: the Windows faces are
// proportional. Empty when no installed face covers Japanese.
QString JapaneseSansFace() {
  QStringList candidates;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
  if (pattern == nullptr) return {};
  // fontconfig expects both substitutions on a pattern before it is sorted or matched; they bring
  // in the configured preferences and fill in missing values.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFontSort orders fonts by closeness and does not filter them, so fonts without Japanese are
  // in the set too and the loop has to check the language of each.
  FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    FcLangSet* langs = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &langs) == FcResultMatch &&
        FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual) {
      // Copied into a QString, because the family string belongs to the font set, which is
      // destroyed below. One family can appear several times, for example once per weight, and is
      // kept only at its first place.
      const QString name = QString::fromUtf8(reinterpret_cast<const char*>(family));
      if (!candidates.contains(name)) candidates << name;
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcPatternDestroy(pattern);
  for (const QString& name : candidates) {
    if (IsProportional(name)) return name;
  }
  return candidates.isEmpty() ? QString() : candidates.front();
}

}  // namespace

namespace qt {

// The top bit marks a system colour. Otherwise red is in the lowest byte and blue in the third:
// 0x00FF8000 gives red 0, green 128, blue 255.
QColor ToQColor(Color color) {
  if ((color & 0x80000000u) != 0) return {};
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// Starts from the application's font, so a font without a name keeps that family and whatever else
// is not set here.
QFont ToQFont(const Font& font) {
  QFont q = QApplication::font();
  if (!font.name.empty()) q.setFamilies({ToQString(font.name)});
  q.setPointSize(font.size);
  q.setBold((font.style & kFsBold) != 0);
  q.setItalic((font.style & kFsItalic) != 0);
  q.setUnderline((font.style & kFsUnderline) != 0);
  q.setStrikeOut((font.style & kFsStrikeOut) != 0);
  if (font.pitch == FontPitch::kFixed) q.setFixedPitch(true);
  return q;
}

Font FromQFont(const QFont& q, Color color) {
  Font font;
  font.name = ToUtf8(q.family());
  // pointSize() is -1 for a font whose size was set in pixels; the default size of Font is kept
  // then.
  font.size = q.pointSize() > 0 ? q.pointSize() : font.size;
  font.color = color;
  font.style = (q.bold() ? kFsBold : 0u) | (q.italic() ? kFsItalic : 0u) |
               (q.underline() ? kFsUnderline : 0u) | (q.strikeOut() ? kFsStrikeOut : 0u);
  return font;
}

// Faces that are installed are left alone. The substitute is looked up only when a face is missing
// and is then reused for the next one; with no Japanese face at all, nothing is registered.
void RegisterFaceSubstitutes() {
  QString substitute;
  for (const char* face : kWindowsJapaneseFaces) {
    if (screen::HasFontFamily(face)) continue;
    if (substitute.isEmpty()) substitute = JapaneseSansFace();
    if (substitute.isEmpty()) return;
    QFont::insertSubstitution(QString::fromUtf8(face), substitute);
  }
}

// Takes the fonts as they are at the time of the call, so it needs the application object and
// should run before code that reads the screen fonts.
void InitializeScreenFonts() {
  icon_font = FromQFont(QApplication::font(), kClWindowText);
  menu_font = FromQFont(QApplication::font("QMenu"), kClWindowText);
  hint_font = FromQFont(QToolTip::font(), kClInfoText);
}

}  // namespace qt

namespace screen {

std::vector<std::string> FontFamilies() {
  QStringList families = InstalledFamilies();
  // Sorted without regard to case, so that "arial" comes before "Times" and not after all the
  // capitals.
  std::sort(families.begin(), families.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(families.size()));
  for (const QString& family : families) result.push_back(qt::ToUtf8(family));
  return result;
}

bool HasFontFamily(std::string_view family) {
  const QString wanted = qt::ToQString(family);
  const QStringList families = InstalledFamilies();
  return std::any_of(families.begin(), families.end(), [&](const QString& f) {
    return QString::compare(f, wanted, Qt::CaseInsensitive) == 0;
  });
}

// Passing no value returns to the installed fonts; a list, even an empty one, replaces them.
void SetFontFamiliesForTesting(std::optional<std::vector<std::string>> families) {
  injected_families.reset();
  if (!families) return;
  QStringList list;
  for (const std::string& family : *families) list << qt::ToQString(family);
  injected_families = std::move(list);
}

Font IconFont() { return icon_font; }
// Only remembered for IconFont(), whereas the menu and hint setters below also pass their font on
// to Qt.
void SetIconFont(const Font& font) { icon_font = font; }

Font MenuFont() { return menu_font; }
void SetMenuFont(const Font& font) {
  menu_font = font;
  // Naming the class limits the font to menus; the application's general font stays as it is.
  QApplication::setFont(qt::ToQFont(font), "QMenu");
}

Font HintFont() { return hint_font; }
void SetHintFont(const Font& font) {
  hint_font = font;
  QToolTip::setFont(qt::ToQFont(font));
  const QColor color = qt::ToQColor(font.color);
  // A system colour is invalid here and leaves the tooltip palette untouched.
  if (color.isValid()) {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipText, color);
    QToolTip::setPalette(palette);
  }
}

}  // namespace screen
}  // namespace platform
