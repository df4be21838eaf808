/*
 * Checks the parts of TFormSpooler that need no print job: its stored setting, the text channel,
 * its tie to the service and its form list. The setting and the form list are read when the
 * spooler is created, so a test that prepares either must do so first. The temporary home keeps
 * the files of one test away from the next.
 */
#include "printrun/form_spooler.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "foundation/app_messenger.h"
#include "foundation/main_program.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "foundation/service_host.h"
#include "platform/messenger/messenger.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class FormSpoolerTest : public test::QtAppTest<QCoreApplication, test::TempHomeTest> {
 protected:
  // Reads the raw stored text past the spooler; "(none)" tells a value never written from a stored
  // "False".
  static std::string Stored() {
    return RegReadString(std::string(kPlenorRegistryKey) + "\\TFormSpooler", "ActnStartMinimized_Checked", "(none)",
                         HKEY_CURRENT_USER);
  }
};

TEST_F(FormSpoolerTest, StartMinimizedIsStoredAsTheMainProgramReadsIt) {
  TFormSpooler spooler(kMonitorTitle);
  EXPECT_FALSE(spooler.ActnStartMinimized_Checked());
  EXPECT_FALSE(ReadStartMinimized());
  spooler.SetActnStartMinimized_Checked(true);
  EXPECT_EQ(Stored(), "True");
  // Writer and reader are separate code that must agree on key, value name and the text "True".
  EXPECT_TRUE(ReadStartMinimized());
  spooler.SetActnStartMinimized_Checked(false);
  EXPECT_EQ(Stored(), "False");
  EXPECT_FALSE(ReadStartMinimized());
}

TEST_F(FormSpoolerTest, LoadsTheStoredChoice) {
  RegWriteString(std::string(kPlenorRegistryKey) + "\\TFormSpooler", "ActnStartMinimized_Checked", "True",
                 HKEY_CURRENT_USER);
  TFormSpooler spooler(kMonitorTitle);
  EXPECT_TRUE(spooler.ActnStartMinimized_Checked());
}

TEST_F(FormSpoolerTest, ReceivesTheTextChannel) {
  TFormSpooler spooler(kMonitorTitle);
  // The spooler can be found by class name and title as soon as it is created.
  MessengerHandle window = FindMessengerWindow("TFormSpooler", kMonitorTitle);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(SendCopyDataText(window, "REFRESH"));
  EXPECT_EQ(spooler.ReceivedCommands(), std::vector<std::string>{"REFRESH"});
}

TEST_F(FormSpoolerTest, TakesOverTheServicesStartAndStop) {
  TDorvServiceInfo info;
  info.DisplayName = kServiceDisplayName;
  TDorvService service(info);
  ResetGlobalSettings();  // a spool folder in the program folder
  TFormSpooler spooler(kServiceDisplayName);
  spooler.AttachService(service);
  EXPECT_FALSE(spooler.Spooling());
  EXPECT_TRUE(service.DoStart());
  EXPECT_TRUE(spooler.Spooling());
  bool stopped = false;
  // Calls the handler that AttachService put in place; it must set the flag itself to report the
  // stop as done.
  service.OnStop(service, stopped);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(spooler.Spooling());
}

TEST_F(FormSpoolerTest, RefreshesTheFormListFromTheFormsFolder) {
  const std::string fixtures = std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/oldfom/";
  std::filesystem::create_directories(home.file("Forms"));
  std::filesystem::copy_file(fixtures + "v30.fom", home.file("Forms/Narrow.fom"));  // key 8 wide
  // Must be set before the spooler is created, as the first list is read there.
  EssentialPaths().FormPath = home.folder() + "Forms/";
  // Read at creation, and again on request.
  TFormSpooler spooler(kMonitorTitle);
  ASSERT_EQ(spooler.FormList().size(), 1u);
  std::filesystem::copy_file(fixtures + "v18.fom", home.file("Forms/Wide.FOM"));  // key 10 wide
  spooler.RefreshFormList();
  ASSERT_EQ(spooler.FormList().size(), 2u);
  // The name loses its extension in either case, ".fom" or ".FOM".
  EXPECT_EQ(spooler.FormList().back().Name, "Wide");
  EXPECT_EQ(spooler.FormList().back().Info.KeyWidth, 10);
  EXPECT_EQ(spooler.FormNames().CommaText(), "Narrow,Wide");
}

}  // namespace
}  // namespace plenor
