// What a failure says to the person using the program. The C++ library's
// own texts are English and name internals, so only failures that carry a
// message of ours pass their text through.
#pragma once

#include <exception>
#include <string>

#include "LibTexts.h"

namespace FailureText {

using LibTexts::kOutOfMemory;
using LibTexts::kUnknown;
// A broken invariant of the program itself (std::logic_error): nothing the
// user did, and nothing the English text would help them with.
using LibTexts::kInternal;

// The text for `failure`: kOutOfMemory for std::bad_alloc, kInternal for
// std::logic_error, the message of any other std::exception, kUnknown for
// anything else. `failure` must not be null.
std::string Of(std::exception_ptr failure);

}  // namespace FailureText
