// Drives a built form the way a user does, for the window tests: clicks,
// typing, keys, a dropped file, resizing; and reads back what the controls
// show. Free of any toolkit type, so one test source runs on every backend;
// each backend implements it once. Texts are UTF-8; controls are named as in
// the form's layout (std::out_of_range for an unknown name).
//
// Every input returns when the form has handled it, its event handlers and
// any dialog they opened included. Dialogs are answered through a
// DialogResponder (Dialogs.h); without one a test would wait for a person.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Forms.h"

namespace platform {

enum class Key { kBackspace, kTab, kEnter, kSpace, kEscape };

// The font a control is drawn in.
struct DrawnFont {
  std::string face;       // as asked for
  int points = 0;         // size as asked for
  int pixels = 0;         // character height on the screen
  bool japanese = false;  // whether the face really drawn has Japanese glyphs
};

class FormDriver {
 public:
  // `form` must be shown, and outlive the driver.
  static std::unique_ptr<FormDriver> Create(Form& form);
  virtual ~FormDriver() = default;

  // A mouse click on the control.
  virtual void Click(std::string_view control) = 0;
  // Characters typed into the focused control, one key each.
  virtual void Type(std::string_view text) = 0;
  // A key pressed and released on the focused control, through the event
  // loop's own keyboard handling.
  virtual void Press(Key key) = 0;
  // Local files or folders dropped onto the form at once. False when the
  // form refused them.
  virtual bool DropFiles(const std::vector<std::filesystem::path>& files) = 0;
  bool DropFile(const std::filesystem::path& file) { return DropFiles({file}); }
  // Resizes the form's client area (screen pixels).
  virtual void Resize(int width, int height) = 0;

  // Dots per inch of the screen the form stands on: 96 times its scale.
  // Rectangles and sizes below are in the screen's pixels.
  virtual int Dpi() = 0;
  // As if the form were moved onto a screen of `dpi`, in the size the
  // system suggests for it. False where the toolkit itself lays out a window
  // moved between screens, and the driver cannot stage the move.
  virtual bool MoveToScreenOfDpi(int dpi) = 0;

  virtual std::string Caption() = 0;
  virtual Rect ClientRect() = 0;
  // Width and height of the form's icon; 0 x 0 without one.
  virtual Rect IconSize() = 0;
  // The control with the keyboard focus; empty when none has it.
  virtual std::string FocusedControl() = 0;

  virtual std::string Text(std::string_view control) = 0;
  virtual bool Enabled(std::string_view control) = 0;
  // Visible on the form (the form itself may be hidden).
  virtual bool Visible(std::string_view control) = 0;
  virtual Rect Geometry(std::string_view control) = 0;
  virtual DrawnFont Font(std::string_view control) = 0;
  // Width and height that the control's text takes in its font, on one line.
  virtual Rect TextExtent(std::string_view control) = 0;
  // Whether `upper` is drawn over `lower` where they overlap.
  virtual bool DrawnAbove(std::string_view upper, std::string_view lower) = 0;

  virtual int BarPosition(std::string_view bar) = 0;
  // From now on, keeps the position the bar shows each time it is drawn.
  virtual void RecordPaints(std::string_view bar) = 0;
  virtual std::vector<int> Paints(std::string_view bar) = 0;

  // Called from another thread: asks the form's thread, the way the system
  // asks to tell a hung window from a live one, whether `control` is
  // visible. nullopt when no answer came within `timeout`.
  virtual std::optional<bool> AskVisible(std::string_view control,
                                         std::chrono::milliseconds timeout) = 0;

  // The colours (0x00BBGGRR) of the control's picture inside its frame,
  // 4 pixels in from each edge: its face and its text. Without repeats.
  virtual std::vector<Color> ColorsInside(std::string_view control) = 0;
};

// Settings the backend needs before the framework starts in a test process
// (no real screen for Qt, for instance). Call first in main().
void PrepareTestEnvironment();

// Runs `task` from the event loop once it runs (RunApplication).
void PostToEventLoop(std::function<void()> task);

}  // namespace platform
