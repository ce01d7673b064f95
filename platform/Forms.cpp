// What both backends need of a stored layout.
#include "Forms.h"

#include <algorithm>

namespace platform {

Rect AnchoredRect(const FormLayout& form, const ControlLayout& c, int width, int height) {
  Rect r{c.left, c.top, c.width, c.height};
  const int dx = width - form.client_width;
  const int dy = height - form.client_height;
  if ((c.anchors & kAkRight) != 0) {
    if ((c.anchors & kAkLeft) != 0) {
      r.width += dx;
    } else {
      r.left += dx;
    }
  }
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
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return controls[a].tab_order < controls[b].tab_order;
  });
  return order;
}

}  // namespace platform
