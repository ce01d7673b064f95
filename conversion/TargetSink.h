// Where the converter's target lines go.
#pragma once

#include <string_view>

namespace conversion {

// Receives the target lines, finished and in order.
class TargetSink {
 public:
  virtual ~TargetSink() = default;
  virtual void Line(std::string_view line) = 0;
  // Whole target lines, each already followed by CR LF. By default each is
  // handed to Line; a sink that writes bytes takes the run at once.
  virtual void Lines(std::string_view lines);
  // A sink that takes parts gets a long line's front with Part as soon as it
  // is known, and its rest with the next Line, so the line is not held
  // twice.
  virtual bool TakesParts() const { return false; }
  virtual void Part(std::string_view front);
};

}  // namespace conversion
