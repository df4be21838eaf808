#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

// A throw-away local account with a known password (root only).
class RunAsUserTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make an account";
    if (::access("/usr/sbin/useradd", X_OK) != 0) GTEST_SKIP() << "useradd missing";
    user_ = "plnrt" + std::to_string(::getpid() % 100000);
    ASSERT_EQ(RunAndWaitArgv({"/usr/sbin/useradd", "-M", "-s", "/bin/sh", user_}, 20000), 0);
    created_ = true;
    const std::string input = user_ + ":" + password_ + "\n";
    std::string feeder = home.folder() + "pw.txt";
    { std::ofstream(FsPath(feeder)) << input; }
    ASSERT_EQ(RunAndWaitArgv({"sh", "-c", "chpasswd < \"$0\"", feeder}, 20000), 0);
    std::remove(FsPath(feeder).c_str());
    ::chmod(home.path().c_str(), 0777);
  }
  void TearDown() override {
    if (created_) RunAndWaitArgv({"/usr/sbin/userdel", user_}, 20000);
  }

  std::string user_;
  std::string password_ = "Pl3nor-Test!";
  bool created_ = false;
};

TEST_F(RunAsUserTest, RightPasswordRunsTheProgramAsThatUser) {
  const std::string out = home.folder() + "who.txt";
  std::string error;
  int code = RunAsUserAndWaitArgv({"sh", "-c", "id -un > \"$0\"", out}, user_, password_, 10000, &error);
  ASSERT_EQ(code, 0) << error;
  std::ifstream in(FsPath(out));
  std::string who;
  std::getline(in, who);
  EXPECT_EQ(who, user_);
}

TEST_F(RunAsUserTest, WrongPasswordOrUserIsRefusedWithoutNamingThePassword) {
  std::string error;
  EXPECT_EQ(RunAsUserAndWaitArgv({"true"}, user_, "wrong-secret", 10000, &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find("wrong-secret"), std::string::npos);
  EXPECT_EQ(RunAsUserAndWaitArgv({"true"}, user_, "", 10000, &error), -1);
  EXPECT_EQ(RunAsUserAndWaitArgv({"true"}, "no-such-user-x", password_, 10000, &error), -1);
  EXPECT_EQ(RunAsUserAndWaitArgv({"/nonexistent/prog"}, user_, password_, 10000, &error), -1);
  EXPECT_NE(error.find("/nonexistent/prog"), std::string::npos) << error;
}

}  // namespace
}  // namespace plenor
