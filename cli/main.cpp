#include <cstdio>
#include <string_view>

#include "Cli.h"
#include "CliTexts.h"
#include "Console.h"
#include "InterruptCleanup.h"
#include "LibTexts.h"

int main(int argc, char** argv) {
  // A single file says that it was interrupted too; a batch adds its summary.
  TargetFiles::InstallInterruptCleanup(cli::kProgram + ": " + LibTexts::kInterrupted + "\n",
                                       [](std::string_view text) {
                                         cli::WriteText(stderr, text);
                                         std::fflush(stderr);
                                       });
  cli::PrepareStreams();
  return cli::Run(cli::Arguments(argc, argv), stdout, stderr);
}
