// Integer-array unit: one integer array shared by the library.
#pragma once

#include "KvTypes.h"

namespace SharedInts {

// Empty at load.
extern constinit KvTypes::TIntegers SharedIntegers;

// Shutdown: empties SharedIntegers and gives its storage back.
void Finalize();

}  // namespace SharedInts
