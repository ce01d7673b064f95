// rpk2kvd: the window program.
#include "Program.h"

int main() { return app::RunProgram(app::ProgramUnits()); }
