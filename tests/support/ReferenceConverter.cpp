#include "ReferenceConverter.h"

#include <cstddef>
#include <vector>

#include "ShiftJis.h"

namespace reference {

namespace {

// A line as its characters: a lead byte takes the next byte with it, a lead
// byte at the end of the line stands alone.
using Chars = std::vector<std::string>;

Chars Split(std::string_view line) {
  Chars chars;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n =
        ShiftJis::IsLeadByte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
    chars.emplace_back(line.substr(i, n));
    i += n;
  }
  return chars;
}

bool IsOpener(const Chars& chars, std::size_t i) {
  return i + 2 < chars.size() && chars[i] == "&" && chars[i + 1] == "f" && chars[i + 2] == "(";
}

// The characters [from, to), every "&f(" in them turned into "&f(1,".
std::string Rewritten(const Chars& chars, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to;) {
    if (i + 3 <= to && IsOpener(chars, i)) {
      out += "&f(1,";
      i += 3;
    } else {
      out += chars[i++];
    }
  }
  return out;
}

}  // namespace

std::string RewriteLine(std::string_view line) {
  const Chars chars = Split(line);
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  // The first "$" inside a call: behind an opener, with no more ")" than "("
  // since that opener.
  std::size_t dollar = none;
  bool inside = false;
  int depth = 0;
  for (std::size_t i = 0; i < chars.size() && dollar == none; ++i) {
    if (IsOpener(chars, i)) {
      inside = true;
      depth = 0;
      i += 2;
    } else if (inside && chars[i] == "(") {
      ++depth;
    } else if (inside && chars[i] == ")") {
      inside = --depth >= 0;
    } else if (inside && chars[i] == "$") {
      dollar = i;
    }
  }
  // Its argument ends at the first "," and the call at the first ")" behind
  // it that stand outside the parentheses opened behind it.
  std::size_t comma = none;
  std::size_t close = none;
  depth = 0;
  for (std::size_t i = dollar; dollar != none && i < chars.size() && close == none; ++i) {
    if (chars[i] == "(") {
      ++depth;
    } else if (chars[i] == ")") {
      if (depth-- == 0) close = i;
    } else if (chars[i] == "," && depth == 0 && comma == none) {
      comma = i;
    }
  }
  std::string out;
  const std::size_t n = chars.size();
  if (close == none) {
    out = Rewritten(chars, 0, n);
  } else if (comma == none) {
    // The last argument already: ",,," in front of the ")".
    out = Rewritten(chars, 0, close) + ",,," + Rewritten(chars, close, n);
  } else {
    // The argument moves behind the rest of the call and ",,,".
    out = Rewritten(chars, 0, dollar) + Rewritten(chars, comma + 1, close) + ",,," +
          Rewritten(chars, dollar, comma) + Rewritten(chars, close, n);
  }
  // A line that begins with "E:" has every "E:" of its result turned into
  // "D:".
  if (line.starts_with("E:")) {
    Chars result = Split(out);
    for (std::size_t i = 0; i + 1 < result.size(); ++i) {
      if (result[i] == "E" && result[i + 1] == ":") result[i] = "D";
    }
    out.clear();
    for (const std::string& c : result) out += c;
  }
  return out;
}

Result Convert(std::string_view text, std::string_view header_name) {
  // Lines end at CR LF, a lone CR or a lone LF; a break at the very end
  // starts no further line.
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line += text[i];
    }
  }
  if (!text.empty() && text.back() != '\r' && text.back() != '\n') lines.push_back(line);

  // A marker as the first line has no line to join onto: the string list's
  // index error, at the line after it.
  if (lines.size() >= 2 && lines[0] == "%") return {"", 1};

  std::vector<std::string> target;
  bool in_block = false;
  std::vector<std::string> block;
  // A block's lines join onto the last target line behind "|", "\n" between
  // them, their double quotes made single; a double quote that ended that
  // line (its last byte) stays at the end.
  auto close_block = [&] {
    std::string& last = target.back();
    const bool quote = !last.empty() && last.back() == '"';
    if (quote) last.pop_back();
    last += '|';
    for (std::size_t k = 0; k < block.size(); ++k) {
      if (k > 0) last += "\\n";
      for (const std::string& c : Split(block[k])) last += c == "\"" ? "'" : c;
    }
    if (quote) last += '"';
    block.clear();
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "%") {
      if (in_block && !target.empty()) close_block();
      in_block = !in_block;
    } else if (in_block) {
      block.push_back(lines[i]);
    } else {
      target.push_back(RewriteLine(lines[i]));
    }
  }
  // A block never closed is closed by the end of the file.
  if (in_block && !target.empty()) close_block();

  Result result;
  if (!target.empty() && !target.front().starts_with('=')) {
    result.bytes = "=?/?/? " + std::string(header_name) + "\r\n";
  }
  for (const std::string& t : target) result.bytes += t + "\r\n";
  return result;
}

}  // namespace reference
