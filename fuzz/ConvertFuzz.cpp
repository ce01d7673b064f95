// The conversion rules on arbitrary bytes: no crash, no sanitizer report, no
// target line that holds a line-break byte, and every way through the
// converter (line by line; runs of lines copied as they are; long lines sent
// in parts; halves joined) gives byte for byte what the plain reference
// converter gives, failures included. Every compiled variant of the vector
// scans gives what their scalar twins give.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteScan.h"
#include "ConvertLines.h"
#include "ReferenceConverter.h"
#include "TextLines.h"

namespace {

class CheckedSink : public conversion::TargetSink {
 public:
  void Line(std::string_view line) override {
    if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    bytes.append(line);
    bytes.append("\r\n");
  }
  void Lines(std::string_view lines) override {
    if (!lines.ends_with("\r\n")) std::abort();
    bytes.append(lines);
  }
  bool TakesParts() const override { return parts; }
  void Part(std::string_view front) override {
    if (!parts || front.find_first_of("\r\n") != std::string_view::npos) std::abort();
    bytes.append(front);
  }
  bool parts = false;
  std::string bytes;
};

// What a pass gives: the target bytes, and the line the index error came at
// (or -1).
struct Outcome {
  std::string bytes;
  long failed_at = -1;
  bool operator==(const Outcome&) const = default;
};

Outcome Simple(std::string_view text) {
  CheckedSink sink;
  conversion::LineConverter converter("fuzz", sink);
  long index = 0;
  try {
    TextLines::ForEachLine(text, [&](std::string_view line) {
      converter.Add(line);
      ++index;
    });
    converter.Finish();
  } catch (const conversion::ListIndexError&) {
    return {sink.bytes, index};
  }
  return {sink.bytes, -1};
}

// The text in two pieces of whole lines, as the reader hands them out, each
// handed on a few lines at a time, as the progress display asks.
Outcome Fast(std::string_view text, std::size_t step, std::size_t cut, std::size_t part_size) {
  std::vector<std::string_view> pieces;
  std::size_t at = std::min(cut, text.size());
  while (at > 0 && text[at - 1] != '\n') --at;  // a piece ends after an LF
  pieces.push_back(text.substr(0, at));
  pieces.push_back(text.substr(at));
  CheckedSink sink;
  sink.parts = true;
  conversion::LineConverter converter("fuzz", sink, part_size);
  try {
    for (std::string_view piece : pieces) {
      while (!piece.empty()) {
        const std::string_view before = piece;
        const std::size_t n = converter.AddText(piece, step);
        if (n == 0 || n > step || piece.size() >= before.size()) std::abort();
        // The lines it says it handled are the lines it took.
        if (n != TextLines::CountLines(before.substr(0, before.size() - piece.size())))
          std::abort();
      }
    }
    converter.Finish();
  } catch (const conversion::ListIndexError&) {
    // AddText does not say how far it came: the lines before the failing one
    // are those of the simple pass.
    return {sink.bytes, -2};
  }
  return {sink.bytes, -1};
}

std::size_t AddAll(conversion::LineConverter& converter, std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) lines += converter.AddText(text, SIZE_MAX);
  return lines;
}

// The text in pieces of whole lines, each cut at up to `cuts` split points
// (the first from `from` in 256ths of the piece on, the others spread
// behind it) where it has them, the parts converted apart and joined, as a
// run with more processors does.
Outcome Parts(std::string_view text, std::size_t piece_size, std::size_t from, std::size_t cuts,
              std::size_t part_size) {
  CheckedSink sink;
  sink.parts = true;
  conversion::LineConverter converter("fuzz", sink, part_size);
  try {
    while (!text.empty()) {
      std::size_t end = std::min(std::max<std::size_t>(piece_size, 1), text.size());
      // As the reader cuts: behind an LF, or behind a CR that no LF follows.
      while (end < text.size() && text[end - 1] != '\n' &&
             (text[end - 1] != '\r' || text[end] == '\n')) {
        ++end;
      }
      const std::string_view piece = text.substr(0, end);
      text.remove_prefix(end);
      std::size_t wanted[3], found[3];
      const std::size_t first = piece.size() * from / 256;
      for (std::size_t k = 0; k < cuts; ++k) wanted[k] = first + (piece.size() - first) * k / cuts;
      converter.SplitPoints(piece, std::span(wanted, cuts), std::span(found, cuts));
      std::vector<std::size_t> at;
      for (std::size_t k = 0; k < cuts; ++k) {
        if (found[k] == std::string_view::npos) continue;
        if (found[k] >= piece.size() || (!at.empty() && found[k] <= at.back())) std::abort();
        if (converter.SplitPoint(piece, wanted[k]) != found[k]) std::abort();
        at.push_back(found[k]);
      }
      if (at.empty()) {
        AddAll(converter, piece);
        continue;
      }
      std::vector<CheckedSink> backs(at.size());
      std::vector<conversion::LineConverter> others;
      others.reserve(at.size());
      std::size_t lines = 0;
      for (std::size_t k = 0; k < at.size(); ++k) {
        const std::size_t stop = k + 1 < at.size() ? at[k + 1] : piece.size();
        others.emplace_back(conversion::LineConverter::Continuing{}, backs[k], part_size);
        lines += AddAll(others.back(), piece.substr(at[k], stop - at[k]));
      }
      lines += AddAll(converter, piece.substr(0, at[0]));
      if (lines != TextLines::CountLines(piece)) std::abort();
      for (std::size_t k = 0; k < at.size(); ++k) converter.Join(others[k], backs[k].bytes);
    }
    converter.Finish();
  } catch (const conversion::ListIndexError&) {
    return {sink.bytes, -2};
  }
  return {sink.bytes, -1};
}

// Each variant against the scalar one: the needles are bytes the converter
// looks for and one picked by the input.
void CompareScans(std::string_view bytes, char pick) {
  const auto variants = ByteScan::Variants();
  const ByteScan::Variant& scalar = variants.front();
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const ByteScan::Needles needles = {{'\n', '\r', '&', pick, 'E'}};
  const std::size_t windows = bytes.size() / ByteScan::kWindow;
  std::vector<ByteScan::Masks> want(windows), got(windows);
  scalar.match(begin, windows, needles, want.data());
  std::vector<std::uint64_t> want_bits(windows + 1), got_bits(windows + 1);
  scalar.equal(begin, bytes.size(), pick, want_bits.data());
  for (const ByteScan::Variant& v : variants.subspan(1)) {
    if (v.count_breaks(begin, end) != scalar.count_breaks(begin, end)) std::abort();
    if (v.find_last(begin, end, pick) != scalar.find_last(begin, end, pick)) std::abort();
    for (const char* p = begin; p != end;) {
      const char* const stop = v.find_line_break(p, end);
      if (stop != scalar.find_line_break(p, end)) std::abort();
      p = stop == end ? end : stop + 1;
    }
    v.match(begin, windows, needles, got.data());
    for (std::size_t w = 0; w < windows; ++w) {
      if (std::memcmp(&want[w], &got[w], sizeof want[w]) != 0) std::abort();
    }
    v.equal(begin, bytes.size(), pick, got_bits.data());
    if (want_bits != got_bits) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t step = data[0] < 128 ? 1 + data[0] % 16 : std::size_t{1} << 40;
  const std::size_t cut = data[1] * size / 256;
  // Repeated, the input reaches past the few kilobytes the fast path scans
  // at a time.
  std::string repeated;
  for (int k = 1 + data[2] % 8; k > 0; --k)
    repeated.append(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::string_view bytes(repeated);
  CompareScans(bytes, static_cast<char>(data[1]));
  std::size_t length;
  try {
    length = TextLines::TextLength(bytes, "fuzz.rpk");
  } catch (const TextLines::ReadError&) {
    return 0;
  }
  const std::string_view text = bytes.substr(0, length);
  const std::size_t count = TextLines::CountLines(text);
  std::size_t lines = 0;
  TextLines::ForEachLine(text, [&](std::string_view) { ++lines; });
  if (count != lines) std::abort();

  const Outcome simple = Simple(text);
  const reference::Result expected = reference::Convert(text, "fuzz");
  if (simple.bytes != expected.bytes || simple.failed_at != expected.failed_at) std::abort();
  // Long lines going out in parts ("long" is a few bytes here), and lines
  // well short of the part size, which AddText rewrites and joins itself.
  for (const std::size_t part_size : {std::size_t{1} + data[2] / 8, std::size_t{1} << 16}) {
    Outcome fast = Fast(text, step, cut, part_size);
    if (fast.failed_at == -2) {
      if (simple.failed_at < 0) std::abort();
      fast.failed_at = simple.failed_at;
    }
    if (!(fast == simple)) std::abort();
  }
  for (const std::size_t part_size : {std::size_t{1} + data[2] / 8, std::size_t{1} << 16}) {
    Outcome halves = Parts(text, 1 + cut, data[0], 1 + data[1] % 3, part_size);
    if (halves.failed_at == -2) halves.failed_at = simple.failed_at;
    if (!(halves == simple)) std::abort();
  }
  return 0;
}
