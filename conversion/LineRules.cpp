#include "LineRules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "ByteScan.h"
#include "ShiftJis.h"

namespace conversion {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// What the search for the "$" looks at in a byte; most bytes are nothing to
// it, and one look at a table tells.
enum ByteKind : unsigned char { kPlain, kLead, kAmpersand, kOpen, kClose, kDollar };

constexpr auto kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    if (ShiftJis::IsLeadByte(static_cast<unsigned char>(b))) kinds[b] = kLead;
  }
  kinds['&'] = kAmpersand;
  kinds['('] = kOpen;
  kinds[')'] = kClose;
  kinds['$'] = kDollar;
  return kinds;
}();

bool IsOpenerAt(std::string_view line, std::size_t i) {
  return i + 2 < line.size() && line[i + 1] == 'f' && line[i + 2] == '(';
}

// Offset of the first "$" that stands inside a call, searching from the
// opener at `opener`. Once a call has closed, only the next opener matters,
// and FindText jumps to it.
std::size_t FindMovedDollar(std::string_view line, std::size_t opener) {
  const char* const s = line.data();
  long depth = 0;
  for (std::size_t i = opener + kOpener.size(); i < line.size(); ++i) {
    switch (kByteKinds[static_cast<unsigned char>(s[i])]) {
      case kPlain:
        break;
      case kLead:
        ++i;  // its second byte counts for nothing
        break;
      case kAmpersand:
        if (IsOpenerAt(line, i)) {
          depth = 0;
          i += kOpener.size() - 1;
        }
        break;
      case kOpen:
        ++depth;
        break;
      case kClose:
        if (--depth < 0) {
          // A ")" is a whole character, so a search may start behind it.
          i = ShiftJis::FindText(line, kOpener, i + 1);
          if (i == npos) return npos;
          depth = 0;
          i += kOpener.size() - 1;
        }
        break;
      case kDollar:
        return i;
    }
  }
  return npos;
}

}  // namespace

ArgumentMove FindArgumentMove(std::string_view line, std::size_t opener) {
  ArgumentMove move;
  const std::size_t dollar = FindMovedDollar(line, opener);
  if (dollar == npos) return move;
  std::size_t depth = 0;
  std::size_t comma = npos;
  for (std::size_t i = dollar; i < line.size(); ++i) {
    const char c = line[i];
    if (ShiftJis::IsLeadByte(static_cast<unsigned char>(c))) {
      ++i;  // its second byte counts for nothing
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) return {dollar, comma, i};
      --depth;
    } else if (c == ',' && depth == 0 && comma == npos) {
      comma = i;
    }
  }
  return move;  // no end of call: nothing to move the argument to
}

// The colons are found with memchr; an "E" before one is looked at only
// there.
void ReplaceEColons(char* data, std::size_t size, std::size_t known) {
  for (std::size_t pos = known + 1; pos < size;) {
    std::size_t j = pos;
    if (data[pos] != ':') {
      auto* const hit = static_cast<char*>(std::memchr(data + pos, ':', size - pos));
      if (hit == nullptr) return;
      j = static_cast<std::size_t>(hit - data);
    }
    if (data[j - 1] == 'E') {
      if (ShiftJis::StartsCharacter(data, known, j - 1)) data[j - 1] = 'D';
      known = j + 1;  // behind the single-byte "E" and ":"
    }
    pos = j + 2;  // a colon right behind this one has no "E" before it
  }
}

// The quotes are found a kilobyte at a time with vector compares: a block's
// lines are short and hold few quotes.
void ReplaceQuotes(char* data, std::size_t size) {
  constexpr std::size_t kWords = 16;
  std::uint64_t masks[kWords];
  std::size_t known = 0;
  for (std::size_t base = 0; base < size; base += kWords * ByteScan::kWindow) {
    const std::size_t n = std::min(size - base, kWords * ByteScan::kWindow);
    ByteScan::Equal(data + base, n, '"', masks);
    for (std::size_t w = 0; w * ByteScan::kWindow < n; ++w) {
      for (std::uint64_t bits = masks[w]; bits != 0; bits &= bits - 1) {
        const std::size_t j =
            base + w * ByteScan::kWindow + static_cast<std::size_t>(std::countr_zero(bits));
        if (ShiftJis::StartsCharacter(data, known, j)) data[j] = '\'';
        known = j + 1;  // behind a quote or behind a second byte, a character starts
      }
    }
  }
}

std::size_t RewriteShort(std::string_view line, char* out) {
  const std::size_t opener = ShiftJis::FindText(line, kOpener);
  std::size_t n = line.size();
  if (opener == npos) {
    CopyBytes(out, line.data(), n);
  } else {
    if (ShiftJis::FindText(line, kOpener, opener + kOpener.size()) != npos) return npos;
    char* o = out;
    auto put = [&o](const char* from, std::size_t size) {
      CopyBytes(o, from, size);
      o += size;
    };
    // The one opener stands in the first piece, in front of every "$".
    bool first = true;
    ForEachRewrittenPiece(line, FindArgumentMove(line, opener), [&](std::string_view piece, bool) {
      if (first) {
        put(piece.data(), opener);
        put(kNewOpener.data(), kNewOpener.size());
        piece.remove_prefix(opener + kOpener.size());
        first = false;
      }
      put(piece.data(), piece.size());
    });
    n = static_cast<std::size_t>(o - out);
  }
  if (TakesERule(line)) ReplaceEColons(out, n);
  return n;
}

void RewriteLine(std::string_view line, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + line.size() + kRewriteGrowth);
  const std::size_t n = RewriteShort(line, out.data() + start);
  if (n != npos) {
    out.resize(start + n);
    return;
  }
  out.resize(start);
  ForEachRewrittenPiece(line, FindArgumentMove(line, ShiftJis::FindText(line, kOpener)),
                        [&out](std::string_view piece, bool source) {
                          if (source) {
                            ShiftJis::AppendReplaced(out, piece, kOpener, kNewOpener);
                          } else {
                            out.append(piece);
                          }
                        });
  if (TakesERule(line)) ReplaceEColons(out.data() + start, out.size() - start);
}

std::size_t CharacterCut(std::string_view text, std::size_t size) {
  const std::size_t cut = ShiftJis::StartsCharacter(text.data(), 0, size) ? size : size - 1;
  return cut != 0 ? cut : std::min<std::size_t>(2, text.size());
}

}  // namespace conversion
