// Barcode blocks decode as printed, not only as pattern images: a form page
// sent to the "PDF File" printer and rasterised by poppler's pdftoppm at
// 300 dpi, and a page recorded in paint mode 4 (the metafile the PDF
// writer reads) played back onto the raster device, each read by ZXing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "barcode_oracle.h"
#include "canvas/diagram.h"
#include "formmodel/barcode_1d.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi_printer/printer_device.h"
#include "support/oracle_run.h"
#include "support/temp_home.h"

namespace plenor::test {
namespace {

struct PrintedSymbol {
  const char* label;
  int type;
  const char* text;
  double angle;
  TRect bounds;  // diagram coordinates (96 per inch)
  const char* format;
  const char* expected;
};

const std::vector<PrintedSymbol>& Page() {
  static const std::vector<PrintedSymbol> page = {
      {"code 128", bcCode128B, "Plenor print 42", 0, {48, 96, 528, 176}, "Code128", "Plenor print 42"},
      {"ean 13", bcCodeEAN13, "4006381333931", 0, {576, 96, 800, 186}, "EAN-13", "4006381333931"},
      {"code 39 turned", bcCode39, "PRINT-39", 90, {50, 455, 350, 545}, "Code39", "PRINT-39"},
      {"upc-a turned over", bcCodeUPC_A, "036000291452", 180, {450, 300, 690, 390}, "UPC-A", "036000291452"},
      // 320 pattern pixels stretched to 400.
      {"codabar stretched", bcCodeCodabar, "31117013206375", 0, {400, 500, 800, 580}, "Codabar", "A31117013206375B"},
  };
  return page;
}

class BarcodePrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    diagram = form.CreateComponent<TqmDiagram>();
    diagram->Font().SetName("Arial");
    for (const PrintedSymbol& s : Page()) {
      auto* b = diagram->CreateDControl<TPlDgmBarcode>();
      diagram->AddDControl(b);
      b->SetBoundsRect(s.bounds);
      b->SetBarcodeType(s.type);
      b->SetWantChecksum(false);
      b->SetBarcode(s.text);
      b->SetBarWidth(2);
      b->SetBarHeight(50);
      b->SetAngle(s.angle);
      b->SetStretched(s.type == bcCodeCodabar);
    }
  }
  void TearDown() override { form.DestroyComponent(diagram); }

  // Reads every symbol of the page in `image`, which shows the diagram at
  // `scale` pixels per diagram unit: each from its block's surroundings.
  static void ExpectSymbolsIn(const OracleImage& image, double scale) {
    for (const PrintedSymbol& s : Page()) {
      SCOPED_TRACE(s.label);
      const TRect& r = s.bounds;
      const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      const int half = std::max(r.Width(), r.Height()) / 2 + 20;
      const OracleImage part = Cropped(image, int((cx - half) * scale), int((cy - half) * scale),
                                       int((cx + half) * scale), int((cy + half) * scale));
      ZXingOptions options;
      options.formats = s.format;
      options.returnCodabarStartEnd = true;
      const Decoded d = ReadWithZXing(part, options);
      EXPECT_TRUE(d.found);
      EXPECT_EQ(d.text, s.expected);
    }
  }

  TempHome home;
  TComponent form;
  TqmDiagram* diagram = nullptr;
};

TEST_F(BarcodePrintTest, PdfFilePrinterPageRasterisedAt300Dpi) {
  if (!ProgramRuns({"pdftoppm", "-v"})) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  diagram->BeginPrint("barcodes");
  diagram->PrintPage();
  diagram->EndPrint();
  const std::filesystem::path pdf = printer.OutputFile();
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  const std::filesystem::path prefix = home.path() / "page";
  ASSERT_TRUE(RunCapture({"pdftoppm", "-r", "300", "-gray", "-f", "1", "-l", "1", pdf.string(), prefix.string()}));
  std::filesystem::path pgm;
  for (const auto& entry : std::filesystem::directory_iterator(home.path()))
    if (entry.path().extension() == ".pgm") pgm = entry.path();
  const OracleImage page = FromPgmFile(pgm);
  ASSERT_GT(page.width, 2000) << pgm;
  // The page's origin is the paper's corner; a diagram unit is 300/96
  // pixels.
  ExpectSymbolsIn(page, 300.0 / 96);
}

TEST_F(BarcodePrintTest, MetafileRecordingPlayedBackOntoTheRasterDevice) {
  constexpr int kWidth = 816, kHeight = 1056, kScale = 2;  // a Letter page
  EmfRecorder rec(Rect{0, 0, kWidth * 2540 / 96, kHeight * 2540 / 96});
  const int dpi = rec.GetDeviceCaps(LOGPIXELSX);
  {
    TCanvas canvas(rec);
    diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, dpi / 96.0);
  }
  const std::vector<std::uint8_t> bytes = rec.Finish();
  RasterDevice played(kWidth * kScale, kHeight * kScale);
  const EmfPlayResult result = PlayEnhMetaFile(played, bytes, {0, 0, kWidth * kScale, kHeight * kScale});
  EXPECT_TRUE(result.complete) << result.problem;
  ExpectSymbolsIn(FromRaster(played), kScale);
}

}  // namespace
}  // namespace plenor::test
