// The program block: start-up, the main window's message loop, shutdown.
#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "UnitTable.h"

namespace app {

// Runs the initialisers of `units`, initialises the application (start-up
// hooks), sets the title, creates FormMain with the first of `arguments` in
// its file-name box (a file dropped onto the program's icon, "open with"),
// runs the message loop until it closes, destroys it and runs the
// finalisers in reverse. Returns the exit
// code: 0 after the window closed; non-zero when start-up failed, after the
// fatal-error report and the finalisers of every unit reached.
int RunProgram(std::span<const UnitRow> units,
               const std::vector<std::filesystem::path>& arguments = {});

}  // namespace app
