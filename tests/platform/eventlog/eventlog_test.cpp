#include "platform/eventlog/eventlog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

// A syslog socket of our own: the log's entries arrive here.
class EventLogTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    path_ = (home.path() / "log.sock").string();
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path_.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path_.c_str());
    ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    timeval timeout{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setenv(kSyslogSocketEnv, path_.c_str(), 1);
  }
  void TearDown() override {
    CloseSystemLog();
    ::unsetenv(kSyslogSocketEnv);
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Receive() {
    char buffer[4096];
    ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  }

  std::string path_;
  int fd_ = -1;
};

TEST_F(EventLogTest, EntriesCarryLevelIdentAndOneLineOfText) {
  ASSERT_TRUE(OpenSystemLog(""));
  struct Case {
    int type;
    const char* text;
    const char* priority;
    const char* logged;
  } cases[] = {
      {kEventError, "Printer not found", "<11>", "Printer not found"},
      {kEventWarning, "Low paper", "<12>", "Low paper"},
      {kEventInformation, "Job 7 done\r\nnext line\nthird", "<14>", "Job 7 done next line third"},
      {kEventInformation, "%s%n%x 100%", "<14>", "%s%n%x 100%"},
      {kEventError, "bell\a esc\x1b" " end", "<11>", "bell esc end"},
  };
  const std::string ident = " PlenorQEN[" + std::to_string(::getpid()) + "]: ";
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteSystemLog(c.type, c.text)) << c.text;
    std::string entry = Receive();
    EXPECT_TRUE(entry.starts_with(c.priority)) << entry;
    std::size_t at = entry.find(ident);
    ASSERT_NE(at, std::string::npos) << entry;
    EXPECT_EQ(entry.substr(at + ident.size()), c.logged);
  }
}

TEST_F(EventLogTest, SourceNameIsTheIdentAndAnsiTextBecomesUtf8) {
  ASSERT_TRUE(OpenSystemLog("Spooler"));
  ASSERT_TRUE(WriteSystemLog(kEventInformation, "Caf\xE9 \x80"));
  std::string entry = Receive();
  EXPECT_NE(entry.find(" Spooler["), std::string::npos) << entry;
  EXPECT_TRUE(entry.ends_with("Caf\xC3\xA9 \xE2\x82\xAC")) << entry;
}

TEST_F(EventLogTest, NothingIsWrittenWhileClosed) {
  EXPECT_FALSE(SystemLogOpen());
  EXPECT_FALSE(WriteSystemLog(kEventError, "lost"));
  EXPECT_FALSE(CloseSystemLog());
  ASSERT_TRUE(OpenSystemLog(""));
  EXPECT_TRUE(SystemLogOpen());
  EXPECT_TRUE(CloseSystemLog());
  EXPECT_FALSE(WriteSystemLog(kEventError, "lost"));
}

TEST(CleanLogText, DropsControlCharactersOfEveryKind) {
  EXPECT_EQ(CleanLogText("a\tb"), "a b");
  EXPECT_EQ(CleanLogText("x\x7Fy"), "xy");
  EXPECT_EQ(CleanLogText("\x81"), "");  // undefined in code page 1252
  EXPECT_EQ(CleanLogText(""), "");
}

}  // namespace
}  // namespace plenor
