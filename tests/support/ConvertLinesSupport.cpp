/*
 * Runs the converter in memory: source lines pass in order through one LineConverter, and a local
 * sink gathers its output.
 */
#include "ConvertLinesSupport.h"

#include "LineRules.h"

namespace conversion {

std::string RewriteLine(std::string_view line) {
  std::string out;
  RewriteLine(line, out);
  return out;
}

std::vector<std::string> ConvertLines(const std::vector<std::string>& source,
                                      std::string_view header_name, const ProgressSink& progress) {
  struct Collect : TargetSink {
    std::vector<std::string> lines;
    void Line(std::string_view line) override { lines.emplace_back(line); }
  } target;
  LineConverter converter(header_name, target);
  for (std::size_t i = 0; i < source.size(); ++i) {
    converter.Add(source[i]);
    // The default progress is empty, and calling it would throw.
    if (progress) progress(i, source.size());
  }
  converter.Finish();
  // Returning a member does not move it implicitly; without std::move the whole list would be
  // copied.
  return std::move(target.lines);
}

}  // namespace conversion
