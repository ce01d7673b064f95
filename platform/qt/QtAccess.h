// The Qt widgets behind a form, for tests that drive the window with QTest.
#pragma once

#include <string_view>

#include "Forms.h"

class QWidget;

namespace platform::qt {

QWidget* WindowOf(Form& form);
// Throws std::out_of_range for an unknown name.
QWidget* WidgetOf(Form& form, std::string_view name);

}  // namespace platform::qt
