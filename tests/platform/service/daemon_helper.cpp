// Stand-in daemon: daemon_helper <pid file> <marker file>
// Holds the pid file's lock until SIGTERM or SIGINT, then writes the marker.
#include <cstdio>

#include "platform/service/daemon.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  plenor::TStopSignals signals;
  auto lock = plenor::TPidFileLock::Acquire(argv[1]);
  if (!lock) return 1;
  int sig = signals.Wait(-1);
  if (FILE* f = std::fopen(argv[2], "w")) {
    std::fprintf(f, "stopped by %d\n", sig);
    std::fclose(f);
  }
  return 0;
}
