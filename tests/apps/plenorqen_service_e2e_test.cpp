// The spooler service as a daemon: install, uninstall, start, status, stop,
// and the pid file's lock, with the real program as a separate process.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/program_process.h"
#include "foundation/app_messenger.h"
#include "foundation/main_program.h"
#include "foundation/service_host.h"
#include "platform/messenger/messenger.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/service/daemon.h"
#include "platform/service/service_control.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

std::string ServiceName() { return MakeServiceName(kServiceDisplayName); }

int CountCaseInsensitive(const std::string& text, const std::string& part) {
  std::string upper = UpperCase(text);
  std::string wanted = UpperCase(part);
  int count = 0;
  for (auto at = upper.find(wanted); at != std::string::npos; at = upper.find(wanted, at + 1)) ++count;
  return count;
}

class ServiceTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    unitDir_ = home.file("units").string();
    ::setenv(kSystemdUnitDirEnv, unitDir_.c_str(), 1);
  }
  void TearDown() override {
    StopInstalledService(ServiceName(), 10000);
    ::unsetenv(kSystemdUnitDirEnv);
  }

  std::filesystem::path Out(const std::string& name) const { return home.file(name); }
  std::filesystem::path UnitFile() const { return std::filesystem::path(unitDir_) / (ServiceName() + ".service"); }
  void Install() { ASSERT_EQ(test::RunProgram({"-install", "-silent"}, Out("install")), 0); }

  // Reads log entries until one ends with the text; false when none comes.
  static bool ReceiveEntry(test::SyslogCatcher& log, const std::string& text) {
    for (std::string entry = log.Receive(); !entry.empty(); entry = log.Receive()) {
      if (entry.size() >= text.size() && entry.compare(entry.size() - text.size(), text.size(), text) == 0) return true;
    }
    return false;
  }

  std::string unitDir_;
};

TEST_F(ServiceTest, InstallRecordsTheServiceOnceAndUninstallRemovesIt) {
  EXPECT_EQ(test::RunProgram({"/install", "/silent"}, Out("install")), 0);
  auto config = QueryServiceRecord(ServiceName());
  ASSERT_TRUE(config);
  EXPECT_EQ(config->DisplayName, kServiceDisplayName);
  EXPECT_EQ(config->StartType, SERVICE_AUTO_START);
  EXPECT_EQ(config->ServiceStartName, "");
  EXPECT_EQ(config->BinaryPathName, std::string(PLENORQEN_BINARY) + " service");
  std::string unit = test::ReadFile(UnitFile());
  EXPECT_NE(unit.find("ExecStart=\"" + std::string(PLENORQEN_BINARY) + "\" \"service\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Type=simple\n"), std::string::npos);

  // A second install finds the service and leaves its command line alone.
  EXPECT_NE(test::RunProgram({"\\INSTALL"}, Out("again")), 0);
  config = QueryServiceRecord(ServiceName());
  ASSERT_TRUE(config);
  EXPECT_EQ(CountCaseInsensitive(config->BinaryPathName, " service"), 1) << config->BinaryPathName;

  EXPECT_EQ(test::RunProgram({"-Uninstall", "-silent"}, Out("uninstall")), 0);
  EXPECT_FALSE(QueryServiceRecord(ServiceName()));
  EXPECT_FALSE(std::filesystem::exists(UnitFile()));
  EXPECT_NE(test::RunProgram({"-uninstall", "-silent"}, Out("again")), 0) << "nothing left to remove";
}

TEST_F(ServiceTest, StartStatusAndStopBySigtermWithTheShutdownLogged) {
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  Install();
  TServiceStatus status;
  ASSERT_TRUE(GetServiceStatus(ServiceName(), status));
  EXPECT_EQ(status.CurrentState, SERVICE_STOPPED);

  ASSERT_TRUE(StartInstalledService(ServiceName(), 15000));
  ASSERT_TRUE(GetServiceStatus(ServiceName(), status));
  EXPECT_EQ(status.CurrentState, SERVICE_RUNNING);
  EXPECT_GT(status.ProcessId, 0);
  EXPECT_TRUE(ServiceIsRunning(ServiceName()));
  EXPECT_TRUE(ReceiveEntry(log, "Plenor Service Starts"));

  // A second service process refuses to run beside it.
  EXPECT_EQ(test::RunProgram({"service"}, Out("second")), 1);
  EXPECT_TRUE(ServiceIsRunning(ServiceName()));

  ASSERT_TRUE(StopInstalledService(ServiceName(), 15000));
  EXPECT_FALSE(ServiceIsRunning(ServiceName()));
  EXPECT_TRUE(ReceiveEntry(log, "Plenor Service Shutdowns"));
}

TEST_F(ServiceTest, AServiceInTheForegroundEndsOnSigint) {
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  Install();
  test::ProgramProcess service({"service"}, Out("service"));
  ASSERT_TRUE(test::WaitFor([] { return ServiceIsRunning(ServiceName()); })) << service.Err();
  ::kill(service.pid(), SIGINT);
  EXPECT_EQ(service.Wait(), 0) << service.Err();
  EXPECT_TRUE(ReceiveEntry(log, "Plenor Service Shutdowns"));
}

// The service's main window core receives the spooler's stop word from a
// process of the same user and hands it to the spooler window, which ends
// the service.
TEST_F(ServiceTest, TheServiceCoreHandsShutdownToTheSpooler) {
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  Install();
  test::ProgramProcess service({"service"}, Out("service"));
  ASSERT_TRUE(test::WaitFor([] { return FindMessengerWindow("TMainForm", "Plenor Service") != 0; })) << service.Err();
  EXPECT_TRUE(ReceiveEntry(log, "Plenor Service Starts"));
  EXPECT_TRUE(SendTextToWindow("TMainForm", "Plenor Service", "SHUTDOWN"));
  EXPECT_EQ(service.Wait(), 0) << service.Err();
  EXPECT_TRUE(ReceiveEntry(log, "Plenor Service Shutdowns"));
}

TEST_F(ServiceTest, APidFileLeftByAKilledServiceDoesNotBlockTheNextStart) {
  Install();
  ASSERT_TRUE(StartInstalledService(ServiceName(), 15000));
  TServiceStatus status;
  ASSERT_TRUE(GetServiceStatus(ServiceName(), status));
  pid_t killed = status.ProcessId;
  ASSERT_GT(killed, 0);
  ASSERT_EQ(::kill(killed, SIGKILL), 0);
  EXPECT_TRUE(test::WaitFor([] { return !ServiceIsRunning(ServiceName()); }));
  EXPECT_TRUE(FileExists(ServicePidFile(ServiceName()))) << "the file stays behind";

  ASSERT_TRUE(StartInstalledService(ServiceName(), 15000));
  ASSERT_TRUE(GetServiceStatus(ServiceName(), status));
  EXPECT_EQ(status.CurrentState, SERVICE_RUNNING);
  EXPECT_NE(status.ProcessId, killed);
  EXPECT_TRUE(StopInstalledService(ServiceName(), 15000));
}

TEST_F(ServiceTest, APidOfAnotherProgramIsNeverSignalled) {
  Install();
  pid_t bystander = ::fork();
  if (bystander == 0) {
    ::pause();
    ::_exit(0);
  }
  // The pid file names the bystander, but nobody holds its lock.
  test::WriteFile(FsPath(ServicePidFile(ServiceName())), std::to_string(bystander) + "\n");
  EXPECT_FALSE(ServiceIsRunning(ServiceName()));
  EXPECT_TRUE(StopInstalledService(ServiceName(), 2000));
  EXPECT_EQ(::waitpid(bystander, nullptr, WNOHANG), 0) << "the bystander still runs";

  // The lock is held, but by a program that is not ours (a child of this test).
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t holder = ::fork();
  if (holder == 0) {
    auto lock = TPidFileLock::Acquire(ServicePidFile(ServiceName()));
    char byte = lock ? '1' : '0';
    (void)!::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, '1');
  EXPECT_TRUE(ServiceIsRunning(ServiceName()));
  EXPECT_FALSE(StopInstalledService(ServiceName(), 1000));
  EXPECT_EQ(::waitpid(holder, nullptr, WNOHANG), 0) << "the lock holder was not signalled";
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ::kill(bystander, SIGKILL);
  ::waitpid(bystander, nullptr, 0);
}

TEST_F(ServiceTest, TestStartStartsAndStopsTheServiceAgain) {
  Install();
  EXPECT_TRUE(TestStartService(ServiceName(), false));
  EXPECT_FALSE(ServiceIsRunning(ServiceName()));
  EXPECT_TRUE(ServiceExists(ServiceName()));
}

// The service loads the printer vendor's library only from a file that passes
// the trust check, and checks it before any of its code runs; the other run
// modes load it from the search path as they find it.
TEST_F(ServiceTest, TheVendorLibraryIsCheckedBeforeTheServiceLoadsIt) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    bool othersMayWrite;  // the library's folder
    bool loaded;
  };
  const Case cases[] = {
      {"service, folder others can change", {"service"}, true, false},
      {"service, trusted folder", {"service"}, false, true},
      {"event source registration, folder others can change", {"ADDEVENT"}, true, true},
  };
  Install();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path folder = home.file(c.othersMayWrite ? "open_libs" : "own_libs");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(FAKE_RCPRINT_START_UP, folder / "RCPrint.dll",
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(folder.c_str(), c.othersMayWrite ? 0777 : 0755);
    const std::filesystem::path calls = home.file("calls.log");
    std::filesystem::remove(calls);
    ::setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
    ::setenv("PLENOR_FAKE_PLUGIN_LOG", calls.c_str(), 1);
    test::ProgramProcess program(c.params, Out("vendor"));
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("PLENOR_FAKE_PLUGIN_LOG");
    if (c.params[0] == "service") {
      ASSERT_TRUE(test::WaitFor([] { return ServiceIsRunning(ServiceName()); })) << program.Err();
      ::kill(program.pid(), SIGINT);
    }
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(test::ReadFile(calls), c.loaded ? "rcprint start-up\n" : "");
    const bool refused = program.Err().find("Library RCPrint.dll refused: ") != std::string::npos;
    EXPECT_EQ(refused, !c.loaded) << program.Err();
  }
}

// The PostScript and PDF converter is loaded at start-up from the program's
// own folder, never from the current folder; the service loads it only from
// a file that passes the trust check.
TEST_F(ServiceTest, TheConverterBesideTheProgramIsLoadedAtStartUp) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    bool beside;          // else only in the current folder
    bool othersMayWrite;  // the program's folder
    bool loaded;
  };
  const Case cases[] = {
      {"event source registration, beside the program", {"ADDEVENT"}, true, false, true},
      {"event source registration, current folder only", {"ADDEVENT"}, false, false, false},
      {"service, beside the program", {"service"}, true, false, true},
      {"service, folder others can change", {"service"}, true, true, false},
  };
  Install();
  const std::filesystem::path current = std::filesystem::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of the program in a folder of its own, the converter beside it
    // or in the folder the program is started from.
    const std::filesystem::path folder = home.file("program");
    const std::filesystem::path elsewhere = home.file("elsewhere");
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path binary = folder / "PlenorQEN";
    std::filesystem::copy_file(PLENORQEN_BINARY, binary);
    std::filesystem::copy_file(FAKE_VGPSFLOW, (c.beside ? folder : elsewhere) / "vgpsflow.dll");
    ::chmod(folder.c_str(), c.othersMayWrite ? 0777 : 0755);
    const std::filesystem::path calls = home.file("calls.log");
    std::filesystem::remove(calls);
    ::setenv("PLENOR_FAKE_PLUGIN_LOG", calls.c_str(), 1);
    std::filesystem::current_path(elsewhere);
    test::ProgramProcess program(c.params, Out("converter"), binary.string());
    std::filesystem::current_path(current);
    ::unsetenv("PLENOR_FAKE_PLUGIN_LOG");
    if (c.params[0] == "service") {
      ASSERT_TRUE(test::WaitFor([] { return ServiceIsRunning(ServiceName()); })) << program.Err();
      ::kill(program.pid(), SIGINT);
    }
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(test::ReadFile(calls), c.loaded ? "vgpsflow start-up\n" : "");
    const bool refused = program.Err().find("Library vgpsflow.dll refused: ") != std::string::npos;
    EXPECT_EQ(refused, c.othersMayWrite) << program.Err();
  }
}

}  // namespace
}  // namespace plenor
