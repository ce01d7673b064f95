/*
 * Checks version information from the stored block to the single value a caller queries. Most
 * tests describe a block, let vb::Build store it, wrap it in an ELF image with MakeVersionElf,
 * write that into a ScratchDir and read it back in the order a caller must keep: ask for the size,
 * copy the view, query values by path. The rejection test damages one part of such an image at a
 * time and expects "no version information". The last test reads the running executable instead,
 * and so depends on the block built into it.
 */
#include "VersionInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "System.h"
#include "VersionInfoBlock.h"
#include "VersionTestFiles.h"
#include "rpk_version.h"

namespace {

using namespace std::string_literals;
using version_test::Bytes;
using version_test::ElfForm;
using version_test::MakeElf;
using version_test::MakeVersionElf;
using version_test::ScratchDir;
namespace vb = platform::version_block;

// The version information a caller gets for `file`; empty when there is none.
Bytes ReadView(const std::filesystem::path& file) {
  // A value other than 0, so that the check below proves the call wrote the handle.
  std::uint32_t handle = 77;
  const std::uint32_t size = platform::GetFileVersionInfoSizeA(file, &handle);
  EXPECT_EQ(0u, handle);
  if (size == 0) return {};
  Bytes view(size);
  EXPECT_TRUE(platform::GetFileVersionInfoA(file, handle, size, view.data()));
  return view;
}

// The value bytes at `path`, as many as the query reports.
std::optional<std::string> Query(const Bytes& view, const std::string& path) {
  const void* value = nullptr;
  std::uint32_t len = 0;
  // nullopt means the path was not found. A value that exists but is empty gives an empty string,
  // and the tests rely on that difference.
  if (!platform::VerQueryValueA(view.data(), path, &value, &len)) return std::nullopt;
  return std::string(static_cast<const char*>(value), len);
}

// Reads four bytes, lowest first, whatever the machine's own byte order: 03 00 01 00 gives
// 0x00010003. The caller makes sure that at + 3 is inside the string.
std::uint32_t Dword(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Overwrites two bytes in place, low byte first, and does not grow the vector: 0x7000 becomes 00
// 70.
void PutWord(Bytes& bytes, std::size_t at, std::uint16_t word) {
  bytes[at] = static_cast<unsigned char>(word & 0xFF);
  bytes[at + 1] = static_cast<unsigned char>(word >> 8);
}

// The block most tests share. The two versions differ so that a mix-up shows, and the strings
// cover an empty text, Japanese, a NUL inside a text, and characters code page 932 lacks. The ""s
// literal keeps "1.2", NUL and "x" as five characters; a plain literal would stop at the NUL.
vb::Description Sample() {
  vb::Description d;
  d.file_version = vb::Version{1, 3, 1, 6};
  d.product_version = vb::Version{1, 0, 2, 3};
  d.string_tables = {{"041103A4",
                      {{"Comments", ""},
                       {"FileVersion", "1.3.1.6"},
                       {"Japanese", "日本語"},
                       {"Nul", "1.2\0x"s},
                       {"Accent", "é"},
                       {"Emoji", "\U0001F600"}}}};
  d.translation = std::vector<std::uint16_t>{0x0411, 0x03A4, 0x0409, 0x04E4};
  return d;
}

// The stored layout, spelled out by hand: 16-bit lengths, UTF-16 keys, every
// value and child aligned to 32 bits, no padding counted behind a node.
TEST(VersionInfo, BuildsTheStandardLayout) {
  vb::Description d;
  // Without a file version the root has no fixed value, which is why its value length is 0 in the
  // bytes below.
  d.file_version = std::nullopt;
  d.string_tables = {{"041103A4", {{"A", "1"}}}};
  d.translation = std::vector<std::uint16_t>{0x0411, 0x03A4};

  Bytes expected;
  const auto words = [&](std::initializer_list<std::uint16_t> list) {
    for (std::uint16_t w : list)
      expected.insert(expected.end(),
                      {static_cast<unsigned char>(w & 0xFF), static_cast<unsigned char>(w >> 8)});
  };
  const auto key = [&](const std::string& text) {
    for (char c : text) words({static_cast<std::uint16_t>(c)});
    words({0});
  };
  // The three header words are length, value length and type. The root's length covers everything:
  // 40 bytes up to its first child, 76 for StringFileInfo and 68 for VarFileInfo make 184.
  words({184, 0, 0});  // root
  key("VS_VERSION_INFO");
  words({0});  // padding to offset 40
  words({76, 0, 1});
  key("StringFileInfo");
  words({40, 0, 1});  // at 76
  key("041103A4");
  // Type 1 is text, and its value length counts 16-bit units: "1" and its end are 2. The node is 6
  // bytes of header, 4 of key, 2 of padding and 4 of value, 16 in all.
  words({16, 2, 1});  // at 100
  key("A");
  words({0});
  words({'1', 0});
  words({68, 0, 1});  // at 116
  key("VarFileInfo");
  words({0});
  // Type 0 is binary, and its value length counts bytes: two words are 4. With 6 bytes of header,
  // 24 of key and 2 of padding the node has 36.
  words({36, 4, 0});  // at 148
  key("Translation");
  words({0});
  words({0x0411, 0x03A4});
  ASSERT_EQ(184u, expected.size());
  EXPECT_EQ(expected, vb::Build(d));
}

TEST(VersionInfo, CallersGetAnEightBitView) {
  ScratchDir dir;
  const Bytes view = ReadView(dir.Write("a.out", MakeVersionElf(vb::Build(Sample())).bytes));
  ASSERT_GE(view.size(), 72u);
  // The view's first word is its own length, so it must match the size the caller was told.
  EXPECT_EQ(view.size(), std::size_t{view[0]} | (view[1] << 8));
  EXPECT_EQ(0, std::memcmp(view.data() + 4, "VS_VERSION_INFO\0", 16));

  const void* root = nullptr;
  std::uint32_t len = 0;
  ASSERT_TRUE(platform::VerQueryValueA(view.data(), "\\", &root, &len));
  // In the view a node's header is two words, without the type. The key starts at 4, takes 16
  // bytes with its end, and the value follows at 20. With 52 bytes of fixed information that
  // explains the minimum of 72 above.
  EXPECT_EQ(view.data() + 20, root);
  ASSERT_EQ(vb::kFixedInfoSize, len);
  const std::string fixed(static_cast<const char*>(root), len);
  EXPECT_EQ(vb::kFixedInfoSignature, Dword(fixed, 0));
  EXPECT_EQ(0x00010003u, Dword(fixed, 8));   // file version 1.3
  EXPECT_EQ(0x00010006u, Dword(fixed, 12));  // .1.6
  EXPECT_EQ(0x00010000u, Dword(fixed, 16));  // product version 1.0
  EXPECT_EQ(0x00020003u, Dword(fixed, 20));  // .2.3
}

TEST(VersionInfo, QueriesValuesByPath) {
  ScratchDir dir;
  const Bytes view = ReadView(dir.Write("a.out", MakeVersionElf(vb::Build(Sample())).bytes));
  ASSERT_FALSE(view.empty());
  struct Case {
    std::string path;
    // nullopt: the path must not be found.
    std::optional<std::string> value;
  };
  const std::string table = "\\StringFileInfo\\041103A4\\";
  // Keys match without regard to case. A text's reported length includes its closing NUL, but an
  // empty text has length 0. The translation is binary and comes back as its words, low byte
  // first.
  const Case cases[] = {
      {table + "FileVersion", "1.3.1.6\0"s},
      {"\\stringfileinfo\\041103a4\\FILEVERSION", "1.3.1.6\0"s},
      {table + "Comments", ""s},
      // Texts come as code page 932; what it lacks becomes "?".
      {table + "Japanese", "\x93\xFA\x96\x7B\x8C\xEA\0"s},
      {table + "Accent", "?\0"s},
      {table + "Emoji", "?\0"s},
      {table + "Nul", "1.2\0x\0"s},
      {"\\VarFileInfo\\Translation", "\x11\x04\xA4\x03\x09\x04\xE4\x04"s},
      {table + "Missing", std::nullopt},
      {table + "FileVersion\\Deeper", std::nullopt},
      {"\\StringFileInfo\\040904E4\\FileVersion", std::nullopt},
      {"\\StringFileInfo\\\\FileVersion", std::nullopt},
      {"\\Nothing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Query(view, c.path)) << c.path;
}

TEST(VersionInfo, ReadsEveryElfForm) {
  // The block is the same in all four images; only the ELF structures around it change width and
  // byte order.
  const ElfForm forms[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  ScratchDir dir;
  for (const ElfForm& form : forms) {
    const auto file = dir.Write("a.out", MakeVersionElf(vb::Build(Sample()), form).bytes);
    EXPECT_EQ("1.3.1.6\0"s, Query(ReadView(file), "\\StringFileInfo\\041103A4\\FileVersion"))
        << (form.is64 ? 64 : 32) << (form.big_endian ? " big" : " little") << " endian";
  }
}

TEST(VersionInfo, CopiesOnlyIntoABufferLargeEnough) {
  ScratchDir dir;
  const auto file = dir.Write("a.out", MakeVersionElf(vb::Build(Sample())).bytes);
  const std::uint32_t size = platform::GetFileVersionInfoSizeA(file, nullptr);
  ASSERT_GT(size, 0u);
  // Eight spare bytes of 0xEE: the first one behind the view must still be 0xEE after the copy.
  Bytes data(size + 8, 0xEE);
  EXPECT_FALSE(platform::GetFileVersionInfoA(file, 0, size - 1, data.data()));
  EXPECT_FALSE(platform::GetFileVersionInfoA(file, 0, size, nullptr));
  EXPECT_TRUE(platform::GetFileVersionInfoA(file, 0, size, data.data()));
  EXPECT_EQ(0xEE, data[size]);
}

// Offsets into the sample's stored block and its ELF image (64-bit).
constexpr std::size_t kFirstChild = 92;  // StringFileInfo, behind 40 + 52 bytes
// Fields of the 64-bit ELF header: the section table's offset, the size of an entry, the number of
// entries, and the index of the name table's entry.
constexpr std::size_t kShoff = 0x28, kShentsize = 0x3A, kShnum = 0x3C, kShstrndx = 0x3E;

// Damages the block before it is wrapped, so the ELF image around it stays well formed.
Bytes PatchedBlock(const std::function<void(Bytes&)>& patch) {
  Bytes block = vb::Build(Sample());
  patch(block);
  return MakeVersionElf(block).bytes;
}

// Damages the finished image, so the block is valid and only the ELF side is wrong.
Bytes PatchedElf(const std::function<void(version_test::ElfImage&)>& patch) {
  auto image = MakeVersionElf(vb::Build(Sample()));
  patch(image);
  return image.bytes;
}

void Put64(Bytes& bytes, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The version section's entry in the section header table.
std::size_t VersionEntry(const version_test::ElfImage& image) {
  // Entry 0 is the null section, 1 is ".text" and 2 the version section, at 64 bytes each. Within
  // an entry the name is at 0, the type at 4, the offset at 24 and the size at 32.
  return image.table_offset + 2 * 64;
}

// Nodes with key "A", each the only child of the one before, under the root.
Bytes Nested(int depth) {
  Bytes block(40, 0);
  const std::string root = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < root.size(); ++i) block[6 + 2 * i] = root[i];
  std::vector<std::size_t> starts{0};
  for (int i = 0; i < depth; ++i) {
    starts.push_back(block.size());
    // 12 bytes: three header words, the key "A" with its end, and two bytes of padding, so the
    // next node starts aligned.
    block.insert(block.end(), {0, 0, 0, 0, 0, 0, 'A', 0, 0, 0, 0, 0});
  }
  // Lengths can be filled in only now, since each node reaches to the end of the block. Nested(8)
  // has 40 + 8 * 12 = 136 bytes: the root gets 136, its child 96, the innermost node 12.
  for (std::size_t start : starts)
    PutWord(block, start, static_cast<std::uint16_t>(block.size() - start));
  return block;
}

TEST(VersionInfo, TreatsFilesWithoutAValidBlockAsHavingNone) {
  struct Case {
    const char* what;
    std::function<Bytes()> contents;  // none: the file is not written
  };
  // Each case spoils one thing, so a failure names the check concerned. The sizes of 1ull << 40
  // lie far beyond the file, and section type 8 (SHT_NOBITS) means that a section takes no room in
  // the file.
  const Case cases[] = {
      {"no file", nullptr},
      {"empty file", [] { return Bytes{}; }},
      {"no ELF file", [] { return Bytes{'M', 'Z', 0x90, 0, 3, 0, 0, 0}; }},
      {"ELF without the section",
       [] {
         return MakeElf({{".text", Bytes(16, 0x90)}}).bytes;
       }},
      {"unknown ELF class", [] { return PatchedElf([](auto& i) { i.bytes[4] = 3; }); }},
      {"header only", [] { return PatchedElf([](auto& i) { i.bytes.resize(64); }); }},
      {"cut in the section table",
       [] { return PatchedElf([](auto& i) { i.bytes.resize(i.table_offset + 100); }); }},
      {"cut in the block",
       [] { return PatchedElf([](auto& i) { i.bytes.resize(i.contents_offsets[1] + 20); }); }},
      {"section table beyond the end",
       [] { return PatchedElf([](auto& i) { Put64(i.bytes, kShoff, 1ull << 40); }); }},
      {"section table entries too small",
       [] { return PatchedElf([](auto& i) { PutWord(i.bytes, kShentsize, 16); }); }},
      {"too many sections",
       [] { return PatchedElf([](auto& i) { PutWord(i.bytes, kShnum, 0xFFF0); }); }},
      {"name table out of range",
       [] { return PatchedElf([](auto& i) { PutWord(i.bytes, kShstrndx, 40); }); }},
      {"block beyond the end",
       [] {
         return PatchedElf([](auto& i) { Put64(i.bytes, VersionEntry(i) + 24, 1ull << 40); });
       }},
      {"block larger than the file",
       [] {
         return PatchedElf([](auto& i) { Put64(i.bytes, VersionEntry(i) + 32, 1ull << 40); });
       }},
      {"section without contents",
       [] { return PatchedElf([](auto& i) { i.bytes[VersionEntry(i) + 4] = 8; }); }},
      {"section name out of range",
       [] { return PatchedElf([](auto& i) { PutWord(i.bytes, VersionEntry(i), 0x7000); }); }},
      {"block too short",
       [] {
         // The block claims 8 bytes but has 4.
         return MakeVersionElf(Bytes{8, 0, 0, 0}).bytes;
       }},
      {"block longer than its section",
       [] {
         return PatchedBlock(
             [](Bytes& b) { PutWord(b, 0, static_cast<std::uint16_t>(b.size() + 4)); });
       }},
      {"root of another name", [] { return PatchedBlock([](Bytes& b) { b[6 + 2 * 14] = 'P'; }); }},
      {"child longer than its parent",
       [] { return PatchedBlock([](Bytes& b) { PutWord(b, kFirstChild, 0x7000); }); }},
      {"child shorter than a node",
       [] { return PatchedBlock([](Bytes& b) { PutWord(b, kFirstChild, 3); }); }},
      {"key without its end",
       [] {
         // The length of 10 is right, but the key runs to the block's last byte without a closing
         // NUL.
         return MakeVersionElf(Bytes{10, 0, 0, 0, 0, 0, 'V', 0, 'S', 0}).bytes;
       }},
      {"nodes nested too deep", [] { return MakeVersionElf(Nested(40)).bytes; }},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const auto file =
        c.contents ? dir.Write("a.out", c.contents()) : dir.path() / "does-not-exist.exe";
    std::uint32_t handle = 77;
    EXPECT_EQ(0u, platform::GetFileVersionInfoSizeA(file, &handle)) << c.what;
    EXPECT_EQ(0u, handle) << c.what;
    Bytes data(4096);
    // The buffer is far larger than needed, so the refusal cannot come from its size.
    EXPECT_FALSE(platform::GetFileVersionInfoA(file, 0, data.size(), data.data())) << c.what;
  }
  EXPECT_EQ(0u, platform::GetFileVersionInfoSizeA(dir.path(), nullptr)) << "a folder";
  // The depth limit leaves room for blocks nested deeper than usual.
  EXPECT_NE(0u, platform::GetFileVersionInfoSizeA(
                    dir.Write("a.out", MakeVersionElf(Nested(8)).bytes), nullptr));
}

// This test executable carries the program's own block.
TEST(VersionInfo, OwnExecutableCarriesTheProgramsBlock) {
  const Bytes view = ReadView(platform::ExecutablePath());
  ASSERT_FALSE(view.empty());

  const auto fixed = Query(view, "\\");
  ASSERT_TRUE(fixed);
  ASSERT_EQ(vb::kFixedInfoSize, fixed->size());
  EXPECT_EQ(vb::kFixedInfoSignature, Dword(*fixed, 0));
  for (std::size_t at : {8, 16}) {  // file and product version: 1.3.1.6
    EXPECT_EQ(0x00010003u, Dword(*fixed, at));
    EXPECT_EQ(0x00010006u, Dword(*fixed, at + 4));
  }
  EXPECT_EQ("\x11\x04\xA4\x03"s, Query(view, "\\VarFileInfo\\Translation"));

  const std::string table = "\\StringFileInfo\\041103A4\\";
  EXPECT_EQ("1.3.1.6\0"s, Query(view, table + "FileVersion"));
  EXPECT_EQ("1.0.0.0\0"s, Query(view, table + "ProductVersion"));
  for (const char* name : {"CompanyName", "LegalCopyright"}) {
    const auto value = Query(view, table + name);
    ASSERT_TRUE(value) << name;
    // The closing NUL counts, so more than 1 means there is at least one character.
    EXPECT_GT(value->size(), 1u) << name;
  }
  for (const char* name : {"Comments", "FileDescription", "InternalName", "LegalTrademarks",
                           "OriginalFilename", "PrivateBuild", "ProductName", "SpecialBuild"}) {
    // These strings must exist and be empty; a missing one would give nullopt and fail.
    EXPECT_EQ(""s, Query(view, table + name)) << name;
  }

  // The generated header states the same texts.
  EXPECT_STREQ("1.3.1.6", rpk_version::kFileVersion);
  EXPECT_STREQ("1.0.0.0", rpk_version::kProductVersion);
  EXPECT_EQ(std::string(rpk_version::kCompanyName) + '\0', Query(view, table + "CompanyName"));
}

}  // namespace
