/*
 * Turns a Description into a tree of nodes and writes that tree out as one block of bytes; the
 * version parser and the UTF-8 decoder live here too. Build() encodes the values while it makes
 * the tree, then Serialize() walks it depth first and fills in each node's header once the node's
 * size is known. A length that does not fit into 16 bits ends in std::length_error, never in a
 * cut-off number.
 */
#include "VersionInfoBlock.h"

#include <charconv>
#include <stdexcept>

namespace platform::version_block {

namespace {

enum : std::uint16_t { kBinary = 0, kText = 1 };

// value holds encoded bytes, so for a text it is twice as long as value_length says: "abc" with
// its NUL is 8 bytes and a value_length of 4.
struct Node {
  std::u16string key;
  std::uint16_t type = kBinary;
  std::uint16_t value_length = 0;  // bytes for binary values, code units for text
  std::vector<unsigned char> value;
  std::vector<Node> children;
};

// Overwrites two bytes that must already be in out. Its range check also caps the whole block at
// 65535 bytes, because the root's length covers everything.
void PutWord(std::vector<unsigned char>& out, std::size_t at, std::size_t word) {
  if (word > 0xFFFF) throw std::length_error("version information block too large");
  out[at] = static_cast<unsigned char>(word & 0xFF);
  out[at + 1] = static_cast<unsigned char>(word >> 8);
}

void AppendWord(std::vector<unsigned char>& out, std::uint16_t word) {
  out.push_back(static_cast<unsigned char>(word & 0xFF));
  out.push_back(static_cast<unsigned char>(word >> 8));
}

void AppendDword(std::vector<unsigned char>& out, std::uint32_t dword) {
  AppendWord(out, static_cast<std::uint16_t>(dword & 0xFFFF));
  AppendWord(out, static_cast<std::uint16_t>(dword >> 16));
}

// Pads relative to the start of out, so a block has to begin at offset 0; Build() passes an empty
// vector.
void Align(std::vector<unsigned char>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// A node's length covers its children but not the padding behind it; the
// parent pads before the next sibling.
void Serialize(const Node& node, std::vector<unsigned char>& out) {
  const std::size_t start = out.size();
  // Leaves room for the three header words, which are written last because the length depends on
  // the value and the children.
  out.resize(start + 6);
  for (char16_t c : node.key) AppendWord(out, static_cast<std::uint16_t>(c));
  AppendWord(out, 0);
  if (!node.value.empty()) {
    Align(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
  }
  for (const Node& child : node.children) {
    Align(out);
    Serialize(child, out);
  }
  // With start at a multiple of 4, key "A" and text "B" take 6 + 4 bytes, 2 of padding and 4 of
  // value: length 16, value length 2.
  PutWord(out, start, out.size() - start);
  PutWord(out, start + 2, node.value_length);
  PutWord(out, start + 4, node.type);
}

Node TextNode(const std::string& name, const std::string& value) {
  Node node{Utf8ToUtf16(name), kText, 0, {}, {}};
  const std::u16string text = Utf8ToUtf16(value);
  // An empty text gets no value at all, not even a NUL, and keeps value_length 0. NULs inside a
  // text survive, since the length comes from the whole string.
  if (!text.empty()) {
    for (char16_t c : text) AppendWord(node.value, static_cast<std::uint16_t>(c));
    AppendWord(node.value, 0);
    if (text.size() + 1 > 0xFFFF) throw std::length_error("version information text too long");
    node.value_length = static_cast<std::uint16_t>(text.size() + 1);
  }
  return node;
}

std::vector<unsigned char> FixedInfo(const Version& file, const Version& product) {
  std::vector<unsigned char> info;
  AppendDword(info, kFixedInfoSignature);
  AppendDword(info, 0x00010000);  // structure version 1.0
  for (const Version* v : {&file, &product}) {
    AppendDword(info, (std::uint32_t{(*v)[0]} << 16) | (*v)[1]);
    AppendDword(info, (std::uint32_t{(*v)[2]} << 16) | (*v)[3]);
  }
  AppendDword(info, 0x3F);        // flags mask
  AppendDword(info, 0);           // flags: none
  AppendDword(info, 0x00040004);  // 32-bit Windows NT
  AppendDword(info, 1);           // application
  AppendDword(info, 0);           // subtype
  AppendDword(info, 0);           // date, high
  AppendDword(info, 0);           // date, low
  return info;
}

}  // namespace

std::vector<unsigned char> Build(const Description& description) {
  Node root{u"VS_VERSION_INFO", kBinary, 0, {}, {}};
  // Without a file version the product version is dropped as well, since both are stored only in
  // the fixed information.
  if (description.file_version) {
    root.value = FixedInfo(*description.file_version, description.product_version);
    root.value_length = static_cast<std::uint16_t>(root.value.size());
  }
  if (!description.string_tables.empty()) {
    Node file_info{u"StringFileInfo", kText, 0, {}, {}};
    for (const StringTable& table : description.string_tables) {
      Node table_node{Utf8ToUtf16(table.key), kText, 0, {}, {}};
      for (const auto& [name, value] : table.strings) {
        table_node.children.push_back(TextNode(name, value));
      }
      file_info.children.push_back(std::move(table_node));
    }
    root.children.push_back(std::move(file_info));
  }
  if (description.translation) {
    Node translation{u"Translation", kBinary, 0, {}, {}};
    for (std::uint16_t word : *description.translation) AppendWord(translation.value, word);
    if (translation.value.size() > 0xFFFF) throw std::length_error("translation table too long");
    translation.value_length = static_cast<std::uint16_t>(translation.value.size());
    Node var_info{u"VarFileInfo", kText, 0, {}, {}};
    var_info.children.push_back(std::move(translation));
    root.children.push_back(std::move(var_info));
  }
  std::vector<unsigned char> block;
  Serialize(root, block);
  return block;
}

std::optional<Version> ParseVersion(const std::string& text) {
  Version version{};
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  // from_chars takes neither a sign nor leading blanks for an unsigned number. "1.3.1" fails at
  // the missing dot, "1.3.1.6.2" at the check for leftover text after the loop.
  for (std::size_t i = 0; i < version.size(); ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    unsigned value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc() || next == p || value > 0xFFFF) return std::nullopt;
    version[i] = static_cast<std::uint16_t>(value);
    p = next;
  }
  if (p != end) return std::nullopt;
  return version;
}

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this many bytes. A longer spelling is malformed: C0 80
    // decodes to 0, below 0x80, and is refused.
    char32_t min = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      out.push_back(u'\uFFFD');
      ++i;
      continue;
    }
    // k counts the bytes used, the lead included; if it ends at or below extra, the sequence was
    // cut short.
    std::size_t k = 1;
    for (; k <= extra && i + k < text.size(); ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) break;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (k <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(u'\uFFFD');
      // Skips only the bytes used, so the byte that broke the sequence is decoded afresh: E3 81 41
      // gives U+FFFD and then "A".
      i += k;
      continue;
    }
    i += k;
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

}  // namespace platform::version_block
