// The program's name, as its messages, the window toolkit and the command
// line's own name ("rpk2kvd-cli") use it.
#pragma once

inline constexpr char kProgramName[] = "rpk2kvd";
