/*
 * Hands back a copy of the list, with no matching done.
 */
#include "Wildcards.h"

namespace cli {

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  return arguments;
}

}  // namespace cli
