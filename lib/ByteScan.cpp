#include "ByteScan.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#define RPK_BYTESCAN_X86 1
#include <immintrin.h>
#endif

namespace ByteScan {

namespace {

std::uint64_t Bit(std::size_t i) { return std::uint64_t{1} << i; }

#if RPK_BYTESCAN_X86

std::uint64_t Mask16(__m128i v, char c) {
  return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
}

void ClassifySse2(const char* p, std::size_t windows, Window* out) {
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    Window m{};
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m.lf |= Mask16(v, '\n') << (16 * k);
      m.cr |= Mask16(v, '\r') << (16 * k);
      m.amp |= Mask16(v, '&') << (16 * k);
      m.lead |= (Mask16(v, '%') | Mask16(v, 'E')) << (16 * k);
    }
    out[w] = m;
  }
}

std::size_t CountBreaksSse2(const char* p, const char* end) {
  std::size_t count = 0;
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  // A break is an LF, or a CR with no LF behind it: CR LF counts at its LF.
  while (end - p > 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const unsigned lone_cr = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr))));
    const unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    count += static_cast<std::size_t>(__builtin_popcount(lfs) + __builtin_popcount(lone_cr));
    p += 16;
  }
  return count + CountBreaksScalar(p, end);
}

__attribute__((target("avx2"))) std::uint64_t Mask32(__m256i v, char c) {
  return static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
}

__attribute__((target("avx2"))) void ClassifyAvx2(const char* p, std::size_t windows, Window* out) {
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    out[w].lf = Mask32(lo, '\n') | Mask32(hi, '\n') << 32;
    out[w].cr = Mask32(lo, '\r') | Mask32(hi, '\r') << 32;
    out[w].amp = Mask32(lo, '&') | Mask32(hi, '&') << 32;
    out[w].lead = (Mask32(lo, '%') | Mask32(lo, 'E')) | (Mask32(hi, '%') | Mask32(hi, 'E')) << 32;
  }
}

__attribute__((target("avx2,popcnt"))) std::size_t CountBreaksAvx2(const char* p, const char* end) {
  std::size_t count = 0;
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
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

struct Functions {
  void (*classify)(const char*, std::size_t, Window*);
  std::size_t (*count_breaks)(const char*, const char*);
  const char* name;
};

const Functions& Chosen() {
  static const Functions chosen = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
      return Functions{ClassifyAvx2, CountBreaksAvx2, "avx2"};
    }
    return Functions{ClassifySse2, CountBreaksSse2, "sse2"};
  }();
  return chosen;
}

#endif

}  // namespace

void ClassifyScalar(const char* p, std::size_t windows, Window* out) {
  for (std::size_t w = 0; w < windows; ++w, p += kWindow) {
    Window m{};
    for (std::size_t i = 0; i < kWindow; ++i) {
      const char c = p[i];
      if (c == '\n') m.lf |= Bit(i);
      if (c == '\r') m.cr |= Bit(i);
      if (c == '&') m.amp |= Bit(i);
      if (c == '%' || c == 'E') m.lead |= Bit(i);
    }
    out[w] = m;
  }
}

std::size_t CountBreaksScalar(const char* p, const char* end) {
  std::size_t count = 0;
  for (; p != end; ++p) {
    if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++count;
  }
  return count;
}

#if RPK_BYTESCAN_X86

void Classify(const char* p, std::size_t windows, Window* out) {
  Chosen().classify(p, windows, out);
}
std::size_t CountBreaks(const char* p, const char* end) { return Chosen().count_breaks(p, end); }
const char* InstructionSet() { return Chosen().name; }

#else

void Classify(const char* p, std::size_t windows, Window* out) { ClassifyScalar(p, windows, out); }
std::size_t CountBreaks(const char* p, const char* end) { return CountBreaksScalar(p, end); }
const char* InstructionSet() { return "scalar"; }

#endif

}  // namespace ByteScan
