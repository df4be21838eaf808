// The spooler service as a whole program, printing one-page files dropped
// into its spool folder with a form that prints to the built-in "PDF File"
// printer (Output/ of the program folder), in a private program folder:
//
//   bench_spooler_service_bench latency [files]   (default: 1000)
//     files dropped one by one (each once the one before it was logged),
//     the service at its default intervals (check 1000 ms, process 2000
//     ms): p50 and p95 of the time from the drop's rename to the job's
//     output file and to its result line. Goal: p95 at most the two
//     intervals, plus the job's own waits, plus 0.5 s.
//   bench_spooler_service_bench resources [jobs]  (default: 10000)
//     jobs in one service run, intervals 100 ms: resident size, open
//     descriptors and files in the service's temporary folder, sampled
//     every 1,000 jobs. Goal: each within 5 % of the value after job 1,000.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "platform/printers/printer.h"
#include "support/print_forms.h"
#include "support/private_home.h"

extern char** environ;

namespace {

using namespace plenor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int CountLines(const fs::path& file, const std::string& lead) {
  const std::string text = ReadAll(file);
  int count = 0;
  for (std::size_t at = text.find(lead); at != std::string::npos; at = text.find(lead, at + 1)) ++count;
  return count;
}

void Setting(const std::string& name, int value) {
  RegWriteInteger(std::string(kPlenorRegistryKey) + "\\Settings", name, value, HKEY_LOCAL_MACHINE);
}

pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

int RunToEnd(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args);
  int status = 0;
  if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Drop(const fs::path& spool, const std::string& name, int number) {
  std::ofstream(spool / ("." + name), std::ios::binary) << "JOB-" << number << " of the benchmark\r\n";
  fs::rename(spool / ("." + name), spool / name);
}

// Waits until pred holds, polling every millisecond; false after timeout.
template <typename Pred>
bool Await(Pred pred, std::chrono::seconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!pred()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

long StatusValue(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
  }
  return -1;
}

long CountEntries(const fs::path& folder, bool recursive) {
  long count = 0;
  std::error_code ec;
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
      ++count;
  } else {
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++count;
  }
  return count;
}

int Latency(const fs::path& home, int files) {
  const fs::path spool = home / "Spooler";
  const pid_t service = Spawn({PLENORQEN_BINARY, "service"});
  std::vector<double> toOutput, toLine;
  // A first job, untimed: the service's start is no part of the latency.
  Drop(spool, "warmup.txt", -1);
  if (!Await([&] { return CountLines(home / "result.log", "Last Processed:\t") > 0; }, std::chrono::seconds(60))) {
    std::fprintf(stderr, "the service printed nothing\n");
    files = 0;
  }
  int result = files > 0 ? 0 : 1;
  for (int i = 0; i < files; ++i) {
    const std::string name = "lat" + std::to_string(i) + ".txt";
    const auto dropped = Clock::now();
    Drop(spool, name, i);
    const auto outputAt = [&]() -> std::optional<Clock::time_point> {
      for (const auto& entry : fs::directory_iterator(home / "Output")) {
        const std::string file = entry.path().filename();
        if (file.find("!" + name + ".~") != std::string::npos && file.ends_with(".pdf")) return Clock::now();
      }
      return std::nullopt;
    };
    std::optional<Clock::time_point> output;
    const bool logged = Await(
        [&] {
          if (!output) output = outputAt();
          return CountLines(home / "result.log", "Last Processed:\t") > i + 1;
        },
        std::chrono::seconds(60));
    if (!logged || !output) {
      std::fprintf(stderr, "job %d was not printed in time\n", i);
      result = 1;
      break;
    }
    toOutput.push_back(std::chrono::duration<double>(*output - dropped).count());
    toLine.push_back(std::chrono::duration<double>(Clock::now() - dropped).count());
  }
  ::kill(service, SIGTERM);
  ::waitpid(service, nullptr, 0);
  std::printf("files: %zu (check 1000 ms, process 2000 ms)\n", toLine.size());
  std::printf("drop to output file: p50 %.3f s, p95 %.3f s\n", Percentile(toOutput, 0.5), Percentile(toOutput, 0.95));
  std::printf("drop to result line: p50 %.3f s, p95 %.3f s (goal: p95 at most 3.5 s plus the job's own waits)\n",
              Percentile(toLine, 0.5), Percentile(toLine, 0.95));
  return result;
}

int Resources(const fs::path& home, int jobs) {
  Setting("QueueInterval", 100);
  Setting("SpoolInterval", 100);
  const fs::path spool = home / "Spooler";
  const fs::path temp = home / "tmp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  const pid_t service = Spawn({PLENORQEN_BINARY, "service"});
  constexpr int kSample = 1000;
  constexpr int kAhead = 40;  // files waiting at any time
  long rss0 = 0, fds0 = 0, temp0 = 0;
  int result = 0;
  int dropped = 0;
  for (int done = 0; done < jobs;) {
    while (dropped < jobs && dropped < done + kAhead) {
      Drop(spool, "res" + std::to_string(dropped) + ".txt", dropped);
      ++dropped;
    }
    if (!Await([&] { return CountLines(home / "result.log", "Last Processed:\t") > done; }, std::chrono::seconds(60))) {
      std::fprintf(stderr, "job %d was not printed in time\n", done);
      result = 1;
      break;
    }
    done = CountLines(home / "result.log", "Last Processed:\t");
    if ((done / kSample) * kSample == done || done >= jobs) {
      const long rss = StatusValue(service, "VmRSS");
      const long fds = CountEntries("/proc/" + std::to_string(service) + "/fd", false);
      const long files = CountEntries(temp, true);
      if (done == kSample) rss0 = rss, fds0 = fds, temp0 = files;
      std::printf("after %5d jobs: resident %ld kB, descriptors %ld, temporary files %ld\n", done, rss, fds, files);
      std::fflush(stdout);
      const auto within = [](long value, long first) { return first <= 0 || value <= first + first / 20 + 1; };
      if (done > kSample && !(within(rss, rss0) && within(fds, fds0) && within(files, temp0))) result = 2;
    }
    // Every job's output is removed once counted, so the disk stays small.
    for (const auto& entry : fs::directory_iterator(home / "Output")) fs::remove(entry.path());
  }
  ::kill(service, SIGTERM);
  ::waitpid(service, nullptr, 0);
  std::printf("goal: each value within 5 %% of the value after job %d: %s\n", kSample, result == 0 ? "met" : "missed");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "latency" && mode != "resources") {
    std::fprintf(stderr, "usage: %s latency [files] | resources [jobs]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : (mode == "latency" ? 1000 : 10000);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const fs::path home = bench::MakePrivateHome({"Spooler", "Forms", "Backups", "Output"});
  if (home.empty()) return 1;
  test::WritePrintForm((home / "Forms" / "DEFAULT.FOM").string(), {.shown = "BENCH", .printer = kPdfFilePrinter});
  int result = RunToEnd({PLENORQEN_BINARY, "-install", "-silent"}) == 0 ? 0 : 1;
  if (result == 0) result = mode == "latency" ? Latency(home, count) : Resources(home, count);
  RunToEnd({PLENORQEN_BINARY, "-uninstall", "-silent"});
  fs::remove_all(home);
  return result;
}
