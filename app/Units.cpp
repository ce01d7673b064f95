// The start-up order of every unit of the program. Shutdown runs the
// finalisers from the bottom row up.
#include "UnitTable.h"

#include "Application.h"
#include "CaseTable.h"
#include "Com.h"
#include "DateNames.h"
#include "DayNumbers.h"
#include "FaceNames.h"
#include "FileNames.h"
#include "Fonts.h"
#include "Holidays.h"
#include "KvTypes.h"
#include "Notices.h"
#include "Printers.h"
#include "SharedInts.h"
#include "Strs.h"
#include "TimeNames.h"
#include "VerInfos.h"

namespace app {

namespace {

// The order matters in both directions: the framework row comes up first and goes down last, after
// every other finaliser. A row without an initialiser still counts as reached, so its finaliser
// runs. If Fonts::Initialize throws, for example, the finalisers run from the fonts row up to the
// top, and those of the printers row and below are not called.
constexpr UnitRow kUnits[] = {
    {"runtime and framework", platform::InitializeFramework, platform::FinalizeFramework},
    {"case table", CaseTable::Initialize, nullptr},
    {"KvTypes", nullptr, KvTypes::Finalize},
    {"web broker", nullptr, nullptr},
    {"Strs", nullptr, Strs::Finalize},
    {"Holidays", Holidays::Initialize, Holidays::Finalize},
    {"time names", nullptr, TimeNames::Finalize},
    {"date names", nullptr, DateNames::Finalize},
    {"day numbers", DayNumbers::Initialize, DayNumbers::Finalize},
    {"COM support", platform::ComSupportInitialize, platform::ComSupportFinalize},
    {"FileNames", FileNames::Initialize, FileNames::Finalize},
    {"fonts", Fonts::Initialize, Fonts::Finalize},
    {"printers", platform::PrintersInitialize, platform::PrintersFinalize},
    {"shared integers", nullptr, SharedInts::Finalize},
    {"face name", nullptr, FaceNames::Finalize},
    {"ShowError", nullptr, Notices::Finalize},
    {"VerInfos", VerInfos::Initialize, VerInfos::Finalize},
    {"Unit1", nullptr, nullptr},
};

}  // namespace

// The span points into a static array, so a UnitTable may keep it without copying.
std::span<const UnitRow> ProgramUnits() { return kUnits; }

}  // namespace app
