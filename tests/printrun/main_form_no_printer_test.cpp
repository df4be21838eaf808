// A process whose printers module cannot select a default printer: the core
// reports it and tells the application to end. A program of its own, since
// the application's end is final for the process.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>

#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/app/application.h"
#include "platform/printers/printer.h"
#include "printrun/main_form.h"
#include "support/form_classes.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class MainFormNoPrinterTest : public test::TempHomeTest {};

TEST_F(MainFormNoPrinterTest, TheApplicationEndsWithTheReason) {
  int argc = 1;
  char name[] = "main_form_no_printer_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  test::RegisterFormClasses();
  ResetGlobalSettings();
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog("PlenorQEN"));
  SetRunMode(rmService);
  auto saved = TMainForm::DefaultPrinterCheck();
  TMainForm::DefaultPrinterCheck() = [] { throw EPrinter("Printer selected is not valid"); };
  {
    TMainForm form;
    EXPECT_EQ(form.FUIState, uiCreating);
    EXPECT_EQ(form.Receiver(), nullptr);
    EXPECT_TRUE(Terminated());
  }
  TMainForm::DefaultPrinterCheck() = saved;
  CloseEventLog();
  bool found = false;
  for (std::string entry = log.Receive(); !entry.empty(); entry = log.Receive()) {
    if (entry.ends_with(": Printer selected is not valid - a default printer is required in order to run Plenor.")) {
      found = true;
      break;
    }
  }
  EXPECT_TRUE(found);
  // A loop started now ends at once.
  EXPECT_EQ(RunMessageLoop(), 0);
  SetRunMode(rmDesigner);
}

}  // namespace
}  // namespace plenor
