// rpk2kvd: the window program.
#include "Program.h"
#include "TargetOutput.h"

int main() {
  conversion::InstallInterruptCleanup();
  return app::RunProgram(app::ProgramUnits());
}
