#include "Paths.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace conversion {

namespace {

// Start of the file name and of its extension (npos: none) in a native path.
struct NameParts {
  std::size_t name;
  std::size_t dot;
};

NameParts SplitName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  return {name, dot != std::string_view::npos && dot >= name ? dot : std::string_view::npos};
}

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::filesystem::path TargetPathFor(const std::filesystem::path& source) {
  const std::string& native = source.native();
  const NameParts parts = SplitName(native);
  std::string target = native.substr(0, parts.dot);
  target += ".kvd";
  return target;
}

std::string HeaderName(const std::filesystem::path& source) {
  const std::string& native = source.native();
  const NameParts parts = SplitName(native);
  const std::size_t end = parts.dot == std::string::npos ? native.size() : parts.dot;
  std::string name = Utf8ToCp932(std::string_view(native).substr(parts.name, end - parts.name));
  // A POSIX file name may hold line breaks; a line of the target may not.
  std::replace_if(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return name;
}

std::string Utf8ToCp932(std::string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv: CP932 is not available");
  std::string out(utf8.size() + 1, '\0');  // code page 932 never needs more bytes than UTF-8
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0) {
    if (iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<std::size_t>(-1)) break;
    // EILSEQ or EINVAL: a character it cannot hold, or a broken sequence.
    const std::size_t skip = std::min(in_left, Utf8SequenceLength(static_cast<unsigned char>(*in)));
    bool valid = skip > 1;
    for (std::size_t k = 1; k < skip && valid; ++k) valid = (static_cast<unsigned char>(in[k]) & 0xC0) == 0x80;
    const std::size_t step = valid ? skip : 1;
    in += step;
    in_left -= step;
    *dst++ = '?';
    --out_left;
  }
  iconv_close(cd);
  out.resize(dst - out.data());
  return out;
}

}  // namespace conversion
