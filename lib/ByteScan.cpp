/*
 * Turns blocks of text into bit masks, break counts and positions, with scalar, SSE2 and AVX2
 * forms that share one set of signatures. Match, Equal and CountBreaks go through Chosen(), which
 * on x86 takes the last entry of a table built on first use from what the processor supports;
 * FindLineBreak and FindLast are bound at compile time instead. The vector loops take whole blocks
 * and leave the rest to a scalar routine or a zero-padded window, so loads stay inside the given
 * range. Apart from that table, nothing is kept between calls.
 */
#include "ByteScan.h"

#include <array>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define RPK_BYTESCAN_X86 1
#include <immintrin.h>
#endif

namespace ByteScan {

namespace {

// i must stay below 64, the width of the shifted value.
std::uint64_t Bit(std::size_t i) { return std::uint64_t{1} << i; }

void MatchScalar(const char* p, std::size_t windows, const Needles& needles, Masks* out) {
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    Masks m{};
    for (std::size_t i = 0; i < kWindow; ++i) {
      for (std::size_t n = 0; n < kNeedles; ++n) {
        if (p[i] == needles.bytes[n]) m.bits[n] |= Bit(i);
      }
    }
    out[w] = m;
  }
}

void EqualScalar(const char* p, std::size_t size, char c, std::uint64_t* out) {
  // The words are cleared first because the next loop only ORs bits in. Size 65 clears two words;
  // size 0 touches none.
  for (std::size_t w = 0; w * kWindow < size; ++w) out[w] = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // Byte 70 sets bit 6 of word 1.
    if (p[i] == c) out[i / kWindow] |= Bit(i % kWindow);
  }
}

std::size_t CountBreaksScalar(const char* p, const char* end) {
  std::size_t count = 0;
  for (; p != end; ++p) {
    // The end test comes before p[1], so the byte at end is not read. "a\r\n\r" gives 2: the LF
    // and the last CR.
    if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++count;
  }
  return count;
}

const char* FindLineBreakScalar(const char* p, const char* end) {
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

const char* FindLastScalar(const char* begin, const char* end, char c) {
  while (end != begin) {
    // Steps back before reading, since end is one past the last byte.
    if (*--end == c) return end;
  }
  return nullptr;
}

#if RPK_BYTESCAN_X86

// The last, partial window of an Equal: copied into one of zeros, its bits
// behind the text cleared (c may be a zero byte).
template <class Window>
void EqualTail(const char* p, std::size_t size, char c, std::uint64_t* out, Window window) {
  // The window functions load a full 64 bytes, so the tail needs a buffer of that size. For size 3
  // the mask below is 8 - 1 = 7, which keeps bits 0 to 2.
  char padded[kWindow] = {};
  std::memcpy(padded, p, size);
  *out = window(padded, c) & (Bit(size) - 1);
}

std::uint64_t Mask16(__m128i v, __m128i c) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
}

void MatchSse2(const char* p, std::size_t windows, const Needles& needles, Masks* out) {
  __m128i c[kNeedles];
  for (std::size_t n = 0; n < kNeedles; ++n) c[n] = _mm_set1_epi8(needles.bytes[n]);
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    Masks m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      // Four loads fill one window: a hit at byte 5 of load k = 2 becomes bit 37.
      for (std::size_t n = 0; n < kNeedles; ++n) m.bits[n] |= Mask16(v, c[n]) << (16 * k);
    }
    out[w] = m;
  }
}

std::uint64_t EqualWindowSse2(const char* p, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    bits |= Mask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), needle)
            << (16 * k);
  }
  return bits;
}

void EqualSse2(const char* p, std::size_t size, char c, std::uint64_t* out) {
  std::size_t w = 0;
  for (; (w + 1) * kWindow <= size; ++w, p += kWindow) out[w] = EqualWindowSse2(p, c);
  // Size 130 leaves 2 bytes for out[2]. A multiple of 64 has no tail, and out has no word for one.
  if (w * kWindow < size) EqualTail(p, size - w * kWindow, c, out + w, EqualWindowSse2);
}

std::size_t CountBreaksSse2(const char* p, const char* end) {
  std::size_t count = 0;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // A break is an LF, or a CR with no LF behind it: CR LF counts at its LF.
  while (end - p > 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Lane i holds the byte behind lane i of v. This load reaches p[16], so the loop needs more
    // than 16 bytes left.
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    // andnot inverts its first operand: CR here and no LF next.
    const unsigned lone_cr = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr))));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    count += static_cast<std::size_t>(__builtin_popcount(lfs) + __builtin_popcount(lone_cr));
    p += 16;
  }
  // Takes the last 16 bytes or fewer, where a CR may have no byte behind it.
  return count + CountBreaksScalar(p, end);
}

// Lines are short and many, so this loop is the hottest of the whole run;
// sixteen bytes at a time suit it better than wider loads.
const char* FindLineBreakSse2(const char* p, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    // The lowest set bit is the earliest break: mask 0b101000 gives p + 3. The zero test is needed
    // because ctz of 0 is undefined.
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
  return FindLineBreakScalar(p, end);
}

const char* FindLastSse2(const char* begin, const char* end, char c) {
  const __m128i needle = _mm_set1_epi8(c);
  while (end - begin >= 16) {
    // Blocks are taken from the back, so the first one with a hit holds the last match.
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, needle));
    // The highest set bit is wanted here: mask 0x12 has 27 leading zeros, which gives end - 16 +
    // 4.
    if (mask != 0) return end - 16 + (31 - __builtin_clz(static_cast<unsigned>(mask)));
    end -= 16;
  }
  return FindLastScalar(begin, end, c);
}

// The target attribute allows AVX2 in this function alone, so it may run only where Runnable() has
// found AVX2.
__attribute__((target("avx2"))) std::uint64_t Mask32(__m256i v, __m256i c) {
  // Bit 31 is the sign bit of the int; the unsigned cast keeps it from spreading into the upper
  // half when widened.
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, c)));
}

__attribute__((target("avx2"))) void MatchAvx2(const char* p, std::size_t windows,
                                               const Needles& needles, Masks* out) {
  __m256i c[kNeedles];
  for (std::size_t n = 0; n < kNeedles; ++n) c[n] = _mm256_set1_epi8(needles.bytes[n]);
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    for (std::size_t n = 0; n < kNeedles; ++n)
      out[w].bits[n] = Mask32(lo, c[n]) | Mask32(hi, c[n]) << 32;
  }
}

__attribute__((target("avx2"))) std::uint64_t EqualWindowAvx2(const char* p, char c) {
  const __m256i needle = _mm256_set1_epi8(c);
  return Mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), needle) |
         Mask32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)), needle) << 32;
}

__attribute__((target("avx2"))) void EqualAvx2(const char* p, std::size_t size, char c,
                                               std::uint64_t* out) {
  std::size_t w = 0;
  for (; (w + 1) * kWindow <= size; ++w, p += kWindow) out[w] = EqualWindowAvx2(p, c);
  if (w * kWindow < size) EqualTail(p, size - w * kWindow, c, out + w, EqualWindowAvx2);
}

// popcnt is enabled here too, which is why Runnable() tests for both features.
__attribute__((target("avx2,popcnt"))) std::size_t CountBreaksAvx2(const char* p, const char* end) {
  std::size_t count = 0;
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  // Strictly more than 32, as next reads p[32].
  while (end - p > 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto lone_cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(v, cr))));
    const auto lfs = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf)));
    count += static_cast<std::size_t>(__builtin_popcount(lfs) + __builtin_popcount(lone_cr));
    p += 32;
  }
  return count + CountBreaksScalar(p, end);
}

#endif

constexpr Variant kScalar{"scalar",          MatchScalar,         EqualScalar,
                          CountBreaksScalar, FindLineBreakScalar, FindLastScalar};

#if RPK_BYTESCAN_X86

// The searches that stop at the first hit keep to SSE2 in every variant:
// the lines they cross are short.
constexpr Variant kSse2{"sse2",          MatchSse2,         EqualSse2,
                        CountBreaksSse2, FindLineBreakSse2, FindLastSse2};
constexpr Variant kAvx2{"avx2",          MatchAvx2,         EqualAvx2,
                        CountBreaksAvx2, FindLineBreakSse2, FindLastSse2};

// Only the first count entries are meant for use.
struct Available {
  std::array<Variant, 3> variants;
  std::size_t count;
};

const Available& Runnable() {
  // Initialised once, on the first call, even when several threads arrive together.
  static const Available available = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
      return Available{{kScalar, kSse2, kAvx2}, 3};
    }
    // The third slot only fills the array: count 2 keeps it out of Variants() and makes Chosen()
    // take index 1.
    return Available{{kScalar, kSse2, kSse2}, 2};
  }();
  return available;
}

const Variant& Chosen() {
  const Available& available = Runnable();
  // Relies on the preferred variant standing last among the counted ones.
  return available.variants[available.count - 1];
}

#else

const Variant& Chosen() { return kScalar; }

#endif

}  // namespace

std::span<const Variant> Variants() {
#if RPK_BYTESCAN_X86
  // The span points into the static table, so it outlives this call.
  return std::span<const Variant>(Runnable().variants.data(), Runnable().count);
#else
  return std::span<const Variant>(&kScalar, 1);
#endif
}

void Match(const char* p, std::size_t windows, const Needles& needles, Masks* out) {
  Chosen().match(p, windows, needles, out);
}

void Equal(const char* p, std::size_t size, char c, std::uint64_t* out) {
  Chosen().equal(p, size, c, out);
}

std::size_t CountBreaks(const char* p, const char* end) { return Chosen().count_breaks(p, end); }

// SSE2 is every x86-64's: no choice at run time, and no call through a
// pointer for every line.
const char* FindLineBreak(const char* p, const char* end) {
#if RPK_BYTESCAN_X86
  return FindLineBreakSse2(p, end);
#else
  return FindLineBreakScalar(p, end);
#endif
}

// The AVX2 set names this same SSE2 function, so skipping the table changes nothing.
const char* FindLast(const char* begin, const char* end, char c) {
#if RPK_BYTESCAN_X86
  return FindLastSse2(begin, end, c);
#else
  return FindLastScalar(begin, end, c);
#endif
}

// On x86 this is "sse2" or "avx2", not "scalar"; even under "avx2" the two searches above run
// SSE2.
const char* InstructionSet() { return Chosen().name; }

}  // namespace ByteScan
