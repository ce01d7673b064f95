// Throughput and peak memory of a conversion, against a copy of the same
// file through memory (cat), measured side by side. Usage:
// convert_bench [MEGABYTES] [PATH-TO-rpk2kvd-cli]
// convert_bench --batch [FILES] [PATH-TO-rpk2kvd-cli]   (2,000 and 10,000 without FILES)
// convert_bench --rules [MEGABYTES]   (the rules alone)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ByteScan.h"
#include "ConversionRun.h"
#include "ConvertLines.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Code page 932 words for the memo texts.
const char* const kWords[] = {
    "\x89\xEF\x8B\x63",                          // 会議
    "\x91\xC5\x82\xBF\x8D\x87\x82\xED\x82\xB9",  // 打ち合わせ
    "\x8F\x6F\x92\xA3",                          // 出張
    "\x95\x5C\x8C\x76\x8E\x5A",                  // 表計算
    "\x83\x5C\x83\x74\x83\x67",                  // ソフト
    "\x97\x5C\x92\xE8",                          // 予定
    "\x8E\xF3\x95\x74\x81\x45\x8A\x6D\x94\x46",  // 受付・確認
    "\x81\x60\x31\x38\x3A\x30\x30",              // ～18:00
    "lunch",
    "memo",
    "room 3",
};

std::string Generate(std::size_t bytes) {
  std::mt19937 random(42);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  auto words = [&](std::string& out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 0) out += ' ';
      out += kWords[pick(std::size(kWords))];
    }
  };
  std::string text;
  text.reserve(bytes + 256);
  while (text.size() < bytes) {
    char date[32];
    std::snprintf(date, sizeof date, "%04zu/%02zu/%02zu ", 2000 + pick(30), 1 + pick(12),
                  1 + pick(28));
    const std::size_t kind = pick(100);
    if (kind < 5) text += "E:";
    text += date;
    text += '"';
    words(text, 1 + pick(4));
    text += '"';
    if (kind >= 5 && kind < 20) {
      text += " &f($c";
      text += std::to_string(pick(16));
      text += ',';
      words(text, 1 + pick(2));
      text += ")";
    }
    if (kind < 5) text += " E:next";
    text += "\r\n";
    if (pick(10) == 0) {
      text += "%\r\n";
      for (std::size_t n = 1 + pick(4); n > 0; --n) {
        words(text, 1 + pick(6));
        text += " \"x\"\r\n";
      }
      text += "%\r\n";
    }
  }
  return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// Runs a command, its standard output into `out` when given; returns its
// wall time and peak resident memory in MB.
std::pair<double, double> RunChild(const std::vector<std::string>& argv,
                                   const char* out = nullptr) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  const auto start = Clock::now();
  // posix_spawn, not fork: a forked child would count this process's memory
  // in its own peak until it execs.
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss / 1024.0};
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class NullSink : public conversion::TargetSink {
 public:
  void Line(std::string_view line) override { bytes += line.size() + 2; }
  void Lines(std::string_view lines) override { bytes += lines.size(); }
  // As the file's sink does: long lines go out in parts.
  bool TakesParts() const override { return true; }
  void Part(std::string_view front) override { bytes += front.size(); }
  std::size_t bytes = 0;
};

// Time of the pass alone over `text`, in seconds.
double ConvertSeconds(std::string_view text, std::size_t* out_bytes = nullptr) {
  NullSink sink;
  const auto start = Clock::now();
  conversion::LineConverter converter("bench", sink);
  for (std::string_view rest = text; !rest.empty();) converter.AddText(rest, std::size_t{1} << 40);
  converter.Finish();
  const double seconds = Seconds(start);
  if (out_bytes != nullptr) *out_bytes = sink.bytes;
  return seconds;
}

// Migration of a folder of many small sources, as a user runs it
// (`rpk2kvd-cli -q DIR`), against the copy of the same folder that is just as
// durable: `cp -a DIR COPY && sync -f COPY` on the disk, and `cp -a` in
// memory (tmpfs), where a sync costs nothing. Alternating rounds, medians.
void BatchOf(std::size_t files, int rounds, const std::string& cli) {
  struct Place {
    fs::path dir;
    const char* what;
    bool synced;  // the copy waits for the disk
  };
  std::vector<Place> places = {{fs::temp_directory_path() / "rpk-bench-batch", "disk", true}};
  if (fs::is_directory("/dev/shm")) {
    places.push_back({fs::path("/dev/shm") / ("rpk-bench-batch-" + std::to_string(::getpid())),
                      "memory", false});
  }
  const std::string text = Generate(6 << 10);
  for (const Place& place : places) {
    const fs::path in = place.dir / "in";
    fs::remove_all(place.dir);
    fs::create_directories(in);
    for (std::size_t i = 0; i < files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "%05zu.rpk", i);
      WriteFile(in / name, text.substr(0, text.find('\n', 2048 + i * 397 % 4096) + 1));
    }
    const std::string copy = (place.dir / "copy").string();
    const std::string copy_command = "cp -a '" + in.string() + "' '" + copy + "'" +
                                     (place.synced ? " && sync -f '" + copy + "'" : "");
    auto remove_targets = [&] {
      for (const auto& entry : fs::directory_iterator(in)) {
        if (entry.path().extension() == ".kvd") fs::remove(entry.path());
      }
    };
    // Sources and the folder on the disk before the first round.
    RunChild({"sync", "-f", in.string()});
    std::vector<double> runs, copies, ratios;
    for (int round = 0; round < rounds; ++round) {
      fs::remove_all(copy);
      copies.push_back(RunChild({"sh", "-c", copy_command}).first);
      remove_targets();
      runs.push_back(RunChild({cli, "-q", in.string()}).first);
      ratios.push_back(runs.back() / copies.back());
    }
    std::printf("%6zu files, %-6s (%s): rpk2kvd-cli -q %7.2f s, %-22s %7.2f s: %5.1fx\n", files,
                place.what, place.dir.parent_path().c_str(), Median(runs),
                place.synced ? "cp -a && sync -f" : "cp -a", Median(copies), Median(ratios));
    std::fflush(stdout);
    fs::remove_all(place.dir);
  }
}

int Batch(const std::vector<std::size_t>& counts, const std::string& cli) {
  std::printf(
      "sources of 2 to 6 kB in one folder; medians of alternating rounds "
      "(goal: within 2x, not more than 3x)\n");
  for (const std::size_t files : counts) BatchOf(files, files > 5000 ? 1 : 3, cli);
  return 0;
}

// Pathological lines must cost what ordinary text costs, not more.
void PrintPathologicalLines() {
  struct Case {
    const char* what;
    std::string text;
  };
  std::string lead(10 << 20, '\x81');
  std::string block = "x\r\n%\r\n";
  for (int i = 0; i < 1000000; ++i) block += "memo \"q\"\r\n";
  block += "%\r\n";
  auto repeat = [](std::string_view unit, std::size_t bytes) {
    std::string s;
    while (s.size() < bytes) s += unit;
    return s;
  };
  const Case cases[] = {
      {"10 MB line of \"E:\"", repeat("E:", 10 << 20)},
      {"10 MB line of \"&f(\"", repeat("&f(", 10 << 20)},
      {"10 MB line of \"&f($a,\"", repeat("&f($a,", 10 << 20) + ")"},
      {"10 MB line of lead bytes", lead + "&f($a,b)"},
      {"a million-line block on one line", block},
  };
  for (const auto& c : cases) {
    // The best of three: a shared machine only ever adds time.
    double s = ConvertSeconds(c.text);
    for (int i = 0; i < 2; ++i) s = std::min(s, ConvertSeconds(c.text));
    std::printf("%-36s %8.0f MB/s\n", c.what, c.text.size() / 1048576.0 / s);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "--batch") {
    const fs::path self = fs::canonical("/proc/self/exe");
    std::vector<std::size_t> counts = {2000, 10000};
    if (argc > 2) counts = {std::strtoul(argv[2], nullptr, 10)};
    return Batch(counts, argc > 3 ? argv[3] : (self.parent_path() / "rpk2kvd-cli").string());
  }
  if (argc == 4 && std::string_view(argv[1]) == "--generate") {
    WriteFile(argv[3], Generate(std::strtoul(argv[2], nullptr, 10) << 20));
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--long-line") {
    // One line of that many megabytes with a call in it, then a block that
    // joins onto it, then half as many megabytes of ordinary lines (which
    // share the long line's grown block).
    const std::size_t bytes = std::strtoul(argv[2], nullptr, 10) << 20;
    std::string text = "&f($a,b) " + std::string(bytes, 'x') + " \"\r\n%\r\nmemo\r\n%\r\n";
    while (text.size() < bytes + bytes / 2) text += "2026/01/01 \"memo\" &f($c,d)\r\n";
    WriteFile(argv[3], text);
    return 0;
  }
  if (argc == 4 && std::string_view(argv[1]) == "--long-block-line") {
    // The same size of line inside a block, with double quotes and lead
    // bytes in it and a LF behind it, and the same lines behind the block.
    const std::size_t bytes = std::strtoul(argv[2], nullptr, 10) << 20;
    std::string text = "2026/01/01 memo\r\n%\r\n";
    while (text.size() < bytes) text += "x \"\x97\x5C\x92\xE8\" ";
    text += "\n%\r\n";
    while (text.size() < bytes + bytes / 2) text += "2026/01/01 \"memo\" &f($c,d)\r\n";
    WriteFile(argv[3], text);
    return 0;
  }
  if (argc >= 2 && std::string_view(argv[1]) == "--rules") {
    // The rules alone, one thread, text in memory: best of five.
    const std::size_t megabytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    const std::string text = Generate(megabytes << 20);
    double s = ConvertSeconds(text);
    for (int i = 0; i < 4; ++i) s = std::min(s, ConvertSeconds(text));
    std::printf("convert  %8.0f MB/s (the rules alone, text in memory)\n",
                static_cast<double>(megabytes) / s);
    PrintPathologicalLines();
    return 0;
  }
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const fs::path self = fs::canonical("/proc/self/exe");
  const std::string cli = argc > 2 ? argv[2] : (self.parent_path() / "rpk2kvd-cli").string();
  const fs::path dir = fs::temp_directory_path() / "rpk-bench";
  fs::create_directories(dir);
  const fs::path source = dir / "bench.rpk";
  const double mb = static_cast<double>(megabytes);

  std::printf("source: %zu MB of generated calendar lines in %s\n", megabytes, source.c_str());
  // A child writes the source, and the whole runs come first, so that this
  // process is still small: a spawned child counts the peak memory of its
  // parent's address space in its own.
  RunChild({self.string(), "--generate", std::to_string(megabytes), source.string()});
  const std::string copy = (dir / "copy.rpk").string();
  const std::string out = (dir / "out.kvd").string();
  // Machines are shared and noisy: only a ratio measured side by side holds.
  // cat reads every byte into memory and writes it back, as a converter
  // must; cp copies inside the kernel and never does. The converter also
  // waits for its result to reach the disk before it replaces the target,
  // which cat does not: dd with conv=fsync is the copy that does.
  std::vector<double> run_s, cat_s, synced_s, cp_s, ratios, synced_ratios;
  double peak_mb = 0;
  for (int i = 0; i < 5; ++i) {
    cat_s.push_back(RunChild({"cat", source.string()}, copy.c_str()).first);
    // A target that already holds the result is left alone, unwritten and
    // unsynced: each run writes a new one, as the copies do.
    fs::remove(out);
    const auto [seconds, peak] = RunChild({cli, "-o", out, source.string()});
    run_s.push_back(seconds);
    ratios.push_back(seconds / cat_s.back());
    peak_mb = std::max(peak_mb, peak);
    synced_s.push_back(RunChild({"dd", "if=" + source.string(), "of=" + copy, "bs=1M", "conv=fsync",
                                 "status=none"})
                           .first);
    synced_ratios.push_back(seconds / synced_s.back());
    cp_s.push_back(RunChild({"cp", source.string(), copy}).first);
  }
  std::printf(
      "whole run %7.3f s, cat %7.3f s: %.2fx the copy through memory "
      "(median of 5 alternating pairs; target: at most 1.5x)\n",
      Median(run_s), Median(cat_s), Median(ratios));
  std::printf(
      "whole run %7.3f s, dd conv=fsync %7.3f s: %.2fx the copy that waits for the disk "
      "as the save does\n",
      Median(run_s), Median(synced_s), Median(synced_ratios));
  std::printf("whole run %7.0f MB/s, cat %7.0f MB/s, cp %7.0f MB/s (cp copies inside the kernel)\n",
              mb / Median(run_s), mb / Median(cat_s), mb / Median(cp_s));
  // In memory (tmpfs), where a sync costs nothing: what is left is the
  // converter's own work against the copy's.
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm)) {
    const fs::path mem = shm / ("rpk-bench-" + std::to_string(::getpid()));
    fs::create_directories(mem);
    const std::string mem_source = (mem / "bench.rpk").string();
    const std::string mem_copy = (mem / "copy.rpk").string();
    const std::string mem_out = (mem / "out.kvd").string();
    fs::copy_file(source, mem_source);
    std::vector<double> mem_run_s, mem_cat_s, mem_ratios;
    for (int i = 0; i < 5; ++i) {
      mem_cat_s.push_back(RunChild({"cat", mem_source}, mem_copy.c_str()).first);
      fs::remove(mem_out);
      mem_run_s.push_back(RunChild({cli, "-o", mem_out, mem_source}).first);
      mem_ratios.push_back(mem_run_s.back() / mem_cat_s.back());
    }
    std::printf("in memory (tmpfs): whole run %7.3f s, cat %7.3f s: %.2fx\n", Median(mem_run_s),
                Median(mem_cat_s), Median(mem_ratios));
    fs::remove_all(mem);
  }
  std::printf("peak memory %.1f MB\n", peak_mb);
  {
    const std::size_t line_mb = std::max<std::size_t>(megabytes / 2, 1);
    const fs::path long_source = dir / "long.rpk";
    RunChild({self.string(), "--long-line", std::to_string(line_mb), long_source.string()});
    const double peak = RunChild({cli, "-o", out, long_source.string()}).second;
    std::printf(
        "peak memory %.1f MB for one line of %zu MB and %zu MB of lines behind it "
        "(target: at most 1.5x the line and a few MB)\n",
        peak, line_mb, line_mb / 2);
    RunChild({self.string(), "--long-block-line", std::to_string(line_mb), long_source.string()});
    std::printf("peak memory %.1f MB for such a line inside a block\n",
                RunChild({cli, "-o", out, long_source.string()}).second);
    fs::remove(long_source);
  }
  fs::remove(copy);

  const std::string text = Generate(megabytes << 20);
  auto start = Clock::now();
  const std::size_t lines = TextLines::LineReader(source).CountLines();
  const double read_s = Seconds(start);
  std::size_t out_bytes = 0;
  double convert_s = ConvertSeconds(text, &out_bytes);
  convert_s = std::min(convert_s, ConvertSeconds(text));
  start = Clock::now();
  {
    TargetFiles::TargetFile target(dir / "direct.kvd");
    std::string chunk(1 << 16, 'x');
    for (std::size_t left = out_bytes; left > 0;) {
      const std::size_t n = std::min(left, chunk.size());
      target.Write(std::string_view(chunk).substr(0, n));
      left -= n;
    }
    target.Commit();
  }
  const double write_s = Seconds(start);
  std::printf("%zu lines; vector scans: %s\n", lines, ByteScan::InstructionSet());
  std::printf("read     %8.0f MB/s (counting lines, block by block)\n", mb / read_s);
  std::printf("convert  %8.0f MB/s (the rules alone, text in memory)\n", mb / convert_s);
  std::printf("write    %8.0f MB/s\n", out_bytes / 1048576.0 / write_s);

  PrintPathologicalLines();
  const fs::path window_bench = self.parent_path() / "window_bench";
  if (fs::exists(window_bench)) {
    std::fflush(stdout);
    RunChild({window_bench.string(), source.string()});
  }
  fs::remove_all(dir);
  return 0;
}
