// Paginates a generated captured file (invoice-like pages separated by
// form feeds) and shows every page, side by side with `wc -l` over the same
// file as the floor; prints the ratio and the peak memory.
//
//   bench_text_layer_pages_bench [megabytes ...]     (default: 20 200)
//
// Each size is run in turn in one process, smallest first: the peak
// resident size after each run shows whether memory grows with the file.
// The file is written to a private temporary folder and removed afterwards;
// it is read once before timing so that both tools read from the cache.
// Beside the wall times the CPU times (user and system) of both sides are
// printed: on a machine busy with other work they show the work done,
// where the wall times also hold the waits for a processor.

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
#include <fstream>
#include <string>
#include <vector>

#include "formmodel/text_layer.h"
#include "platform/codepage/codepage.h"

extern char** environ;

namespace {

using namespace plenor;
using Clock = std::chrono::steady_clock;

// Writes about `bytes` bytes of invoice pages, 60 lines each, every page
// after the first starting with a form feed.
void WriteCapturedFile(const std::string& path, int64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string page;
  char line[160];
  int64_t written = 0;
  for (int number = 1; written < bytes; ++number) {
    page.clear();
    if (number > 1) page += '\f';
    std::snprintf(line, sizeof line, "%-50sINVOICE No. %08d\r\n", "ACME Trading Ltd., 12 Harbour Road", number);
    page += line;
    std::snprintf(line, sizeof line, "Customer: %-40sDate: 16.12.2026   Page: 1\r\n", "Jose Munoz, Calle Mayor 5");
    page += line;
    page += "\r\n";
    for (int item = 1; item <= 52; ++item) {
      std::snprintf(line, sizeof line, "  %04d  Widget type %-28c %6d  %10.2f  %12.2f\r\n", item, 'A' + item % 26,
                    item % 17 + 1, 4.99 + item, (4.99 + item) * (item % 17 + 1));
      page += line;
    }
    page += "\r\n";
    std::snprintf(line, sizeof line, "%60s %14.2f\r\n", "Total", 12345.67 + number);
    page += line;
    page += "      Thank you for your order.\r\n\r\n";
    out.write(page.data(), std::streamsize(page.size()));
    written += int64_t(page.size());
  }
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(const rusage& u) {
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

// Runs `wc -l file` with its output discarded; the wall time, and its CPU
// time in `cpu`.
double TimeWordCount(const std::string& path, double& cpu) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = {const_cast<char*>("wc"), const_cast<char*>("-l"), const_cast<char*>(path.c_str()),
                             nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "wc", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  cpu = CpuSeconds(usage);
  return Seconds(Clock::now() - start);
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

struct Run {
  double layer = 0;
  double layerCpu = 0;
  double paginate = 0;
  int pages = 0;
  int64_t lines = 0;
};

Run ShowEveryPage(const std::string& path) {
  TComponent form;
  auto* layer = form.CreateComponent<TPlDiagTextLayer>();
  Run run;
  const double cpuStart = ProcessCpuSeconds();
  const auto start = Clock::now();
  layer->LoadTextFile(AnsiToWide(path));
  run.paginate = Seconds(Clock::now() - start);
  layer->FirstPage();
  for (int page = 1; page <= layer->PageCount(); ++page) {
    layer->GotoPage(page);
    run.lines += layer->Lines().Count();
  }
  run.layer = Seconds(Clock::now() - start);
  run.layerCpu = ProcessCpuSeconds() - cpuStart;
  run.pages = layer->PageCount();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20, 200};
  std::sort(sizes.begin(), sizes.end());

  std::string folder = (std::filesystem::temp_directory_path() / "plenor-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  std::printf("%6s %8s %10s %9s %11s %9s %7s %9s %9s %9s\n", "MB", "pages", "lines", "wc -l s", "paginate s", "layer s",
              "ratio", "peak MB", "cpu ratio", "wc cpu s");
  for (int megabytes : sizes) {
    const std::string path = folder + "/captured_" + std::to_string(megabytes) + ".txt";
    WriteCapturedFile(path, int64_t(megabytes) * 1000 * 1000);
    double cpu = 0;
    TimeWordCount(path, cpu);  // into the cache
    double wc = 1e9, layer = 1e9, paginate = 1e9, wcCpu = 1e9, layerCpu = 1e9;
    Run run;
    for (int repeat = 0; repeat < 3; ++repeat) {
      wc = std::min(wc, TimeWordCount(path, cpu));
      wcCpu = std::min(wcCpu, cpu);
      run = ShowEveryPage(path);
      layer = std::min(layer, run.layer);
      layerCpu = std::min(layerCpu, run.layerCpu);
      paginate = std::min(paginate, run.paginate);
    }
    std::printf("%6d %8d %10lld %9.3f %11.3f %9.3f %7.2f %9.1f %9.2f %9.3f\n", megabytes, run.pages,
                (long long)run.lines, wc, paginate, layer, layer / wc, PeakMegabytes(), layerCpu / wcCpu, wcCpu);
    std::filesystem::remove(path);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
