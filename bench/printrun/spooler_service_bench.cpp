// The spooler service as a whole program, printing one-page files dropped
// into its spool folder, in a private program folder. The form prints to
// the capture queue of a private CUPS scheduler (printer "cups", the
// default) or to the built-in "PDF File" printer (printer "pdf-file",
// Output/ of the program folder):
//
//   bench_spooler_service_bench latency [files] [printer]   (default: 1000)
//     files dropped one by one (each once the one before it was logged),
//     the service at its default intervals (check 1000 ms, process 2000
//     ms): p50 and p95 of the time from the drop's rename to the job's
//     creation in the scheduler (its time-at-creation, whole seconds, and
//     the scheduler's access-log time of the Print-Job request, to the
//     microsecond) or to its output file, and to its result line. Goal: p95
//     at most the two intervals, plus the job's own waits (none for this
//     form), plus 0.5 s.
//   bench_spooler_service_bench resources [jobs] [printer]  (default: 10000)
//     jobs in one service run, intervals 100 ms: resident size, open
//     descriptors and files in the service's temporary folder, sampled
//     every 1,000 jobs. Goal: each within 5 % of the value after job 1,000.
//     The scheduler keeps no job history, so it does not grow either (its
//     resident size is shown, outside the goal).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "support/cupsd_process.h"
#include "support/print_forms.h"
#include "support/private_home.h"

extern char** environ;

namespace {

using namespace plenor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kQueue = "capture";
constexpr const char* kPrinted = "Last Processed:\t";
constexpr const char* kFailed = "Failed to Process:\t";

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Counts result.log's complete lines by their lead, reading only what was
// appended since the last look; the service starts the file afresh past
// its size limit, and the count goes on then.
class ResultLog {
 public:
  explicit ResultLog(fs::path file) : file_(std::move(file)) {}

  void Update() {
    std::error_code ec;
    const auto size = static_cast<std::streamoff>(fs::file_size(file_, ec));
    if (ec) return;
    if (size < offset_) offset_ = 0, pending_.clear();
    if (size == offset_) return;
    std::ifstream in(file_, std::ios::binary);
    in.seekg(offset_);
    std::string added(static_cast<std::size_t>(size - offset_), '\0');
    in.read(added.data(), static_cast<std::streamsize>(added.size()));
    added.resize(static_cast<std::size_t>(in.gcount()));
    offset_ += static_cast<std::streamoff>(added.size());
    pending_ += added;
    std::size_t start = 0;
    for (std::size_t end; (end = pending_.find("\r\n", start)) != std::string::npos; start = end + 2) {
      if (pending_.compare(start, std::strlen(kPrinted), kPrinted) == 0) ++printed_;
      if (pending_.compare(start, std::strlen(kFailed), kFailed) == 0) ++failed_;
    }
    pending_.erase(0, start);
  }
  int printed() const { return printed_; }
  int failed() const { return failed_; }

 private:
  fs::path file_;
  std::streamoff offset_ = 0;
  std::string pending_;
  int printed_ = 0;
  int failed_ = 0;
};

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

void StopService(pid_t service) {
  ::kill(service, SIGTERM);
  ::waitpid(service, nullptr, 0);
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

void PrintSpan(const char* what, const std::vector<double>& values) {
  std::printf("drop to %s: p50 %.3f s, p95 %.3f s, max %.3f s (%zu jobs)\n", what, Percentile(values, 0.5),
              Percentile(values, 0.95), values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()),
              values.size());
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

void RemoveEntries(const fs::path& folder) {
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    fs::remove(it->path(), ec);
}

// The output a job leaves: the scheduler with its capture queue, or the
// "PDF File" printer's folder.
struct Output {
  fs::path home;
  test::CupsdProcess* cupsd = nullptr;  // null: "PDF File"

  // When the job of the captured file was created, in seconds since the
  // epoch: its time-at-creation and the access log's time of its request.
  struct Created {
    double whole = 0;
    double precise = 0;
  };
  std::optional<Created> NewestJob() const {
    const std::vector<int> ids = cupsd->Jobs(kQueue, "all");
    if (ids.empty()) return std::nullopt;
    const std::string at = cupsd->JobAttributes(kQueue, ids.back())["time-at-creation"];
    const std::optional<double> logged = LastPrintJobLogged();
    if (at.empty() || !logged) return std::nullopt;
    return Created{std::atof(at.c_str()), *logged};
  }

  // The access log's time of the last Print-Job request (the scheduler
  // logs microseconds: "[17/Dec/2026:21:58:01.123456 +0000]").
  std::optional<double> LastPrintJobLogged() const {
    const std::string text = test::CupsdProcess::ReadFile(cupsd->root() / "log/access_log");
    const std::size_t line = text.rfind(" Print-Job ");
    if (line == std::string::npos) return std::nullopt;
    const std::size_t open = text.rfind('[', line);
    if (open == std::string::npos) return std::nullopt;
    // Month names in English whatever the locale.
    int day = 0, year = 0, hour = 0, minute = 0;
    double second = 0;
    long offset = 0;  // +hhmm
    char month[4] = {};
    if (std::sscanf(text.c_str() + open + 1, "%d/%3[A-Za-z]/%d:%d:%d:%lf %ld", &day, month, &year, &hour, &minute,
                    &second, &offset) != 7)
      return std::nullopt;
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t index = months.find(month);
    if (index == std::string::npos || index % 3 != 0) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = int(index / 3);
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return double(::timegm(&tm)) + second - double((offset / 100) * 3600 + (offset % 100) * 60);
  }

  // The "PDF File" printer's output of the captured file, once written.
  bool HasPdfFile(const std::string& captured) const {
    std::error_code ec;
    for (auto it = fs::directory_iterator(home / "Output", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string file = it->path().filename();
      if (file.find("!" + captured + ".~") != std::string::npos && file.ends_with(".pdf")) return true;
    }
    return false;
  }

  // Clears what the jobs left, so that the disk stays small.
  void Clear() const { RemoveEntries(cupsd != nullptr ? cupsd->Captured() : home / "Output"); }
};

int Latency(const fs::path& home, const Output& output, int files) {
  const fs::path spool = home / "Spooler";
  ResultLog log(home / "result.log");
  const pid_t service = Spawn({PLENORQEN_BINARY, "service"});
  std::vector<double> toCreation, toLogged, toOutput, toLine;
  // A first job, untimed: the service's start is no part of the latency.
  Drop(spool, "warmup.txt", -1);
  if (!Await([&] { return log.Update(), log.printed() > 0; }, std::chrono::seconds(60))) {
    std::fprintf(stderr, "the service printed nothing\n");
    files = 0;
  }
  int result = files > 0 ? 0 : 1;
  for (int i = 0; i < files; ++i) {
    const std::string name = "lat" + std::to_string(i) + ".txt";
    Drop(spool, name, i);
    const auto dropped = Clock::now();
    const double droppedWall = WallSeconds();
    std::optional<Clock::time_point> written;
    const bool logged = Await(
        [&] {
          if (output.cupsd == nullptr && !written && output.HasPdfFile(name)) written = Clock::now();
          log.Update();
          return log.printed() + log.failed() > i + 1;
        },
        std::chrono::seconds(60));
    const auto lineAt = Clock::now();
    const std::optional<Output::Created> created =
        logged && output.cupsd != nullptr ? output.NewestJob() : std::optional<Output::Created>();
    if (!logged || log.failed() > 0 || (output.cupsd == nullptr ? !written : !created)) {
      std::fprintf(stderr, "job %d was not printed in time\n", i);
      result = 1;
      break;
    }
    toLine.push_back(std::chrono::duration<double>(lineAt - dropped).count());
    if (written) toOutput.push_back(std::chrono::duration<double>(*written - dropped).count());
    if (created) {
      toCreation.push_back(created->whole - droppedWall);
      toLogged.push_back(created->precise - droppedWall);
    }
    if ((i + 1) % 100 == 0) {
      std::printf("%d files\n", i + 1);
      std::fflush(stdout);
    }
  }
  StopService(service);
  std::printf("files: %zu (check 1000 ms, process 2000 ms)\n", toLine.size());
  if (output.cupsd != nullptr) {
    PrintSpan("time-at-creation (whole seconds: up to 1 s early)", toCreation);
    PrintSpan("Print-Job in the access log", toLogged);
  } else {
    PrintSpan("output file", toOutput);
  }
  PrintSpan("result line", toLine);
  const double goal = 3.5;
  std::printf("goal: p95 to the result line at most %.1f s: %s\n", goal,
              Percentile(toLine, 0.95) <= goal ? "met" : "missed");
  return result;
}

int Resources(const fs::path& home, const Output& output, int jobs) {
  Setting("QueueInterval", 100);
  Setting("SpoolInterval", 100);
  const fs::path spool = home / "Spooler";
  const fs::path temp = home / "tmp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  ResultLog log(home / "result.log");
  const pid_t service = Spawn({PLENORQEN_BINARY, "service"});
  constexpr int kSample = 1000;
  constexpr int kAhead = 40;  // files waiting at any time
  long rss0 = 0, fds0 = 0, temp0 = 0;
  int first = 0;  // the jobs done at the first sample
  int result = 0;
  int dropped = 0;
  int sampled = 0;
  const auto started = Clock::now();
  for (int done = 0; done < jobs;) {
    while (dropped < jobs && dropped < done + kAhead) {
      Drop(spool, "res" + std::to_string(dropped) + ".txt", dropped);
      ++dropped;
    }
    if (!Await([&] { return log.Update(), log.printed() + log.failed() > done; }, std::chrono::seconds(60)) ||
        log.failed() > 0) {
      std::fprintf(stderr, "job %d was not printed in time\n", done);
      result = 1;
      break;
    }
    done = log.printed();
    if (done / kSample > sampled / kSample || done >= jobs) {
      sampled = done;
      const long rss = StatusValue(service, "VmRSS");
      const long fds = CountEntries("/proc/" + std::to_string(service) + "/fd", false);
      const long files = CountEntries(temp, true);
      if (first == 0) first = done, rss0 = rss, fds0 = fds, temp0 = files;
      std::printf("after %5d jobs (%4.0f s): resident %ld kB, descriptors %ld, temporary files %ld", done,
                  std::chrono::duration<double>(Clock::now() - started).count(), rss, fds, files);
      if (output.cupsd != nullptr)
        std::printf(", scheduler resident %ld kB", StatusValue(output.cupsd->pid(), "VmRSS"));
      std::printf("\n");
      std::fflush(stdout);
      const auto within = [](long value, long first) { return value <= first + first / 20 + 1; };
      if (!(within(rss, rss0) && within(fds, fds0) && within(files, temp0))) result = 2;
    }
    output.Clear();
  }
  StopService(service);
  std::printf("goal: each value within 5 %% of the value after job %d: %s\n", first, result == 0 ? "met" : "missed");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string printer = argc > 3 ? argv[3] : "cups";
  if ((mode != "latency" && mode != "resources") || (printer != "cups" && printer != "pdf-file")) {
    std::fprintf(stderr, "usage: %s latency|resources [count] [cups|pdf-file]\n", argv[0]);
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : (mode == "latency" ? 1000 : 10000);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const fs::path home = bench::MakePrivateHome({"Spooler", "Forms", "Backups", "Output"});
  if (home.empty()) return 1;
  std::optional<test::CupsdProcess> cupsd;
  Output output{home};
  if (printer == "cups") {
    if (!test::CupsdProcess::Available()) {
      std::fprintf(stderr, "cupsd is not installed\n");
      return 1;
    }
    cupsd.emplace();
    // Microseconds in the access log; no job history while many jobs pass.
    std::string error = cupsd->Start(mode == "latency" ? "LogTimeFormat usecs\n" : "PreserveJobHistory No\n");
    if (error.empty()) error = cupsd->AddCaptureQueue(kQueue, PLENOR_BENCH_DIR "/texttopdf_a4.ppd");
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    output.cupsd = &*cupsd;
  }
  test::WritePrintForm((home / "Forms" / "DEFAULT.FOM").string(),
                       {.shown = "BENCH", .printer = printer == "cups" ? kQueue : kPdfFilePrinter});
  int result = RunToEnd({PLENORQEN_BINARY, "-install", "-silent"}) == 0 ? 0 : 1;
  if (result == 0) result = mode == "latency" ? Latency(home, output, count) : Resources(home, output, count);
  RunToEnd({PLENORQEN_BINARY, "-uninstall", "-silent"});
  fs::remove_all(home);
  return result;
}
