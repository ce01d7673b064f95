// The operating system's description of an error, as the user's system words
// it. Implemented per platform in SystemErrors*.cpp.
#pragma once

#include <string>

namespace SystemErrors {

// The system's text for the error number `error` (errno on POSIX systems,
// a GetLastError() code on Windows), UTF-8, without a line break at its end,
// in the language the user chose for messages (on POSIX systems LC_ALL,
// LC_MESSAGES or LANG of the environment, in that order; on Windows the
// system's display language); English under the C locale or when that
// language is not installed. The process's locale is never changed, so
// nothing else (file contents, number formats) follows the user's locale.
// Running out of descriptors (EMFILE, ENFILE, ERROR_TOO_MANY_OPEN_FILES) is
// said in our own words, with what the user can do about it.
std::string Text(int error);

}  // namespace SystemErrors
