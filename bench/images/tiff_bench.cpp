// TIFF timings: the G4 save of a black-and-white 300 dpi letter page
// (2550 x 3300) side by side with "tiffcp -c g4" on the same pixels, and a
// 50-page multi-page file built by appends. Prints our time / tiffcp's.
//
// tiffcp is timed as a whole command (process start and file I/O included)
// on files in a private temporary folder; our save writes a file as well.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "images/tiff_graphic.h"
#include "platform/rtl/streams.h"

extern char** environ;

namespace plenor {
namespace {

constexpr int kPageWidth = 2550;
constexpr int kPageHeight = 3300;

std::filesystem::path& WorkFolder() {
  static std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tiffbenchXXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    return std::filesystem::path(made);
  }();
  return folder;
}

std::string WorkFile(const char* name) { return (WorkFolder() / name).string(); }

// A text page: white paper with lines of black word blocks.
TTiffGraphic& Page() {
  static TTiffGraphic page;
  if (!page.IsEmpty()) return page;
  page.NewImage(kPageWidth, kPageHeight, difBlackWhite, nullptr, 300, 300);
  page.Fill(0xFFFFFF);
  uint32_t seed = 7;
  for (int line = 0; line < 120; ++line) {
    int y0 = 150 + line * 24;
    for (int x0 = 150; x0 < kPageWidth - 200;) {
      seed = seed * 1103515245u + 12345u;
      int w = 10 + static_cast<int>((seed >> 16) % 30);
      for (int y = y0; y < y0 + 14; ++y)
        for (int x = x0; x < x0 + w && x < kPageWidth; ++x) page.SetPixelIndex(x, y, 0);
      x0 += w + 12;
    }
  }
  return page;
}

bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_G4Save_Ours(benchmark::State& state) {
  TTiffGraphic& page = Page();
  page.SetCompression(tcoCcittG4);
  for (auto _ : state) page.SaveToFile(WorkFile("ours_g4.tif"));
}

void BM_G4Save_Tiffcp(benchmark::State& state) {
  const std::vector<std::string> args = {"tiffcp", "-c", "g4", WorkFile("page_none.tif"), WorkFile("tiffcp_g4.tif")};
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!Run(args)) {
      state.SkipWithError("cannot run tiffcp");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_Append50Pages(benchmark::State& state) {
  TTiffGraphic& page = Page();
  page.SetCompression(tcoCcittG4);
  for (auto _ : state) {
    TMemoryStream stream;
    page.SaveToStream(stream);
    for (int i = 1; i < 50; ++i) page.AppendToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (!run.error_occurred) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace plenor

int main(int argc, char** argv) {
  using namespace plenor;
  benchmark::Initialize(&argc, argv);
  {
    TTiffGraphic plain;
    plain.Assign(&Page());
    plain.SetCompression(tcoNone);
    plain.SaveToFile(WorkFile("page_none.tif"));
  }
  benchmark::RegisterBenchmark("G4Save/ours", BM_G4Save_Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("G4Save/tiffcp", BM_G4Save_Tiffcp)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Append50Pages/ours", BM_Append50Pages)->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, theirs = 0;
  for (const auto& [name, time] : reporter.times) {
    if (name.rfind("G4Save/ours", 0) == 0) ours = time;
    if (name.rfind("G4Save/tiffcp", 0) == 0) theirs = time;
  }
  if (ours > 0 && theirs > 0) std::printf("\nG4 save, ours / tiffcp: %.2f (goal <= 1.10)\n", ours / theirs);
  std::error_code ec;
  std::filesystem::remove_all(WorkFolder(), ec);
  benchmark::Shutdown();
  return 0;
}
