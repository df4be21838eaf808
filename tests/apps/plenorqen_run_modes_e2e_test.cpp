// The program's run modes, chosen from its command line, as separate processes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/program_process.h"
#include "foundation/dorv_reg_utils.h"
#include "foundation/main_program.h"
#include "foundation/plenor_global.h"
#include "foundation/scripted_message_dialogs.h"
#include "platform/messenger/messenger.h"
#include "platform/desktop/xvfb_session.h"
#include "platform/registry/registry.h"
#include "platform/service/service_control.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

constexpr const char* kSpoolerClass = "TFormSpooler";

bool DesignerRuns() { return FindMessengerWindow("", kDesignerTitle) != 0; }
bool MonitorRuns() { return FindMessengerWindow(kSpoolerClass, kMonitorTitle) != 0; }

class RunModesTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    answers_ = home.file("answers.txt");
    SetAnswers("");
    ::setenv(kTestDialogsEnv, answers_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv(kTestDialogsEnv); }

  void SetAnswers(const std::string& lines) { test::WriteFile(answers_, lines); }
  std::string ShownDialogs() const { return test::ReadFile(answers_.string() + ".shown"); }
  std::filesystem::path Out(const std::string& name) const { return home.file(name); }

  // Records the spooler service as installed with the command line the installer writes.
  void RecordInstalledService() {
    TServiceConfig config;
    config.DisplayName = kServiceDisplayName;
    config.BinaryPathName = std::string(PLENORQEN_BINARY) + " service";
    ASSERT_TRUE(CreateServiceRecord(MakeServiceName(kServiceDisplayName), config));
  }

  std::filesystem::path answers_;
};

struct ModeCase {
  const char* label;
  std::vector<std::string> params;
  bool serviceInstalled;
  bool designer;  // else the monitor
};

class RunModeTableTest : public RunModesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RunModeTableTest, StartsTheModeOfTheCommandLine) {
  const ModeCase& c = GetParam();
  if (c.serviceInstalled) RecordInstalledService();
  test::ProgramProcess program(c.params, Out("program"));
  ASSERT_TRUE(test::WaitFor([&] { return (c.designer ? DesignerRuns() : MonitorRuns()) || !program.Running(); }))
      << program.Err();
  ASSERT_TRUE(program.Running()) << program.Err();
  EXPECT_EQ(c.designer, DesignerRuns());
  EXPECT_EQ(!c.designer, MonitorRuns());
  EXPECT_FALSE(QueryServiceState(MakeServiceName(kServiceDisplayName)).value_or(TServiceStatus{}).CurrentState ==
               SERVICE_RUNNING)
      << "never the service";
  EXPECT_EQ(program.Terminate(), 0) << program.Err();
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, RunModeTableTest,
    ::testing::Values(ModeCase{"no_parameter", {}, false, false}, ModeCase{"edit_lower_case", {"edit"}, false, true},
                      ModeCase{"EDIT", {"EDIT"}, false, true}, ModeCase{"Edit_mixed", {"Edit"}, false, true},
                      ModeCase{"another_word", {"PRINT"}, false, false},
                      ModeCase{"SERVICE_typed_by_a_user", {"SERVICE"}, true, false},
                      ModeCase{"service_without_installed_service", {"service"}, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunModesTest, ASecondMonitorEndsAtOnceAndADesignerStartsBesideIt) {
  test::ProgramProcess monitor({}, Out("monitor"));
  ASSERT_TRUE(test::WaitFor(MonitorRuns)) << monitor.Err();

  EXPECT_EQ(test::RunProgram({}, Out("second")), 0);
  EXPECT_TRUE(monitor.Running()) << "the first monitor is not affected";

  test::ProgramProcess designer({"EDIT"}, Out("designer"));
  EXPECT_TRUE(test::WaitFor(DesignerRuns)) << designer.Err();
  EXPECT_TRUE(designer.Running());
  EXPECT_EQ(designer.Terminate(), 0);
  EXPECT_EQ(monitor.Terminate(), 0);
}

TEST_F(RunModesTest, ASecondDesignerHandsItsFileToTheRunningOne) {
  test::ProgramProcess designer({"EDIT"}, Out("designer"));
  ASSERT_TRUE(test::WaitFor(DesignerRuns)) << designer.Err();
  home.write("Forms/invoice.fom", "form");
  std::string form = (home.path() / "Forms/invoice.fom").string();

  EXPECT_EQ(test::RunProgram({"EDIT", form}, Out("second")), 0);
  EXPECT_TRUE(test::WaitFor([&] { return designer.Out().find("Opening form: " + form + "\n") != std::string::npos; }))
      << designer.Out();

  EXPECT_EQ(test::RunProgram({"edit"}, Out("third")), 0) << "without a file nothing is sent";
  EXPECT_EQ(test::RunProgram({"EDIT", form + ".missing"}, Out("fourth")), 0);
  EXPECT_EQ(ShownDialogs(), "Error: File not Found - " + form + ".missing\n");
  EXPECT_TRUE(designer.Running());
  EXPECT_EQ(designer.Terminate(), 0);
  // Exactly the one hand-over reached the designer.
  std::string out = designer.Out();
  EXPECT_EQ(out.find("Opening form:"), out.rfind("Opening form:")) << out;
}

TEST_F(RunModesTest, TheDesignerOpensTheFileOfItsCommandLine) {
  home.write("Forms/first.fom", "form");
  std::string form = (home.path() / "Forms/first.fom").string();
  test::ProgramProcess designer({"EDIT", form}, Out("designer"));
  EXPECT_TRUE(test::WaitFor([&] { return designer.Out().find("Opening form: " + form) != std::string::npos; }))
      << designer.Err();
  EXPECT_EQ(designer.Terminate(), 0);
}

struct CleanCase {
  const char* label;
  const char* answer;
  bool removed;
};

class CleanTest : public RunModesTest, public ::testing::WithParamInterface<CleanCase> {};

TEST_P(CleanTest, AsksBeforeRemovingTheQueueFiles) {
  home.write("Queue/job1.que", "one");
  home.write("Queue/job2.txt", "two");
  home.write("Spooler/captured.txt", "keep");
  SetAnswers(GetParam().answer);
  EXPECT_EQ(test::RunProgram({"clean"}, Out("clean")), 0);
  EXPECT_EQ(ShownDialogs(), "Confirmation: Remove all queue files?\n");
  EXPECT_EQ(std::filesystem::exists(home.file("Queue/job1.que")), !GetParam().removed);
  EXPECT_EQ(std::filesystem::exists(home.file("Queue/job2.txt")), !GetParam().removed);
  EXPECT_TRUE(std::filesystem::exists(home.file("Spooler/captured.txt")));
  EXPECT_TRUE(std::filesystem::is_directory(home.file("Queue")));
}

INSTANTIATE_TEST_SUITE_P(Answers, CleanTest,
                         ::testing::Values(CleanCase{"No", "No\n", false}, CleanCase{"Yes", "Yes\n", true},
                                           CleanCase{"no_answer_left", "", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(RunModesTest, AddEventRegistersTheEventSource) {
  const std::string key = "\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\PlenorQEN";
  EXPECT_FALSE(RegKeyExists(key, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(test::RunProgram({"AddEvent"}, Out("addevent")), 0);
  EXPECT_TRUE(RegKeyExists(key, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(RegReadInteger(key, "TypesSupported", 0, HKEY_LOCAL_MACHINE), 31);
  EXPECT_EQ(ShownDialogs(), "");
}

// The window check needs a real X server: the monitor's window is looked for
// among the server's visible windows.
class StartMinimizedTest : public RunModesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StartMinimizedTest, TheStoredChoiceDecidesWhetherTheMonitorShowsItsWindow) {
  if (::access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
  test::XvfbSession x;
  if (!x.running()) GTEST_SKIP() << "Xvfb missing";
  const char* savedPlatform = std::getenv("QT_QPA_PLATFORM");
  std::string platform = savedPlatform ? savedPlatform : "";
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  // The X11 platform plug-in's D-Bus library keeps a buffer for the life of
  // the process; that is not ours to report.
  home.write("lsan.supp", "leak:libdbus-1.so\n");
  const char* savedLsan = std::getenv("LSAN_OPTIONS");
  std::string lsan = savedLsan ? savedLsan : "";
  ::setenv("LSAN_OPTIONS", ("suppressions=" + home.file("lsan.supp").string()).c_str(), 1);
  bool minimized = GetParam();
  RegWriteString(std::string(kPlenorRegistryKey) + "\\TFormSpooler", "ActnStartMinimized_Checked",
                 minimized ? "True" : "False", HKEY_CURRENT_USER);

  test::ProgramProcess monitor({}, Out("monitor"));
  bool ready = test::WaitFor(MonitorRuns);
  std::string search = "xdotool search --onlyvisible --name '^Plenor12 Spooler Monitor$' 2>/dev/null";
  // The window, when there is one, is mapped right after the loop starts.
  bool shown = ready && test::WaitFor([&] { return !test::CommandOutput(search).empty(); }, minimized ? 1500 : 15000);
  int exitCode = monitor.Terminate();
  if (savedPlatform) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
  if (savedLsan) ::setenv("LSAN_OPTIONS", lsan.c_str(), 1);
  else ::unsetenv("LSAN_OPTIONS");
  ASSERT_TRUE(ready) << monitor.Err();
  EXPECT_EQ(shown, !minimized);
  EXPECT_EQ(exitCode, 0) << monitor.Err();
}

INSTANTIATE_TEST_SUITE_P(Stored, StartMinimizedTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "True" : "False"; });

}  // namespace
}  // namespace plenor
