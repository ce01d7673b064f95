/*
 * Copies strerror's text for an errno value into a string.
 */
#include "SystemReason.h"

#include <cstring>

namespace TextLines {

std::string SystemReason(std::uint32_t error) { return std::strerror(static_cast<int>(error)); }

}  // namespace TextLines
