// This program finds a fake "RCPrint.dll" on its library search path.
#include "foundation/vendor_printer_helper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/message_dialogs.h"
#include "foundation/printer_mgr.h"
#include "foundation/rpcs_printer_library.h"
#include "platform/printers/no_scheduler.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class RecordingDialogs : public TMessageDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons, int) override {
    messages.push_back(text);
    types.push_back(type);
    return mrOk;
  }
  std::vector<std::string> messages;
  std::vector<TMsgDlgType> types;
};

class VendorPrinterHelperTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    ::setenv("PLENOR_FAKE_PLUGIN_LOG", home.file("calls.log").c_str(), 1);
    ReloadPrinterSettings();
    previous = SetMessageDialogs(dialogs);
  }
  void TearDown() override {
    RpcsClosePrinter();
    RpcsUnload();
    SetMessageDialogs(previous);
    for (const char* name : {"PLENOR_FAKE_PLUGIN_LOG", "PLENOR_FAKE_RPCS_MODE", "PLENOR_FAKE_RPCS_DEVMODE_SIZE"})
      ::unsetenv(name);
  }
  std::vector<std::string> Calls() {
    std::vector<std::string> lines;
    std::istringstream in(home.read("calls.log"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    test::WriteFile(home.file("calls.log"), "");
    return lines;
  }
  static TStringList Lines(std::initializer_list<const char*> texts) {
    TStringList list;
    for (const char* t : texts) list.Add(t);
    return list;
  }
  test::NoScheduler noScheduler{home.file("no-scheduler.sock")};
  std::shared_ptr<RecordingDialogs> dialogs = std::make_shared<RecordingDialogs>();
  std::shared_ptr<TMessageDialogs> previous;
};

TEST_F(VendorPrinterHelperTest, MissingLibraryAnswersMinusOneAndRaises) {
  ASSERT_FALSE(RpcsLibraryLoaded());
  EXPECT_EQ(RpcsEnable("office"), -1);
  EXPECT_EQ(RpcsDisable(1), -1);
  EXPECT_EQ(RpcsGetDevmode(1, 4, nullptr), -1);
  EXPECT_EQ(RpcsSetStatus(1, 5, MakeRpcsStatusRecord({})), -1);
  try {
    RpcsOpenPrinter("office");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "RPCS Library is not available");
  }
  ApplyRpcsStatusList("office", Lines({"5,1,2"}));
  EXPECT_EQ(dialogs->messages, std::vector<std::string>{"RPCS Library is not available"});
  EXPECT_EQ(dialogs->types, std::vector<TMsgDlgType>{mtError});
  RpcsLoadDevmode();  // nothing open: nothing happens
  EXPECT_TRUE(Calls().empty());
}

TEST_F(VendorPrinterHelperTest, StatusLinesGoOutAsRecordsOfEightIntegers) {
  ASSERT_TRUE(RpcsLoad());
  ApplyRpcsStatusList("office", Lines({"5,1,2", "6,1,2,3,4,5,6,7", " 8 , x ,3", ""}));
  std::vector<std::string> expected = {
      "RPCSEnable(office)",
      "RPCSGetDevmode(7,1,null)",
      "RPCSSetStatus(7,5,[1 1 2 0 0 0 0 0],0,1)",  // three numbers: the other five are 0
      "RPCSSetStatus(7,6,[1 1 2 3 4 5 6 7],0,1)",
      "RPCSSetStatus(7,8,[1 0 3 0 0 0 0 0],0,1)",  // a non-numeric part is 0
      "RPCSSetStatus(7,0,[1 0 0 0 0 0 0 0],0,1)",
  };
  EXPECT_EQ(Calls(), expected);
  EXPECT_TRUE(dialogs->messages.empty());
  EXPECT_EQ(RpcsHandle(), 7);
  RpcsOpenPrinter("office");  // already open for it
  EXPECT_TRUE(Calls().empty());
}

TEST_F(VendorPrinterHelperTest, FailuresStopTheListWithTheirMessages) {
  ASSERT_TRUE(RpcsLoad());
  struct Row {
    const char* mode;
    const char* line;
    const char* message;
    int handleAfter;
  } rows[] = {
      {"", "99,1", "RPCS: Set Status 99 Fail!", 7},
      {"incompatible", "5,1", "Printer: \"office\" is not compatible with RPCS API", 0},
      {"noinit", "5,1", "Printer: \"office\" RPCS Initialize failed!", 7},
  };
  for (const auto& r : rows) {
    ::setenv("PLENOR_FAKE_RPCS_MODE", r.mode, 1);
    dialogs->messages.clear();
    ApplyRpcsStatusList("office", Lines({r.line, "6,1"}));
    EXPECT_EQ(dialogs->messages, std::vector<std::string>{r.message}) << r.mode;
    EXPECT_EQ(RpcsHandle(), r.handleAfter) << r.mode;
    for (const auto& call : Calls()) EXPECT_EQ(call.find("RPCSSetStatus(7,6"), std::string::npos) << r.mode;
    RpcsClosePrinter();
  }
}

TEST_F(VendorPrinterHelperTest, AnotherPrinterNeverGetsTheOpenHandle) {
  ASSERT_TRUE(RpcsLoad());
  RpcsOpenPrinter("first");
  Calls();
  RpcsOpenPrinter("second");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"RPCSDisable(7)", "RPCSEnable(second)", "RPCSGetDevmode(7,1,null)"}));
  EXPECT_EQ(RpcsPrinterName(), "second");
}

TEST_F(VendorPrinterHelperTest, VendorDeviceModeReplacesTheStartOfThePrintersAndCloses) {
  ASSERT_TRUE(RpcsLoad());
  ASSERT_EQ(PrinterSettings().DeviceName(), kPdfFilePrinter);
  RpcsOpenPrinter(kPdfFilePrinter);
  Calls();
  RpcsLoadDevmode();
  EXPECT_EQ(Calls(), (std::vector<std::string>{"RPCSGetDevmode(7,4,null)", "RPCSGetDevmode(7,4,buffer)",
                                               "RPCSDisable(7)"}));
  EXPECT_EQ(RpcsHandle(), 0);
  std::string device, driver, port;
  TDevModeHandle dm;
  Printer().GetPrinter(device, driver, port, dm);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(dm->Data()), 16), "ABCDEFGHIJKLMNOP");
}

TEST_F(VendorPrinterHelperTest, UnusableVendorDeviceModeRaisesAndCloses) {
  ASSERT_TRUE(RpcsLoad());
  struct Row {
    const char* mode;
    const char* size;
    const char* message;
  } rows[] = {{"nodevmode", "16", "RPCS: Fail to GET Devmode"},
              {"", "0", "RPCS: Fail to GET Devmode"},
              {"", "100000", "RPCS: Devmode does not fit the printer"}};
  for (const auto& r : rows) {
    ::setenv("PLENOR_FAKE_RPCS_MODE", r.mode, 1);
    ::setenv("PLENOR_FAKE_RPCS_DEVMODE_SIZE", r.size, 1);
    RpcsOpenPrinter(kPdfFilePrinter);
    try {
      RpcsLoadDevmode();
      ADD_FAILURE() << "no exception for " << r.size;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
    EXPECT_EQ(RpcsHandle(), 0);
  }
}

}  // namespace
}  // namespace plenor
