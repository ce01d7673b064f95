// The program's units in start-up order, each with an optional initialiser and
// finaliser. Start-up and shutdown follow this list, never the order in which
// C++ happens to construct statics.
#pragma once

#include <cstddef>
#include <span>

namespace app {

struct UnitRow {
  const char* name;
  void (*initialize)();  // may be null
  void (*finalize)();    // may be null
};

class UnitTable {
 public:
  explicit UnitTable(std::span<const UnitRow> rows) : rows_(rows) {}

  // Runs the initialisers in order. When one throws, finalises that unit and
  // every unit before it, in reverse, and rethrows.
  void Initialize();

  // Runs the finalisers of the initialised units in reverse order.
  void Finalize();

  // How many units initialisation has reached.
  std::size_t initialized() const { return initialized_; }

 private:
  std::span<const UnitRow> rows_;
  std::size_t initialized_ = 0;
};

// The program's own table.
std::span<const UnitRow> ProgramUnits();

}  // namespace app
