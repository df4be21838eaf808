#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/paths/paths.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using namespace std::chrono_literals;
using test::TempHomeTest;

TEST_F(TempHomeTest, PrivateTempFolderIsNewAndOwnerOnly) {
  const std::string a = MakePrivateTempFolder(home.folder(), "job-");
  const std::string b = MakePrivateTempFolder(home.folder(), "job-");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with(home.folder() + "job-"));
  EXPECT_EQ(a.back(), '/');
  struct stat st{};
  ASSERT_EQ(::stat(FsPath(a).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_THROW(MakePrivateTempFolder(home.folder() + "missing/"), ETempFileError);
}

TEST_F(TempHomeTest, UniqueTempFilesAreClaimedAndNeverReused) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name = CreateUniqueTempFile(home.folder(), "TR-", ".TMP");
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(FileExists(name)) << name;
    EXPECT_TRUE(ExtractFileName(name).starts_with("TR-"));
    EXPECT_TRUE(name.ends_with(".TMP"));
    struct stat st{};
    ASSERT_EQ(::stat(FsPath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_EQ(CreateUniqueTempFile(home.folder() + "missing", "x"), "");
}

TEST(ProcessTempFolder, IsStableWithinTheProcessAndRemovedAtExit) {
  std::string folder;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string made = ProcessTempFolder();
    bool same = ProcessTempFolder() == made && DirectoryExists(made);
    std::string message = (same ? "1" : "0") + made;
    ssize_t ignored = ::write(pipeFds[1], message.data(), message.size());
    (void)ignored;
    ::close(pipeFds[1]);
    std::exit(0);  // normal exit runs the clean-up
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_GT(got, 1);
  std::string message(buffer, static_cast<std::size_t>(got));
  EXPECT_EQ(message[0], '1');
  folder = message.substr(1);
  EXPECT_FALSE(DirectoryExists(folder)) << folder;
}

class ExclusiveUseTest : public TempHomeTest {
 protected:
  std::string MakeFile(const char* name, std::string_view content = "captured page") {
    home.write(name, content);
    return home.folder() + name;
  }
};

TEST_F(ExclusiveUseTest, QuietClosedFileIsReady) {
  EXPECT_TRUE(FileReadyForExclusiveUse(MakeFile("job.prn"), 50ms));
}

TEST_F(ExclusiveUseTest, MissingFolderOrLinkIsNotReady) {
  const std::string file = MakeFile("job.prn");
  EXPECT_FALSE(FileReadyForExclusiveUse(home.folder() + "none.prn", 0ms));
  EXPECT_FALSE(FileReadyForExclusiveUse(home.folder(), 0ms));
  std::filesystem::create_symlink(FsPath(file), home.file("link.prn"));
  EXPECT_FALSE(FileReadyForExclusiveUse(home.folder() + "link.prn", 0ms));
}

TEST_F(ExclusiveUseTest, FileOpenForWritingIsNotReady) {
  const std::string file = MakeFile("job.prn");
  int writer = ::open(FsPath(file).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_FALSE(FileReadyForExclusiveUse(file, 20ms));
  ::close(writer);
  EXPECT_TRUE(FileReadyForExclusiveUse(file, 20ms));
}

TEST_F(ExclusiveUseTest, FileLockedByAnotherOpenIsNotReady) {
  const std::string file = MakeFile("job.prn");
  int holder = ::open(FsPath(file).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  EXPECT_FALSE(FileReadyForExclusiveUse(file, 0ms));
  ::close(holder);
}

TEST_F(ExclusiveUseTest, FileThatKeepsGrowingIsNotReady) {
  // A writer that opens, appends and closes again and again: no descriptor
  // stays open, so only the settle check can see it.
  const std::string file = MakeFile("job.prn", "");
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    while (!stop) {
      std::ofstream(FsPath(file), std::ios::app) << "line of a page\n";
      std::this_thread::sleep_for(1ms);
    }
  });
  bool ready = FileReadyForExclusiveUse(file, 200ms);
  stop = true;
  writer.join();
  EXPECT_FALSE(ready);
}

}  // namespace
}  // namespace plenor
