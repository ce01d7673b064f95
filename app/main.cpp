// rpk2kvd: the window program.
#include "Program.h"
#include "System.h"
#include "TargetOutput.h"

int main(int argc, char** argv) {
  conversion::InstallInterruptCleanup();
  return app::RunProgram(app::ProgramUnits(), platform::CommandLineArguments(argc, argv));
}
