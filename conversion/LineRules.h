// The rules for one line, each coded once: the "&f(" rewrite with its "$"
// argument, the "E:" rule, and the double quotes of block lines. The
// converter applies them to whole lines, to lines written straight into its
// output, and to long lines going out in parts (PartWriter).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace conversion {

constexpr std::string_view kOpener = "&f(";
constexpr std::string_view kNewOpener = "&f(1,";
constexpr std::string_view kEmptyArguments = ",,,";

// Where the "$" argument of a line moves: the first "$" that stands inside a
// call (behind an opener, with the parentheses since the nearest opener never
// closing more than they open), and behind it the first "," and the first ")"
// that stand outside every pair of parentheses opened behind the "$". Offsets
// in the source line; without a "$" or a ")" nothing moves. With no such ","
// before the ")", the argument is the call's last: ",,," goes in front of
// the ")".
struct ArgumentMove {
  static constexpr std::size_t npos = std::string_view::npos;
  std::size_t dollar = npos;
  std::size_t comma = npos;
  std::size_t close = npos;
  bool Moves() const { return close != npos; }
};

// The move of `line`, whose first opener is at `opener`.
ArgumentMove FindArgumentMove(std::string_view line, std::size_t opener);

// The rewritten line as pieces in order: calls piece(text, true) for pieces
// of the source, whose openers are still to be replaced, and
// piece(",,,", false). No opener spans two source pieces: they are cut at a
// "$", a "," and a ")".
template <class F>
void ForEachRewrittenPiece(std::string_view line, const ArgumentMove& move, F&& piece) {
  const auto [dollar, comma, close] = move;
  if (!move.Moves()) {
    piece(line, true);
  } else if (comma == ArgumentMove::npos) {
    piece(line.substr(0, close), true);
    piece(kEmptyArguments, false);
    piece(line.substr(close), true);
  } else {
    piece(line.substr(0, dollar), true);
    piece(line.substr(comma + 1, close - comma - 1), true);
    piece(kEmptyArguments, false);
    piece(line.substr(dollar, comma - dollar), true);
    piece(line.substr(close), true);
  }
}

// Whether the "E:" rule applies: the line begins with "E:". The "&f("
// rewrite keeps a line's first two bytes unless they are an opener's, so the
// source line and its rewritten form agree.
inline bool TakesERule(std::string_view line) { return line.starts_with("E:"); }

// The "E:" rule over data[known, size), known being a character start: every
// "E:" that starts a character becomes "D:" (as long, so in place).
void ReplaceEColons(char* data, std::size_t size, std::size_t known = 0);

// The double quotes of data[0, size) that start a character turned into
// single ones; data starts a character.
void ReplaceQuotes(char* data, std::size_t size);

// What RewriteSingleCall writes at most beyond the line's own bytes.
constexpr std::size_t kRewriteGrowth = kNewOpener.size() - kOpener.size() + kEmptyArguments.size();

// The "&f(" and "E:" rules of a line with one opener at most, into
// out[0, line.size() + kRewriteGrowth); returns the bytes written. npos, with
// nothing written, for a line with more openers: RewriteLine makes those.
std::size_t RewriteShort(std::string_view line, char* out);

// The "&f(" and "E:" rules of one line outside blocks, appended to `out`.
void RewriteLine(std::string_view line, std::string& out);

// Where to cut `text`, which starts a character, at `size` or one byte
// before, so that the cut starts a character too. Never 0 where text has
// bytes.
std::size_t CharacterCut(std::string_view text, std::size_t size);

// Copies a few bytes with a handful of unaligned moves instead of a call.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace conversion
