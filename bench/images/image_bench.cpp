// Image codec and transform timings on a 300 dpi letter page (2550 x 3300),
// side by side with the outside tools that do the same work: cjpeg/djpeg
// for JPEG, ImageMagick for quantising. Prints our time / their time.
//
// The tools are timed as whole commands (process start and file I/O
// included) on files in a private temporary folder.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "images/image_transforms.h"
#include "images/jpeg_graphic.h"
#include "images/quantizer.h"
#include "platform/rtl/streams.h"

extern char** environ;

namespace plenor {
namespace {

constexpr int kPageWidth = 2550;
constexpr int kPageHeight = 3300;

std::filesystem::path& WorkFolder() {
  static std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "imgbenchXXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made) std::abort();
    return std::filesystem::path(made);
  }();
  return folder;
}

std::string WorkFile(const char* name) { return (WorkFolder() / name).string(); }

// A page: white paper, lines of dark "text" blocks, coloured boxes and a
// photograph-like gradient area.
const TDibGraphic& Page() {
  static TDibGraphic page;
  if (!page.IsEmpty()) return page;
  page.NewImage(kPageWidth, kPageHeight, difTrueColor, nullptr, 300, 300);
  page.Fill(0xFFFFFF);
  uint32_t seed = 7;
  for (int line = 0; line < 120; ++line) {
    int y0 = 150 + line * 24;
    for (int x0 = 150; x0 < kPageWidth - 200;) {
      seed = seed * 1103515245u + 12345u;
      int w = 10 + static_cast<int>((seed >> 16) % 30);
      for (int y = y0; y < y0 + 14; ++y)
        for (int x = x0; x < x0 + w && x < kPageWidth; ++x) page.SetPixel(x, y, 0x101010);
      x0 += w + 12;
    }
  }
  for (int y = 2200; y < 3100; ++y)
    for (int x = 300; x < 2250; ++x) {
      int r = static_cast<int>(128 + 120 * std::sin(x / 97.0) * std::cos(y / 53.0));
      int g = (x * 255) / kPageWidth;
      int b = (y * 255) / kPageHeight;
      page.SetPixel(x, y, static_cast<TRgbValue>(r << 16 | g << 8 | b));
    }
  return page;
}

void WritePpm(const TDibGraphic& image, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << image.Width() << " " << image.Height() << "\n255\n";
  std::vector<char> row(static_cast<size_t>(image.Width()) * 3);
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* p = image.ScanLine(y);
    for (int x = 0; x < image.Width(); ++x) {
      row[3 * x] = static_cast<char>(p[3 * x + 2]);
      row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
      row[3 * x + 2] = static_cast<char>(p[3 * x]);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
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

// Times a command per iteration as manual time.
void RunCommand(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!Run(args)) {
      state.SkipWithError(("cannot run " + args[0]).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void Prepare() {
  WritePpm(Page(), WorkFile("page.ppm"));
  TJpegGraphic jpeg;
  jpeg.Assign(&Page());
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  stream.SaveToFile(WorkFile("page.jpg"));
}

void BM_JpegSave_Ours(benchmark::State& state) {
  TJpegGraphic jpeg;
  jpeg.Assign(&Page());
  for (auto _ : state) {
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Size());
  }
}

void BM_JpegSave_Cjpeg(benchmark::State& state) {
  RunCommand(state, {"cjpeg", "-quality", "80", "-outfile", WorkFile("cjpeg.jpg"), WorkFile("page.ppm")});
}

void BM_JpegLoad_Ours(benchmark::State& state) {
  TMemoryStream file;
  file.LoadFromFile(WorkFile("page.jpg"));
  for (auto _ : state) {
    file.SetPosition(0);
    TJpegGraphic jpeg;
    jpeg.LoadFromStream(file);
    benchmark::DoNotOptimize(jpeg.Bits());
  }
}

void BM_JpegLoad_Djpeg(benchmark::State& state) {
  RunCommand(state, {"djpeg", "-pnm", "-outfile", WorkFile("djpeg.ppm"), WorkFile("page.jpg")});
}

void BM_StretchHalf_AreaAverage(benchmark::State& state) {
  TResizeTransform resize;
  resize.Width = kPageWidth / 2;
  resize.Height = kPageHeight / 2;
  for (auto _ : state) {
    TDibGraphic half;
    resize.ApplyOnDest(Page(), half);
    benchmark::DoNotOptimize(half.Bits());
  }
}

void BM_StretchHalf_Convert(benchmark::State& state) {
  RunCommand(state, {"convert", WorkFile("page.ppm"), "-filter", "Box", "-resize", "50%", WorkFile("half.ppm")});
}

void BM_DitherToBlackAndWhite(benchmark::State& state) {
  TImageFormatTransform format;
  format.TargetFormat = difBlackWhite;
  for (auto _ : state) {
    TDibGraphic bw;
    format.ApplyOnDest(Page(), bw);
    benchmark::DoNotOptimize(bw.Bits());
  }
}

void BM_DitherToBlackAndWhite_Convert(benchmark::State& state) {
  RunCommand(state, {"convert", WorkFile("page.ppm"), "-dither", "FloydSteinberg", "-monochrome",
                     WorkFile("bw.pbm")});
}

void BM_Quantize256_Ours(benchmark::State& state) {
  for (auto _ : state) {
    TLogPalette palette;
    int last = -1;
    Quantize(Page(), palette, 256, last);
    benchmark::DoNotOptimize(palette);
  }
}

void BM_Quantize256_Convert(benchmark::State& state) {
  RunCommand(state, {"convert", WorkFile("page.ppm"), "+dither", "-colors", "256", WorkFile("q.ppm")});
}

// Collects each benchmark's real time per iteration for the ratios.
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

double Find(const std::map<std::string, double>& times, const std::string& prefix) {
  for (const auto& [name, time] : times)
    if (name.rfind(prefix, 0) == 0) return time;
  return 0;
}

}  // namespace
}  // namespace plenor

int main(int argc, char** argv) {
  using namespace plenor;
  benchmark::Initialize(&argc, argv);
  Prepare();
  benchmark::RegisterBenchmark("JpegSave/ours", BM_JpegSave_Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JpegSave/cjpeg", BM_JpegSave_Cjpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JpegLoad/ours", BM_JpegLoad_Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("JpegLoad/djpeg", BM_JpegLoad_Djpeg)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StretchHalf/ours", BM_StretchHalf_AreaAverage)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("StretchHalf/convert", BM_StretchHalf_Convert)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DitherBW/ours", BM_DitherToBlackAndWhite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("DitherBW/convert", BM_DitherToBlackAndWhite_Convert)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Quantize256/ours", BM_Quantize256_Ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Quantize256/convert", BM_Quantize256_Convert)->UseManualTime()->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nRatios (ours / theirs; JPEG goal <= 1.10):\n");
  const char* pairs[][2] = {{"JpegSave/ours", "JpegSave/cjpeg"},       {"JpegLoad/ours", "JpegLoad/djpeg"},
                            {"StretchHalf/ours", "StretchHalf/convert"}, {"DitherBW/ours", "DitherBW/convert"},
                            {"Quantize256/ours", "Quantize256/convert"}};
  for (const auto& p : pairs) {
    double ours = Find(reporter.times, p[0]), theirs = Find(reporter.times, p[1]);
    if (ours > 0 && theirs > 0) std::printf("  %-20s %6.2f\n", p[0], ours / theirs);
  }
  std::error_code ec;
  std::filesystem::remove_all(WorkFolder(), ec);
  benchmark::Shutdown();
  return 0;
}
