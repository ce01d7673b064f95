// Build-time generator: turns the version description into a C++ source that
// places the version information block into the executable's version section,
// and a header with the same texts for the program's own use.
//
// Usage: rpk_version_gen DESCRIPTION OUT_CPP OUT_HEADER
//
// The description is UTF-8 text in three sections; blank lines and lines
// starting with "#" are ignored:
//   [fixed]        FileVersion=1.3.1.6 and ProductVersion=1.3.1.6
//   [translation]  Language=0411 and CodePage=03A4 (hexadecimal)
//   [strings]      Name=Value, one entry of the string table each, in order
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "VersionInfo.h"
#include "VersionInfoBlock.h"

namespace {

namespace vb = platform::version_block;

struct Input {
  std::map<std::string, std::string> fixed;
  std::map<std::string, std::string> translation;
  std::vector<std::pair<std::string, std::string>> strings;
};

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "rpk_version_gen: " << message << '\n';
  std::exit(1);
}

Input ReadInput(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  Input input;
  std::string section;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const auto equals = line.find('=');
    if (equals == std::string::npos || equals == 0) {
      Fail(path + ":" + std::to_string(number) + ": expected Name=Value");
    }
    std::string name = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (section == "fixed") {
      input.fixed[name] = value;
    } else if (section == "translation") {
      input.translation[name] = value;
    } else if (section == "strings") {
      input.strings.emplace_back(std::move(name), std::move(value));
    } else {
      Fail(path + ":" + std::to_string(number) +
           ": entry outside [fixed], [translation], [strings]");
    }
  }
  return input;
}

vb::Version VersionOf(const Input& input, const std::string& name) {
  const auto it = input.fixed.find(name);
  if (it == input.fixed.end()) Fail("[fixed] lacks " + name);
  const auto version = vb::ParseVersion(it->second);
  if (!version) Fail("[fixed] " + name + " is not four numbers: " + it->second);
  return *version;
}

std::uint16_t HexWordOf(const Input& input, const std::string& name) {
  const auto it = input.translation.find(name);
  if (it == input.translation.end()) Fail("[translation] lacks " + name);
  const std::string& text = it->second;
  if (text.size() != 4 || text.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    Fail("[translation] " + name + " is not 4 hexadecimal digits: " + text);
  }
  return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

std::string Hex4(std::uint16_t word) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(word));
  return text;
}

// A C++ string literal of UTF-8 bytes; octal escapes end after three digits,
// so no following character can extend them.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F && c != '?') {
      out += static_cast<char>(c);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(c));
      out += escape;
    }
  }
  return out + "\"";
}

bool IsIdentifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (unsigned char c : name) {
    if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) {
      return false;
    }
  }
  return true;
}

void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: rpk_version_gen DESCRIPTION OUT_CPP OUT_HEADER");
  const Input input = ReadInput(argv[1]);

  vb::Description description;
  description.file_version = VersionOf(input, "FileVersion");
  description.product_version = VersionOf(input, "ProductVersion");
  const std::uint16_t language = HexWordOf(input, "Language");
  const std::uint16_t code_page = HexWordOf(input, "CodePage");
  description.translation = std::vector<std::uint16_t>{language, code_page};
  description.string_tables.push_back({Hex4(language) + Hex4(code_page), input.strings});

  std::vector<unsigned char> block;
  try {
    block = vb::Build(description);
  } catch (const std::length_error& e) {
    Fail(e.what());
  }

  std::ostringstream cpp;
  cpp << "// Generated by rpk_version_gen from the version description; do not edit.\n"
         "// The program's version information block, found by its section name.\n"
         "#ifdef __ELF__\n"
         "#if defined(__has_attribute)\n"
         "#if __has_attribute(retain)\n"
         "#define RPK_VERSION_RETAIN __attribute__((retain))\n"
         "#endif\n"
         "#endif\n"
         "#ifndef RPK_VERSION_RETAIN\n"
         "#define RPK_VERSION_RETAIN\n"
         "#endif\n"
         "namespace {\n"
         "alignas(4) __attribute__((section(\""
      << platform::kVersionSection
      << "\"), used)) RPK_VERSION_RETAIN\n"
         "const unsigned char kVersionBlock["
      << block.size() << "] = {";
  for (std::size_t i = 0; i < block.size(); ++i) {
    cpp << (i % 16 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(block[i]) << ',';
  }
  cpp << "\n};\n"
         "}  // namespace\n"
         "#endif\n";

  std::ostringstream header;
  header << "// Generated by rpk_version_gen from the version description; do not edit.\n"
            "// The texts of the program's version information block, as UTF-8.\n"
            "#pragma once\n\n"
            "namespace rpk_version {\n\n";
  for (const auto& [name, value] : input.strings) {
    if (!IsIdentifier(name)) continue;
    header << "inline constexpr char k" << name << "[] = " << Literal(value) << ";\n";
  }
  header << "\n}  // namespace rpk_version\n";

  Write(argv[2], cpp.str());
  Write(argv[3], header.str());
  return 0;
}
