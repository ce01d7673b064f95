// Reading block by block with tiny blocks gives the lines of a split of the
// whole buffer, wherever the blocks cut: inside CR LF, inside a double-byte
// character, in NUL padding. A refused file is refused at the same offset.
// The first input byte picks the block size; the rest is the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "TextLines.h"

namespace {

using Lines = std::vector<std::string>;

const std::filesystem::path& FilePath() {
  // A file in memory where there is one: rewriting a file on disk for every
  // input would be most of the run.
  static const std::filesystem::path path =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      ("rpk-read-fuzz-" + std::to_string(::getpid()) + ".rpk");
  return path;
}

void WriteFile(std::string_view bytes) {
  std::FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = 1 + data[0] % 64;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  WriteFile(bytes);

  std::string expected_error;
  Lines expected;
  try {
    const std::size_t length = TextLines::TextLength(bytes, FilePath());
    TextLines::ForEachLine(bytes.substr(0, length),
                           [&](std::string_view line) { expected.emplace_back(line); });
  } catch (const TextLines::ReadError& e) {
    expected_error = e.what();
  }

  TextLines::LineReader reader(FilePath(), block);
  std::string error;
  Lines lines;
  std::size_t count = 0;
  try {
    count = reader.CountLines();
    reader.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
  } catch (const TextLines::ReadError& e) {
    error = e.what();
  }
  // Blocks read ahead while the last one is in use, where the input's bytes
  // say so: the same lines, or the same refusal.
  std::string ahead_error;
  Lines ahead;
  try {
    TextLines::LineReader ahead_reader(FilePath(), block);
    std::size_t blocks = 0;
    ahead_reader.ForEachBlock([&](std::string_view text) {
      if (data[(++blocks * 7) % size] & 1) ahead_reader.ReadAhead();
      TextLines::ForEachLine(text, [&](std::string_view line) { ahead.emplace_back(line); });
    });
  } catch (const TextLines::ReadError& e) {
    ahead_error = e.what();
  }
  // Counted in two halves (the back one first here), as with a second
  // processor: the same count, or the same refusal.
  std::string halves_error;
  std::size_t halves_count = 0;
  try {
    halves_count =
        TextLines::LineReader(FilePath(), block)
            .CountLines([](const std::function<void()>& front, const std::function<void()>& back) {
              back();
              front();
            });
  } catch (const TextLines::ReadError& e) {
    halves_error = e.what();
  }
  // The fuzzer ends with _Exit, so nothing would remove the file later.
  std::filesystem::remove(FilePath());
  if (error != expected_error || halves_error != expected_error || ahead_error != expected_error)
    std::abort();
  if (error.empty() && (lines != expected || count != expected.size() || halves_count != count ||
                        ahead != expected)) {
    std::abort();
  }
  return 0;
}
