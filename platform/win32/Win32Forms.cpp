// Forms from stored layouts on the Win32 API: a top-level window of the
// form class with standard and common controls at their stored positions,
// moved by their anchors.
#include "Forms.h"

#include <algorithm>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "Application.h"
#include "FormBase.h"
#include "PlatformTexts.h"
#include "Win32Internal.h"

namespace platform {

namespace {

// Also given to AdjustFrameForDpi(), so the computed frame matches the real one. Clipping the
// children keeps the background fill from painting over the controls.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

// The icon of an ICO file's first image.
HICON IconFromIco(std::span<const unsigned char> ico) {
  // An ICO file starts with a 6-byte header, followed by 16-byte entries, one for each image.
  constexpr std::size_t kDirectory = 6, kEntry = 16;
  // The reads below reach byte 21, so 22 bytes are the least that can be looked at.
  if (ico.size() < kDirectory + kEntry) return nullptr;
  const auto u32 = [&](std::size_t at) {
    // Little-endian, so the bytes 22, 0, 0, 0 give 22. The top byte is widened before the shift,
    // as shifting an int by 24 could run into its sign bit.
    return static_cast<DWORD>(ico[at] | ico[at + 1] << 8 | ico[at + 2] << 16 |
                              static_cast<DWORD>(ico[at + 3]) << 24);
  };
  const DWORD size = u32(kDirectory + 8);
  const DWORD offset = u32(kDirectory + 12);
  // Compared by subtraction, since offset + size could wrap around in 32 bits and pass; the first
  // test keeps the subtraction from going below zero.
  if (offset > ico.size() || size > ico.size() - offset) return nullptr;
  // The size is stored in one byte, where 0 stands for 256.
  const int width = ico[kDirectory] != 0 ? ico[kDirectory] : 256;
  const int height = ico[kDirectory + 1] != 0 ? ico[kDirectory + 1] : 256;
  return CreateIconFromResourceEx(const_cast<PBYTE>(ico.data() + offset), size, TRUE, 0x00030000,
                                  width, height, LR_DEFAULTCOLOR);
}

// Owners of the form's system objects, so a form that fails half-built
// gives back what it had made.
struct DestroyWindowOf {
  // Destroying the form's window destroys its child controls too, which is why the controls are
  // kept as plain handles.
  void operator()(HWND window) const { DestroyWindow(window); }
};
struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct DestroyIconOf {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, DestroyWindowOf>;
using OwnedBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, DeleteGdiObject>;
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, DeleteGdiObject>;
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, DestroyIconOf>;

// The window's messages go to an object through its user data: the tie is
// undone (and the window's own procedure put back) before the object goes,
// so no message reaches it dead, whether it was built whole or not.
class Subclassing {
 public:
  Subclassing() = default;
  // A copy would undo the tie a second time, or while the object is still in use.
  Subclassing(const Subclassing&) = delete;
  Subclassing& operator=(const Subclassing&) = delete;
  ~Subclassing() {
    if (window_ == nullptr) return;
    // With the user data cleared first, a message that still reaches Procedure() finds no object
    // and gets the default handling.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    SetWindowLongPtrW(window_, GWLP_WNDPROC, previous_);
  }

  // The object is stored before the procedure is swapped, so Procedure() finds it from its first
  // message on. Meant for one call: a second would overwrite the window and procedure to be
  // restored.
  void Attach(HWND window, void* object, WNDPROC procedure) {
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    previous_ = SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
    window_ = window;
  }

 private:
  HWND window_ = nullptr;
  LONG_PTR previous_ = 0;
};

// Works on a window owned by the form. An auto-sized label takes on the size of its text whenever
// its text or font changes.
class Win32Label : public Label {
 public:
  Win32Label(HWND window, bool auto_size) : window_(window), auto_size_(auto_size) {}
  std::string Text() const override { return win32::ToUtf8(win32::WindowText(window_)); }
  void SetText(std::string_view text) override {
    SetWindowTextW(window_, win32::ToWide(text).c_str());
    FitToText();
  }
  // The width comes from the text and the height from the font, so an empty label shrinks to no
  // width but keeps the height of a line. Only one line is measured.
  void FitToText() {
    if (!auto_size_) return;
    const std::wstring text = win32::WindowText(window_);
    HDC dc = GetDC(window_);
    // A device context starts with the system's font, not the label's; measuring without this
    // would give the wrong width.
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window_, WM_GETFONT, 0, 0)));
    SIZE size{};
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // The label's font must not stay selected in a context that is given back, as SetFont() later
    // deletes it.
    SelectObject(dc, old);
    ReleaseDC(window_, dc);
    SetWindowPos(window_, nullptr, 0, 0, size.cx, metrics.tmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

 private:
  HWND window_;
  bool auto_size_;
};

class Win32Edit : public Edit {
 public:
  explicit Win32Edit(HWND window) : window_(window) {}
  std::string Text() const override { return win32::ToUtf8(win32::WindowText(window_)); }
  void SetText(std::string_view text) override {
    const std::wstring wide = win32::ToWide(text);
    // Setting the text makes the box send EN_CHANGE and moves the caret to the start. Skipping an
    // equal text spares both, and lets a change handler set the same text without calling itself
    // endlessly.
    if (win32::WindowText(window_) != wide) SetWindowTextW(window_, wide.c_str());
  }
  void SetOnChange(std::function<void()> handler) override { on_change_ = std::move(handler); }
  void SetEnabled(bool enabled) override { EnableWindow(window_, enabled); }
  // Reached through Win32Form::Command(), for typing and for a SetText() that changed the text
  // alike.
  void Changed() { RunHandler(on_change_); }

 private:
  HWND window_;
  std::function<void()> on_change_;
};

class Win32Button : public Button {
 public:
  explicit Win32Button(HWND window) : window_(window) {}
  bool Enabled() const override { return IsWindowEnabled(window_) != FALSE; }
  void SetEnabled(bool enabled) override { EnableWindow(window_, enabled); }
  // SW_SHOWNA shows the button without activating anything, so the focus stays where it is.
  void SetVisible(bool visible) override { ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE); }
  // The global scope is needed: the plain name would find this method and recurse.
  void SetFocus() override { ::SetFocus(window_); }
  void SetOnClick(std::function<void()> handler) override { on_click_ = std::move(handler); }
  // Reached through Win32Form::Command(), for a real click as well as for Enter in an edit box,
  // which PressDefaultButton() turns into the same notification.
  void Clicked() { RunHandler(on_click_); }

 private:
  HWND window_;
  std::function<void()> on_click_;
};

class Win32ProgressBar : public ProgressBar {
 public:
  explicit Win32ProgressBar(HWND window) : window_(window) {
    // Positions are percentages, matching the clamp in SetPosition().
    SendMessageW(window_, PBM_SETRANGE32, 0, 100);
    SendMessageW(window_, PBM_SETPOS, 0, 0);
  }
  // Reads the bar's own style bit: IsWindowVisible() would also say no while the form is hidden.
  bool Visible() const override { return (GetWindowLongW(window_, GWL_STYLE) & WS_VISIBLE) != 0; }
  void SetVisible(bool visible) override {
    ShowWindow(window_, visible ? SW_SHOWNA : SW_HIDE);
    // Painted at once, for the same reason as in SetPosition().
    if (visible) UpdateWindow(window_);
  }
  int Position() const override {
    return static_cast<int>(SendMessageW(window_, PBM_GETPOS, 0, 0));
  }
  void SetPosition(int position) override {
    // 150 becomes 100 and -5 becomes 0.
    position = std::clamp(position, 0, 100);
    // Work that reports often mostly repeats the same percentage; it costs no repaint.
    if (position == Position()) return;
    SendMessageW(window_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    // Drawn here and now: a run does not go back to the message loop.
    UpdateWindow(window_);
  }

 private:
  HWND window_;
};

// Keeps the last choice: the next dialog starts from it, and a cancelled one leaves it as it was.
class Win32OpenDialog : public OpenDialog {
 public:
  Win32OpenDialog(const OpenDialogLayout& layout, HWND owner) : layout_(layout), owner_(owner) {}

  // Returns false on cancel and true with FileName() and FileNames() filled. Throws when the
  // chosen names do not fit into the buffer.
  bool Execute() override {
    DialogInfo info;
    info.kind = DialogKind::kOpenFile;
    info.buttons = {"Open", "Cancel"};
    // Pairs of description and patterns, "|" between all of them.
    std::wstring filter = win32::ToWide(layout_.filter);
    bool description = true;
    std::size_t start = 0;
    // Goes one step past the end so that the last piece is closed like the others.
    // "Text|*.txt|All|*.*" gives the names "Text" and "All", and each bar becomes the NUL that
    // Windows expects between the pieces.
    for (std::size_t i = 0; i <= filter.size(); ++i) {
      if (i < filter.size() && filter[i] != L'|') continue;
      if (description) info.filter_names.push_back(win32::ToUtf8(filter.substr(start, i - start)));
      description = !description;
      start = i + 1;
      if (i < filter.size()) filter[i] = L'\0';
    }
    // Together with the string's own terminator this makes the two NULs that end a filter list.
    filter.push_back(L'\0');
    const std::wstring extension = win32::ToWide(layout_.default_extension);
    info.default_extension = layout_.default_extension;
    info.file_name = file_name_;
    info.multiple_files = layout_.multiple_files;

    // Holds the last choice on the way in and the result on the way out. The size leaves room for
    // many names in a multiple selection; the rest is filled with NULs.
    std::wstring buffer = file_name_.wstring();
    buffer.resize(32768, L'\0');
    OPENFILENAMEW request{};
    request.lStructSize = sizeof(request);
    request.hwndOwner = owner_;
    // An empty filter is by now a single NUL, so its size is 1 and no filter is passed.
    request.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
    request.nFilterIndex = 1;
    request.lpstrFile = buffer.data();
    request.nMaxFile = static_cast<DWORD>(buffer.size());
    request.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    // The dialog would otherwise make the chosen file's folder the current
    // one, and Windows keeps a current folder from being deleted or renamed.
    request.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    if (layout_.multiple_files) request.Flags |= OFN_ALLOWMULTISELECT;
    const int chosen = win32::ShowAnswered(
        std::move(info), [&] { return GetOpenFileNameW(&request) ? 1 : 0; },
        [](HWND dialog, const DialogAnswer& answer) {
          const std::vector<std::filesystem::path> files =
              answer.file_names.empty() ? std::vector{answer.file_name} : answer.file_names;
          // With an error code, a path that cannot be examined counts as no file instead of
          // throwing inside the dialog's callback.
          std::error_code ec;
          // A single name that is not an existing file turns the whole answer into a cancel.
          const bool all_files = std::all_of(files.begin(), files.end(), [&](const auto& file) {
            return std::filesystem::is_regular_file(file, ec);
          });
          if (answer.accepted && all_files) {
            // As a person types them: several names each in double quotes.
            std::wstring typed = files.front().wstring();
            if (files.size() > 1) {
              typed.clear();
              // Two files become "C:\a.txt" "C:\b.txt", with the quotes and one space between
              // them.
              for (const auto& file : files) {
                typed += (typed.empty() ? L"\"" : L" \"") + file.wstring() + L"\"";
              }
            }
            // The file-name box: a combo box in the Explorer-style dialog.
            const int box = GetDlgItem(dialog, cmb13) != nullptr ? cmb13 : edt1;
            SetDlgItemTextW(dialog, box, typed.c_str());
            // Posted like a click on Open, so the dialog closes only after this callback has
            // returned.
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
          } else {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          }
        });
    // Zero means cancelled or failed. Only too many names for the buffer is reported; other
    // failures look like a cancel.
    if (chosen == 0) {
      if (CommDlgExtendedError() == FNERR_BUFFERTOOSMALL)
        throw std::runtime_error(texts::kTooManyFiles);
      return false;
    }
    file_names_.clear();
    // For one file, "C:\d\a.txt", the name starts at 5 and a backslash stands at 4. For several,
    // the folder "C:\d" ends with a NUL at 4 and the first name follows at 5.
    if (request.nFileOffset > 0 && buffer[request.nFileOffset - 1] == L'\0') {
      // Several: their folder, then each name, a NUL after each, one more
      // at the end.
      const std::filesystem::path folder(buffer.c_str());
      // Steps over each name and its NUL; the empty name at the end stops it.
      for (const wchar_t* name = buffer.c_str() + request.nFileOffset; *name != L'\0';
           name += std::wcslen(name) + 1) {
        file_names_.push_back(folder / name);
      }
    } else {
      file_names_.emplace_back(buffer.c_str());
    }
    // The first file stands for the whole choice and is where the next dialog starts.
    file_name_ = file_names_.front();
    return true;
  }

  // The system's folder browser, which needs no COM.
  bool ExecuteFolder() override {
    DialogInfo info;
    info.kind = DialogKind::kOpenFolder;
    info.file_name = file_name_;
    const std::wstring start = file_name_.wstring();
    // Receives only the folder's display name, which is not used; the path is taken from the
    // returned item list.
    wchar_t chosen[MAX_PATH] = {};
    BROWSEINFOW request{};
    request.hwndOwner = owner_;
    request.pszDisplayName = chosen;
    request.ulFlags = BIF_RETURNONLYFSDIRS;
    // A lambda without captures, as Windows takes a plain function pointer here; the start folder
    // comes through the request's lParam instead. It can be selected only once the browser has
    // been initialized.
    request.lpfn = [](HWND dialog, UINT event, LPARAM, LPARAM data) -> int {
      const auto* folder = reinterpret_cast<const std::wstring*>(data);
      if (event == BFFM_INITIALIZED && !folder->empty()) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(folder->c_str()));
      }
      return 0;
    };
    request.lParam = reinterpret_cast<LPARAM>(&start);
    std::filesystem::path result;
    // Wine's browser does not move to a folder it is asked to select; an
    // answered dialog is taken to have chosen the answer's folder.
    std::filesystem::path answered;
    win32::ShowAnswered(
        std::move(info),
        [&] {
          PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&request);
          if (list == nullptr) return 0;
          // Larger than MAX_PATH, so that long paths fit as well.
          std::wstring path(32768, L'\0');
          const bool named = SHGetPathFromIDListEx(list, path.data(),
                                                   static_cast<DWORD>(path.size()), GPFIDL_DEFAULT);
          // The item list is the caller's to free, and this comes before the early return so that
          // no path out leaks it.
          CoTaskMemFree(list);
          if (!named) return 0;
          // Cut at the first NUL; the string itself is still 32768 characters long.
          result = std::filesystem::path(path.c_str());
          return 1;
        },
        [&answered](HWND dialog, const DialogAnswer& answer) {
          std::error_code ec;
          if (answer.accepted && std::filesystem::is_directory(answer.file_name, ec)) {
            // Made absolute, so that a relative answer has the form of a path chosen in the
            // browser.
            answered = std::filesystem::absolute(answer.file_name, ec);
            const std::wstring folder = answer.file_name.wstring();
            SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                         reinterpret_cast<LPARAM>(folder.c_str()));
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
          } else {
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          }
        });
    // Empty after a cancel or when the choice has no file system path; the earlier choice then
    // stays. An answer counts only when the browser really returned a folder.
    if (result.empty()) return false;
    file_name_ = answered.empty() ? result : answered;
    file_names_ = {file_name_};
    return true;
  }

  std::filesystem::path FileName() const override { return file_name_; }
  std::vector<std::filesystem::path> FileNames() const override { return file_names_; }

 private:
  // Held by reference: the layout must outlive the dialog.
  const OpenDialogLayout& layout_;
  HWND owner_;
  std::filesystem::path file_name_;
  std::vector<std::filesystem::path> file_names_;
};

using Win32Kit =
    FormKit<HWND, Win32Label, Win32Edit, Win32Button, Win32ProgressBar, Win32OpenDialog>;

// A window of the registered form class whose messages Procedure() passes to Handle().
// Notifications from the controls go on through Command() to their wrapper objects, which run the
// program's handlers. The layout passed in must outlive the form, as each control keeps a pointer
// into it.
class Win32Form : public FormBase<Win32Kit> {
 public:
  // The order matters: the scale can be asked only of an existing window, the controls need the
  // scale, and tab order and font need the controls. An exception on the way releases what the
  // members already own.
  explicit Win32Form(const FormLayout& layout) : FormBase(layout) {
    const DWORD ex_style = layout.accepts_dropped_files ? WS_EX_ACCEPTFILES : 0;
    // The size given here is provisional and is corrected once the scale is known. Messages sent
    // during creation go to the class's own procedure, as no object is tied to the window yet.
    window_.reset(CreateWindowExW(ex_style, win32::kFormClass,
                                  win32::ToWide(layout.caption).c_str(), kFormStyle, CW_USEDEFAULT,
                                  CW_USEDEFAULT, layout.client_width, layout.client_height, nullptr,
                                  nullptr, win32::Instance(), nullptr));
    if (!window_)
      throw std::runtime_error(std::string(texts::kNoWindow) + " (" +
                               std::to_string(GetLastError()) + ")");
    subclassing_.Attach(Window(), this, &Win32Form::Procedure);
    // The stored layout is in pixels at 96 dots per inch: scaled to the
    // screen the window stands on, as the font is.
    dpi_ = win32::DpiOf(Window());
    // At 144 dots per inch a client width of 400 becomes 600.
    RECT frame{0, 0, ScaleToDpi(layout.client_width, dpi_), ScaleToDpi(layout.client_height, dpi_)};
    win32::AdjustFrameForDpi(frame, kFormStyle, ex_style, dpi_);
    // The adjusted frame's left and top are usually negative, so the outer size is the difference
    // of the edges.
    SetWindowPos(Window(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    icon_.reset(IconFromIco(layout.icon_ico));
    // A layout without a usable icon is no error. The window only borrows the icon, so icon_ has
    // to outlive it.
    if (icon_) {
      SendMessageW(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
      SendMessageW(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
    }
    background_.reset(CreateSolidBrush(win32::ToColorRef(layout.color)));
    for (const ControlLayout& c : layout.controls) AddControl(c);
    AddOpenDialogs(Window());
    SetTabOrder();
    SetFont(layout.font);
  }

  // The members let go in the right order: the tie to this object, the
  // window (with its controls), then what the window drew with.
  ~Win32Form() override = default;

  // Also called by Rescale(), with the same font but a new scale. The controls only borrow the
  // font's handle, so each is given the new one before the old one is deleted.
  void SetFont(const Font& font) override {
    font_ = font;
    OwnedFont fresh(win32::CreateFontFor(font, dpi_));
    text_color_ = win32::ToColorRef(font.color);
    for (Control& c : controls_) {
      SendMessageW(c.native, WM_SETFONT, reinterpret_cast<WPARAM>(fresh.get()), TRUE);
      // Auto-sized labels must be measured again, as the same text has another extent in another
      // font.
      if (c.label) c.label->FitToText();
    }
    // The old font goes once no control draws with it.
    font_handle_ = std::move(fresh);
  }

  void SetOnFileDrop(
      std::function<void(const std::vector<std::filesystem::path>&)> handler) override {
    on_drop_ = std::move(handler);
  }

  bool Visible() const override { return IsWindowVisible(Window()) != FALSE; }

  void Show() override { ShowAs(SW_SHOWNORMAL); }

  // The first showing centres the form in the primary screen's work area, which leaves out the
  // taskbar; later ones keep the place the user gave it.
  void ShowAs(int command) {
    if (FirstShow()) {
      RECT area{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
      RECT frame{};
      GetWindowRect(Window(), &frame);
      const int width = frame.right - frame.left;
      const int height = frame.bottom - frame.top;
      // In an area from 0 to 1920, a form 800 wide gets its left edge at 560. The area's own
      // origin is added because a taskbar on the left or top shifts it.
      SetWindowPos(Window(), nullptr, area.left + (area.right - area.left - width) / 2,
                   area.top + (area.bottom - area.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(Window(), command);
    UpdateWindow(Window());
    FocusFirstControl();
  }

  // Takes the same way as the close box, so a busy scope or KeepResponsive() can hold the form
  // open here too.
  void Close() override { SendMessageW(Window(), WM_CLOSE, 0, 0); }

  HWND Window() const { return window_.get(); }
  int Dpi() const { return dpi_; }
  HWND ControlWindow(std::string_view name) { return Find(name).native; }
  // Empty for a window that is not one of the form's controls.
  std::string NameOf(HWND window) {
    const Control* c = ControlAt(window);
    return c != nullptr ? c->layout->name : std::string();
  }

 private:
  // Creates the window first and then the wrapper for its kind; the other wrapper pointers stay
  // null, and that is how the rest of the form tells the kinds apart.
  void AddControl(const ControlLayout& layout) {
    Control c{&layout, nullptr, nullptr, nullptr, nullptr, nullptr};
    const bool tab_stop = layout.tab_order != kNoTabStop;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    DWORD ex_style = 0;
    const wchar_t* window_class = nullptr;
    switch (layout.kind) {
      case ControlKind::kLabel:
        window_class = WC_STATICW;
        // Without SS_NOPREFIX an ampersand in the text would vanish and underline the next
        // character.
        style |= SS_LEFT | SS_NOPREFIX;
        break;
      case ControlKind::kEdit:
        window_class = WC_EDITW;
        style |= ES_LEFT | ES_AUTOHSCROLL | (tab_stop ? WS_TABSTOP : 0);
        ex_style = WS_EX_CLIENTEDGE;
        break;
      case ControlKind::kButton:
        window_class = WC_BUTTONW;
        // No button gets the default style: Enter in an edit box comes through kPressDefaultButton
        // instead.
        style |= BS_PUSHBUTTON | (tab_stop ? WS_TABSTOP : 0);
        break;
      case ControlKind::kProgressBar:
        window_class = PROGRESS_CLASSW;
        break;
    }
    if (layout.visible) style |= WS_VISIBLE;
    if (!layout.enabled) style |= WS_DISABLED;
    // The first control gets 100, the next 101; PressDefaultButton() reads the id back from the
    // window.
    const int id = kFirstControlId + static_cast<int>(controls_.size());
    const Rect r = AnchoredRect(layout_, layout, ScaleToDpi(layout_.client_width, dpi_),
                                ScaleToDpi(layout_.client_height, dpi_), dpi_);
    c.native = CreateWindowExW(ex_style, window_class, win32::ToWide(layout.text).c_str(), style,
                               r.left, r.top, r.width, r.height, Window(),
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), win32::Instance(),
                               nullptr);
    // The controls made so far are children of the form's window and go with it as the constructor
    // unwinds.
    if (c.native == nullptr) throw std::runtime_error(texts::kNoControl);
    switch (layout.kind) {
      case ControlKind::kLabel:
        c.label = std::make_unique<Win32Label>(c.native, layout.auto_size);
        break;
      case ControlKind::kEdit:
        c.edit = std::make_unique<Win32Edit>(c.native);
        break;
      case ControlKind::kButton:
        c.button = std::make_unique<Win32Button>(c.native);
        break;
      case ControlKind::kProgressBar:
        c.progress_bar = std::make_unique<Win32ProgressBar>(c.native);
        break;
    }
    controls_.push_back(std::move(c));
  }

  // The dialog manager moves the focus in the controls' z-order, so that
  // order is the tab order. Labels are drawn on the form itself, beneath
  // every other control: a control placed over a label covers it.
  void SetTabOrder() {
    // The first control goes on top and each further one directly beneath the one before it.
    HWND after = HWND_TOP;
    for (Control* c : InTabOrder()) {
      SetWindowPos(c->native, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = c->native;
    }
    for (Control& c : controls_) {
      if (c.label) {
        SetWindowPos(c.native, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      }
    }
  }

  // Looks at the control's own visible bit, so it does not depend on the form being shown. When no
  // control qualifies, the focus stays as it is.
  void FocusFirstControl() {
    for (Control* c : InTabOrder()) {
      const LONG style = GetWindowLongW(c->native, GWL_STYLE);
      if ((style & WS_TABSTOP) != 0 && (style & WS_VISIBLE) != 0 && IsWindowEnabled(c->native)) {
        SetFocus(c->native);
        return;
      }
    }
  }

  // Takes the client size in real pixels. Auto-sized labels are moved but keep the size
  // FitToText() gave them.
  void PlaceControls(int width, int height) {
    for (Control& c : controls_) {
      const Rect r = AnchoredRect(layout_, *c.layout, width, height, dpi_);
      const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (c.layout->auto_size ? SWP_NOSIZE : 0);
      SetWindowPos(c.native, nullptr, r.left, r.top, r.width, r.height, flags);
    }
  }

  void PressDefaultButton() {
    // As the dialog manager does: the focus stays in the box (BM_CLICK
    // would move it to the button).
    if (Control* c = EnabledDefaultButton()) {
      // The same notification a clicked button sends, so it runs through Command() to the button's
      // handler. Without an enabled default button Enter does nothing.
      SendMessageW(Window(), WM_COMMAND,
                   MAKEWPARAM(GetDlgCtrlID(c->native), static_cast<WORD>(BN_CLICKED)),
                   reinterpret_cast<LPARAM>(c->native));
    }
  }

  // The new scale must be in place first, since both the font and the positions are computed from
  // it.
  void Rescale(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    SetFont(font_);  // in pixels for the new scale; the labels fit their texts again
    SetWindowPos(Window(), nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(Window(), &client);
    // Resizing the window already places the controls through WM_SIZE, but that message does not
    // come when the size stays the same, and the scale has changed even then.
    PlaceControls(client.right, client.bottom);
  }

  void Command(HWND control, int code) {
    Control* c = ControlAt(control);
    // Notifications from windows that are not the form's controls are ignored.
    if (c == nullptr) return;
    if (c->edit && code == EN_CHANGE) c->edit->Changed();
    if (c->button && code == BN_CLICKED) c->button->Clicked();
  }

  void Dropped(HDROP drop) {
    std::vector<std::filesystem::path> paths;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // Without a buffer the call returns the length without the NUL. A name of 8 characters is
      // read into 9 and then cut back to 8.
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      std::wstring name(length + 1, L'\0');
      DragQueryFileW(drop, i, name.data(), length + 1);
      name.resize(length);
      if (!name.empty()) paths.emplace_back(name);
    }
    // The paths are copies by now, so the system's memory is given back before a handler that may
    // run for long.
    DragFinish(drop);
    if (!paths.empty() && on_drop_) RunHandler([&] { on_drop_(paths); });
  }

  LRESULT Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_COMMAND:
        // Commands without a control are dropped. The dialog manager sends such ones for Esc and
        // Enter, so neither closes the form.
        if (l != 0) Command(reinterpret_cast<HWND>(l), HIWORD(w));
        return 0;
      case WM_SIZE:
        // A minimized window reports an empty client area, which would squeeze the anchored
        // controls.
        if (w != SIZE_MINIMIZED) PlaceControls(LOWORD(l), HIWORD(l));
        return 0;
      case WM_ERASEBKGND: {
        RECT area{};
        GetClientRect(Window(), &area);
        FillRect(reinterpret_cast<HDC>(w), &area, background_.get());
        // Tells Windows that the background is done.
        return 1;
      }
      case WM_CTLCOLORSTATIC: {
        // Labels: the font's colour on the form's own colour.
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, text_color_);
        SetBkColor(dc, win32::ToColorRef(layout_.color));
        // The brush stays the form's; Windows only paints with it. Disabled edit boxes ask with
        // this message too and so take on the form's colour.
        return reinterpret_cast<LRESULT>(background_.get());
      }
      case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, text_color_);
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        // A system brush, which must not be deleted.
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      }
      case WM_ACTIVATE:
        // As a dialog does: the focus leaves with the window and comes back
        // to the same control, not to the form.
        if (LOWORD(w) == WA_INACTIVE) {
          HWND focus = GetFocus();
          // When the form itself holds the focus, the control remembered earlier is kept.
          if (focus != nullptr && IsChild(Window(), focus)) saved_focus_ = focus;
          // The default handling is skipped, as it would set the focus to the form itself on
          // activation.
          return 0;
        }
        // The control may have been disabled while the window was away; then the first usable one
        // gets the focus.
        if (saved_focus_ != nullptr && IsWindow(saved_focus_) && IsWindowEnabled(saved_focus_)) {
          SetFocus(saved_focus_);
        } else {
          FocusFirstControl();
        }
        return 0;
      case WM_DROPFILES:
        Dropped(reinterpret_cast<HDROP>(w));
        return 0;
      // Sent by DispatchLoopMessage() for Enter in an edit box.
      case win32::kPressDefaultButton:
        PressDefaultButton();
        return 0;
      case WM_DPICHANGED:
        // Moved to a screen of another scale: laid out again for it, in the
        // size the system suggests.
        Rescale(HIWORD(w), *reinterpret_cast<const RECT*>(l));
        return 0;
      case WM_QUERYENDSESSION:
        // Not in the middle of a save.
        return win32::KeepingResponsive() ? FALSE : TRUE;
      case WM_CLOSE:
        // A busy scope on this form gets the request through its own handler. Either way the form
        // stays open, because the code that is running still uses it.
        if (win32::OfferCloseToBusyScope(Window()) || win32::KeepingResponsive()) return 0;
        // The form stays until its owner destroys it; the main form's
        // closing ends the message loop.
        ShowWindow(Window(), SW_HIDE);
        // Other forms are merely hidden and the program runs on.
        if (is_main_) PostQuitMessage(0);
        return 0;
      default:
        return DefWindowProcW(Window(), message, w, l);
    }
  }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* form = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // No object is tied to the window before Attach() or after Subclassing has let go.
    if (form == nullptr) return DefWindowProcW(window, message, w, l);
    return form->Handle(message, w, l);
  }

  // Destroyed from the last up: subclassing_ before window_ before the rest.
  OwnedIcon icon_;
  // Painted with by the form and its labels, so it has to outlive window_.
  OwnedBrush background_;
  // Lent to all controls, so it too has to outlive window_.
  OwnedFont font_handle_;
  OwnedWindow window_;
  Subclassing subclassing_;
  COLORREF text_color_ = 0;
  // Replaced by the window's real scale in the constructor, before anything is scaled with it.
  int dpi_ = kLayoutDpi;
  std::function<void(const std::vector<std::filesystem::path>&)> on_drop_;
  // The control that had the focus when the window was last deactivated; it is checked before each
  // use, as it may no longer be fit to take it.
  HWND saved_focus_ = nullptr;
};

}  // namespace

// Throws when a window or control cannot be created. InitializeFramework() must have registered
// the form class before.
std::unique_ptr<Form> Form::Create(const FormLayout& layout) {
  return std::make_unique<Win32Form>(layout);
}

namespace win32 {

void ShowMainForm(Form& form, int show_command) {
  // The cast is unchecked here and in the functions below: it relies on the form having come from
  // Form::Create().
  auto& f = static_cast<Win32Form&>(form);
  // Marked before it is shown, as showing already lets messages reach the form.
  f.MarkMain();
  f.ShowAs(show_command);
}

// The handle stays the form's and is good only as long as the form lives.
HWND WindowOf(Form& form) { return static_cast<Win32Form&>(form).Window(); }

// The present scale, which changes when the form moves to a screen of another one, so it should
// not be kept.
int FormDpi(Form& form) { return static_cast<Win32Form&>(form).Dpi(); }

HWND ControlOf(Form& form, std::string_view name) {
  return static_cast<Win32Form&>(form).ControlWindow(name);
}

std::string NameOf(Form& form, HWND control) {
  return static_cast<Win32Form&>(form).NameOf(control);
}

}  // namespace win32
}  // namespace platform
