#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "TargetOutput.h"

int main(int argc, char** argv) {
  conversion::InstallInterruptCleanup();
  return cli::Run(std::vector<std::string>(argv, argv + argc), stdout, stderr);
}
