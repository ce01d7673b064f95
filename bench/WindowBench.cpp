// The window's conversion run against the command line's on the same file,
// in one process, alternating the two: the window as the window tests see it
// (offscreen on Linux), driven as the execute button drives it, its bar's
// repaints counted. Usage: window_bench SOURCE [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Application.h"
#include "Cli.h"
#include "Fonts.h"
#include "FormDriver.h"
#include "PathText.h"
#include "Unit1.h"
#include "VerInfos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Seconds(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_bench SOURCE [PAIRS]\n");
    return 2;
  }
  const fs::path source = fs::absolute(argv[1]);
  const int pairs = argc > 2 ? std::atoi(argv[2]) : 5;
  platform::PrepareTestEnvironment();
  platform::InitializeFramework();
  Fonts::Initialize();
  VerInfos::Initialize();
  platform::SetApplicationTitle(app::kTitle);
  std::vector<double> window_s, cli_s;
  int paints = 0;
  double repaints_s = 0;
  {
    app::TFormMain form;
    form.Form().Show();
    const auto ui = platform::FormDriver::Create(form.Form());
    ui->RecordPaints("ProgressBar");
    form.EditFileName.SetText(PathText::ToUtf8(source));
    std::FILE* null = std::fopen("/dev/null", "w");
    const fs::path cli_target = source.parent_path() / "cli-window-bench.kvd";
    const std::vector<std::string> args = {"rpk2kvd-cli", "-o", PathText::ToUtf8(cli_target),
                                           PathText::ToUtf8(source)};
    for (int i = 0; i < pairs; ++i) {
      cli_s.push_back(Seconds([&] {
        if (cli::Run(args, null, null) != 0) std::exit(1);
      }));
      window_s.push_back(Seconds([&] { form.ButtonExecuteClick(); }));
      // Later runs show the bar once more at the last run's end before the
      // first position of their own.
      if (i == 0) paints = static_cast<int>(ui->Paints("ProgressBar").size());
    }
    std::fclose(null);
    fs::remove(cli_target);
    // What the window adds to a run: the bar shown, drawn at every position
    // and hidden again.
    repaints_s = Seconds([&] {
      form.ProgressBar.SetVisible(true);
      for (int position = 0; position <= 100; ++position) form.ProgressBar.SetPosition(position);
      form.ProgressBar.SetVisible(false);
    });
  }
  VerInfos::Finalize();
  Fonts::Finalize();
  platform::FinalizeFramework();
  const double window = Median(window_s), command_line = Median(cli_s);
  std::printf(
      "window run %7.3f s, command line %7.3f s: %.2fx (target: at most 1.1x), "
      "%d repaints of the bar in the first run (at most 101)\n",
      window, command_line, window / command_line, paints);
  std::printf("the bar shown, drawn at 101 positions and hidden: %.1f ms\n", repaints_s * 1000);
  return 0;
}
