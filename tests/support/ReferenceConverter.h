// A plain converter for tests and fuzzing only, written straight from the
// rules as the README states them: one line at a time, one character at a
// time, nothing fast. It shares no code with the product but the lead-byte
// table, so a fault in the product's rules shows as a difference.
#pragma once

#include <string>
#include <string_view>

namespace reference {

// The rules of one line outside blocks ("&f(" calls and the "E:" rule).
std::string RewriteLine(std::string_view line);

struct Result {
  std::string bytes;    // the target, every line followed by CR LF
  long failed_at = -1;  // the source line at which the index error comes, or -1
};

// The whole conversion of a source's text (what the NUL rule leaves of it),
// `header_name` being the base name in code page 932. On the index error the
// bytes are those the product has written by then: none.
Result Convert(std::string_view text, std::string_view header_name);

}  // namespace reference
