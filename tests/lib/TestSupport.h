// Helpers of the library tests: expected texts are written in UTF-8 and
// converted here, independently of the escapes in the library's tables.
#pragma once

#include <iconv.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace testing_support {

// The code page 932 bytes of a UTF-8 text.
inline std::string Cp932(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::string in(utf8);
  std::string out(in.size() * 2 + 1, '\0');
  char* in_ptr = in.data();
  char* out_ptr = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1)) throw std::runtime_error("not in CP932: " + in);
  out.resize(out.size() - out_left);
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
