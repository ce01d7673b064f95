#include "Cli.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ConversionRun.h"
#include "Cp932.h"
#include "PathText.h"
#include "SystemErrors.h"
#include "TextLines.h"

namespace {

namespace fs = std::filesystem;

const fs::path kData = PathText::FromUtf8(RPK_TEST_DATA);

#ifdef _WIN32
// Text in a file there is in the console's code page, 932 under the tests'
// Japanese Wine, with CR LF.
std::string Text(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                    wide.data(), static_cast<int>(wide.size())));
  std::wstring lines;
  for (const wchar_t c : wide) lines += c == L'\n' ? std::wstring(L"\r\n") : std::wstring(1, c);
  std::string bytes(lines.size() * 2, '\0');
  bytes.resize(::WideCharToMultiByte(932, 0, lines.data(), static_cast<int>(lines.size()),
                                     bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                     nullptr));
  return bytes;
}

// The program beside this test, which runs in the same Wine (or Windows).
std::string Binary() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return "\"" + PathText::ToUtf8(fs::path(self).parent_path() / "rpk2kvd-cli.exe") + "\"";
}

// COMMAND_LINE started directly, its standard output and error in files; its
// exit code. Under Wine a start of a process fails now and then, more often
// under load: the new process ends before any of its code runs, and
// CreateProcessW says ERROR_INTERNAL_ERROR. Through cmd.exe each run took two
// starts and such a failure came back as exit code 9009, a missing program.
// Since the program did not run at all, that one error starts it again, at
// most three starts in all, each failed one said on standard error; any other
// failed start fails the test.
int RunProgram(const std::string& command_line, const fs::path& out, const fs::path& err) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  auto create = [&](const fs::path& path) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out_file = create(out), err_file = create(err);
  DWORD error = ::GetLastError();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_file;
  startup.hStdError = err_file;
  // The wide form, so that a Japanese name survives any ANSI code page.
  std::wstring line = PathText::FromUtf8(command_line).wstring();
  PROCESS_INFORMATION process{};
  bool started = false;
  for (int start = 1; !started && start <= 3; ++start) {
    started = out_file != INVALID_HANDLE_VALUE && err_file != INVALID_HANDLE_VALUE &&
              ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &process);
    error = ::GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
    std::cerr << "start " << start << " failed before the program ran (error " << error
              << "): " << command_line << "\n";
  }
  for (const HANDLE file : {out_file, err_file})
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  if (!started) {
    ADD_FAILURE() << "not started (error " << error << "): " << command_line;
    return -1;
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
#else
std::string Text(const std::string& utf8) { return utf8; }

std::string Binary() { return RPK_CLI_BINARY; }

int RunCommand(const std::string& utf8) {
  const int status = std::system(utf8.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string ReadStream(std::FILE* f) {
  std::rewind(f);
  std::string bytes;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.append(block, n);
  return bytes;
}

struct Outcome {
  int code;
  std::string out, err;
};

// A file for a captured stream, gone when closed.
std::FILE* CaptureFile() {
#ifdef _WIN32
  // Not tmpfile(): its name, from GetTempFileName, is free again once taken,
  // so that another process of the same Wine prefix may open it too, and one
  // of them fails with a sharing violation. A name of this process's own.
  static int count = 0;
  const fs::path path =
      fs::temp_directory_path() /
      ("rpk-cli-capture-" + std::to_string(::getpid()) + "-" + std::to_string(++count));
  return ::_wfopen(path.c_str(), L"w+bD");
#else
  return std::tmpfile();
#endif
}

// The front end in-process, its streams captured.
Outcome RunInProcess(std::vector<std::string> args) {
  args.insert(args.begin(), "rpk2kvd-cli");
  std::FILE* out = CaptureFile();
  std::FILE* err = CaptureFile();
  if (!out || !err) {
    for (std::FILE* f : {out, err})
      if (f) std::fclose(f);
    ADD_FAILURE() << "no file to capture the streams in: " << std::strerror(errno);
    return {-1, "", ""};
  }
  const int code = cli::Run(args, out, err);
  Outcome outcome{code, ReadStream(out), ReadStream(err)};
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

// The real binary with its streams in files, run by the shell (Windows: started
// directly). `before` goes in front of the binary (a command it runs under).
Outcome RunBinary(const std::string& args, const fs::path& dir, const std::string& before = "") {
  const fs::path out = dir / "stdout", err = dir / "stderr";
#ifdef _WIN32
  const int code = RunProgram(before + Binary() + " " + args, out, err);
#else
  const int code = RunCommand(before + Binary() + " " + args + " >\"" + PathText::ToUtf8(out) +
                              "\" 2>\"" + PathText::ToUtf8(err) + "\"");
#endif
  return {code, ReadFile(out), ReadFile(err)};
}

// What a usage error writes: MESSAGE, then the short usage.
std::string UsageError(const std::string& message) {
  return "rpk2kvd-cli: " + message +
         "\n使い方: rpk2kvd-cli [-q] [-r] [-n] [--no-clobber | --backup] [-j N] [-o PATH] "
         "FILE...\n"
         "詳しくは 'rpk2kvd-cli --help' を参照してください。\n";
}

class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() /
        ("rpk-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
         "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path Copy(const std::string& name, const std::string& as = "") {
    const fs::path copy = dir_ / PathText::FromUtf8(as.empty() ? name : as);
    fs::copy_file(kData / PathText::FromUtf8(name), copy);
    return copy;
  }
  fs::path dir_;
};

// Every NAME.rpk beside a NAME.kvd in the test data converts to exactly that.
TEST_F(Cli, GoldenFiles) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(kData)) {
    if (entry.path().extension() != ".rpk") continue;
    fs::path expected_path = entry.path();
    expected_path.replace_extension(".kvd");
    if (!fs::exists(expected_path)) continue;
    const std::string name = PathText::ToUtf8(entry.path().filename());
    const std::string expected = ReadFile(expected_path);
    ++compared;

    // Beside the source, in-process.
    const fs::path source = Copy(name);
    const auto in_process = RunInProcess({PathText::ToUtf8(source)});
    EXPECT_EQ(0, in_process.code) << name << in_process.err;
    fs::path target = source;
    target.replace_extension(".kvd");
    EXPECT_EQ(expected, ReadFile(target)) << name;

    // The real binary, to standard output.
    const auto binary = RunBinary("-o - \"" + PathText::ToUtf8(entry.path()) + "\"", dir_);
    EXPECT_EQ(0, binary.code) << name << binary.err;
    EXPECT_EQ(expected, binary.out) << name;
  }
  EXPECT_GE(compared, 5);
}

TEST_F(Cli, FailuresAndEmptyResults) {
  struct Case {
    std::string file;
    int code;
    std::string err;  // after "rpk2kvd-cli: PATH: ", before the line end
  };
  const Case cases[] = {
      {"marker_first.rpk", 1, "リストのインデックスが範囲を超えています (-1)"},
      {"nul_inside.rpk", 1,
       "ファイル " + PathText::ToUtf8(dir_ / "nul_inside.rpk") +
           " のオフセット 3 に NUL 文字があり、その後ろのデータが失われるため読み込めません。"},
      {"empty.rpk", 0, "変換結果が空のため、ファイルは書き込みませんでした"},
      {"lone_marker.rpk", 0, "変換結果が空のため、ファイルは書き込みませんでした"},
  };
  for (const auto& c : cases) {
    const fs::path source = Copy(c.file);
    const auto in_process = RunInProcess({PathText::ToUtf8(source)});
    EXPECT_EQ(c.code, in_process.code) << c.file;
    const std::string expected =
        Text("rpk2kvd-cli: " + PathText::ToUtf8(source) + ": " + c.err + "\n");
    EXPECT_EQ(expected, in_process.err);
    const auto binary = RunBinary("\"" + PathText::ToUtf8(source) + "\"", dir_);
    EXPECT_EQ(c.code, binary.code) << c.file;
    EXPECT_EQ(expected, binary.err);
    fs::path target = source;
    EXPECT_FALSE(fs::exists(target.replace_extension(".kvd"))) << c.file;
  }
}

// The real binary takes a Japanese name from its command line whatever the
// system's code page, writes the target beside it and names it in the header.
TEST_F(Cli, JapaneseFileName) {
  const fs::path source = Copy("calendar.rpk", "予定表.rpk");
  const auto outcome = RunBinary("\"" + PathText::ToUtf8(source) + "\"", dir_);
  EXPECT_EQ(0, outcome.code) << outcome.err;
  const std::string expected = ReadFile(kData / "calendar.kvd");
  const std::string header = "=?/?/? calendar\r\n";
  ASSERT_EQ(header, expected.substr(0, header.size()));
  EXPECT_EQ("=?/?/? \x97\x5C\x92\xE8\x95\x5C\r\n" + expected.substr(header.size()),
            ReadFile(dir_ / PathText::FromUtf8("予定表.kvd")));
}

// UTF-8 as UTF-16, for the sources an editor saves as "Unicode".
std::string Utf16(std::string_view utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](unsigned value) {
    const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    unsigned code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (utf8[i + k] & 0x3F);
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
    i += length;
  }
  return out;
}

// A source saved by a current editor in UTF-8 or UTF-16 is refused, with the
// way to convert it; with --input-encoding it gives the very bytes its
// Shift-JIS twin gives. Shift-JIS that happens to be valid UTF-8 in places
// is converted as always.
TEST_F(Cli, SourcesInOtherEncodings) {
  const std::string shift_jis = ReadFile(kData / "calendar.rpk");
  const std::string utf8 = Cp932::ToUtf8(shift_jis);
  ASSERT_EQ(shift_jis, Cp932::FromUtf8(utf8));  // the twin holds the same text
  const std::string expected = ReadFile(kData / "calendar.kvd");
  // ﾃｽﾄ ｱｲ: half-width katakana pairs that are valid UTF-8 ("ýÄ±").
  const std::string katakana = "E:\xC3\xBD\xC4\xB1 E:x\r\n";
  const std::string katakana_kvd = "=?/?/? calendar\r\nD:\xC3\xBD\xC4\xB1 D:x\r\n";
  const std::string refused_utf8 =
      " は Shift-JIS ではなく UTF-8 で保存されているため、変換しません。UTF-8 から変換するには "
      "--input-encoding utf-8 を指定してください。";
  auto refused_utf16 = [](const std::string& order) {
    return " は Shift-JIS ではなく UTF-16 " + order +
           " で保存されているため、変換しません。UTF-16 " + order +
           " から変換するには --input-encoding utf-16 を指定してください。";
  };
  struct Case {
    const char* name;
    std::string source;
    std::string option;
    int code;
    std::string target;  // empty: none written
    std::string err;     // behind the source's full path
  };
  const Case cases[] = {
      {"utf-8", utf8, "", 1, "", refused_utf8},
      {"utf-8", utf8, "--input-encoding utf-8", 0, expected, ""},
      {"utf-8 mark", "\xEF\xBB\xBF" + utf8, "", 1, "", refused_utf8},
      {"utf-8 mark", "\xEF\xBB\xBF" + utf8, "--input-encoding UTF8", 0, expected, ""},
      {"utf-16 le", Utf16(utf8, false), "", 1, "", refused_utf16("LE")},
      {"utf-16 le", Utf16(utf8, false), "--input-encoding utf-16", 0, expected, ""},
      {"utf-16 be", Utf16(utf8, true), "", 1, "", refused_utf16("BE")},
      {"utf-16 be", Utf16(utf8, true), "--input-encoding utf-16", 0, expected, ""},
      {"shift-jis", shift_jis, "", 0, expected, ""},
      {"shift-jis", shift_jis, "--input-encoding cp932", 0, expected, ""},
      {"katakana", katakana, "", 0, katakana_kvd, ""},
      // Forced, a Shift-JIS source is no UTF-8 at all; a character code page
      // 932 lacks stops the file at its line.
      {"forced", shift_jis, "--input-encoding utf-8", 1, "",
       " の 1 行目は UTF-8 として読めません。"},
      {"unmappable", "E:\xE3\x81\x82\r\nx \xF0\x9F\x98\x80\r\n", "--input-encoding utf-8", 1, "",
       " の 2 行目の文字「\xF0\x9F\x98\x80」は Shift-JIS (CP932) にないため、変換できません。"},
  };
  for (const auto& c : cases) {
    // No trailing blank: Windows drops it from a folder's name.
    const fs::path folder =
        dir_ / PathText::FromUtf8(std::string(c.name) + (c.option.empty() ? "" : " " + c.option));
    fs::create_directories(folder);
    const fs::path source = folder / "calendar.rpk";
    std::ofstream(source, std::ios::binary) << c.source;
    const auto outcome = RunBinary(c.option + " \"" + PathText::ToUtf8(source) + "\"", dir_);
    EXPECT_EQ(c.code, outcome.code) << c.name << " " << c.option;
    const fs::path target = folder / "calendar.kvd";
    if (c.target.empty()) {
      EXPECT_FALSE(fs::exists(target)) << c.name << " " << c.option;
    } else {
      EXPECT_EQ(c.target, ReadFile(target)) << c.name << " " << c.option;
    }
    const std::string err = c.err.empty()
                                ? ""
                                : Text("rpk2kvd-cli: " + PathText::ToUtf8(source) + ": ファイル " +
                                       PathText::ToUtf8(source) + c.err + "\n");
    EXPECT_EQ(err, outcome.err) << c.name << " " << c.option;
  }
}

// No Windows-style options: "/q" is a file like any other.
TEST_F(Cli, SlashIsNoOptionPrefix) {
  const auto outcome = RunInProcess({"/q"});
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ(Text("rpk2kvd-cli: /q: ファイルがありません\n"), outcome.err);
}

TEST_F(Cli, GoesOnAfterAFailureAndExitsOne) {
  const fs::path good = Copy("header.rpk");
  const auto outcome = RunInProcess({PathText::ToUtf8(dir_ / "none.rpk"), PathText::ToUtf8(good)});
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ(Text("rpk2kvd-cli: " + PathText::ToUtf8(dir_ / "none.rpk") +
                 ": ファイルがありません\n"
                 "rpk2kvd-cli: 変換 1 件、スキップ 0 件、失敗 1 件\n"),
            outcome.err);
  EXPECT_TRUE(fs::exists(dir_ / "header.kvd"));
}

// A source that is its own target is refused and the batch goes on.
TEST_F(Cli, RefusesASourceThatIsItsOwnTarget) {
  const fs::path same = dir_ / "self.kvd";
  fs::copy_file(kData / "calendar.kvd", same);
  const fs::path next = Copy("header.rpk");
  const auto outcome = RunInProcess({PathText::ToUtf8(same), PathText::ToUtf8(next)});
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ(
      Text("rpk2kvd-cli: " + PathText::ToUtf8(same) + ": ファイル \"" + PathText::ToUtf8(same) +
           "\" は変換元と同じファイルのため、変換結果で上書きできません。\n"
           "rpk2kvd-cli: 変換 1 件、スキップ 0 件、失敗 1 件\n"),
      outcome.err);
  EXPECT_EQ(ReadFile(kData / "calendar.kvd"), ReadFile(same));
  EXPECT_EQ(ReadFile(kData / "header.kvd"), ReadFile(dir_ / "header.kvd"));
}

#ifndef _WIN32  // Windows names hold no control characters
// Every message stays one line, whatever the file name holds.
TEST_F(Cli, ControlCharactersInNamesAreEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb.rpk", "a\\nb.rpk"},
      {"c\r\td.rpk", "c\\r\\td.rpk"},
      {"\x1b[31mred\x7f.rpk", "\\x1b[31mred\\x7f.rpk"},
  };
  for (const auto& [name, shown] : cases) {
    const auto outcome = RunInProcess({(dir_ / name).string()});
    EXPECT_EQ(1, outcome.code);
    EXPECT_EQ("rpk2kvd-cli: " + (dir_ / shown).string() + ": ファイルがありません\n", outcome.err);
  }
  // The message itself names the path as well.
  const std::string name = "x\ny.rpk";
  std::ofstream(dir_ / name, std::ios::binary) << "x";
  fs::create_directories(dir_ / "x\ny.kvd");
  const auto outcome = RunInProcess({(dir_ / name).string()});
  EXPECT_EQ("rpk2kvd-cli: " + dir_.string() + "/x\\ny.rpk: ファイル \"" + dir_.string() +
                "/x\\ny.kvd\" を作成できません。Is a directory\n",
            outcome.err);
}
#endif

// Out of memory for one file (a 64 MB line under a 48 MB limit) is reported
// like any failure, and the next file is converted. AddressSanitizer reserves
// far more address space than any such limit, so only plain builds run it.
TEST_F(Cli, OutOfMemoryFailsOneFileNotTheBatch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs a build without AddressSanitizer";
#elif defined(_WIN32)
  GTEST_SKIP() << "no address-space limit for one command there";
#else
  {
    std::ofstream big(dir_ / "big.rpk", std::ios::binary);
    const std::string block(1 << 20, 'x');
    for (int i = 0; i < 64; ++i) big << block;
  }
  const fs::path next = Copy("header.rpk");
  const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
  const std::string command = "ulimit -v 49152; " + Binary() + " " + (dir_ / "big.rpk").string() +
                              " " + next.string() + " >" + out.string() + " 2>" + err.string();
  const int status = std::system(command.c_str());
  EXPECT_EQ(1, WEXITSTATUS(status));
  EXPECT_EQ("rpk2kvd-cli: " + (dir_ / "big.rpk").string() + ": メモリが不足しています。\n",
            ReadFile(err));
  EXPECT_EQ(ReadFile(kData / "header.kvd"), ReadFile(dir_ / "header.kvd"));
  EXPECT_FALSE(fs::exists(dir_ / "big.kvd"));
#endif
}

TEST_F(Cli, QuietSaysNothingAboutEmptyResults) {
  const auto outcome = RunInProcess({"--quiet", PathText::ToUtf8(Copy("empty.rpk"))});
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ("", outcome.err);
}

TEST_F(Cli, OutputPath) {
  const fs::path source = Copy("header.rpk");
  const auto outcome =
      RunInProcess({"-o", PathText::ToUtf8(dir_ / "out.txt"), PathText::ToUtf8(source)});
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ(ReadFile(kData / "header.kvd"), ReadFile(dir_ / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "header.kvd"));
}

TEST_F(Cli, UsageErrorsExitTwo) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "変換するファイルを指定してください。"},
      {{"--no-such-option", "a.rpk"}, "使えないオプションです: --no-such-option"},
      {{"--bogus"}, "使えないオプションです: --bogus"},
      {{"-o", "x.kvd", "a.rpk", "b.rpk"},
       "-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。"},
      {{"-o"}, "-o (--output) の後に出力先のパスを指定してください。"},
      {{"-o", "", "a.rpk"}, "-o (--output) の出力先のパスが空です。"},
      {{"-o", "x.kvd", "."},
       "-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。"},
      {{"--no-clobber", "--backup", "a.rpk"}, "--no-clobber と --backup は同時に指定できません。"},
      {{"-n", "-o", "-", "a.rpk"}, "-n (--dry-run) と -o - は同時に指定できません。"},
      {{"-j", "two", "a.rpk"}, "-j (--jobs) には 0 以上の整数を指定してください: two"},
      {{"-j", "-1", "a.rpk"}, "-j (--jobs) には 0 以上の整数を指定してください: -1"},
      {{"-j"}, "-j (--jobs) の後に同時に変換するファイルの数を指定してください。"},
      {{"a.rpk", "-j"}, "-j (--jobs) の後に同時に変換するファイルの数を指定してください。"},
      {{"a.rpk", "--output"}, "-o (--output) の後に出力先のパスを指定してください。"},
      // The value taken is the next argument, whatever it looks like.
      {{"-j", "-q", "a.rpk"}, "-j (--jobs) には 0 以上の整数を指定してください: -q"},
      // Given twice: neither value is taken silently.
      {{"-o", "x", "-o", "y", "a.rpk"},
       "-o (--output) が 2 回以上指定されています。1 回だけ指定してください。"},
      {{"-ox", "--output=y", "a.rpk"},
       "-o (--output) が 2 回以上指定されています。1 回だけ指定してください。"},
      {{"-j", "1", "-j", "2", "a.rpk"},
       "-j (--jobs) が 2 回以上指定されています。1 回だけ指定してください。"},
      {{"-j", "1", "-j"}, "-j (--jobs) の後に同時に変換するファイルの数を指定してください。"},
      // "--" ends the options; it is no unknown option itself.
      {{"--"}, "変換するファイルを指定してください。"},
      {{"--bogus", "--", "a.rpk"}, "使えないオプションです: --bogus"},
  };
  for (const auto& c : cases) {
    const auto outcome = RunInProcess(c.args);
    EXPECT_EQ(2, outcome.code);
    EXPECT_EQ(Text(UsageError(c.message)), outcome.err);
  }
}

// The same through the real binary, where the arguments come from the
// system's command line.
TEST_F(Cli, UsageErrorsFromTheBinary) {
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"-o x -o y a.rpk", "-o (--output) が 2 回以上指定されています。1 回だけ指定してください。"},
      {"-j 1 -j 2 a.rpk", "-j (--jobs) が 2 回以上指定されています。1 回だけ指定してください。"},
      {"a.rpk -j", "-j (--jobs) の後に同時に変換するファイルの数を指定してください。"},
      {"-j abc a.rpk", "-j (--jobs) には 0 以上の整数を指定してください: abc"},
      {"--bogus a.rpk", "使えないオプションです: --bogus"},
  };
  for (const auto& c : cases) {
    const auto outcome = RunBinary(c.args, dir_);
    EXPECT_EQ(2, outcome.code) << c.args;
    EXPECT_EQ(Text(UsageError(c.message)), outcome.err) << c.args;
    EXPECT_EQ("", outcome.out) << c.args;
  }
}

TEST_F(Cli, HelpAndVersion) {
  EXPECT_EQ(Text("rpk2kvd-cli 1.3.1.6\n"), RunInProcess({"--version"}).out);
  const auto help = RunBinary("--help", dir_);
  EXPECT_EQ(0, help.code);
  EXPECT_NE(std::string::npos, help.out.find("--output")) << help.out;
}

// A source behind a folder the user may not enter, a loop of links or a
// name too long is reported with the system's reason, not as missing.
// (Windows: no links and no POSIX modes in the tests.)
#ifndef _WIN32
TEST_F(Cli, UnreachableSourcesThroughTheBinary) {
  fs::create_symlink("loop", dir_ / "loop");
  fs::create_directory(dir_ / "locked");
  Copy("header.rpk", "locked/a.rpk");
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
  const std::string too_long = std::string(300, 'a') + ".rpk";
  // Root enters every folder: the locked row runs as nobody.
  std::string as_user;
  if (::geteuid() == 0) {
    if (RunCommand("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "root without setpriv";
    as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  const struct {
    fs::path source;
    std::string before;  // in front of the binary
    int error;
  } cases[] = {
      {dir_ / "loop" / "a.rpk", "", ELOOP},
      {dir_ / too_long, "", ENAMETOOLONG},
      {dir_ / "locked" / "a.rpk", as_user, EACCES},
  };
  for (const auto& c : cases) {
    const std::string arg = PathText::ToUtf8(c.source);
    const auto outcome = RunBinary("\"" + arg + "\"", dir_, c.before);
    EXPECT_EQ(1, outcome.code) << arg;
    EXPECT_EQ("rpk2kvd-cli: " + arg + ": " +
                  TextLines::OpenError(c.source, SystemErrors::Text(c.error)).what() + "\n",
              outcome.err);
  }
}
#endif

// "/?" asks for the help on Windows, as with the system's own tools;
// elsewhere it is a path like any other.
TEST_F(Cli, SlashQuestionMark) {
  const auto outcome = RunInProcess({"/?"});
#ifdef _WIN32
  EXPECT_EQ(0, outcome.code);
  EXPECT_EQ(RunInProcess({"--help"}).out, outcome.out);
  EXPECT_EQ("", outcome.err);
#else
  EXPECT_EQ(1, outcome.code);
  EXPECT_EQ("rpk2kvd-cli: /?: ファイルがありません\n", outcome.err);
#endif
}

// Names without a folder, in the current folder, where the targets exist
// from the run before.
TEST_F(Cli, BareNamesTwice) {
  Copy("calendar.rpk", "a.rpk");
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  for (int round = 1; round <= 2; ++round) {
    const auto beside = RunInProcess({"a.rpk"});
    EXPECT_EQ(0, beside.code) << round << beside.err;
    const auto output = RunInProcess({"-o", "out.kvd", "a.rpk"});
    EXPECT_EQ(0, output.code) << round << output.err;
  }
  fs::current_path(before);
  const std::string expected = ReadFile(kData / "calendar.kvd");
  const std::string header = "=?/?/? calendar\r\n";
  EXPECT_EQ("=?/?/? a\r\n" + expected.substr(header.size()), ReadFile(dir_ / "a.kvd"));
  EXPECT_EQ(ReadFile(dir_ / "a.kvd"), ReadFile(dir_ / "out.kvd"));
}

// Batches run the real binary on folder trees below dir_/w (the binary's
// streams go to dir_).
class Batch : public Cli {
 protected:
  struct Node {
    std::string path;  // below w, with "/"
    std::string bytes;
    enum Kind { kFile, kLink, kFolder } kind = kFile;  // a link holds its target in bytes
  };

  static std::string Data(const std::string& name) { return ReadFile(kData / name); }

  fs::path In(const std::string& relative) const {
    return (dir_ / "w" / PathText::FromUtf8(relative)).make_preferred();
  }
  std::string Shown(const std::string& relative) const { return PathText::ToUtf8(In(relative)); }
  std::string Quoted(const std::string& relative) const { return "\"" + Shown(relative) + "\""; }

  // Makes the tree; false when a link cannot be made here.
  bool Make(const std::vector<Node>& nodes) {
    fs::remove_all(dir_ / "w");
    fs::create_directories(dir_ / "w");
    for (const auto& node : nodes) {
      const fs::path path = In(node.path);
      fs::create_directories(path.parent_path());
      if (node.kind == Node::kFolder) {
        fs::create_directories(path);
      } else if (node.kind == Node::kLink) {
        std::error_code ec;
        fs::create_symlink(PathText::FromUtf8(node.bytes), path, ec);
        if (ec) return false;
      } else {
        std::ofstream(path, std::ios::binary) << node.bytes;
      }
    }
    return true;
  }

  // Every entry below w: a file's bytes, a link's target, "<folder>".
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> entries;
    const fs::path top = dir_ / "w";
    for (fs::recursive_directory_iterator it(top), end; it != end; ++it) {
      std::string relative = PathText::ToUtf8(fs::relative(it->path(), top).generic_u8string());
      if (it->is_symlink()) {
        entries[relative] = "-> " + PathText::ToUtf8(fs::read_symlink(it->path()));
      } else if (it->is_directory()) {
        entries[relative] = "<folder>";
      } else {
        entries[relative] = ReadFile(it->path());
      }
    }
    return entries;
  }

  std::string Lines(const std::vector<std::string>& lines) const {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return Text(text);
  }
};

// Folder trees through the real binary: which files become targets, in which
// order the messages come, and what the summary counts.
TEST_F(Batch, FolderTrees) {
  const std::string summary = "rpk2kvd-cli: 変換 ";
  const struct {
    const char* what;
    std::vector<Node> tree;
    std::string options;
    std::vector<std::string> files;  // below w
    int code;
    std::map<std::string, std::string> targets;  // what the run adds
    std::vector<std::string> err;                // "{NAME}" stands for the path of NAME
  } cases[] = {
      {"one folder: sources in any case, not the subfolder's, nor other files",
       {{"t/calendar.rpk", Data("calendar.rpk")},
        {"t/HEADER.RPK", Data("header.rpk")},
        {"t/linebreaks.Rpk", Data("linebreaks.rpk")},
        {"t/notes.txt", Data("calendar.rpk")},
        {"t/rpk", Data("calendar.rpk")},
        {"t/sub/unclosed.rpk", Data("unclosed.rpk")}},
       "",
       {"t"},
       0,
       {{"t/calendar.kvd", Data("calendar.kvd")},
        {"t/HEADER.kvd", Data("header.kvd")},
        {"t/linebreaks.kvd", Data("linebreaks.kvd")}},
       {summary + "3 件、スキップ 0 件、失敗 0 件"}},
      {"-r: the subfolders too",
       {{"t/calendar.rpk", Data("calendar.rpk")},
        {"t/a/b/c/unclosed.rpk", Data("unclosed.rpk")},
        {"t/z/header.rpk", Data("header.rpk")},
        {"t/empty", "", Node::kFolder}},
       "-r",
       {"t"},
       0,
       {{"t/calendar.kvd", Data("calendar.kvd")},
        {"t/a/b/c/unclosed.kvd", Data("unclosed.kvd")},
        {"t/z/header.kvd", Data("header.kvd")}},
       {summary + "3 件、スキップ 0 件、失敗 0 件"}},
      {"failures and empty results in name order, folders and names mixed; a source named "
       "twice is converted once",
       {{"t/b/marker_first.rpk", Data("marker_first.rpk")},
        {"t/a/empty.rpk", Data("empty.rpk")},
        {"t/c/nested_parentheses.rpk", Data("nested_parentheses.rpk")},
        {"t/nul_inside.rpk", Data("nul_inside.rpk")}},
       "-r",
       {"t", "none.rpk", "t/c/nested_parentheses.rpk"},
       1,
       {{"t/c/nested_parentheses.kvd", Data("nested_parentheses.kvd")}},
       {"rpk2kvd-cli: {t/a/empty.rpk}: 変換結果が空のため、ファイルは書き込みませんでした",
        "rpk2kvd-cli: {t/b/marker_first.rpk}: リストのインデックスが範囲を超えています (-1)",
        "rpk2kvd-cli: {t/nul_inside.rpk}: ファイル {t/nul_inside.rpk} のオフセット 3 に NUL "
        "文字があり、その後ろのデータが失われるため読み込めません。",
        "rpk2kvd-cli: {none.rpk}: ファイルがありません",
        "rpk2kvd-cli: {t/c/nested_parentheses.rpk}: \"{t/c/nested_parentheses.kvd}\" には先に "
        "\"{t/c/nested_parentheses.rpk}\" の変換結果を書き込むため、変換しませんでした (1 "
        "つのファイルに書き込むのは、そこを出力先とする最初のファイルだけです)",
        summary + "2 件、スキップ 0 件、失敗 4 件"}},
      {"a folder without sources is said, and is no failure",
       {{"t/empty", "", Node::kFolder}, {"t/other/notes.txt", "x"}},
       "-r",
       {"t/empty", "t/other"},
       0,
       {},
       {"rpk2kvd-cli: {t/empty}: 変換するファイル (.rpk) がありません",
        "rpk2kvd-cli: {t/other}: 変換するファイル (.rpk) がありません",
        summary + "0 件、スキップ 0 件、失敗 0 件"}},
      // Windows lets only some users make links: the row is left out there.
      {"links: a loop is not followed, a link to a file is converted",
       {{"t/header.rpk", Data("header.rpk")},
        {"t/sub/up", "..", Node::kLink},
        {"t/sub/linked.rpk", "../header.rpk", Node::kLink},
        {"t/sub/nowhere.rpk", "missing.rpk", Node::kLink}},
       "-r",
       {"t"},
       0,
       {{"t/header.kvd", Data("header.kvd")}, {"t/sub/linked.kvd", Data("header.kvd")}},
       {summary + "2 件、スキップ 0 件、失敗 0 件"}},
  };
  for (const auto& c : cases) {
    if (!Make(c.tree)) {
      std::cout << "left out (no links here): " << c.what << "\n";
      continue;
    }
    auto expected = Snapshot();
    for (const auto& [path, bytes] : c.targets) expected[path] = bytes;
    std::string args = c.options;
    for (const auto& file : c.files) args += " " + Quoted(file);
    const auto outcome = RunBinary(args, dir_);
    EXPECT_EQ(c.code, outcome.code) << c.what;
    EXPECT_EQ(expected, Snapshot()) << c.what;
    std::vector<std::string> err;
    for (std::string line : c.err) {
      for (std::size_t open; (open = line.find('{')) != std::string::npos;) {
        const std::size_t close = line.find('}', open);
        line.replace(open, close - open + 1, Shown(line.substr(open + 1, close - open - 1)));
      }
      err.push_back(line);
    }
    EXPECT_EQ(Lines(err), outcome.err) << c.what;
    EXPECT_EQ("", outcome.out) << c.what;
  }
}

// Existing targets: kept with --no-clobber, kept under a backup name that
// no earlier backup has with --backup, and when keeping the backup fails,
// the old target stays under its own name.
TEST_F(Batch, ExistingTargets) {
  const std::vector<Node> tree = {
      {"t/calendar.rpk", Data("calendar.rpk")},
      {"t/calendar.kvd", "edited"},
      {"t/header.rpk", Data("header.rpk")},
  };
  const std::string calendar = "rpk2kvd-cli: " + Shown("t/calendar.rpk") + ": ";
  const struct {
    const char* what;
    std::vector<Node> more;
    std::string options;
    int code;
    std::map<std::string, std::string> changed;
    std::string err;  // the first line
  } cases[] = {
      {"--no-clobber",
       {},
       "--no-clobber",
       0,
       {{"t/header.kvd", Data("header.kvd")}},
       calendar + "ファイル " + Quoted("t/calendar.kvd") + " は既にあるため、変換しませんでした"},
      {"--no-clobber -q: skipped without a word",
       {},
       "--no-clobber -q",
       0,
       {{"t/header.kvd", Data("header.kvd")}},
       ""},
      {"--backup: an older backup stays, the new one takes the next number",
       {{"t/calendar.kvd.bak", "older"}},
       "--backup",
       0,
       {{"t/header.kvd", Data("header.kvd")},
        {"t/calendar.kvd", Data("calendar.kvd")},
        {"t/calendar.kvd.bak.001", "edited"}},
       "rpk2kvd-cli: 変換 2 件、スキップ 0 件、失敗 0 件"},
      {"--backup: a folder in the backup's place stops the replace",
       {{"t/calendar.kvd.bak/keep", "x"}},
       "--backup",
       1,
       {{"t/header.kvd", Data("header.kvd")}},
       calendar + "ファイル \""},
      {"neither: the target is replaced",
       {},
       "",
       0,
       {{"t/header.kvd", Data("header.kvd")}, {"t/calendar.kvd", Data("calendar.kvd")}},
       "rpk2kvd-cli: 変換 2 件、スキップ 0 件、失敗 0 件"},
  };
  for (const auto& c : cases) {
    std::vector<Node> nodes = tree;
    nodes.insert(nodes.end(), c.more.begin(), c.more.end());
    Make(nodes);
    auto expected = Snapshot();
    for (const auto& [path, bytes] : c.changed) expected[path] = bytes;
    const auto outcome = RunBinary(c.options + " " + Quoted("t"), dir_);
    EXPECT_EQ(c.code, outcome.code) << c.what << outcome.err;
    EXPECT_EQ(expected, Snapshot()) << c.what;
    const std::string err = Text(c.err);
    EXPECT_EQ(err, outcome.err.substr(0, err.size())) << c.what << outcome.err;
  }
}

// The plan on trees that are the same on every system: one target reached
// twice (a file named twice, by "./"), a target that already holds the
// result, --backup run again after the user's edit. The dry run before
// predicts the real run's summary and exit code and writes nothing.
TEST_F(Batch, PlanComesTrue) {
  const std::vector<Node> tree = {{"t/a.rpk", Data("calendar.rpk")}, {"t/a.kvd", "edited"}};
  const std::string conflict = "rpk2kvd-cli: " + Shown("t/./a.rpk") + ": " + Quoted("t/./a.kvd") +
                               " には先に " + Quoted("t/a.rpk") +
                               " の変換結果を書き込むため、変換しませんでした";
  const struct {
    const char* what;
    std::string args;
    int runs;  // the same command, with "edited again" in a.kvd between runs
    int code;
    std::map<std::string, std::string> changed;  // after the last run; "" stands for the result
    std::string summary;                         // of the last run
    std::string first;                           // the last run's first line
  } cases[] = {
      {"one file named twice",
       "--backup " + Quoted("t/a.rpk") + " " + Quoted("t/a.rpk"),
       1,
       1,
       {{"t/a.kvd", ""}, {"t/a.kvd.bak", "edited"}},
       "変換 1 件、スキップ 0 件、失敗 1 件",
       "rpk2kvd-cli: " + Shown("t/a.rpk") + ": " + Quoted("t/a.kvd") + " には先に " +
           Quoted("t/a.rpk") + " の変換結果を書き込むため"},
      {"one target by \"./\"",
       "-j 2 " + Quoted("t/a.rpk") + " " + Quoted("t/./a.rpk"),
       1,
       1,
       {{"t/a.kvd", ""}},
       "変換 1 件、スキップ 0 件、失敗 1 件",
       conflict},
      {"--backup again after an edit: a second backup",
       "--backup " + Quoted("t"),
       2,
       0,
       {{"t/a.kvd", ""}, {"t/a.kvd.bak", "edited"}, {"t/a.kvd.bak.001", "edited again"}},
       "変換 1 件、スキップ 0 件、失敗 0 件",
       "rpk2kvd-cli: 変換 1 件"},
      {"--backup again without an edit: left alone, no backup",
       "--backup " + Quoted("t"),
       -2,
       0,
       {{"t/a.kvd", ""}, {"t/a.kvd.bak", "edited"}},
       "変換 0 件、スキップ 1 件、失敗 0 件",
       "rpk2kvd-cli: " + Shown("t/a.rpk") + ": ファイル " + Quoted("t/a.kvd") +
           " は既に変換結果と同じ内容のため、書き込みませんでした"},
  };
  const std::string result = [&] {
    Make({{"t/a.rpk", Data("calendar.rpk")}});
    return RunBinary("-o - " + Quoted("t/a.rpk"), dir_).out;
  }();
  auto summary_of = [](const std::string& err) {
    const std::size_t at = err.rfind(Text("rpk2kvd-cli: 変換 "));
    return at == std::string::npos ? std::string() : err.substr(at);
  };
  for (const auto& c : cases) {
    Make(tree);
    const int runs = c.runs < 0 ? -c.runs : c.runs;
    for (int run = 1; run < runs; ++run) {
      RunBinary(c.args, dir_);
      if (c.runs > 0) std::ofstream(In("t/a.kvd"), std::ios::binary) << "edited again";
    }
    const auto before = Snapshot();
    const auto dry = RunBinary("-n " + c.args, dir_);
    EXPECT_EQ(before, Snapshot()) << c.what;
    const auto real = RunBinary(c.args, dir_);
    EXPECT_EQ(c.code, real.code) << c.what << real.err;
    EXPECT_EQ(c.code, dry.code) << c.what << dry.err;
    EXPECT_EQ(Text("rpk2kvd-cli: " + c.summary + "\n"), summary_of(real.err)) << c.what;
    EXPECT_EQ(summary_of(real.err), summary_of(dry.err)) << c.what;
    const std::string first = Text(c.first);
    EXPECT_EQ(first, real.err.substr(0, first.size())) << c.what << real.err;
    auto expected = before;
    expected.erase("t/a.kvd");
    for (const auto& [path, bytes] : c.changed) expected[path] = bytes.empty() ? result : bytes;
    EXPECT_EQ(expected, Snapshot()) << c.what;
  }
}

// A dry run says what the run would do and leaves every byte as it was.
TEST_F(Batch, DryRunWritesNothing) {
  Make({{"t/calendar.rpk", Data("calendar.rpk")},
        {"t/calendar.kvd", "edited"},
        {"t/header.rpk", Data("header.rpk")},
        {"t/header.kvd", "edited"},
        {"t/sub/empty.rpk", ""},
        {"t/sub/marker_first.rpk", Data("marker_first.rpk")},
        {"t/sub/unclosed.rpk", Data("unclosed.rpk")}});
  const auto before = Snapshot();
  const std::string calendar = Shown("t/calendar.rpk") + ": " + Quoted("t/calendar.kvd");
  const std::string header = Shown("t/header.rpk") + ": " + Quoted("t/header.kvd");
  // Text, as every message: redirected on Windows, in the console's code page with CR LF.
  const std::string others =
      Shown("t/sub/empty.rpk") + ": 変換結果が空のため、ファイルは書き込みません\n" +
      Shown("t/sub/marker_first.rpk") +
      ": 失敗します: リストのインデックスが範囲を超えています (-1)\n" +
      Shown("t/sub/unclosed.rpk") + ": " + Quoted("t/sub/unclosed.kvd") + " を作成します (2 行)\n";
  const struct {
    std::string options;
    std::vector<std::string> lines;
    std::string summary;
  } cases[] = {
      {"-n -r",
       {calendar + " を置き換えます (12 行)", header + " を置き換えます (2 行)"},
       "変換 4 件、スキップ 0 件、失敗 1 件"},
      {"--dry-run -r --backup",
       {calendar + " を置き換えます (12 行、元のファイルは \"" + Shown("t/calendar.kvd") +
            ".bak\" に残します)",
        header + " を置き換えます (2 行、元のファイルは \"" + Shown("t/header.kvd") +
            ".bak\" に残します)"},
       "変換 4 件、スキップ 0 件、失敗 1 件"},
      {"-n -r --no-clobber",
       {calendar + " は既にあるため、変換しません", header + " は既にあるため、変換しません"},
       "変換 2 件、スキップ 2 件、失敗 1 件"},
  };
  for (const auto& c : cases) {
    const auto outcome = RunBinary(c.options + " " + Quoted("t"), dir_);
    EXPECT_EQ(1, outcome.code) << c.options;
    EXPECT_EQ(before, Snapshot()) << c.options;
    EXPECT_EQ(Text(c.lines[0] + "\n" + c.lines[1] + "\n" + others), outcome.out) << c.options;
    EXPECT_EQ(Text("rpk2kvd-cli: " + c.summary + "\n"), outcome.err) << c.options;
  }
}

// Several files at once give what one at a time gives, byte for byte, in the
// same order.
TEST_F(Batch, JobsChangeNothingButTheTime) {
  const char* const sources[] = {"calendar", "header",       "linebreaks", "nested_parentheses",
                                 "unclosed", "marker_first", "empty",      "nul_inside"};
  std::vector<Node> tree;
  for (int i = 0; i < 48; ++i) {
    const std::string name = sources[i % std::size(sources)];
    tree.push_back({"t/" + std::to_string(i / 10) + "/" + name + std::to_string(i) + ".rpk",
                    Data(name + ".rpk")});
  }
  // Two sources with one target: the first in name order is converted, the
  // later one refused, with any number at once.
  tree.push_back({"t/9/same.RPK", Data("calendar.rpk")});
  tree.push_back({"t/9/same.rpk", Data("unclosed.rpk")});
  for (const char* options : {"-r", "-r -n", "-r --no-clobber"}) {
    Make(tree);
    const auto one = RunBinary(std::string(options) + " -j 1 " + Quoted("t"), dir_);
    const auto one_tree = Snapshot();
    Make(tree);
    const auto several = RunBinary(std::string(options) + " -j 4 " + Quoted("t"), dir_);
    EXPECT_EQ(1, one.code) << options;
    EXPECT_EQ(one.code, several.code) << options;
    EXPECT_EQ(one.out, several.out) << options;
    EXPECT_EQ(one.err, several.err) << options;
    EXPECT_EQ(one_tree, Snapshot()) << options;
    // Windows file names differ in more than case: there the two are one file.
    const bool two = !fs::equivalent(In("t/9/same.RPK"), In("t/9/same.rpk"));
    EXPECT_NE(std::string::npos, one.err.find(Text(std::string("変換 37 件、スキップ 0 件、失敗 ") +
                                                   (two ? "13" : "12") + " 件")))
        << options << one.err;
  }
}

}  // namespace
