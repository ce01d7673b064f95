// ByteScan: finding the bytes that matter in a whole block of text at once,
// with vector compares where the processor has them (AVX2 when present, SSE2
// on every x86-64, plain C++ elsewhere), chosen at run time so one binary
// runs on any machine. Each routine has a scalar twin that gives the same
// result; the fuzz targets compare the two on every input.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ByteScan {

// The bytes of one window of 64, as bit masks: bit i stands for byte i.
struct Window {
  std::uint64_t lf;    // LF
  std::uint64_t cr;    // CR
  std::uint64_t amp;   // "&"
  std::uint64_t lead;  // "%" or "E": what changes a line when it begins with it
};

constexpr std::size_t kWindow = 64;

// Classifies `windows` windows at p; p[0 .. windows * 64) must be readable.
void Classify(const char* p, std::size_t windows, Window* out);
void ClassifyScalar(const char* p, std::size_t windows, Window* out);

// Line breaks in [p, end): each CR LF, lone CR and lone LF counts once; a CR
// as the last byte counts as a break of its own.
std::size_t CountBreaks(const char* p, const char* end);
std::size_t CountBreaksScalar(const char* p, const char* end);

// The instruction set Classify and CountBreaks use here: "avx2", "sse2" or
// "scalar".
const char* InstructionSet();

}  // namespace ByteScan
