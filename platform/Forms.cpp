// What both backends need of a stored layout.
#include "Forms.h"

#include <algorithm>

namespace platform {

int ScaleToDpi(int pixels, int dpi) {
  // Rounded half away from zero, as the system's MulDiv does.
  const long long scaled = static_cast<long long>(pixels) * dpi;
  // Integer division truncates towards zero, so a negative product is negated first: 2 at 120 dpi
  // is 2.5 and gives 3, -2 gives -3.
  const long long half = kLayoutDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kLayoutDpi
                                      : -((-scaled + half) / kLayoutDpi));
}

Rect AnchoredRect(const FormLayout& form, const ControlLayout& c, int width, int height, int dpi) {
  Rect r{ScaleToDpi(c.left, dpi), ScaleToDpi(c.top, dpi), ScaleToDpi(c.width, dpi),
         ScaleToDpi(c.height, dpi)};
  // Growth over the scaled reference size, negative when the client area is smaller. A 400 wide
  // layout at 120 dpi counts as 500, so a width of 560 gives 60.
  const int dx = width - ScaleToDpi(form.client_width, dpi);
  const int dy = height - ScaleToDpi(form.client_height, dpi);
  if ((c.anchors & kAkRight) != 0) {
    if ((c.anchors & kAkLeft) != 0) {
      r.width += dx;
    } else {
      r.left += dx;
    }
  }
  // Without the far anchor, position and size stay as scaled.
  if ((c.anchors & kAkBottom) != 0) {
    if ((c.anchors & kAkTop) != 0) {
      r.height += dy;
    } else {
      r.top += dy;
    }
  }
  return r;
}

std::vector<std::size_t> TabOrder(std::span<const ControlLayout> controls) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    if (controls[i].tab_order != kNoTabStop) order.push_back(i);
  }
  // Stable, so controls sharing a tab_order keep their layout order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return controls[a].tab_order < controls[b].tab_order;
  });
  return order;
}

}  // namespace platform
