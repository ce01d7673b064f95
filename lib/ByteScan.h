// ByteScan: finding given bytes in a whole block of text at once, with
// vector compares where the processor has them (AVX2 when present, SSE2 on
// every x86-64, plain C++ elsewhere), chosen at run time so one binary runs
// on any machine. This is the only place with vector code. Each routine has a
// scalar twin that gives the same result; every variant the processor runs
// is reachable through Variants(), so tests and fuzz targets compare them
// all, not only the one the dispatcher picks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ByteScan {

constexpr std::size_t kWindow = 64;

// The bytes Match looks for, five at a time.
constexpr std::size_t kNeedles = 5;
struct Needles {
  char bytes[kNeedles];
};

// Where each needle stands in one window of 64: bit i of bits[n] stands for
// byte i.
struct Masks {
  std::uint64_t bits[kNeedles];
};

// Masks of `windows` windows at p; p[0 .. windows * 64) must be readable.
void Match(const char* p, std::size_t windows, const Needles& needles, Masks* out);

// The bytes of p[0, size) equal to c, 64 to a word of `out` (which holds
// (size + 63) / 64 words); bits behind `size` are 0.
void Equal(const char* p, std::size_t size, char c, std::uint64_t* out);

// Line breaks in [p, end): each CR LF, lone CR and lone LF counts once; a CR
// as the last byte counts as a break of its own.
std::size_t CountBreaks(const char* p, const char* end);

// The first CR or LF in [p, end), or end.
const char* FindLineBreak(const char* p, const char* end);

// The line grammar the scans serve, written once: a line ends at CR LF, a
// lone CR or a lone LF, or at the text's end.
inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Where the next line starts behind `stop`, the break FindLineBreak found
// (CR LF being one break); end when stop is end.
inline const char* NextLineStart(const char* stop, const char* end) {
  if (stop == end) return end;
  const char* next = stop + 1;
  if (*stop == '\r' && next != end && *next == '\n') ++next;
  return next;
}

// Whether the line that starts at `p` is the marker line "%" (the text's end
// ends it as well as a break).
inline bool IsMarkerLine(const char* p, const char* end) {
  return p != end && *p == '%' && (p + 1 == end || IsLineBreak(p[1]));
}

// The last byte c in [begin, end), or nullptr.
const char* FindLast(const char* begin, const char* end, char c);

// One compiled set of the routines above.
struct Variant {
  const char* name;  // "scalar", "sse2" or "avx2"
  void (*match)(const char*, std::size_t, const Needles&, Masks*);
  void (*equal)(const char*, std::size_t, char, std::uint64_t*);
  std::size_t (*count_breaks)(const char*, const char*);
  const char* (*find_line_break)(const char*, const char*);
  const char* (*find_last)(const char*, const char*, char);
};

// Every variant this processor runs, the scalar one first and the one the
// routines above use last.
std::span<const Variant> Variants();

// The name of the variant the routines use.
const char* InstructionSet();

}  // namespace ByteScan
