#include "UnitTable.h"

namespace app {

void UnitTable::Initialize() {
  while (initialized_ < rows_.size()) {
    const UnitRow& row = rows_[initialized_];
    // The unit counts as reached before its initialiser runs, so a failing
    // initialiser still gets its own finaliser.
    ++initialized_;
    if (row.initialize == nullptr) continue;
    try {
      row.initialize();
    } catch (...) {
      Finalize();
      throw;
    }
  }
}

void UnitTable::Finalize() {
  while (initialized_ > 0) {
    const UnitRow& row = rows_[--initialized_];
    if (row.finalize != nullptr) row.finalize();
  }
}

}  // namespace app
