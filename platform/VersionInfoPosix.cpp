/*
 * Takes the UTF-16 version block stored in an ELF section, rewrites it node by node with code page
 * 932 text, and answers queries on the rewritten copy. The size call and the data call each read
 * and convert the file afresh, so their sizes agree only while the file stays unchanged.
 * Conversion drops the type word, which makes a converted header 4 bytes where a stored one has 6,
 * so the two layouts need separate readers. Queries never touch the file: they walk the caller's
 * buffer and hand back pointers into it, which last as long as that buffer.
 */
#include "VersionInfo.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "VersionInfoElf.h"

namespace platform {

namespace {

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kMaxBlock = 0xFFFF;  // lengths are 16-bit words
constexpr int kMaxDepth = 16;              // real blocks are 4 levels deep
constexpr std::uint16_t kText = 1;

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8. Offsets count from the start of the block,
// not of the node.
std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

std::uint16_t Word(const unsigned char* p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8));
}

void PutWord(Bytes& out, std::size_t at, std::size_t word) {
  out[at] = static_cast<unsigned char>(word & 0xFF);
  out[at + 1] = static_cast<unsigned char>((word >> 8) & 0xFF);
}

void Align(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// UTF-16 to code page 932, one character at a time so that a character the
// code page lacks becomes "?" and the rest still converts.
class Cp932Encoder {
 public:
  Cp932Encoder() : cd_(iconv_open("CP932", "UTF-32LE")) {}
  ~Cp932Encoder() {
    if (cd_ != kInvalid) iconv_close(cd_);
  }
  Cp932Encoder(const Cp932Encoder&) = delete;
  Cp932Encoder& operator=(const Cp932Encoder&) = delete;

  void Append(const char16_t* text, std::size_t count, Bytes& out) {
    for (std::size_t i = 0; i < count; ++i) {
      char32_t c = text[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
          text[i + 1] <= 0xDFFF) {
        // D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
        // stays as it is and ends up as "?".
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      }
      AppendChar(c, out);
    }
  }

 private:
  static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(-1);

  void AppendChar(char32_t c, Bytes& out) {
    // ASCII bypasses iconv, so plain text and terminating zeros survive even when no converter
    // could be opened.
    if (c < 0x80) {
      out.push_back(static_cast<unsigned char>(c));
      return;
    }
    if (cd_ != kInvalid && (c < 0xD800 || c > 0xDFFF)) {
      char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                    static_cast<char>((c >> 16) & 0xFF), 0};
      char converted[8];
      char* in_ptr = in;
      char* out_ptr = converted;
      std::size_t in_left = sizeof in;
      std::size_t out_left = sizeof converted;
      if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) &&
          in_left == 0) {
        out.insert(out.end(), converted, out_ptr);
        return;
      }
      // A failed call can leave the descriptor in the middle of a conversion; this puts it back in
      // its initial state for the next character.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    out.push_back('?');
  }

  iconv_t cd_;
};

// Appends the 8-bit form of the stored node at `start` to out. The node must
// lie within [start, limit). False when the stored block is malformed.
bool ConvertNode(const Bytes& in, std::size_t start, std::size_t limit, int depth,
                 Cp932Encoder& encoder, Bytes& out) {
  if (depth > kMaxDepth || start + 6 > limit) return false;
  const unsigned char* p = in.data();
  const std::size_t length = Word(p, start);
  if (length < 6 || length > limit - start) return false;
  const std::size_t end = start + length;
  const std::size_t value_length = Word(p, start + 2);
  const bool text = Word(p, start + 4) == kText;

  std::u16string key;
  std::size_t pos = start + 6;
  for (;;) {
    if (pos + 2 > end) return false;
    const char16_t c = Word(p, pos);
    pos += 2;
    if (c == 0) break;
    key.push_back(c);
  }
  if (depth == 0 && key != u"VS_VERSION_INFO") return false;

  // Writers disagree on whether a text's length counts bytes or characters;
  // a value never reaches beyond its node.
  const std::size_t value_start = std::min(Align4(pos), end);
  // Doubling suits a count of characters: 4 characters are 8 bytes. A count of bytes comes out
  // twice too large and is cut at the node's end.
  const std::size_t value_bytes =
      std::min(text ? value_length * 2 : value_length, end - value_start);

  const std::size_t out_start = out.size();
  // Both length words are filled in at the end, once the sizes are known. Offsets are kept rather
  // than pointers because out reallocates as it grows.
  out.resize(out_start + 4);
  encoder.Append(key.data(), key.size(), out);
  out.push_back(0);
  std::size_t out_value_length = 0;
  if (value_bytes > 0) {
    Align(out);
    const std::size_t out_value = out.size();
    if (text) {
      std::u16string value(value_bytes / 2, u'\0');
      for (std::size_t i = 0; i < value.size(); ++i) value[i] = Word(p, value_start + 2 * i);
      // A text gets its terminator here if the stored one lacks it, and the new value length, in
      // bytes, includes it.
      if (!value.empty() && value.back() != u'\0') value.push_back(u'\0');
      encoder.Append(value.data(), value.size(), out);
    } else {
      out.insert(out.end(), p + value_start, p + value_start + value_bytes);
    }
    out_value_length = out.size() - out_value;
  }

  std::size_t child = Align4(value_start + value_bytes);
  // A tail too short for a header is ignored. Each child's length is checked by the recursive call
  // before the loop steps over it, so it is at least 6 and the loop advances.
  while (child + 6 <= end) {
    const std::size_t child_length = Word(p, child);
    if (child_length == 0) break;  // zero padding behind the last child
    Align(out);
    if (!ConvertNode(in, child, end, depth + 1, encoder, out)) return false;
    child = Align4(child + child_length);
  }
  // A larger size would lose its high bits in the 16-bit length word.
  if (out.size() - out_start > kMaxBlock) return false;
  PutWord(out, out_start, out.size() - out_start);
  PutWord(out, out_start + 2, out_value_length);
  return true;
}

// The 8-bit view of the file's stored block; none when there is no valid one.
std::optional<Bytes> AnsiView(const std::filesystem::path& file_name) {
  const auto stored = ReadElfSection(file_name, kVersionSection, kMaxBlock);
  if (!stored || stored->size() < 6) return std::nullopt;
  Bytes out;
  Cp932Encoder encoder;
  if (!ConvertNode(*stored, 0, stored->size(), 0, encoder, out)) return std::nullopt;
  return out;
}

// A node of the 8-bit view.
struct Node {
  std::size_t end = 0;
  std::string_view key;
  std::size_t value = 0;
  std::size_t value_length = 0;
  std::size_t children = 0;
};

// Checks one node against limit and gives its parts as offsets from p. The smallest length is 5:
// the 4-byte header and the zero of an empty key.
std::optional<Node> ParseNode(const unsigned char* p, std::size_t start, std::size_t limit) {
  if (start + 4 > limit) return std::nullopt;
  const std::size_t length = Word(p, start);
  if (length < 5 || length > limit - start) return std::nullopt;
  Node node;
  node.end = start + length;
  const auto* key = reinterpret_cast<const char*>(p + start + 4);
  const void* nul = std::memchr(key, 0, node.end - start - 4);
  if (nul == nullptr) return std::nullopt;
  node.key = std::string_view(key, static_cast<const char*>(nul));
  const std::size_t after_key = start + 4 + node.key.size() + 1;
  // Alignment can point past a node that ends right after its key: key end 9, node end 9, aligned
  // 12, cut back to 9.
  node.value = std::min(Align4(after_key), node.end);
  node.value_length = Word(p, start + 2);
  if (node.value_length > node.end - node.value) return std::nullopt;
  node.children = Align4(node.value + node.value_length);
  return node;
}

// Keys compare without regard to ASCII case; the second byte of a double-byte
// character is never folded.
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (IsLeadByte(x) && i + 1 < a.size()) {
      // Bytes 83 41 and 83 61 are two different characters, yet folding the second byte as a
      // letter would make them equal.
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (fold(x) != fold(y)) return false;
  }
  return true;
}

}  // namespace

std::uint32_t GetFileVersionInfoSizeA(const std::filesystem::path& file_name,
                                      std::uint32_t* handle) {
  if (handle != nullptr) *handle = 0;
  const auto view = AnsiView(file_name);
  return view ? static_cast<std::uint32_t>(view->size()) : 0;
}

// A buffer that is too small is left untouched and gives false; nothing is cut to fit.
bool GetFileVersionInfoA(const std::filesystem::path& file_name, std::uint32_t /*handle*/,
                         std::uint32_t size, void* data) {
  if (data == nullptr) return false;
  const auto view = AnsiView(file_name);
  if (!view || view->size() > size) return false;
  std::memcpy(data, view->data(), view->size());
  return true;
}

bool VerQueryValueA(const void* block, std::string_view sub_block, const void** value,
                    std::uint32_t* len) {
  if (block == nullptr || value == nullptr || len == nullptr) return false;
  const auto* p = static_cast<const unsigned char*>(block);
  // The root's own length word serves as the limit, so block must hold a complete view as
  // GetFileVersionInfoA writes it.
  auto node = ParseNode(p, 0, Word(p, 0));
  if (!node) return false;
  // Each round descends one level. Leading and repeated backslashes are skipped, so an empty path
  // and a lone backslash both yield the root.
  while (!sub_block.empty()) {
    if (sub_block.front() == '\\') {
      sub_block.remove_prefix(1);
      continue;
    }
    const std::string_view key = sub_block.substr(0, sub_block.find('\\'));
    sub_block.remove_prefix(key.size());
    std::optional<Node> found;
    // The first child with the key wins. Padding or a damaged child ends the search, since without
    // a valid length the next one cannot be found.
    for (std::size_t child = node->children; child + 4 <= node->end;) {
      const auto candidate = ParseNode(p, child, node->end);
      if (!candidate) break;
      if (SameKey(candidate->key, key)) {
        found = candidate;
        break;
      }
      child = Align4(candidate->end);
    }
    if (!found) return false;
    node = found;
  }
  *value = p + node->value;
  *len = static_cast<std::uint32_t>(node->value_length);
  return true;
}

}  // namespace platform
