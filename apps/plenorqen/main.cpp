// PlenorQEN: the spooler service, monitor and designer in one program.
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/paths/paths.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode != "service") {
    std::fprintf(stderr, "usage: PlenorQEN service\n");
    return 2;
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  std::printf("Plenor Service Starts (home %s)\n", plenor::ProgramFolder().c_str());
  std::fflush(stdout);
  int sig = 0;
  sigwait(&set, &sig);
  std::printf("Plenor Service Stops\n");
  return 0;
}
