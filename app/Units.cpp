// The start-up order of every unit of the program. Shutdown runs the
// finalisers from the bottom row up.
#include "UnitTable.h"

namespace app {

namespace {

constexpr UnitRow kUnits[] = {
    {"runtime and framework", nullptr, nullptr},
    {"case table", nullptr, nullptr},
    {"KvTypes", nullptr, nullptr},
    {"web broker", nullptr, nullptr},
    {"Strs", nullptr, nullptr},
    {"Holidays", nullptr, nullptr},
    {"time names", nullptr, nullptr},
    {"date names", nullptr, nullptr},
    {"day numbers", nullptr, nullptr},
    {"COM support", nullptr, nullptr},
    {"FileNames", nullptr, nullptr},
    {"fonts", nullptr, nullptr},
    {"printers", nullptr, nullptr},
    {"shared integers", nullptr, nullptr},
    {"face name", nullptr, nullptr},
    {"ShowError", nullptr, nullptr},
    {"VerInfos", nullptr, nullptr},
    {"Unit1", nullptr, nullptr},
};

}  // namespace

std::span<const UnitRow> ProgramUnits() { return kUnits; }

}  // namespace app
