// Helpers of the library tests: expected texts are written in UTF-8 and
// converted here, independently of the escapes in the library's tables.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "Cp932.h"

namespace testing_support {

// The code page 932 bytes of a UTF-8 text that code page 932 can hold.
inline std::string Cp932(std::string_view utf8) {
  const std::string out = Cp932::FromUtf8(utf8);
  if (Cp932::ToUtf8(out) != utf8) throw std::runtime_error("not in CP932: " + std::string(utf8));
  return out;
}

// Expects `table` to hold exactly the code page 932 forms of `utf8`.
inline void ExpectTable(std::span<const std::string_view> table,
                        std::initializer_list<const char*> utf8) {
  ASSERT_EQ(table.size(), utf8.size());
  std::size_t i = 0;
  for (const char* word : utf8) {
    EXPECT_EQ(table[i], Cp932(word)) << "entry " << i << ": " << word;
    ++i;
  }
}

// Puts a global back as it was when the test ends, so a test may run a
// unit's finaliser without spoiling the tests after it.
template <class T>
class Restore {
 public:
  explicit Restore(T& global) : global_(global), saved_(global) {}
  ~Restore() { global_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& global_;
  T saved_;
};

}  // namespace testing_support
