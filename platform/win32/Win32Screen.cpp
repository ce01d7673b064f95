// Fonts and the screen object on the Win32 API.
#include <algorithm>
#include <cwctype>
#include <optional>

#include "Screen.h"
#include "Win32Internal.h"

namespace platform {

namespace {

// Converts texts, fonts, colours and pixel densities between the program's own types and those of
// Win32, and answers which font families can be used. The three fonts here are shared state: they
// hold a default Font until InitializeScreenFonts() reads the system's settings, and the setters
// at the end replace them. Both family queries go through Families(), which builds its sorted list
// anew on each call, so a change of the injected list shows at once.
Font icon_font;
Font menu_font;
Font hint_font;
// Unset means the system is asked; a list that is set but empty means that no family exists.
std::optional<std::vector<std::wstring>> injected_families;

// `param` carries the address of the caller's vector. Returning 0 would end the enumeration early.
int CALLBACK AddFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
  reinterpret_cast<std::vector<std::wstring>*>(param)->push_back(font->lfFaceName);
  return 1;
}

// In lower case, as the Linux backend sorts: "_" comes before the letters.
bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](wchar_t x, wchar_t y) { return towlower(x) < towlower(y); });
}

// One name per family, whatever character sets it covers.
std::vector<std::wstring> Families() {
  std::vector<std::wstring> families;
  if (injected_families) {
    families = *injected_families;
  } else {
    LOGFONTW wanted{};
    // With this character set and an empty face name, the system reports a family once per
    // character set, hence the duplicates removed below.
    wanted.lfCharSet = DEFAULT_CHARSET;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, AddFamily, reinterpret_cast<LPARAM>(&families), 0);
    ReleaseDC(nullptr, screen);
  }
  // Sorting must come first: std::unique drops only neighbours.
  std::sort(families.begin(), families.end(), LessIgnoringCase);
  families.erase(std::unique(families.begin(), families.end(),
                             [](const std::wstring& a, const std::wstring& b) {
                               // Names are equal when neither sorts before the other, so "Arial"
                               // and "ARIAL" leave one entry.
                               return !LessIgnoringCase(a, b) && !LessIgnoringCase(b, a);
                             }),
                 families.end());
  return families;
}

}  // namespace

namespace win32 {

std::wstring ToWide(std::string_view utf8) {
  // The conversion call fails on a length of 0, so empty text returns early.
  if (utf8.empty()) return {};
  // The first call only counts UTF-16 units; the second fills a buffer of that size. As the length
  // is passed explicitly, no terminator is counted.
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  // Counts bytes first, as ToWide() counts units: a surrogate pair, two units, becomes four bytes.
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                      nullptr, nullptr);
  return utf8;
}

std::wstring WindowText(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
  // The reported length can exceed the real one, so the text is cut to the count actually copied,
  // which also drops the terminator's place.
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), n + 1)));
  return text;
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

namespace {

// Functions of Windows 10 1607 and later, looked up so that the program
// still starts on older systems.
template <typename Function>
Function User32Function(const char* name) {
  // Null when the system lacks the function, so callers must check. The module handle takes no
  // reference and needs no release.
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int DpiOf(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  // Looked up once, on the first call.
  static const auto get_dpi = User32Function<GetDpi>("GetDpiForWindow");
  // A null window, a missing function and a failed call all give 0, which selects ScreenDpi()
  // below.
  const UINT dpi = get_dpi != nullptr && window != nullptr ? get_dpi(window) : 0;
  return dpi != 0 ? static_cast<int>(dpi) : ScreenDpi();
}

void AdjustFrameForDpi(RECT& frame, DWORD style, DWORD ex_style, int dpi) {
  using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32Function<Adjust>("AdjustWindowRectExForDpi");
  if (adjust == nullptr || !adjust(&frame, style, FALSE, ex_style, static_cast<UINT>(dpi))) {
    // This fallback cannot take `dpi` into account.
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  }
}

HFONT CreateFontFor(const Font& font, int dpi) {
  const int pitch = font.pitch == FontPitch::kFixed      ? FIXED_PITCH
                    : font.pitch == FontPitch::kVariable ? VARIABLE_PITCH
                                                         : DEFAULT_PITCH;
  // The window's texts are Japanese on every system code page: a face that
  // is missing gives way to one with Japanese glyphs, not to the code page's.
  const int charset = font.charset == kDefaultCharset ? SHIFTJIS_CHARSET : font.charset;
  const std::wstring face = ToWide(font.name);
  // A negative height asks for the character height without internal leading: size 9 gives -12 at
  // 96 dpi and -18 at 144. Without a face name, the system chooses by the other attributes.
  return CreateFontW(
      -MulDiv(font.size, dpi, 72), 0, 0, 0, (font.style & kFsBold) != 0 ? FW_BOLD : FW_NORMAL,
      (font.style & kFsItalic) != 0, (font.style & kFsUnderline) != 0,
      (font.style & kFsStrikeOut) != 0, static_cast<DWORD>(charset), OUT_DEFAULT_PRECIS,
      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, static_cast<DWORD>(pitch) | FF_DONTCARE,
      face.empty() ? nullptr : face.c_str());
}

Font FromLogFont(const LOGFONTW& log, Color color) {
  Font font;
  font.name = ToUtf8(log.lfFaceName);
  const int height = log.lfHeight < 0 ? -log.lfHeight : log.lfHeight;
  // Reverses the sizing of CreateFontFor() at the screen's density: 12 pixels at 96 dpi give size
  // 9. A height of 0 keeps Font's default size.
  if (height != 0) font.size = MulDiv(height, 72, ScreenDpi());
  font.color = color;
  font.style = (log.lfWeight >= FW_BOLD ? kFsBold : 0u) | (log.lfItalic ? kFsItalic : 0u) |
               (log.lfUnderline ? kFsUnderline : 0u) | (log.lfStrikeOut ? kFsStrikeOut : 0u);
  font.charset = log.lfCharSet;
  return font;
}

COLORREF ToColorRef(Color color) {
  // The top bit marks a system colour whose index is the low byte: 0x80000008 asks for index 8.
  // Other values already have COLORREF's layout, with red lowest.
  if ((color & 0x80000000u) != 0) return GetSysColor(static_cast<int>(color & 0xFF));
  return static_cast<COLORREF>(color & 0x00FFFFFF);
}

void InitializeScreenFonts() {
  LOGFONTW icon{};
  // A failed query leaves the fonts it would have set unchanged.
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon), &icon, 0)) {
    icon_font = FromLogFont(icon, kClWindowText);
  }
  NONCLIENTMETRICSW metrics{};
  // The call requires the structure's size to be set beforehand.
  metrics.cbSize = sizeof(metrics);
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    menu_font = FromLogFont(metrics.lfMenuFont, kClWindowText);
    hint_font = FromLogFont(metrics.lfStatusFont, kClInfoText);
  }
}

}  // namespace win32

namespace screen {

std::vector<std::string> FontFamilies() {
  std::vector<std::string> result;
  for (const std::wstring& family : Families()) result.push_back(win32::ToUtf8(family));
  return result;
}

bool HasFontFamily(std::string_view family) {
  const std::wstring wanted = win32::ToWide(family);
  const std::vector<std::wstring> families = Families();
  // The search must use the same comparison that sorted the list; it also makes "arial" find
  // "Arial".
  return std::binary_search(families.begin(), families.end(), wanted, LessIgnoringCase);
}

void SetFontFamiliesForTesting(std::optional<std::vector<std::string>> families) {
  // Passing nullopt thus returns to the system's fonts.
  injected_families.reset();
  if (!families) return;
  std::vector<std::wstring> wide;
  for (const std::string& family : *families) wide.push_back(win32::ToWide(family));
  injected_families = std::move(wide);
}

// The program shows no menus or hints; the screen keeps its copies.
Font IconFont() { return icon_font; }
void SetIconFont(const Font& font) { icon_font = font; }
Font MenuFont() { return menu_font; }
void SetMenuFont(const Font& font) { menu_font = font; }
Font HintFont() { return hint_font; }
void SetHintFont(const Font& font) { hint_font = font; }

}  // namespace screen
}  // namespace platform
