#include <cstdio>

#include "Cli.h"
#include "Console.h"
#include "InterruptCleanup.h"

int main(int argc, char** argv) {
  TargetFiles::InstallInterruptCleanup();
  cli::PrepareStreams();
  return cli::Run(cli::Arguments(argc, argv), stdout, stderr);
}
