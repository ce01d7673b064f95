/*
 * Passes arguments and text through as the bytes they are and needs no stream setup; only the
 * terminal test asks the system.
 */
#include "Console.h"

#include <unistd.h>

namespace cli {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

bool AsksForHelp(std::string_view) { return false; }

void PrepareStreams() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void WriteText(std::FILE* stream, std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

}  // namespace cli
