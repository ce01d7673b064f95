#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char** argv) {
  return cli::Run(std::vector<std::string>(argv, argv + argc), stdout, stderr);
}
