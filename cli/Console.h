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

// True for an argument that asks for the help in the system's own way
// besides --help: "/?" on Windows; nothing elsewhere, where it is a path.
bool AsksForHelp(std::string_view argument);

// Once at start: standard output and error pass bytes unchanged (no CR is
// added in front of LF; WriteText writes the line ends), and a console on
// standard error understands the escape that clears the progress line.
void PrepareStreams();

// Whether `stream` is a terminal (on Windows a console), where the progress
// line is drawn.
bool IsTerminal(std::FILE* stream);

// Writes UTF-8 text to `stream`. A Windows console gets it as UTF-16, so it
// reads right whatever the console's code page; a file or pipe there gets it
// in the console's output code page (with no console, the ANSI code page),
// "?" for each character that code page lacks, with CR LF line ends, as
// other programs' text there. Elsewhere the UTF-8 bytes as they are.
void WriteText(std::FILE* stream, std::string_view utf8);

}  // namespace cli
