// Case-table unit: upper case of every single byte.
#pragma once

#include <array>
#include <cstdint>

namespace CaseTable {

// Indexed by byte value. After MakeUpperTable, the ASCII letters a to z map
// to A to Z and every other byte to itself, whatever the locale: bytes of
// double-byte characters and half-width katakana are left alone. All zero
// before start-up.
extern constinit std::array<std::uint8_t, 256> UpperTable;

// (Re)fills UpperTable; running it again gives the same table.
void MakeUpperTable();

// Start-up: builds UpperTable.
void Initialize();

}  // namespace CaseTable
