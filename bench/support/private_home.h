#pragma once
// A throw-away program home for a benchmark: a fresh folder under /tmp with
// its own settings hives and runtime folder, so a run never touches the
// user's settings. The caller removes it.

#include <stdlib.h>

#include <filesystem>
#include <initializer_list>

#include "platform/paths/paths.h"

namespace plenor::bench {

// The new home with the given sub-folders; empty when none could be made.
inline std::filesystem::path MakePrivateHome(std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/plenor-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return {};
  const fs::path home = pattern;
  ::setenv(kHomeEnv, home.c_str(), 1);
  ::setenv(kMachineHiveEnv, (home / "machine.reg").c_str(), 1);
  ::setenv(kUserHiveEnv, (home / "user.reg").c_str(), 1);
  ::setenv(kRuntimeDirEnv, (home / "run").c_str(), 1);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  for (const char* folder : folders) fs::create_directories(home / folder);
  return home;
}

}  // namespace plenor::bench
