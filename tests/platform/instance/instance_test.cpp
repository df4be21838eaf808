#include "platform/instance/instance.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

using test::TempHomeTest;

TEST_F(TempHomeTest, SecondGuardOfTheSameNameSeesTheFirst) {
  TInstanceGuard first("PLENOR12_Editor");
  EXPECT_FALSE(first.OtherInstanceRuns());
  TInstanceGuard second("PLENOR12_Editor");
  EXPECT_TRUE(second.OtherInstanceRuns());
  TInstanceGuard other("PLENOR12_Spooler");
  EXPECT_FALSE(other.OtherInstanceRuns());
}

TEST_F(TempHomeTest, GuardIsFreedWhenItsHolderCloses) {
  {
    TInstanceGuard first("PLENOR12_Spooler");
    first.Close();
    TInstanceGuard second("PLENOR12_Spooler");
    EXPECT_FALSE(second.OtherInstanceRuns());
  }
  TInstanceGuard third("PLENOR12_Spooler");
  EXPECT_FALSE(third.OtherInstanceRuns());
}

TEST_F(TempHomeTest, GuardIsFreedWhenItsProcessDies) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    TInstanceGuard held("PLENOR12_Editor");
    char c = held.OtherInstanceRuns() ? 'n' : 'y';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_TRUE(TInstanceGuard("PLENOR12_Editor").OtherInstanceRuns());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(TInstanceGuard("PLENOR12_Editor").OtherInstanceRuns());
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace plenor
