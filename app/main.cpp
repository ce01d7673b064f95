// rpk2kvd: the window program.
#include "InterruptCleanup.h"
#include "Program.h"
#include "System.h"

int main(int argc, char** argv) {
  // Comes before RunProgram, so it is in place before any conversion starts.
  TargetFiles::InstallInterruptCleanup();
  return app::RunProgram(app::ProgramUnits(), platform::CommandLineArguments(argc, argv));
}
