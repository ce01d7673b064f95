#include "Cp932.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "LibTexts.h"
#include "Strs.h"

namespace Cp932 {

namespace {

bool NoDescriptorLeft() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return false;
  }
  return errno == EMFILE || errno == ENFILE;
}

// Converts with iconv; where it stops (EILSEQ, EINVAL), writes "?" and skips
// one character of the input as `char_length` measures it.
template <class CharLength>
std::string Convert(const char* to, const char* from, std::string_view text, std::size_t growth,
                    CharLength char_length) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // Loading the converter opens files, and a failure to open them comes
    // back as another error: whether a descriptor is left tells.
    if (errno == EMFILE || errno == ENFILE || NoDescriptorLeft()) {
      throw std::runtime_error(LibTexts::kTooManyOpenFiles);
    }
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  std::string out(text.size() * growth + 1, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* dst = out.data();
  std::size_t out_left = out.size();
  while (in_left > 0 && iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) {
    const std::size_t skip = char_length(std::string_view(in, in_left));
    in += skip;
    in_left -= skip;
    *dst++ = '?';
    --out_left;
  }
  iconv_close(cd);
  out.resize(dst - out.data());
  return out;
}

}  // namespace

std::string FromUtf8(std::string_view utf8) {
  // Code page 932 never needs more bytes than UTF-8.
  return Convert("CP932", "UTF-8", utf8, 1, Utf8CharLength);
}

std::string ToUtf8(std::string_view cp932) {
  return Convert("UTF-8", "CP932", cp932, 3,
                 [](std::string_view text) { return Strs::CharLength(text, 0); });
}

}  // namespace Cp932
