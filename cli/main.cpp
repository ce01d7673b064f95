#include <cstdio>

#include "Cli.h"
#include "Console.h"

int main(int argc, char** argv) {
  cli::PrepareStreams();
  return cli::Run(cli::Arguments(argc, argv), stdout, stderr);
}
