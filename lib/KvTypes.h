// KvTypes: the value types the library units share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KvTypes {

// Growable array of Booleans, one byte per element (std::vector<bool> would
// pack them into bits).
using TBooleans = std::vector<std::uint8_t>;
static_assert(sizeof(TBooleans::value_type) == 1);

// Growable array of signed 32-bit integers.
using TIntegers = std::vector<std::int32_t>;
static_assert(sizeof(TIntegers::value_type) == 4);

// A value record: three strings and plain data. Copying copies the strings.
struct RValueInfo {
  std::string Name;
  std::int32_t Index = 0;
  std::int32_t Kind = 0;
  std::string Value;
  std::int32_t Flags = 0;
  std::string Note;
};

// The default record: empty strings, Index -1, every other field 0.
extern constinit RValueInfo EmptyValueInfo;

// Shutdown: releases the strings of EmptyValueInfo; its other fields stay.
void Finalize();

}  // namespace KvTypes
