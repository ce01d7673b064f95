#include "SystemErrors.h"

#include <cstring>

namespace SystemErrors {

// The C runtime's English text until the Windows port words the reason with
// the system's own message tables.
std::string Text(int error) { return std::strerror(error); }

}  // namespace SystemErrors
