/*
 * Runs each ByteScan variant over the same texts and holds its answers against the first, scalar
 * one, then pins the scalar one to results worked out by hand. The second step matters because
 * agreement alone would let a mistake shared by the variants pass.
 */
#include "ByteScan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Texts that put the bytes looked for at the edges of every vector width:
// first and last byte, across 16, 32 and 64, CR LF cut by a load, lengths
// that leave a tail.
std::vector<std::string> Texts() {
  std::vector<std::string> texts = {"", "\n", "\r", "\r\n", "\n\r", "a\rb\nc\r\nd", "E&%\x81"};
  for (std::size_t size : {15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 127u, 200u}) {
    for (const char* unit : {"x", "\r\n", "&%E\"\r", "\x81\"\n", "ab\rcdefghijklmno\n"}) {
      std::string text;
      while (text.size() < size) text += unit;
      // The fill can overshoot, and this cuts the last unit: for size 15 and "\r\n" it reaches 16
      // bytes, then loses the final LF and ends in a lone CR.
      text.resize(size);
      texts.push_back(text);
      texts.push_back(std::string(size - 1, 'x') + "\r");
      texts.push_back(std::string(size, 'y'));
      texts.back().front() = '\n';
    }
  }
  return texts;
}

// The order counts: bits[i] of a Masks belongs to the i-th byte here, as ScalarResults expects.
constexpr ByteScan::Needles kNeedles = {{'\n', '\r', '&', '"', 'E'}};

// Every variant the processor runs gives what the scalar one gives.
TEST(ByteScan, EveryVariantIsTheScalarOne) {
  const auto variants = ByteScan::Variants();
  ASSERT_FALSE(variants.empty());
  const ByteScan::Variant& scalar = variants.front();
  EXPECT_STREQ("scalar", scalar.name);
  EXPECT_STREQ(variants.back().name, ByteScan::InstructionSet());
  for (const std::string& text : Texts()) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    // The division drops the tail, so match sees whole windows only, and none for a short text.
    const std::size_t windows = text.size() / ByteScan::kWindow;
    for (const ByteScan::Variant& v : variants) {
      SCOPED_TRACE(std::string(v.name) + " on " + std::to_string(text.size()) + " bytes");
      EXPECT_EQ(scalar.count_breaks(begin, end), v.count_breaks(begin, end));
      EXPECT_EQ(scalar.find_line_break(begin, end), v.find_line_break(begin, end));
      // No text holds a q, so that one checks the not-found result.
      for (char c : {'\n', '"', 'q'}) {
        EXPECT_EQ(scalar.find_last(begin, end, c), v.find_last(begin, end, c));
        // One word more than the bits need, preset to 7 on both sides, so a word left unwritten or
        // written one too far shows up as a difference: 65 bytes need two words and get three.
        std::vector<std::uint64_t> want((text.size() + 63) / 64 + 1, 7), got(want);
        scalar.equal(begin, text.size(), c, want.data());
        v.equal(begin, text.size(), c, got.data());
        EXPECT_EQ(want, got);
      }
      std::vector<ByteScan::Masks> want(windows), got(windows);
      scalar.match(begin, windows, kNeedles, want.data());
      v.match(begin, windows, kNeedles, got.data());
      for (std::size_t w = 0; w < windows; ++w) {
        EXPECT_EQ(0, std::memcmp(&want[w], &got[w], sizeof want[w])) << w;
      }
    }
  }
}

// The scalar twins themselves, on small cases.
TEST(ByteScan, ScalarResults) {
  const ByteScan::Variant& scalar = ByteScan::Variants().front();
  const struct {
    const char* text;
    std::size_t breaks;
    std::size_t first_break;  // offset
    long last_lf;             // offset, -1 for none
  } cases[] = {
      {"", 0, 0, -1},       {"ab", 0, 2, -1}, {"a\r\nb", 1, 1, 2},
      {"a\rb\nc", 2, 1, 3}, {"\r", 1, 0, -1}, {"\n\n", 2, 0, 1},
  };
  for (const auto& c : cases) {
    const char* const end = c.text + std::strlen(c.text);
    // CR LF counts as one break. Without a break, find_line_break gives the end, offset 2 for
    // "ab".
    EXPECT_EQ(c.breaks, scalar.count_breaks(c.text, end)) << c.text;
    EXPECT_EQ(c.text + c.first_break, scalar.find_line_break(c.text, end)) << c.text;
    const char* const lf = scalar.find_last(c.text, end, '\n');
    EXPECT_EQ(c.last_lf, lf == nullptr ? -1 : lf - c.text) << c.text;
  }
  std::uint64_t bits[2] = {};
  // The quotes sit at offsets 64 and 66, so they become bits 0 and 2 of the second word.
  const std::string text = std::string(64, 'a') + "\"a\"";
  scalar.equal(text.data(), text.size(), '"', bits);
  EXPECT_EQ(0u, bits[0]);
  EXPECT_EQ(0b101u, bits[1]);
  ByteScan::Masks masks;
  // 5 + 58 + 1 = 64 bytes, with E at offsets 4 and 63, so its mask has two bits set.
  const std::string window = "\n\r&\"E" + std::string(58, '.') + "E";
  scalar.match(window.data(), 1, kNeedles, &masks);
  EXPECT_EQ(0b1u, masks.bits[0]);
  EXPECT_EQ(0b10u, masks.bits[1]);
  EXPECT_EQ(0b100u, masks.bits[2]);
  EXPECT_EQ(0b1000u, masks.bits[3]);
  EXPECT_EQ(0b10000u | std::uint64_t{1} << 63, masks.bits[4]);
}

}  // namespace
