// Runs with no print scheduler: the built-in printer "PDF File" is all there is.
#include "foundation/printer_mgr.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/printers/no_scheduler.h"
#include "platform/rtl/streams.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class PrinterMgrTest : public test::TempHomeTest {
 protected:
  void SetUp() override { settings.AssignPrinter(Printer()); }
  TDeviceMode& DevMode() {
    std::string device, driver, port;
    Printer().GetPrinter(device, driver, port, handle);
    return *handle;
  }
  test::NoScheduler noScheduler{home.file("no-scheduler.sock")};
  TPrinterSettings settings;
  TDevModeHandle handle;
};

TEST_F(PrinterMgrTest, WithoutSchedulerThePdfPrinterIsCurrent) {
  EXPECT_FALSE(DefaultPrinterExists());
  EXPECT_EQ(Printer().Printers(), std::vector<std::string>{kPdfFilePrinter});
  ReloadPrinterSettings();
  EXPECT_EQ(PrinterSettings().DeviceName(), kPdfFilePrinter);
  EXPECT_EQ(PrinterSettings().Printer(), &Printer());
  EXPECT_EQ(settings.DeviceName(), kPdfFilePrinter);
  EXPECT_EQ(settings.XDpi(), 600);
  EXPECT_EQ(settings.PaperSize(), 9);  // A4
  EXPECT_EQ(settings.PaperWidth(), 2100);
  EXPECT_EQ(settings.PaperLength(), 2970);
  EXPECT_EQ(settings.OffsetLeft(), 0);
  EXPECT_EQ(settings.Copies(), 1);
  EXPECT_EQ(settings.Duplex(), 1);  // unsupported: the default
  EXPECT_EQ(settings.DefaultSource(), 0);
  EXPECT_EQ(settings.DriverDataSize(), kDriverRecordSize);
}

TEST_F(PrinterMgrTest, SelectPrinterContainingIgnoresCase) {
  EXPECT_TRUE(SelectPrinterContaining("pdf"));
  EXPECT_TRUE(SelectPrinterContaining(""));
  EXPECT_FALSE(SelectPrinterContaining("LaserJet"));
}

TEST_F(PrinterMgrTest, BinNamesByCode) {
  struct Row {
    int code;
    const char* name;
  } rows[] = {{14, "Cassette"}, {15, "Other"},  {0, "Auto Select"}, {7, "Auto Select"}, {256, "Auto Select"},
              {1, "Upper"},     {258, "Manual"}, {257, "Tray1"},     {260, "Tray3"},     {-1, "Other"}};
  for (const auto& r : rows) EXPECT_EQ(BinNameOf(r.code), r.name) << r.code;
}

TEST_F(PrinterMgrTest, CheckedSettersRefuseWhatTheDriverDoesNotList) {
  // The built-in printer has no duplex unit and no trays.
  EXPECT_FALSE(settings.SetDuplex(2));
  EXPECT_EQ(settings.Duplex(), 1);
  EXPECT_FALSE(settings.SetDefaultSource(257));
  EXPECT_EQ(settings.DefaultSource(), 0);
  EXPECT_TRUE(settings.SetCopies(4));
  EXPECT_EQ(settings.Copies(), 4);
  EXPECT_TRUE(settings.SetLandscape(true));
  EXPECT_FALSE(settings.IsFieldSupported(-1));
  EXPECT_FALSE(settings.IsFieldSupported(DM_COPIES | DM_DUPLEX));
  EXPECT_TRUE(settings.IsFieldSupported(DM_COPIES | DM_ORIENTATION));
  TPrinterSettings unbound;
  EXPECT_FALSE(unbound.IsFieldSupported(DM_COPIES));
  EXPECT_FALSE(unbound.SetCopies(2));
}

TEST_F(PrinterMgrTest, ApplyWritesOnlyListedFieldsAndOrientation) {
  settings.SetMediaType(DMMEDIA_GLOSSY);  // stored without a check
  settings.SetColor(DMCOLOR_MONOCHROME);
  settings.SetPaperSize(1);
  ASSERT_TRUE(settings.SetCopies(3));
  ASSERT_TRUE(settings.SetLandscape(true));
  settings.ApplyToPrinter();
  TDeviceMode& dm = DevMode();
  EXPECT_EQ(dm.Fields() & DM_MEDIATYPE, 0u);
  EXPECT_EQ(dm.MediaType(), 0u);
  EXPECT_EQ(dm.Copies(), 3);
  EXPECT_EQ(dm.Orientation(), DMORIENT_LANDSCAPE);
  EXPECT_EQ(dm.Color(), DMCOLOR_MONOCHROME);
  EXPECT_EQ(dm.PaperSize(), 1);
  ASSERT_TRUE(settings.SetLandscape(false));
  settings.ApplyToPrinter();
  EXPECT_EQ(DevMode().Orientation(), DMORIENT_PORTRAIT);
  // 16-bit fields take the low 16 bits.
  ASSERT_TRUE(settings.SetCopies(0x10002));
  settings.ApplyToPrinter();
  EXPECT_EQ(DevMode().Copies(), 2);
  // A reload reads back what was applied.
  settings.LoadFromPrinter();
  EXPECT_EQ(settings.PaperSize(), 1);
  EXPECT_EQ(settings.PaperWidth(), 2159);  // US Letter, portrait
}

TEST_F(PrinterMgrTest, DriverDataIsSavedAndTakenOnlyAtTheSameSize) {
  TMemoryStream saved;
  saved.WriteBuffer("junk", 4);
  settings.SaveDriverData(saved);
  ASSERT_EQ(saved.Size(), int64_t(kDriverRecordSize));

  std::vector<uint8_t> other(kDriverRecordSize, 0x5A);
  TMemoryStream shorter;
  shorter.WriteBuffer(other.data(), int64_t(other.size() - 1));
  settings.LoadDriverData(shorter);
  TMemoryStream again;
  settings.SaveDriverData(again);
  EXPECT_EQ(std::vector<uint8_t>(again.Memory(), again.Memory() + again.Size()),
            std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size()));

  TMemoryStream same;
  same.WriteBuffer(other.data(), int64_t(other.size()));
  settings.LoadDriverData(same);
  settings.ApplyToPrinter();
  EXPECT_EQ(DevMode().Data()[kDevModePublicSize], 0x5A);

  TPrinterSettings none;
  TMemoryStream empty;
  empty.WriteBuffer("x", 1);
  none.SaveDriverData(empty);
  EXPECT_EQ(empty.Size(), 0);
}

TEST_F(PrinterMgrTest, SetDevModeTakesOnlyWhatFits) {
  std::vector<uint8_t> bytes(settings.DevModeSize() + 1, 'Z');
  EXPECT_FALSE(settings.SetDevMode(bytes.data(), bytes.size()));
  EXPECT_NE(DevMode().Data()[0], 'Z');
  EXPECT_FALSE(settings.SetDevMode(nullptr, 4));
  EXPECT_TRUE(settings.SetDevMode(bytes.data(), 4));
  EXPECT_EQ(DevMode().DeviceName().substr(0, 4), "ZZZZ");
  // A device mode whose stated driver part runs past the block gives no
  // driver data.
  EXPECT_TRUE(settings.SetDevMode(bytes.data(), bytes.size() - 1));
  settings.LoadFromPrinter();
  EXPECT_EQ(settings.DriverDataSize(), 0u);
}

}  // namespace
}  // namespace plenor
