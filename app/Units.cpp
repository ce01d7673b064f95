// The start-up order of every unit of the program. Shutdown runs the
// finalisers from the bottom row up.
#include "UnitTable.h"

#include "CaseTable.h"
#include "DateNames.h"
#include "DayNumbers.h"
#include "FaceNames.h"
#include "Holidays.h"
#include "KvTypes.h"
#include "Notices.h"
#include "SharedInts.h"
#include "Strs.h"
#include "TimeNames.h"
#include "VerInfos.h"

namespace app {

namespace {

constexpr UnitRow kUnits[] = {
    {"runtime and framework", nullptr, nullptr},
    {"case table", CaseTable::Initialize, nullptr},
    {"KvTypes", nullptr, KvTypes::Finalize},
    {"web broker", nullptr, nullptr},
    {"Strs", nullptr, Strs::Finalize},
    {"Holidays", Holidays::Initialize, Holidays::Finalize},
    {"time names", nullptr, TimeNames::Finalize},
    {"date names", nullptr, DateNames::Finalize},
    {"day numbers", DayNumbers::Initialize, DayNumbers::Finalize},
    {"COM support", nullptr, nullptr},
    {"FileNames", nullptr, nullptr},
    {"fonts", nullptr, nullptr},
    {"printers", nullptr, nullptr},
    {"shared integers", nullptr, SharedInts::Finalize},
    {"face name", nullptr, FaceNames::Finalize},
    {"ShowError", nullptr, Notices::Finalize},
    {"VerInfos", VerInfos::Initialize, VerInfos::Finalize},
    {"Unit1", nullptr, nullptr},
};

}  // namespace

std::span<const UnitRow> ProgramUnits() { return kUnits; }

}  // namespace app
