// The command-line converter: converts each FILE as the window's run does.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Exit codes: 0 all converted (an empty result counts), 1 some file failed,
// 2 usage error. `out` receives the target bytes for "-o -"; `err` the
// messages. args[0] is the program name.
int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace cli
