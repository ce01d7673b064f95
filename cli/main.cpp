#include <cstdio>

#include "Cli.h"
#include "Console.h"
#include "TargetOutput.h"

int main(int argc, char** argv) {
  conversion::InstallInterruptCleanup();
  cli::PrepareStreams();
  return cli::Run(cli::Arguments(argc, argv), stdout, stderr);
}
