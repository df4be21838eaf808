// Runs against a private cupsd with the queues "office", "raw" and "broken".
#include "foundation/printer_utils.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/printers/cups_client.h"
#include "platform/printers/printer.h"
#include "platform/printers/private_cupsd.h"

namespace plenor {
namespace {

class PrinterUtilsE2eTest : public test::PrivateCupsdTest {
 protected:
  int Submit(const std::string& queue, int pages, bool held) {
    return CupsSubmitFile(queue, Page(), "job", {{"raw", ""}}, pages, held);
  }
};

TEST_F(PrinterUtilsE2eTest, QueueSummaryOfHeldJobs) {
  TMyPrintJobInfo info{42, "untouched"};
  EXPECT_EQ(GetPrinterJobInfo("office", info), 0);  // empty queue
  EXPECT_EQ(info.Total, 42);
  EXPECT_EQ(info.Status, "untouched");
  ASSERT_GT(Submit("office", 2, true), 0);
  ASSERT_GT(Submit("office", 3, true), 0);
  EXPECT_EQ(GetPrinterJobInfo("office", info), 0);
  EXPECT_EQ(info.Total, 5);
  EXPECT_EQ(info.Status, "Paused");
}

TEST_F(PrinterUtilsE2eTest, QueueSummaryOfAFailedJob) {
  ASSERT_GT(Submit("broken", 4, false), 0);
  ASSERT_TRUE(cupsd->WaitForPrinterState("broken", "stopped"));
  ASSERT_GT(Submit("broken", 1, true), 0);
  TMyPrintJobInfo info;
  EXPECT_EQ(GetPrinterJobInfo("broken", info), 0);
  EXPECT_EQ(info.Total, 5);
  EXPECT_EQ(info.Status, "Error, Paperout, Paused");
}

TEST_F(PrinterUtilsE2eTest, UnknownPrinterCannotBeOpened) {
  TMyPrintJobInfo info{7, "x"};
  EXPECT_EQ(GetPrinterJobInfo("no such printer", info), 1);
  EXPECT_EQ(info.Total, 7);
  EXPECT_EQ(GetPrinterJobInfo(kPdfFilePrinter, info), 0);
  EXPECT_EQ(info.Status, "x");
}

TEST_F(PrinterUtilsE2eTest, DefaultPrinterIsSetAsLpstatSeesIt) {
  EXPECT_TRUE(SetDefaultPrinterByName("raw"));
  ASSERT_EQ(cupsd->Run({"lpstat", "-d"}), 0);
  EXPECT_NE(cupsd->Output().find("destination: raw"), std::string::npos) << cupsd->Output();
  EXPECT_EQ(Printer().DefaultPrinterName(), "raw");
  EXPECT_FALSE(SetDefaultPrinterByName("no such printer"));
  ASSERT_EQ(cupsd->Run({"lpstat", "-d"}), 0);
  EXPECT_NE(cupsd->Output().find("destination: raw"), std::string::npos) << cupsd->Output();
}

}  // namespace
}  // namespace plenor
