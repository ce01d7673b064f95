/*
 * Writes each byte's own value first, then subtracts 32 from a to z, so a refill never subtracts
 * twice.
 */
#include "CaseTable.h"

namespace CaseTable {

constinit std::array<std::uint8_t, 256> UpperTable{};

void MakeUpperTable() {
  for (std::size_t c = 0; c < UpperTable.size(); ++c) UpperTable[c] = static_cast<std::uint8_t>(c);
  for (std::size_t c = 'a'; c <= 'z'; ++c) UpperTable[c] -= 'a' - 'A';
}

void Initialize() { MakeUpperTable(); }

}  // namespace CaseTable
