// What the backends' forms share, so that each only builds its controls:
// the controls and open dialogs by their layout names, the tab order, the
// default button and the form's font. A backend's form derives from
// FormBase<FormKit<...>>, naming its native handle of a control and its
// classes.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Forms.h"

namespace platform {

// A backend's native handle of a control and its class for each kind of
// control and for the open dialog.
template <typename NativeT, typename LabelT, typename EditT, typename ButtonT,
          typename ProgressBarT, typename OpenDialogT>
struct FormKit {
  using Native = NativeT;
  using Label = LabelT;
  using Edit = EditT;
  using Button = ButtonT;
  using ProgressBar = ProgressBarT;
  using OpenDialog = OpenDialogT;
};

template <typename Kit>
class FormBase : public Form {
 public:
  using Native = typename Kit::Native;

  // One control of the layout as the backend built it: the object of its
  // kind is set, the others are null.
  struct Control {
    const ControlLayout* layout;
    Native native;
    std::unique_ptr<typename Kit::Label> label;
    std::unique_ptr<typename Kit::Edit> edit;
    std::unique_ptr<typename Kit::Button> button;
    std::unique_ptr<typename Kit::ProgressBar> progress_bar;
  };

  Label& GetLabel(std::string_view name) override { return Checked(Find(name).label, name); }
  Edit& GetEdit(std::string_view name) override { return Checked(Find(name).edit, name); }
  Button& GetButton(std::string_view name) override { return Checked(Find(name).button, name); }
  ProgressBar& GetProgressBar(std::string_view name) override {
    return Checked(Find(name).progress_bar, name);
  }
  OpenDialog& GetOpenDialog(std::string_view name) override {
    for (std::size_t i = 0; i < layout_.open_dialogs.size(); ++i) {
      if (name == layout_.open_dialogs[i].name) return *dialogs_[i];
    }
    throw std::out_of_range("no open dialog " + std::string(name));
  }

  Font GetFont() const override { return font_; }

  // The application's main form: its closing ends the event loop.
  void MarkMain() { is_main_ = true; }

 protected:
  explicit FormBase(const FormLayout& layout) : layout_(layout) {}

  // Throws std::out_of_range for a name that is not among the controls.
  Control& Find(std::string_view name) {
    for (Control& c : controls_) {
      if (name == c.layout->name) return c;
    }
    throw std::out_of_range("no control " + std::string(name));
  }

  // Null when `native` is none of the form's controls.
  Control* ControlAt(Native native) {
    for (Control& c : controls_) {
      if (c.native == native) return &c;
    }
    return nullptr;
  }

  // The controls are those of the layout, in its order.
  std::vector<Control*> InTabOrder() {
    std::vector<Control*> order;
    for (std::size_t i : TabOrder(layout_.controls)) order.push_back(&controls_[i]);
    return order;
  }

  // The button that Enter in an edit box presses: null when the layout has
  // none or it is disabled.
  Control* EnabledDefaultButton() {
    if (layout_.default_button == nullptr) return nullptr;
    Control& c = Find(layout_.default_button);
    return c.button && c.button->Enabled() ? &c : nullptr;
  }

  // The open dialogs of the layout, owned by the form's window.
  void AddOpenDialogs(Native owner) {
    for (const OpenDialogLayout& d : layout_.open_dialogs) {
      dialogs_.push_back(std::make_unique<typename Kit::OpenDialog>(d, owner));
    }
  }

  // True the first time only: the form is centred on the screen then.
  bool FirstShow() { return !std::exchange(shown_before_, true); }

  const FormLayout& layout_;
  Font font_;
  std::vector<Control> controls_;
  bool is_main_ = false;

 private:
  template <typename T>
  static T& Checked(const std::unique_ptr<T>& control, std::string_view name) {
    if (!control) throw std::out_of_range("wrong kind of control " + std::string(name));
    return *control;
  }

  std::vector<std::unique_ptr<typename Kit::OpenDialog>> dialogs_;
  bool shown_before_ = false;
};

}  // namespace platform
