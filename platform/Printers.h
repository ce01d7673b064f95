// The printer pack's unit: one printer object for the whole run. Nothing in
// the program prints; the object only has to exist between start-up and
// shutdown.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

class TPrinter {
 public:
  // The installed printers. Outside Windows the list stays empty.
  const std::vector<std::string>& Printers() const { return printers_; }

 private:
  std::vector<std::string> printers_;
};

// The printer object; null before PrintersInitialize() and after
// PrintersFinalize().
TPrinter* Printer();
void PrintersInitialize();
void PrintersFinalize();

}  // namespace platform
