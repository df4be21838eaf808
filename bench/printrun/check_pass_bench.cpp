// The spooler's check pass over a spool folder holding many captured files
// that match no form (and no form "DEFAULT"):
//   - the passes it takes until every file was examined once (twenty a
//     pass);
//   - the CPU time (user and system) of a pass after that, when every file
//     is known not to match (goal: under 50 ms for 10,000 files);
//   - the passes until a newly dropped file that matches a form by its name
//     is queued (goal: the next pass).
//
//   bench_check_pass_bench [files]     (default: 10000)
//
// Runs in a private temporary program folder, removed afterwards.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/plenor_global.h"
#include "platform/paths/paths.h"
#include "printrun/form_spooler.h"
#include "support/private_home.h"

namespace {

using namespace plenor;
namespace fs = std::filesystem;

double CpuMilliseconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// A settled captured file: written a minute ago.
void Drop(const fs::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary) << content;
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 60;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

int QueuedCount(const fs::path& spool) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(spool)) {
    if (entry.path().filename().string().find(".~") != std::string::npos) ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
  const fs::path home = plenor::bench::MakePrivateHome({"Spooler", "Forms", "Backups"});
  if (home.empty()) return 1;
  // A form with a key field, so every file is read for its key too.
  fs::copy_file(fs::path(PLENOR_FIXTURES_DIR) / "oldfom" / "v30.fom", home / "Forms" / "INVOICE.fom");

  int qtArgc = 1;
  QCoreApplication app(qtArgc, argv);
  ResetGlobalSettings();
  const fs::path spool = home / "Spooler";
  char name[32];
  for (int i = 0; i < files; ++i) {
    std::snprintf(name, sizeof name, "job%06d.txt", i);
    Drop(spool / name, "Nothing here matches a form.\r\nSecond line of the job.\r\n");
  }

  int result = 0;
  {
    TFormSpooler spooler("check pass bench");
    spooler.OnMessage = [](const std::string& text, TMsgDlgType) { std::fprintf(stderr, "%s\n", text.c_str()); };
    spooler.StartSpooling();
    int passes = 0;
    // Every file examined once: twenty a pass.
    for (int examined = 0; examined < files; examined += kCheckPassFiles) {
      spooler.CheckFileTimerTimer();
      ++passes;
    }
    std::printf("files: %d, passes until each was examined once: %d\n", files, passes);

    constexpr int kTimed = 20;
    const double before = CpuMilliseconds();
    for (int i = 0; i < kTimed; ++i) spooler.CheckFileTimerTimer();
    const double perPass = (CpuMilliseconds() - before) / kTimed;
    std::printf("CPU time of a pass over known unmatched files: %.2f ms (goal: under 50 ms)\n", perPass);

    Drop(spool / "INVOICE.txt", "A job matched by its file name.\r\n");
    int untilQueued = 0;
    while (QueuedCount(spool) == 0 && untilQueued < 1000) {
      spooler.CheckFileTimerTimer();
      ++untilQueued;
    }
    std::printf("passes until a newly dropped matching file was queued: %d (goal: 1)\n", untilQueued);
    if (QueuedCount(spool) == 0) result = 1;
  }
  fs::remove_all(home);
  return result;
}
