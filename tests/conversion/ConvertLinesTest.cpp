#include "ConvertLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ConvertLinesSupport.h"
#include "ReferenceConverter.h"
#include "TextLines.h"

namespace {

using conversion::ConvertLines;
using conversion::RewriteLine;
using Lines = std::vector<std::string>;

const std::string kNakaguro = "\x81\x45";  // "・": its second byte is "E"

TEST(ConvertLines, RewritesLinesOutsideBlocks) {
  const std::pair<std::string, std::string> cases[] = {
      {"note &f($color,Lunch) end", "note &f(1,Lunch,,,$color) end"},
      {"&f($abc,def,ghi)", "&f(1,def,ghi,,,$abc)"},
      {"&f(a,b) &f(c)", "&f(1,a,b) &f(1,c)"},
      {"&f($a,b) &f($c,d)", "&f(1,b,,,$a) &f(1,$c,d)"},
      {"&f()", "&f(1,)"},
      {"no call $x,y)", "no call $x,y)"},
      {"E:one E:two", "D:one D:two"},
      {"x E:three", "x E:three"},
      {"e:lower", "e:lower"},
      {"E:&f($p,q)", "D:&f(1,q,,,$p)"},
      {"E:a" + kNakaguro + ":b", "D:a" + kNakaguro + ":b"},
      {"", ""},
      // A "$" argument that is already the last one keeps its place.
      {"&f($abc)", "&f(1,$abc,,,)"},
      // A "$" outside every call is the user's own text and stays put.
      {"$abc,def) &f(x)", "$abc,def) &f(1,x)"},
      {"&f(x) costs $5, ok)", "&f(1,x) costs $5, ok)"},
      {"price $5,0) &f($c,d)", "price $5,0) &f(1,d,,,$c)"},
      {"&f(g(h), $a,b)", "&f(1,g(h), b,,,$a)"},
      // No ")" behind the "$": nothing to move it to.
      {"&f($abc,def", "&f(1,$abc,def"},
      // The first "," only after the ")": the argument is the last one.
      {"&f($abc) and, more", "&f(1,$abc,,,) and, more"},
      // "$" as the second byte of a double-byte character is no "$".
      {"&f(\x81$a,b)", "&f(1,\x81$a,b)"},
      // Parentheses inside the call keep their contents: the argument ends
      // at the first "," and the call at the first ")" outside every pair.
      {"&f($a,g(b))", "&f(1,g(b),,,$a)"},
      {"&f($a(b,c),d)", "&f(1,d,,,$a(b,c))"},
      {"&f($a(b,c))", "&f(1,$a(b,c),,,)"},
      {"&f($a,g(h(i),j),k) z)", "&f(1,g(h(i),j),k,,,$a) z)"},
      {"&f(x,(y,$a),z)", "&f(1,x,(y,$a,,,),z)"},
      // No ")" ends the call: nothing moves.
      {"&f($a(b,c)", "&f(1,$a(b,c)"},
      {"&f($a,(b", "&f(1,$a,(b"},
      // A parenthesis as the second byte of a double-byte character is none.
      {"&f($a\x81(,b)", "&f(1,b,,,$a\x81()"},
      {"&f($a,\x81)b)", "&f(1,\x81)b,,,$a)"},
      // A second call, after the first has closed or behind the moved
      // argument; an "&" that opens none.
      {"&f(x) &f($a,b)", "&f(1,x) &f(1,b,,,$a)"},
      {"&f($a,b) z &f(c)", "&f(1,b,,,$a) z &f(1,c)"},
      {"&f($a,b) & z", "&f(1,b,,,$a) & z"},
      {"&f($a&,b)", "&f(1,b,,,$a&)"},
      // The first "&" of a line opens no call, or is a second byte, or
      // follows a whole double-byte character: the call is found all the same.
      {"a & b &f($c,d)", "a & b &f(1,d,,,$c)"},
      {"\x81&f($a,b) &f($c,d)", "\x81&f($a,b) &f(1,d,,,$c)"},
      {"\x81\x81&f($a,b)", "\x81\x81&f(1,b,,,$a)"},
      // "E:" behind an even run of lead bytes starts a character; "E:" at the
      // end, and right behind another colon.
      {"E:\x81\x81"
       "E:x",
       "D:\x81\x81"
       "D:x"},
      {"E::E:", "D::D:"},
      {"E:E:E:", "D:D:D:"},
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(expected, RewriteLine(line)) << line;
    EXPECT_EQ(expected, reference::RewriteLine(line)) << line;
  }
}

TEST(ConvertLines, Blocks) {
  struct Case {
    const char* what;
    Lines source;
    Lines expected;
  };
  const Case cases[] = {
      {"worked example",
       {"2011/08/05 \"Team meeting\"", "%", "Bring the \"blue\" folder", "Room 3", "%", "Lunch"},
       {"=?/?/? calendar", "2011/08/05 \"Team meeting|Bring the 'blue' folder\\nRoom 3\"",
        "Lunch"}},
      {"empty source", {}, {}},
      {"lone marker", {"%"}, {}},
      {"marker with other bytes is a line",
       {" %", "%%", "% "},
       {"=?/?/? calendar", " %", "%%", "% "}},
      {"empty line outside", {"a", "", "b"}, {"=?/?/? calendar", "a", "", "b"}},
      {"empty line inside", {"a", "%", "", "%"}, {"=?/?/? calendar", "a|"}},
      {"empty block", {"A \"x\"", "%", "%"}, {"=?/?/? calendar", "A \"x|\""}},
      {"two blocks",
       {"A \"x\"", "%", "m1", "%", "%", "m2", "%"},
       {"=?/?/? calendar", "A \"x|m1|m2\""}},
      {"no rewrite inside",
       {"x", "%", "\"q\" &f($a,b) E:c", "%"},
       {"=?/?/? calendar", "x|'q' &f($a,b) E:c"}},
      {"empty last line", {"", "%", "m", "%"}, {"=?/?/? calendar", "|m"}},
      {"lone quote", {"\"", "%", "m", "%"}, {"=?/?/? calendar", "|m\""}},
      // A block never closed is closed at the end, its quote given back.
      {"unclosed with quote", {"A \"x\"", "%", "memo"}, {"=?/?/? calendar", "A \"x|memo\""}},
      {"unclosed", {"A", "%", "m1", "m2"}, {"=?/?/? calendar", "A|m1\\nm2"}},
      {"header kept out", {"=2011/08/05 x", "y"}, {"=2011/08/05 x", "y"}},
      {"header before empty first line", {"", "x"}, {"=?/?/? calendar", "", "x"}},
      {"block after header line", {"=x\"", "%", "m", "%"}, {"=x|m\""}},
      // A double quote that is the second byte of a character stays.
      {"second byte in a block",
       {"x", "%", "\x81\"\"\x81\x81\"\"", "%"},
       {"=?/?/? calendar", "x|\x81\"'\x81\x81''"}},
      // Quotes sixteen bytes and more into a line, one of them the second
      // byte of a character that straddles the sixteenth.
      {"quotes far into a line",
       {"x", "%", "0123456789abcdef \"tail\"", "0123456789abcde\x81\"\"", "%"},
       {"=?/?/? calendar", "x|0123456789abcdef 'tail'\\n0123456789abcde\x81\"'"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ConvertLines(c.source, "calendar")) << c.what;
    std::string text, expected;
    for (const auto& line : c.source) text += line + "\r\n";
    for (const auto& line : c.expected) expected += line + "\r\n";
    EXPECT_EQ(expected, reference::Convert(text, "calendar").bytes) << c.what;
  }
}

TEST(ConvertLines, MarkerFirstWithMoreLinesFailsWithIndexError) {
  const Lines sources[] = {{"%", "memo", "%"}, {"%", "%"}, {"%", ""}};
  for (const auto& source : sources) {
    std::string text;
    for (const auto& line : source) text += line + "\n";
    EXPECT_EQ(1, reference::Convert(text, "x").failed_at);
    std::vector<std::size_t> reported;
    try {
      ConvertLines(source, "x", [&](std::size_t i, std::size_t) { reported.push_back(i); });
      ADD_FAILURE() << "no error for " << source[1];
    } catch (const conversion::ListIndexError& e) {
      EXPECT_STREQ("リストのインデックスが範囲を超えています (-1)", e.what());
      EXPECT_EQ(-1, e.index());
    }
    EXPECT_EQ(std::vector<std::size_t>{0}, reported) << "stops at the second line";
  }
}

TEST(ConvertLines, ReportsProgressAfterEveryLine) {
  std::vector<std::pair<std::size_t, std::size_t>> reported;
  ConvertLines({"a", "%", "b", "%"}, "x",
               [&](std::size_t i, std::size_t n) { reported.emplace_back(i, n); });
  const std::vector<std::pair<std::size_t, std::size_t>> expected = {
      {0, 4}, {1, 4}, {2, 4}, {3, 4}};
  EXPECT_EQ(expected, reported);
}

TEST(ConvertLines, HeaderNameIsTakenAsBytes) {
  const std::string name = "\x97\x5C\x92\xE8";  // "予定" in code page 932
  EXPECT_EQ((Lines{"=?/?/? " + name, "x"}), ConvertLines({"x"}, name));
}

}  // namespace

namespace {

// Target bytes, each line followed by CR LF, runs taken as they come.
class BytesSink : public conversion::TargetSink {
 public:
  void Line(std::string_view line) override {
    bytes.append(line);
    bytes.append("\r\n");
  }
  void Lines(std::string_view lines) override { bytes.append(lines); }
  bool TakesParts() const override { return parts; }
  void Part(std::string_view front) override { bytes.append(front); }
  bool parts = false;
  std::string bytes;
};

// Kilobytes of short lines with every kind of line that stops a run of
// plain ones, and every kind of break.
std::string MixedText(std::size_t size) {
  const std::string long_block = [] {
    std::string block = "%";
    for (int i = 0; i < 70; ++i) block += "\r\nb \"q\" " + std::to_string(i);
    return block + "\r\n%";
  }();
  const std::string kinds[] = {
      "plain \"text\"", "x &f($a,b)", "E:x E:y", "%", "m \"q\"", "%", "", "Ex", "%x", "tail \"",
      "%", "%",
      // A double quote as a second byte is no quote, but
      // it is the byte the next block takes off.
      "%\r\nm \x81\"\r\n%\r\n%\r\nz\r\n%",
      // A block line that ends in a lead byte: the next
      // one starts a character all the same.
      "%\r\nm \x81\r\n\"q\"\r\n\x81\x81\"\r\n%",
      // More block lines than are joined at a time.
      long_block,
      // Block lines that go out in pieces where parts are
      // short: quotes as second bytes and as characters,
      // lead bytes wherever a piece may be cut.
      "%\r\nab\x81\"\x81\x81\"cd\"\x81\x81\x81\"e\"\r\n\x81\x81\x81\x81\x81\"\"\r\n%",
      "%\nq \x81\x81\"\x81\"\"\x81\n\"\x81\x81\x81\"\"\r%",
      // A block behind an empty line, whose line ends in a
      // character of two bytes: little is joined at a time.
      "e\r\n\r\n%\r\nq\x81\x81\r\n%",
      // An "E" as a second byte, two calls, parentheses.
      "E:\x81"
      "E: E:" +
          kNakaguro + ":",
      "&f($a,b) &f($c,d)", "y &f(g(h), $a,b) z", "&f(\x81$a,b)",
      // Calls behind an "&" that opens none.
      "a & b &f($c,d)", "\x81&f($a,b) &f($c,d)", "\x81\x81&f($a,b)"};
  const char* const breaks[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string text = "first\r\n";  // a marker first would fail both passes
  unsigned seed = 1;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  while (text.size() < size) {
    text += kinds[next() % std::size(kinds)];
    text += breaks[next() % std::size(breaks)];
    // Long runs and short ones, so a line that stops a run lands on every
    // kind of boundary.
    for (unsigned n = next() % (next() % 2 ? 90 : 3); n > 0; --n) {
      text += std::string(next() % 30, 'x') + "\r\n";
    }
  }
  text += "last";
  return text;
}

std::string OneByOne(std::string_view text, std::size_t* count = nullptr) {
  BytesSink simple;
  conversion::LineConverter one_by_one("h", simple);
  std::size_t lines = 0;
  TextLines::ForEachLine(text, [&](std::string_view line) {
    one_by_one.Add(line);
    ++lines;
  });
  one_by_one.Finish();
  if (count != nullptr) *count = lines;
  return simple.bytes;
}

std::size_t AddAll(conversion::LineConverter& converter, std::string_view text) {
  std::size_t lines = 0;
  while (!text.empty()) lines += converter.AddText(text, SIZE_MAX);
  return lines;
}

// The sinks a converter meets: ones that take long lines in parts (a few
// bytes are long here, so most lines go out in parts; one byte is fewer than
// a block line holds back for the block's end), one that takes parts
// of lines longer than usual (AddText rewrites lines and joins block lines
// itself, many at a time), and one that takes none.
const struct {
  bool parts;
  std::size_t part_size;
} kSinks[] = {{true, 1}, {true, 5}, {true, 1 << 16}, {false, 1 << 16}};

// Handing lines on in runs gives the bytes of handing them on one by one,
// and says truly how many lines it took: over kilobytes of short lines, so
// runs cross the stretches the fast path scans at a time, and with every
// kind of line that stops a run.
TEST(ConvertLines, TextInRunsIsLineByLine) {
  const std::string text = MixedText(100000);
  std::size_t count = 0;
  const std::string simple = OneByOne(text, &count);
  ASSERT_EQ(reference::Convert(text, "h").bytes, simple);

  for (const auto& sink : kSinks) {
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{300}, count}) {
      BytesSink runs;
      runs.parts = sink.parts;
      conversion::LineConverter converter("h", runs, sink.part_size);
      std::string_view rest = text;
      std::size_t handled = 0;
      while (!rest.empty()) {
        const std::string_view before = rest;
        const std::size_t n = converter.AddText(rest, step);
        ASSERT_TRUE(n >= 1 && n <= step) << step;
        ASSERT_EQ(TextLines::CountLines(before.substr(0, before.size() - rest.size())), n) << step;
        handled += n;
      }
      converter.Finish();
      EXPECT_EQ(count, handled) << step << " " << sink.part_size;
      EXPECT_EQ(simple, runs.bytes) << step << " " << sink.part_size;
    }
  }
}

// Where a text may be cut so that its two halves convert apart: at a line
// start outside blocks that is no marker, counting the markers in front.
TEST(ConvertLines, SplitPoint) {
  constexpr std::size_t npos = std::string_view::npos;
  const struct {
    const char* text;
    std::size_t from;
    std::size_t expected;
  } cases[] = {
      {"ab\r\ncd\r\n", 1, 4},            // the next line start
      {"ab\r\ncd\r\n", 4, 4},            // already one
      {"ab\r\ncd\r\n", 3, 4},            // between CR and LF is inside the break
      {"ab\rcd\r", 3, 3},                // behind a lone CR
      {"a\n%\nm\n%\nc\n", 2, 8},         // past a marker and its block
      {"a\n%\nm\n%\nc\n", 4, 8},         // from inside the block
      {"a\n%\nm\n%\n", 2, npos},         // nothing behind the block
      {"a\n%\n%\n%\nm\n%\nc\n", 2, 12},  // an empty block, then another
      {"a\n%x\n% \nb\n", 2, 2},          // "%x" and "% " are ordinary lines
      {"a\n\x81%\nb\n", 4, 5},           // a "%" inside a line is no marker
      {"a\n", 2, npos},                  // the end of the text
  };
  for (const auto& c : cases) {
    BytesSink sink;
    conversion::LineConverter converter("h", sink);
    converter.Add("first");
    EXPECT_EQ(c.expected, converter.SplitPoint(c.text, c.from)) << c.text << " " << c.from;
  }
  // Inside a block already, the first marker closes it.
  BytesSink sink;
  conversion::LineConverter converter("h", sink);
  converter.Add("first");
  converter.Add("%");
  EXPECT_EQ(4u, converter.SplitPoint("m\n%\nb\n%\nc\n", 0));
  // Before the first target line there is nothing to split behind.
  conversion::LineConverter young("h", sink);
  EXPECT_EQ(npos, young.SplitPoint("a\nb\n", 2));
}

// Cut at split points, converted in parts and joined, a text gives the
// bytes of converting it line by line, wherever the cuts fall: in two
// halves, and in four parts as a run with more processors cuts a block. The
// other parts go to memory, which takes no parts of lines.
TEST(ConvertLines, PartsJoinedAreLineByLine) {
  const std::string text = MixedText(100000);
  const std::string simple = OneByOne(text);
  for (const auto& sink : kSinks) {
    for (const std::size_t cuts : {std::size_t{1}, std::size_t{3}}) {
      for (const std::size_t piece : {std::size_t{40}, std::size_t{997}, std::size_t{30000}}) {
        BytesSink out;
        out.parts = sink.parts;
        conversion::LineConverter converter("h", out, sink.part_size);
        std::string_view rest = text;
        converter.AddText(rest, 1);
        std::size_t splits = 0;
        while (!rest.empty()) {
          // Whole lines, as the reader hands them out.
          std::size_t end = std::min(piece, rest.size());
          while (end < rest.size() && rest[end - 1] != '\n') ++end;
          const std::string_view block = rest.substr(0, end);
          rest.remove_prefix(end);
          std::size_t from[3], found[3];
          for (std::size_t k = 0; k < cuts; ++k) from[k] = block.size() * (k + 1) / (cuts + 1);
          converter.SplitPoints(block, std::span(from, cuts), std::span(found, cuts));
          if (cuts == 1) {
            ASSERT_EQ(converter.SplitPoint(block, from[0]), found[0]);
          }
          std::vector<std::size_t> at;
          for (std::size_t k = 0; k < cuts; ++k) {
            if (found[k] == std::string_view::npos) continue;
            ASSERT_TRUE(at.empty() || found[k] > at.back());
            ASSERT_EQ(converter.SplitPoint(block, from[k]), found[k]);
            at.push_back(found[k]);
          }
          if (at.empty()) {
            AddAll(converter, block);
            continue;
          }
          splits += at.size();
          std::vector<BytesSink> backs(at.size());
          std::vector<conversion::LineConverter> others;
          others.reserve(at.size());
          std::size_t lines = 0;
          for (std::size_t k = at.size(); k-- > 0;) {  // the back parts first, as they run apart
            const std::size_t stop = k + 1 < at.size() ? at[k + 1] : block.size();
            others.emplace_back(conversion::LineConverter::Continuing{}, backs[k], sink.part_size);
            lines += AddAll(others.back(), block.substr(at[k], stop - at[k]));
          }
          lines += AddAll(converter, block.substr(0, at[0]));
          ASSERT_EQ(TextLines::CountLines(block), lines);
          for (std::size_t k = 0; k < at.size(); ++k) {
            converter.Join(others[at.size() - 1 - k], backs[k].bytes);
          }
        }
        converter.Finish();
        EXPECT_GT(splits, 0u) << piece;
        EXPECT_EQ(simple, out.bytes) << piece << " " << sink.part_size << " " << cuts;
      }
    }
  }
}

}  // namespace

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every golden pair of the test data, through the converter and through the
// reference.
TEST(ConvertLines, GoldenFiles) {
  int pairs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RPK_TEST_DATA)) {
    std::filesystem::path target = entry.path();
    if (entry.path().extension() != ".rpk" || !exists(target.replace_extension(".kvd"))) continue;
    ++pairs;
    const std::string bytes = ReadBytes(entry.path());
    const std::string text = bytes.substr(0, TextLines::TextLength(bytes, entry.path()));
    const std::string name = entry.path().stem().string();
    const std::string expected = ReadBytes(target);
    EXPECT_EQ(expected, reference::Convert(text, name).bytes) << entry.path();
    BytesSink sink;
    conversion::LineConverter converter(name, sink);
    AddAll(converter, text);
    converter.Finish();
    EXPECT_EQ(expected, sink.bytes) << entry.path();
  }
  EXPECT_GE(pairs, 5);
}

}  // namespace
