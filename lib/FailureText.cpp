/*
 * Rethrows the stored exception to sort it by type; the handler for std::exception comes after
 * those for its derived types, which it would otherwise take.
 */
#include "FailureText.h"

#include <new>
#include <stdexcept>

namespace FailureText {

std::string Of(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (const std::logic_error&) {
    return kInternal;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return kUnknown;
  }
}

}  // namespace FailureText
