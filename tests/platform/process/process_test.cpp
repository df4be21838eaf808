#include "platform/process/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/paths/paths.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::TempHomeTest;

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t a  ", {"prog", "a"}},
      {"\"C:\\Program Files\\x.exe\" /install /silent", {"C:\\Program Files\\x.exe", "/install", "/silent"}},
      {"net start \"Plenor Spooler\"", {"net", "start", "Plenor Spooler"}},
      {"a\\\\\"b c\" d", {"a\\b c", "d"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\b\\c", {"a\\b\\c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

TEST(RunAndWait, ReportsExitCodesAndSignals) {
  struct Case {
    std::vector<std::string> argv;
    int expected;
  } cases[] = {
      {{"true"}, 0},
      {{"false"}, 1},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "exit 255"}, 255},
      {{"sh", "-c", "kill -9 $$"}, 128 + 9},
  };
  for (const Case& c : cases) EXPECT_EQ(RunAndWaitArgv(c.argv, -1), c.expected) << c.argv.back();
}

TEST(RunAndWait, ProgramThatCannotStartGivesMinusOneAndAReason) {
  std::string error;
  EXPECT_EQ(RunAndWaitArgv({"/nonexistent/program"}, 1000, &error), -1);
  EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
  EXPECT_EQ(RunAndWaitArgv({}, 1000), -1);
  EXPECT_EQ(RunCommandLine("", 1000), -1);
  EXPECT_EQ(RunCommandLine("true " + std::string(600, 'x'), 1000, &error), -1);
  EXPECT_EQ(RunCommandLine("true " + std::string(500, 'x'), 1000), 0);
}

// Zombie children of this process.
int ZombieChildren() {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
    if (ppid == ::getpid() && state == 'Z') ++count;
  }
  ::closedir(proc);
  return count;
}

TEST(RunAndWait, TimeOutGivesStillActiveAndLeavesNoZombie) {
  EXPECT_EQ(RunAndWaitArgv({"sleep", "0.3"}, 0), kStillActive);
  EXPECT_EQ(RunCommandLine("sleep 0.3", 20), kStillActive);
  // Both children end soon after; the background reaper collects them.
  for (int i = 0; i < 200 && ZombieChildren() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(ZombieChildren(), 0);
}

TEST_F(TempHomeTest, ArgumentsReachTheProgramUntouched) {
  // No shell: meta characters, quotes and blanks are plain bytes of a name.
  const std::string name = home.folder() + "a;b $(touch x) `y` *|&>z 'q\" ~";
  EXPECT_EQ(RunAndWaitArgv({"touch", name}, 5000), 0);
  EXPECT_TRUE(FileExists(name));
  EXPECT_FALSE(FileExists(home.folder() + "x"));
  EXPECT_FALSE(FileExists(home.folder() + "z"));

  const std::string line = "touch \"" + home.folder() + "one two;three\" " + home.folder() + "$HOME";
  EXPECT_EQ(RunCommandLine(line, 5000), 0);
  EXPECT_TRUE(FileExists(home.folder() + "one two;three"));
  EXPECT_TRUE(FileExists(home.folder() + "$HOME"));
}

TEST(RunAndWait, ChildrenInheritOnlyTheStandardDescriptors) {
  int fd = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GT(fd, 2);
  const std::string probe = "test -e /proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(RunAndWaitArgv({"sh", "-c", probe}, 5000), 1);
  EXPECT_EQ(RunAndWaitArgv({"sh", "-c", "test -e /proc/self/fd/2"}, 5000), 0);
  ::close(fd);
}

TEST(ProcessList, NamesThisProgramAndMemoryIsReadable) {
  std::vector<std::string> names = ProcessNames();
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(length, 0);
  std::string me = ExtractFileName(std::string(self, static_cast<std::size_t>(length)));
  EXPECT_NE(std::find(names.begin(), names.end(), me), names.end()) << me;
  EXPECT_GT(CurrentProcessResidentBytes(), 0);
  EXPECT_EQ(ProcessResidentBytes(0x7ffffff0), -1);
  TrimCurrentProcessMemory();
}

}  // namespace
}  // namespace plenor
