// Forms built from a stored layout: the window and its controls are kept as
// data (FormLayout) that any backend builds from, and the program talks to
// the built controls through the small interfaces below. Texts are UTF-8.
//
// Event handlers run on the interface thread. A failure (exception) that
// escapes one ends that handler and is shown in the default error box
// (Application.h); the form stays usable.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Screen.h"

namespace platform {

enum Anchor : unsigned {
  kAkLeft = 1,
  kAkTop = 2,
  kAkRight = 4,
  kAkBottom = 8,
};

enum class ControlKind { kLabel, kEdit, kButton, kProgressBar };

inline constexpr int kNoTabStop = -1;

// One control of a stored layout. Positions in pixels at 96 dots per inch,
// relative to the form's client area.
struct ControlLayout {
  const char* name;
  ControlKind kind;
  int left, top, width, height;
  unsigned anchors = kAkLeft | kAkTop;
  const char* text = "";
  int tab_order = kNoTabStop;  // focus order among the controls that take focus
  bool enabled = true;
  bool visible = true;
  bool auto_size = false;  // labels: the size follows the text
};

// The open-file dialog of a layout. `filter` holds description|pattern
// pairs separated by "|".
struct OpenDialogLayout {
  const char* name;
  const char* default_extension = "";  // without the dot
  const char* filter = "";
  bool multiple_files = false;  // several files of one folder may be chosen at once
};

// A form's stored layout. A form is created hidden; Show() or
// RunApplication() shows it centred on the screen.
struct FormLayout {
  const char* name;
  const char* caption;
  int client_width, client_height;  // also the reference size of the anchors
  Color color = kClBtnFace;
  Font font;
  std::span<const unsigned char> icon_ico;  // the bytes of an ICO file, or none
  std::span<const ControlLayout> controls;
  std::span<const OpenDialogLayout> open_dialogs;
  bool accepts_dropped_files = false;
  // The button that Enter in an edit box presses while it is enabled, as a
  // dialog's default button does; it is not drawn as one. Null: none.
  const char* default_button = nullptr;
};

// The layout's pixels at 96 dots per inch on a screen of `dpi`: the stored
// layout is scaled in proportion, as the font is.
inline constexpr int kLayoutDpi = 96;
int ScaleToDpi(int pixels, int dpi);

// Pixels, relative to the form's client area.
struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where `control` of `form` stands in a client area of `width` x `height`
// on a screen of `dpi`: anchored to both sides it stretches with the window,
// to the far side only it keeps its distance from that edge. Positions,
// sizes and the anchors' reference size are the layout's, scaled to `dpi`.
Rect AnchoredRect(const FormLayout& form, const ControlLayout& control, int width, int height,
                  int dpi = kLayoutDpi);

// The indices of the controls that take part in the tab order, in that order.
std::vector<std::size_t> TabOrder(std::span<const ControlLayout> controls);

class Label {
 public:
  virtual ~Label() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view text) = 0;
};

class Edit {
 public:
  virtual ~Edit() = default;
  virtual std::string Text() const = 0;
  // Raises the change event when the text differs.
  virtual void SetText(std::string_view text) = 0;
  // Raised on every change of the text: typed, pasted or set.
  virtual void SetOnChange(std::function<void()> handler) = 0;
  // A disabled box is drawn greyed and takes no input.
  virtual void SetEnabled(bool enabled) = 0;
};

class Button {
 public:
  virtual ~Button() = default;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void SetVisible(bool visible) = 0;
  // Gives the button the keyboard focus, so that Enter presses it.
  virtual void SetFocus() = 0;
  virtual void SetOnClick(std::function<void()> handler) = 0;
};

// Range 0 to 100.
class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual bool Visible() const = 0;
  // Showing the bar draws it at once.
  virtual void SetVisible(bool visible) = 0;
  virtual int Position() const = 0;
  // Draws the bar at once, without handling any other event, when the
  // position changes; the same position again costs nothing.
  virtual void SetPosition(int position) = 0;
};

class OpenDialog {
 public:
  virtual ~OpenDialog() = default;
  // Modal. True when the user chose a file; FileName() is then its full
  // path. The last chosen file name is offered again the next time.
  virtual bool Execute() = 0;
  // The same for a folder: true when the user chose one; FileName() is then
  // its full path.
  virtual bool ExecuteFolder() = 0;
  virtual std::filesystem::path FileName() const = 0;
  // The full paths of what the last choice gave, in the dialog's order: the
  // files of Execute() (one, or several where the layout allows it), the
  // folder of ExecuteFolder(). FileName() is the first.
  virtual std::vector<std::filesystem::path> FileNames() const = 0;
};

class Form {
 public:
  virtual ~Form() = default;

  // Builds the form of `layout`, hidden. The layout must outlive the form.
  static std::unique_ptr<Form> Create(const FormLayout& layout);

  // The controls by their layout names. Throws std::out_of_range for a name
  // that is not in the layout or names another kind of control.
  virtual Label& GetLabel(std::string_view name) = 0;
  virtual Edit& GetEdit(std::string_view name) = 0;
  virtual Button& GetButton(std::string_view name) = 0;
  virtual ProgressBar& GetProgressBar(std::string_view name) = 0;
  virtual OpenDialog& GetOpenDialog(std::string_view name) = 0;

  // The form's font; every control follows it.
  virtual Font GetFont() const = 0;
  virtual void SetFont(const Font& font) = 0;

  // Raised with the paths of the local files and folders dropped onto the
  // form, in the order the system hands them over; never with none.
  virtual void SetOnFileDrop(
      std::function<void(const std::vector<std::filesystem::path>&)> handler) = 0;

  virtual bool Visible() const = 0;
  // Shows the form (centred on the screen the first time) and gives the
  // focus to the first control in tab order that can take it.
  virtual void Show() = 0;
  virtual void Close() = 0;
};

// Runs `handler` as an event handler: a failure that escapes it goes to the
// default error box.
void RunHandler(const std::function<void()>& handler);

}  // namespace platform
