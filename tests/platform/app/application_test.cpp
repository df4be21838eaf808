#include "platform/app/application.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>

namespace plenor {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  int argc = 1;
  char name[8] = "test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST_F(ApplicationTest, TimerFiresUntilDisabledAndTheLoopEndsOnTerminate) {
  TTimer timer;
  timer.SetInterval(5);
  int ticks = 0;
  timer.OnTimer = [&] {
    if (++ticks == 3) {
      timer.SetEnabled(false);
      Terminate(7);
    }
  };
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(RunMessageLoop(), 7);
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_TRUE(Terminated());
}

TEST_F(ApplicationTest, DescriptorWatchCallsBackWhenDataArrives) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  TFdWatch watch(fds[0], [&] {
    char buffer[16];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
  });
  ASSERT_EQ(write(fds[1], "ping", 4), 4);
  for (int i = 0; i < 100 && got.empty(); ++i) {
    ProcessMessages();
    usleep(1000);
  }
  EXPECT_EQ(got, "ping");
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace plenor
