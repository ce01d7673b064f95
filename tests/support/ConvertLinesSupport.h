// Entry points into the converter that only tests use: whole lists of lines
// in, whole lists out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ConvertLines.h"

namespace conversion {

// The "&f(" and "E:" rules of one line outside blocks.
std::string RewriteLine(std::string_view line);

using ProgressSink = std::function<void(std::size_t index, std::size_t count)>;

// The whole pass over a list of lines. `progress` is told (i, n) after each
// source line i of n. Throws ListIndexError; no lines are returned then.
std::vector<std::string> ConvertLines(const std::vector<std::string>& source,
                                      std::string_view header_name,
                                      const ProgressSink& progress = {});

}  // namespace conversion
