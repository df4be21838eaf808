// Runs against a private cupsd: settings applied through the printer
// settings object reach the jobs, as the scheduler itself reports them.
#include "foundation/printer_mgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/printers/private_cupsd.h"

namespace plenor {
namespace {

class PrinterMgrE2eTest : public test::PrivateCupsdTest {
 protected:
  // Binds a fresh settings object to the queue.
  void Bind(const std::string& queue) {
    ASSERT_TRUE(SelectPrinterContaining(queue));
    settings.AssignPrinter(Printer());
    ASSERT_EQ(settings.DeviceName(), queue);
  }
  // Prints a held job with the current printer's device mode; its attributes.
  std::map<std::string, std::string> PrintHeld() {
    TJobOptions options = Printer().JobOptions();
    options.emplace_back("raw", "");
    std::string error;
    int id = CupsSubmitFile(settings.DeviceName(), Page(), "job", options, 1, true, &error);
    EXPECT_GT(id, 0) << error;
    return cupsd->JobAttributes(settings.DeviceName(), id);
  }
  TPrinterSettings settings;
};

TEST_F(PrinterMgrE2eTest, SettingsLoadFromTheDriversDefaults) {
  Bind("office");
  EXPECT_EQ(settings.XDpi(), 600);
  EXPECT_EQ(settings.PaperSize(), 9);
  EXPECT_EQ(settings.PaperWidth(), 2099);   // 595 points, through 600 dpi pixels
  EXPECT_EQ(settings.PaperLength(), 2971);  // 842 points
  EXPECT_EQ(settings.OffsetLeft(), 42);  // 12 points
  EXPECT_EQ(settings.OffsetTop(), 42);
  EXPECT_EQ(settings.Duplex(), DMDUP_SIMPLEX);
  EXPECT_EQ(settings.DefaultSource(), 7);
  EXPECT_EQ(settings.BinName(), "Auto Select");
  EXPECT_EQ(settings.Color(), DMCOLOR_COLOR);
  EXPECT_EQ(settings.MediaType(), DMMEDIA_STANDARD);
  EXPECT_EQ(settings.PrintQuality(), 600);
  EXPECT_EQ(settings.DriverName(), "Plenor Test Office");
  EXPECT_EQ(settings.Port(), "file:///dev/null");
}

TEST_F(PrinterMgrE2eTest, EachFieldReachesTheJob) {
  struct Row {
    const char* label;
    std::function<void(TPrinterSettings&)> set;
    const char* attribute;
    const char* value;
  } rows[] = {
      {"copies", [](auto& s) { EXPECT_TRUE(s.SetCopies(3)); }, "copies", "3"},
      {"duplex long", [](auto& s) { EXPECT_TRUE(s.SetDuplex(DMDUP_VERTICAL)); }, "sides", "two-sided-long-edge"},
      {"duplex short", [](auto& s) { EXPECT_TRUE(s.SetDuplex(DMDUP_HORIZONTAL)); }, "sides", "two-sided-short-edge"},
      {"landscape", [](auto& s) { EXPECT_TRUE(s.SetLandscape(true)); }, "orientation-requested", "landscape"},
      {"bin", [](auto& s) { EXPECT_TRUE(s.SetDefaultSource(259)); }, "media-source", "tray-2"},
      {"paper", [](auto& s) { s.SetPaperSize(5); }, "media", "na_legal_8.5x14in"},
      {"colour", [](auto& s) { s.SetColor(DMCOLOR_MONOCHROME); }, "print-color-mode", "monochrome"},
      {"collate", [](auto& s) { s.SetCollate(DMCOLLATE_FALSE); }, "multiple-document-handling",
       "separate-documents-uncollated-copies"},
      {"quality", [](auto& s) { s.SetPrintQuality(300); }, "printer-resolution", "300dpi"},
      {"media type", [](auto& s) { s.SetMediaType(DMMEDIA_TRANSPARENCY); }, "media-type", "transparency"},
  };
  for (const auto& r : rows) {
    Bind("office");
    r.set(settings);
    settings.ApplyToPrinter();
    auto attrs = PrintHeld();
    EXPECT_EQ(attrs[r.attribute], r.value) << r.label;
    // The printer's own device mode keeps it for the next job of the process.
    settings.LoadFromPrinter();
    Printer().Reset();
  }
}

TEST_F(PrinterMgrE2eTest, RawQueueRefusesWhatItCannotDo) {
  Bind("raw");
  EXPECT_FALSE(settings.SetDuplex(DMDUP_VERTICAL));
  EXPECT_FALSE(settings.SetDefaultSource(257));
  EXPECT_EQ(settings.Duplex(), DMDUP_SIMPLEX);
  EXPECT_TRUE(settings.SetCopies(2));
  settings.SetPaperSize(5);     // stored without a check
  settings.SetMediaType(DMMEDIA_GLOSSY);
  settings.ApplyToPrinter();
  auto attrs = PrintHeld();
  EXPECT_EQ(attrs["copies"], "2");
  EXPECT_EQ(attrs.count("media"), 0u);
  EXPECT_EQ(attrs.count("media-type"), 0u);
  EXPECT_EQ(attrs.count("sides"), 0u);
}

TEST_F(PrinterMgrE2eTest, TheDefaultPrinterIsBoundAtStart) {
  ASSERT_EQ(cupsd->Run({"lpoptions", "-d", "office"}), 0) << cupsd->Output();
  Printer().Reset();
  EXPECT_TRUE(DefaultPrinterExists());
  ReloadPrinterSettings();
  EXPECT_EQ(PrinterSettings().DeviceName(), "office");
}

}  // namespace
}  // namespace plenor
