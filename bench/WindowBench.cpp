// The window's conversion run against the command line's on the same file,
// in one process, alternating the two: the window on Qt's offscreen
// platform, driven as the execute button drives it, its bar's repaints
// counted. Usage: window_bench SOURCE [PAIRS]
#include <QEvent>
#include <QObject>
#include <QProgressBar>
#include <QTest>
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
#include "Unit1.h"
#include "VerInfos.h"
#include "qt/QtAccess.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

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
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    const fs::path dir = fs::temp_directory_path() / ("rpk-runtime-" + std::to_string(getuid()));
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  platform::InitializeFramework();
  Fonts::Initialize();
  VerInfos::Initialize();
  platform::SetApplicationTitle(app::kTitle);
  std::vector<double> window_s, cli_s;
  int paints = 0;
  {
    app::TFormMain form;
    form.Form().Show();
    // Drawn only once the platform has shown the window.
    if (!QTest::qWaitForWindowExposed(platform::qt::WindowOf(form.Form()))) {
      std::fprintf(stderr, "the window was never shown\n");
      return 1;
    }
    auto* bar = static_cast<QProgressBar*>(platform::qt::WidgetOf(form.Form(), "ProgressBar"));
    PaintCounter counter;
    bar->installEventFilter(&counter);
    form.EditFileName.SetText(source.string());
    std::FILE* null = std::fopen("/dev/null", "w");
    const fs::path cli_target = source.parent_path() / "cli-window-bench.kvd";
    const std::vector<std::string> args = {"rpk2kvd-cli", "-o", cli_target.string(), source.string()};
    for (int i = 0; i < pairs; ++i) {
      cli_s.push_back(Seconds([&] {
        if (cli::Run(args, null, null) != 0) std::exit(1);
      }));
      counter.paints = 0;
      window_s.push_back(Seconds([&] { form.ButtonExecuteClick(); }));
      // Later runs show the bar once more at the last run's end before the
      // first position of their own.
      if (i == 0) paints = counter.paints;
    }
    std::fclose(null);
    fs::remove(cli_target);
  }
  VerInfos::Finalize();
  Fonts::Finalize();
  platform::FinalizeFramework();
  const double window = Median(window_s), command_line = Median(cli_s);
  std::printf("window run %7.3f s, command line %7.3f s: %.2fx (target: at most 1.1x), "
              "%d repaints of the bar in the first run (at most 101)\n",
              window, command_line, window / command_line, paints);
  return 0;
}
