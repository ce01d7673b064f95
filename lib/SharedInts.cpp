/*
 * Holds one shared integer array and releases its storage on request.
 */
#include "SharedInts.h"

namespace SharedInts {

constinit KvTypes::TIntegers SharedIntegers;

void Finalize() { KvTypes::TIntegers().swap(SharedIntegers); }

}  // namespace SharedInts
