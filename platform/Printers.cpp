/*
 * Owns the single printer object, created by PrintersInitialize() and destroyed by
 * PrintersFinalize(); Printer() only lends it.
 */
#include "Printers.h"

namespace platform {

namespace {

std::unique_ptr<TPrinter> printer;

}  // namespace

TPrinter* Printer() { return printer.get(); }

void PrintersInitialize() { printer = std::make_unique<TPrinter>(); }

void PrintersFinalize() { printer.reset(); }

}  // namespace platform
