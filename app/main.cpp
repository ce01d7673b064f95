// rpk2kvd: the window program.
#include "InterruptCleanup.h"
#include "Program.h"

int main() {
  TargetFiles::InstallInterruptCleanup();
  return app::RunProgram(app::ProgramUnits());
}
