// The test driver on the Win32 API: input as window messages through the
// application's own message handling, state read from the windows.
#include "FormDriver.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "Win32Internal.h"

namespace platform {

namespace {

// A subclass is known by its procedure and id together, so removal has to pass the same pair as
// SetWindowSubclass().
constexpr UINT_PTR kPaintRecorder = 1;
constexpr UINT_PTR kVisibilityAnswer = 2;
// Asked of the form from another thread: is the control in wParam visible?
constexpr UINT kAskVisible = WM_APP + 10;

LRESULT CALLBACK AnswerVisibility(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                                  DWORD_PTR) {
  // Answers 2 or 1, never 0, so that AskVisible() can tell "hidden" from a message that nobody
  // handled. IsWindowVisible() also takes the parent windows into account.
  if (message == kAskVisible) return IsWindowVisible(reinterpret_cast<HWND>(w)) ? 2 : 1;
  return DefSubclassProc(window, message, w, l);
}

// Notes the bar's position at each WM_PAINT, before the bar draws itself. `data` points at the
// vector held in Win32FormDriver::paints_.
LRESULT CALLBACK RecordPaint(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR,
                             DWORD_PTR data) {
  if (message == WM_PAINT) {
    reinterpret_cast<std::vector<int>*>(data)->push_back(
        static_cast<int>(SendMessageW(window, PBM_GETPOS, 0, 0)));
  }
  return DefSubclassProc(window, message, w, l);
}

Rect RectIn(HWND parent, HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  // Converts both corners from screen coordinates to the parent's client coordinates, in which the
  // stored layout is expressed.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

class Win32FormDriver : public FormDriver {
 public:
  // The driver keeps a reference to the form and hooks into its window, so the form must outlive
  // it. Messages left from building the form are handled before the first test step.
  explicit Win32FormDriver(Form& form) : form_(form), window_(win32::WindowOf(form)) {
    SetWindowSubclass(window_, AnswerVisibility, kVisibilityAnswer, 0);
    win32::ProcessPendingMessages();
  }

  // The subclasses are removed before `paints_` is destroyed, as RecordPaint() writes into its
  // vectors.
  ~Win32FormDriver() override {
    RemoveWindowSubclass(window_, AnswerVisibility, kVisibilityAnswer);
    for (auto& [bar, positions] : paints_) {
      RemoveWindowSubclass(Control(bar), RecordPaint, kPaintRecorder);
    }
  }

  void Click(std::string_view control) override {
    // BM_CLICK makes the button notify its parent as for a mouse click. It is sent, so the click
    // handler has returned before the remaining messages are processed.
    SendMessageW(Control(control), BM_CLICK, 0, 0);
    win32::ProcessPendingMessages();
  }

  void Type(std::string_view text) override {
    // Each character is posted as WM_CHAR without key messages, so no keyboard layout is involved.
    // The focus is asked for anew each time, since handling one character may move it.
    for (const wchar_t c : win32::ToWide(text)) {
      PostMessageW(GetFocus(), WM_CHAR, c, 1);
      win32::ProcessPendingMessages();
    }
  }

  void Press(Key key) override {
    static const std::map<Key, UINT> keys = {{Key::kBackspace, VK_BACK},
                                             {Key::kTab, VK_TAB},
                                             {Key::kEnter, VK_RETURN},
                                             {Key::kSpace, VK_SPACE},
                                             {Key::kEscape, VK_ESCAPE}};
    const UINT vk = keys.at(key);
    // The scan code goes into bits 16 to 23 and the repeat count 1 into the low bits. Enter, with
    // scan code 0x1C, gives 0x001C0001 for the key press.
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
    // Remembered so that the release goes to the window that got the press, even when the press
    // moved the focus, as Tab does.
    HWND focus = GetFocus();
    PostMessageW(focus, WM_KEYDOWN, vk, scan | 1);
    win32::ProcessPendingMessages();
    // Bits 30 and 31 mark a key that was down and is now released. They are clear in the press
    // above, which TakeBusyInput() needs to see Esc as a fresh press and not a repeat.
    PostMessageW(focus, WM_KEYUP, vk, scan | 1 | (LPARAM{3} << 30));
    win32::ProcessPendingMessages();
  }

  bool DropFiles(const std::vector<std::filesystem::path>& files) override {
    // A form that does not accept files would never be sent this message by the shell, so the drop
    // is refused here as well.
    if ((GetWindowLongW(window_, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0) return false;
    // What the shell hands over: a DROPFILES header, then the names, each
    // ended by a NUL, and one more NUL.
    std::wstring name;
    for (const auto& file : files) {
      name += file.wstring();
      name.push_back(L'\0');
    }
    // For the single name "C:\a" this is the header plus 4 characters, its NUL and the closing
    // NUL: 6 wide characters, 12 bytes. GHND zeroes the memory, which supplies that last NUL.
    const SIZE_T size = sizeof(DROPFILES) + (name.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, size);
    if (memory == nullptr) return false;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    name.copy(names, name.size());
    GlobalUnlock(memory);
    // From here the receiver owns the memory; Win32Form::Dropped() releases it with DragFinish().
    PostMessageW(window_, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    win32::ProcessPendingMessages();
    return true;
  }

  void Resize(int width, int height) override {
    // `width` and `height` are the client size wanted; the frame is added to them because
    // SetWindowPos() takes the size of the whole window.
    RECT frame{0, 0, width, height};
    win32::AdjustFrameForDpi(frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)),
                             static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)), Dpi());
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    win32::ProcessPendingMessages();
  }

  // The form's own: a staged move changes it, not the screen's.
  int Dpi() override { return win32::FormDpi(form_); }

  bool MoveToScreenOfDpi(int dpi) override {
    const Rect client = ClientRect();
    // The client area is scaled from the form's present DPI to the new one: 400 pixels at 96
    // become 600 at 144.
    RECT frame{0, 0, MulDiv(client.width, dpi, Dpi()), MulDiv(client.height, dpi, Dpi())};
    win32::AdjustFrameForDpi(frame, static_cast<DWORD>(GetWindowLongW(window_, GWL_STYLE)),
                             static_cast<DWORD>(GetWindowLongW(window_, GWL_EXSTYLE)), dpi);
    RECT now{};
    GetWindowRect(window_, &now);
    RECT suggested{now.left, now.top, now.left + frame.right - frame.left,
                   now.top + frame.bottom - frame.top};
    // Sent, not posted: `suggested` is on this stack and must be read before the call returns.
    // Both halves of wParam carry the same DPI, as they do when Windows sends it.
    SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    win32::ProcessPendingMessages();
    return true;
  }

  std::string Caption() override { return win32::ToUtf8(win32::WindowText(window_)); }

  Rect ClientRect() override {
    RECT r{};
    GetClientRect(window_, &r);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
  }

  Rect IconSize() override {
    auto icon = reinterpret_cast<HICON>(SendMessageW(window_, WM_GETICON, ICON_BIG, 0));
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) return {};
    BITMAP picture{};
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof(picture), &picture);
    // GetIconInfo() hands out copies of the bitmaps, which the caller must delete. The icon itself
    // stays the form's.
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    return {0, 0, picture.bmWidth, picture.bmHeight};
  }

  std::string FocusedControl() override { return win32::NameOf(form_, GetFocus()); }

  std::string Text(std::string_view control) override {
    return win32::ToUtf8(win32::WindowText(Control(control)));
  }

  bool Enabled(std::string_view control) override { return IsWindowEnabled(Control(control)); }

  bool Visible(std::string_view control) override {
    // Reads the control's own style bit, so a control counts as visible even while the form is
    // hidden, unlike in AskVisible().
    return (GetWindowLongW(Control(control), GWL_STYLE) & WS_VISIBLE) != 0;
  }

  Rect Geometry(std::string_view control) override { return RectIn(window_, Control(control)); }

  DrawnFont Font(std::string_view control) override {
    HWND w = Control(control);
    auto font = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
    LOGFONTW log{};
    if (font == nullptr || GetObjectW(font, sizeof(log), &log) == 0) return {};
    DrawnFont drawn;
    drawn.face = win32::ToUtf8(log.lfFaceName);
    // A negative lfHeight gives the character height and a positive one the cell height; the sign
    // is dropped. At 96 DPI, -12 becomes 12 pixels and 12 * 72 / 96 = 9 points.
    drawn.pixels = log.lfHeight < 0 ? -log.lfHeight : log.lfHeight;
    drawn.points = MulDiv(drawn.pixels, 72, Dpi());
    HDC dc = GetDC(w);
    HGDIOBJ old = SelectObject(dc, font);
    const wchar_t sample[] = L"変換実行";
    WORD glyphs[4] = {};
    // Glyphs the font lacks are marked 0xFFFF, so a single missing character is enough to make the
    // result false.
    drawn.japanese = GetGlyphIndicesW(dc, sample, 4, glyphs, GGI_MARK_NONEXISTING_GLYPHS) == 4 &&
                     std::find(std::begin(glyphs), std::end(glyphs), 0xFFFF) == std::end(glyphs);
    SelectObject(dc, old);
    ReleaseDC(w, dc);
    return drawn;
  }

  // Measured apart from the product, which sizes its labels with
  // GetTextExtentPoint32W on the control's own font: a font made anew from
  // the control's description, and DrawTextW, which the static control
  // draws its text with.
  Rect TextExtent(std::string_view control) override {
    HWND w = Control(control);
    const std::wstring text = win32::WindowText(w);
    LOGFONTW log{};
    const auto used = reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0));
    if (used == nullptr || GetObjectW(used, sizeof(log), &log) == 0) return {};
    HFONT font = CreateFontIndirectW(&log);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT area{0, 0, 0, 0};
    // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX matches the SS_NOPREFIX style of
    // the labels, so that "&" counts as an ordinary character.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
    // A font must not be deleted while selected into a device context, hence the order of these
    // three calls.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return {0, 0, area.right - area.left, area.bottom - area.top};
  }

  std::optional<bool> AskVisible(std::string_view control,
                                 std::chrono::milliseconds timeout) override {
    DWORD_PTR answer = 0;
    // Meant to be called from another thread: the call waits until the form's thread handles sent
    // messages, which KeepResponsive() also makes it do during a long run. No reply within the
    // timeout gives nullopt.
    if (SendMessageTimeoutW(window_, kAskVisible, reinterpret_cast<WPARAM>(Control(control)), 0,
                            SMTO_NORMAL, static_cast<UINT>(timeout.count()), &answer) == 0 ||
        answer == 0) {
      return std::nullopt;
    }
    return answer == 2;
  }

  bool DrawnAbove(std::string_view upper, std::string_view lower) override {
    HWND below = Control(lower);
    // GW_HWNDNEXT steps down the z-order among siblings, so finding `lower` on the way means it
    // lies beneath `upper`.
    for (HWND w = GetWindow(Control(upper), GW_HWNDNEXT); w != nullptr;
         w = GetWindow(w, GW_HWNDNEXT)) {
      if (w == below) return true;
    }
    return false;
  }

  int BarPosition(std::string_view bar) override {
    return static_cast<int>(SendMessageW(Control(bar), PBM_GETPOS, 0, 0));
  }

  void RecordPaints(std::string_view bar) override {
    // A second call for the same bar adds no second subclass. The address of the vector can be
    // handed out because std::map does not move its elements when others are added.
    auto [it, added] = paints_.try_emplace(std::string(bar));
    if (added) {
      SetWindowSubclass(Control(bar), RecordPaint, kPaintRecorder,
                        reinterpret_cast<DWORD_PTR>(&it->second));
    }
  }

  std::vector<int> Paints(std::string_view bar) override {
    const auto it = paints_.find(std::string(bar));
    return it != paints_.end() ? it->second : std::vector<int>{};
  }

  std::vector<Color> ColorsInside(std::string_view control) override {
    HWND w = Control(control);
    RECT r{};
    GetWindowRect(w, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row. At 32 bits per pixel
    // the rows have no padding, which makes the index y * width + x correct.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP picture = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, picture);
    SendMessageW(w, WM_PRINT, reinterpret_cast<WPARAM>(dc),
                 PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    // GDI may batch its drawing; it has to be finished before the pixels are read directly from
    // memory.
    GdiFlush();
    std::set<Color> colors;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    // A rim of 4 pixels is left out to keep the border's colours away. A control of 20 by 20 is
    // read from 4 to 15 each way; one of 8 pixels or less in either direction yields no colours.
    for (int y = 4; y < height - 4; ++y) {
      for (int x = 4; x < width - 4; ++x) {
        const std::uint32_t p = pixels[y * width + x];  // 0x00RRGGBB
        // Swaps red and blue to get 0x00BBGGRR: the pixel 0x00FF8000 becomes 0x000080FF. The set
        // keeps each colour once.
        colors.insert(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16));
      }
    }
    SelectObject(dc, old);
    DeleteObject(picture);
    DeleteDC(dc);
    return {colors.begin(), colors.end()};
  }

 private:
  HWND Control(std::string_view name) { return win32::ControlOf(form_, name); }

  Form& form_;
  HWND window_;
  // RecordPaint() holds pointers to these vectors, so entries must stay until the destructor has
  // removed the subclasses.
  std::map<std::string, std::vector<int>> paints_;
};

}  // namespace

std::unique_ptr<FormDriver> FormDriver::Create(Form& form) {
  return std::make_unique<Win32FormDriver>(form);
}

void PrepareTestEnvironment() {
  // A failing test must not stop at a system error box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace platform
