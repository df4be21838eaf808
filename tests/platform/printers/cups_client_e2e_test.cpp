// Runs against a private cupsd with the queues "office", "raw" and "broken".
#include "platform/printers/cups_client.h"

#include <gtest/gtest.h>

#include "platform/printers/no_scheduler.h"
#include "platform/printers/printer.h"
#include "platform/printers/private_cupsd.h"

namespace plenor {
namespace {

using CupsClientTest = test::PrivateCupsdTest;

TEST_F(CupsClientTest, PrintersAreListedWithTheBuiltInPdfPrinterLast) {
  bool ok = false;
  auto printers = CupsPrinters(&ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Name, "broken");
  EXPECT_EQ(printers[1].Name, "office");
  EXPECT_EQ(printers[1].MakeAndModel, "Plenor Test Office");
  EXPECT_EQ(printers[2].Name, "raw");
  EXPECT_EQ(Printer().Printers(), (std::vector<std::string>{"broken", "office", "raw", kPdfFilePrinter}));
  // Without a default printer the built-in printer is current.
  EXPECT_FALSE(Printer().SchedulerHasDefault());
  EXPECT_EQ(Printer().Printers()[size_t(Printer().PrinterIndex())], kPdfFilePrinter);
  EXPECT_THROW(Printer().SetPrinterIndex(4), EPrinter);
}

TEST_F(CupsClientTest, DefaultPrinterIsReadAndSetAsLpstatSeesIt) {
  EXPECT_EQ(CupsDefaultPrinter(), "");
  EXPECT_TRUE(CupsSetDefaultPrinter("office"));
  EXPECT_EQ(CupsDefaultPrinter(), "office");
  ASSERT_EQ(cupsd->Run({"lpstat", "-d"}), 0);
  EXPECT_NE(cupsd->Output().find("destination: office"), std::string::npos) << cupsd->Output();
  EXPECT_FALSE(CupsSetDefaultPrinter("no such printer"));
  EXPECT_FALSE(CupsSetDefaultPrinter(kPdfFilePrinter));
  EXPECT_EQ(CupsDefaultPrinter(), "office");
  Printer().Refresh();
  EXPECT_EQ(Printer().DefaultPrinterName(), "office");
  Printer().SetPrinterIndex(-1);
  EXPECT_EQ(Printer().Printers()[size_t(Printer().PrinterIndex())], "office");
}

TEST_F(CupsClientTest, CapabilitiesComeFromTheDriver) {
  TPrinterCaps caps;
  ASSERT_TRUE(CupsPrinterCaps("office", caps));
  EXPECT_EQ(caps.MediaSources, (std::vector<std::string>{"auto", "tray-1", "tray-2", "manual"}));
  EXPECT_EQ(caps.MediaDefault, "iso_a4_210x297mm");
  EXPECT_EQ(caps.XDpi, 600);
  EXPECT_EQ(caps.SizeX, 20990);
  EXPECT_EQ(caps.MarginLeft, 423);  // 12 points
  EXPECT_EQ(SupportedFields(caps), DM_COPIES | DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_PRINTQUALITY |
                                       DM_COLOR | DM_DUPLEX | DM_COLLATE | DM_MEDIATYPE);
  ASSERT_TRUE(CupsPrinterCaps("raw", caps));
  EXPECT_EQ(SupportedFields(caps), DM_COPIES | DM_ORIENTATION | DM_COLLATE);
  EXPECT_FALSE(CupsPrinterCaps("no such printer", caps));
}

TEST_F(CupsClientTest, JobsOfAQueueWithTheirStates) {
  std::vector<TCupsJob> jobs;
  EXPECT_EQ(CupsJobs("office", jobs), kPrinterErrorNone);
  EXPECT_TRUE(jobs.empty());
  EXPECT_EQ(CupsJobs("no such printer", jobs), kPrinterErrorInvalidFunction);
  test::PrivateCupsd::WriteFile(cupsd->root() / "page.txt", "page\n");
  std::string file = Page();
  int id = CupsSubmitFile("office", file, "held job", {{"raw", ""}}, 3, true);
  ASSERT_GT(id, 0);
  ASSERT_EQ(CupsJobs("office", jobs), kPrinterErrorNone);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].Id, id);
  EXPECT_EQ(jobs[0].Name, "held job");
  EXPECT_EQ(jobs[0].State, 4);  // pending-held
  EXPECT_EQ(jobs[0].Pages, 3);
}

TEST(CupsClientWithoutServer, OnlyTheBuiltInPrinterRemains) {
  test::NoScheduler noScheduler("/nonexistent/plenor/cups.sock");
  bool ok = true;
  EXPECT_TRUE(CupsPrinters(&ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(Printer().Printers(), std::vector<std::string>{kPdfFilePrinter});
  EXPECT_EQ(Printer().DefaultPrinterName(), kPdfFilePrinter);
  EXPECT_EQ(Printer().PrinterIndex(), 0);
  std::vector<TCupsJob> jobs;
  EXPECT_EQ(CupsJobs("office", jobs), kPrinterErrorServerUnavailable);
}

}  // namespace
}  // namespace plenor
