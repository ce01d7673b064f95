// The system's own words for a failure, as UTF-8, for the file-open and
// file-create messages: strerror() of an errno value on POSIX
// (SystemReasonPosix.cpp), FormatMessageW of a GetLastError() code in the
// system's language on Windows (SystemReasonWin32.cpp).
#pragma once

#include <cstdint>
#include <string>

namespace TextLines {

// Without a line break at the end; a number when the system has no text.
std::string SystemReason(std::uint32_t error);

}  // namespace TextLines
