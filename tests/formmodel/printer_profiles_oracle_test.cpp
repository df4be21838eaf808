// Against a private cupsd: a printer profile loaded, its printer selected
// by name and its values applied reach the job, as the scheduler itself
// reports the job's attributes.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "foundation/printer_mgr.h"
#include "platform/printers/cups_client.h"
#include "platform/printers/private_cupsd.h"

namespace plenor {
namespace {

using PrinterProfilesOracleTest = test::PrivateCupsdTest;

TEST_F(PrinterProfilesOracleTest, AppliedProfileShowsInTheJobsAttributes) {
  // The page setup's way: the printer's own values stored, then changed.
  ASSERT_EQ(SelectPrinterByName("office"), "office");
  TPlDgmPersistant written;
  StorePrinterProperties(&written, false);
  written.SetValue("Name", "OFFICE");
  written.SetValue("Copies", 3);
  written.SetValue("PaperSize", 5);  // legal
  written.SetValue("Duplex", DMDUP_VERTICAL);
  const std::string profile = (cupsd->root() / "office.ppf").string();
  ASSERT_TRUE(SavePrinterProfile(profile, written));

  Printer().Reset();
  TPlDgmPersistant block;
  ASSERT_TRUE(LoadPrinterProfile(profile, block));
  ASSERT_EQ(SelectPrinterByName(block.GetValue("Name").AsString()), "OFFICE");
  ASSERT_EQ(PrinterSettings().DeviceName(), "office");
  ApplyPrinterProperties(block);

  TJobOptions options = Printer().JobOptions();
  options.emplace_back("raw", "");
  std::string error;
  const int id = CupsSubmitFile("office", Page(), "profile", options, 1, true, &error);
  ASSERT_GT(id, 0) << error;
  auto attributes = cupsd->JobAttributes("office", id);
  EXPECT_EQ(attributes["copies"], "3");
  EXPECT_EQ(attributes["media"], "na_legal_8.5x14in");
  EXPECT_EQ(attributes["sides"], "two-sided-long-edge");
}

}  // namespace
}  // namespace plenor
