// The command line's side of the system: its arguments and its standard
// streams. One implementation per system (ConsolePosix.cpp,
// ConsoleWin32.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The program's arguments as UTF-8. On Windows they come from the system as
// UTF-16, since argv holds them in the ANSI code page, which loses every
// character it lacks; elsewhere argv is taken as it is.
std::vector<std::string> Arguments(int argc, char** argv);

// Once at start: standard output passes bytes unchanged (no CR is added in
// front of LF), and a console on standard error understands the escape
// that clears the progress line.
void PrepareStreams();

// Writes UTF-8 text to `stream`. A Windows console gets it as UTF-16, so it
// reads right whatever the console's code page; a file or pipe gets the
// UTF-8 bytes, with the line ends the stream writes.
void WriteText(std::FILE* stream, std::string_view utf8);

}  // namespace cli
