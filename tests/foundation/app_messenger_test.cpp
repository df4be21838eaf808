#include "foundation/app_messenger.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace plenor {
namespace {

constexpr int kPatienceMs = 10000;

class AppMessengerTest : public test::TempHomeTest {
 protected:
  struct Received {
    std::string window;
    CopyDataMessage message;
  };
  std::vector<Received> received;
  MessengerWindow::Handler RecordAs(std::string window) {
    return [this, window](const CopyDataMessage& m) { received.push_back({window, m}); };
  }
};

TEST_F(AppMessengerTest, TextTravelsWithAZeroAndTwoUnusedBytes) {
  MessengerWindow window("TMainForm", "Plenor12 Designer", RecordAs("designer"));
  ASSERT_TRUE(SendCopyDataText(window.Handle(), "-o /forms/Invoice.FOM"));
  ASSERT_EQ(received.size(), 1u);
  const CopyDataMessage& m = received[0].message;
  EXPECT_EQ(m.dwData, 0u);
  EXPECT_EQ(m.data.size(), std::string("-o /forms/Invoice.FOM").size() + 3);  // cbData = length + 3
  EXPECT_EQ(m.data, std::string("-o /forms/Invoice.FOM\0\0\0", 24));
  EXPECT_EQ(GetCopyDataText(m), "-o /forms/Invoice.FOM");
}

TEST_F(AppMessengerTest, ReceivedTextEndsAtTheFirstZeroByte) {
  struct Case {
    std::string data;
    const char* text;
  } cases[] = {
      {std::string("STOP\0\0\0", 7), "STOP"},
      {std::string("a\0b\0", 4), "a"},
      {"no terminator", "no terminator"},
      {std::string("\0rest", 5), ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetCopyDataText({0, c.data}), c.text);
}

TEST_F(AppMessengerTest, NoWindowSendsNothing) {
  MessengerWindow window("TFormSpooler", "PLENOR12 Spooler", RecordAs("spooler"));
  EXPECT_FALSE(SendCopyDataText(0, "STOP"));
  EXPECT_FALSE(SendTextToWindow("", "No Such Title", "STOP"));
  EXPECT_FALSE(SendTextToWindow("TNoSuchClass", "", "STOP"));
  EXPECT_TRUE(received.empty());
}

TEST_F(AppMessengerTest, WindowsAreChosenByClassAndTitle) {
  MessengerWindow spooler("TFormSpooler", "PLENOR12 Spooler", RecordAs("spooler"));
  MessengerWindow designer("TMainForm", "Plenor12 Designer", RecordAs("designer"));
  struct Case {
    const char* className;
    const char* title;
    const char* window;  // nullptr: nothing is sent
  } cases[] = {
      {"TMainForm", "Plenor12 Designer", "designer"},
      {"TFormSpooler", "", "spooler"},
      {"", "Plenor12 Designer", "designer"},
      {"TMainForm", "PLENOR12 Spooler", nullptr},
      {"", "Plenor12", nullptr},
      {"tmainform", "", nullptr},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    received.clear();
    bool sent = SendTextToWindow(c.className, c.title, "REFRESH");
    EXPECT_EQ(sent, c.window != nullptr) << c.className << "/" << c.title;
    if (c.window) {
      ASSERT_EQ(received.size(), 1u);
      EXPECT_EQ(received[0].window, c.window);
      EXPECT_EQ(GetCopyDataText(received[0].message), "REFRESH");
    } else {
      EXPECT_TRUE(received.empty());
    }
  }
}

TEST_F(AppMessengerTest, TextReachesAWindowOfAnotherProcess) {
  int ready[2], result[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(result), 0);
  pid_t child = ::fork();
  if (child == 0) {
    std::string text;
    {
      MessengerWindow window("TMainForm", "Plenor12 Designer",
                             [&](const CopyDataMessage& m) { text = GetCopyDataText(m); });
      (void)!::write(ready[1], "R", 1);
      for (int waited = 0; text.empty() && waited < kPatienceMs; waited += 50) window.ProcessPending(50);
    }
    (void)!::write(result[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(result[1]);
  pollfd p{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, kPatienceMs), 1);

  const std::string text = "-o /forms/caf\xE9.FOM";  // 8-bit bytes arrive unchanged
  EXPECT_TRUE(SendTextToWindow("TMainForm", "Plenor12 Designer", text));
  std::string got;
  char buf[256];
  for (ssize_t n; (n = ::read(result[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(result[0]);
  EXPECT_EQ(got, text);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace plenor
