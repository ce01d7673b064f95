// Reading plus the conversion rules on arbitrary bytes: no crash, no
// sanitizer report, and no target line that holds a line-break byte.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ConvertLines.h"
#include "TextLines.h"

namespace {

class CheckedSink : public conversion::TargetSink {
 public:
  void Line(std::string_view line) override {
    if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::size_t length;
  try {
    length = TextLines::TextLength(bytes, "fuzz.rpk");
  } catch (const TextLines::ReadError&) {
    return 0;
  }
  CheckedSink sink;
  conversion::LineConverter converter("fuzz", sink);
  try {
    TextLines::ForEachLine(bytes.substr(0, length), [&](std::string_view line) { converter.Add(line); });
    converter.Finish();
  } catch (const conversion::ListIndexError&) {
  }
  return 0;
}
