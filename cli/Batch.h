// The command line's runs over its FILE arguments: folders opened into the
// sources in them, several files converted at once, the messages in the
// order of the sources, a summary at the end of a batch.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "CliTexts.h"
#include "ConversionRun.h"

namespace cli {

struct BatchOptions {
  bool recursive = false;   // folders: their subfolders too
  bool dry_run = false;     // convert in memory, write nothing, say what would happen
  bool no_clobber = false;  // leave an existing target as it is
  bool backup = false;      // keep an existing target as NAME.bak
  bool quiet = false;       // say nothing but failures
  bool terminal = false;    // standard error is a terminal: progress is shown there
  unsigned jobs = 1;        // files converted at once
  std::string output;       // -o: a path, "-" for standard output, or empty
  conversion::InputEncoding input_encoding = conversion::InputEncoding::kDetect;
};

// Converts each FILE (UTF-8), or the sources in it where it is a folder, in
// turn. Each file's run is the one it gets when named alone. A run with
// more than one source, or with a folder, is a batch: it ends with a
// summary line. Returns the exit code: 1 when any failed, else 0.
int RunBatch(const std::vector<std::string>& files, const BatchOptions& options, std::FILE* out,
             std::FILE* err);

// `text` on one line: control characters are shown as escapes.
std::string OneLine(std::string_view text);

}  // namespace cli
