// A canvas page printed the way print runs print: through the printer back
// end with the project's PDF writer as its document maker. qpdf accepts the
// job, pdffonts lists its fonts as embedded subsets, and pdftoppm renders
// it, at 96 and 192 dpi, as the raster back end paints the same page.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "canvas_page.h"
#include "images/bitmap_graphic.h"
#include "pdf/export/pdf_print_maker.h"
#include "platform/gdi/raster_device.h"
#include "platform/gdi_printer/printer_device.h"
#include "render_compare.h"

namespace plenor {
namespace {

using namespace test;

class CanvasPrintFidelityTest : public CanvasPageTest, protected RenderCompare {
 protected:
  void SetUp() override {
    CanvasPageTest::SetUp();
    InstallPdfPrintMaker();
  }
  void TearDown() override {
    SetPdfMakerFactory(nullptr);
    CanvasPageTest::TearDown();
  }

  // The shapes of the canvas page and a picture under them.
  void BuildPictures() {
    BuildPage();
    auto picture = std::make_unique<TBitmapGraphic>();
    picture->NewImage(16, 8, difTrueColor);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) picture->SetPixel(x, y, x < 8 ? 0x00C000 : y < 4 ? 0x0000FF : 0xFF8000);
    TDiagramBlock* pictured = AddBlock({12, 150, 92, 190});
    pictured->Picture().SetGraphic(std::move(picture));
    pictured->Pen().SetStyle(psClear);
  }

  // Texts, upright and turned, aligned to every side.
  void BuildTexts() {
    struct Text {
      TRect bounds;
      double angle;
      TAlignment align;
      TVertAlign vertical;
      const char16_t* text;
    };
    const Text texts[] = {
        {{110, 150, 230, 190}, 0, taCenter, vaCenter, u"Centred"},
        {{250, 150, 370, 190}, 0, taRightJustify, vaBottom, u"Right, low"},
        {{20, 200, 140, 260}, 30, taCenter, vaCenter, u"Turned centre"},
        {{150, 200, 270, 260}, 30, taRightJustify, vaTop, u"Turned right"},
        {{280, 200, 380, 260}, 90, taLeftJustify, vaTop, u"Upward"},
    };
    for (const Text& t : texts) {
      TDiagramBlock* b = AddBlock(t.bounds);
      b->SetShape(bsRectangle);
      b->Brush().SetStyle(bsClear);
      b->Pen().SetStyle(psClear);
      b->Font().SetName("Arial");
      b->Font().SetSize(11);
      b->SetAngle(t.angle);
      b->SetAlignment(t.align);
      b->SetVertAlign(t.vertical);
      TWideStringList lines;
      lines.Add(t.text);
      b->SetStrings(lines);
    }
  }

  // The page as the raster back end paints it at `dpi`: the screen's
  // page zoomed.
  Image Painted(int dpi) {
    const int width = kPageWidth * dpi / 2540, height = kPageHeight * dpi / 2540;
    RasterDevice dev(width, height);
    {
      TCanvas canvas(dev);
      diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, dpi / 96.0);
    }
    return DevicePixels(dev);
  }

  // Prints the diagram as a print run prints a page; answers the file.
  std::string Print(const std::string& name) {
    PrinterSetup setup;
    setup.paperWidth = kPageWidth / 10;
    setup.paperLength = kPageHeight / 10;
    setup.outputFile = home.file(name).string();
    PrinterDevice printer(setup);
    diagram->SetPrintDevice(&printer);
    diagram->BeginPrint(name);
    diagram->PrintPage();
    diagram->EndPrint();
    diagram->SetPrintDevice(nullptr);
    EXPECT_TRUE(RunCapture({"qpdf", "--check", setup.outputFile}).has_value()) << "qpdf --check fails";
    const std::string info = RunCapture({"pdfinfo", setup.outputFile}).value_or("");
    EXPECT_NE(info.find("Page size:       288 x 216 pts"), std::string::npos) << info;
    return setup.outputFile;
  }

  // pdftoppm's rendering at each resolution against the raster back end's
  // painting, with at most one pixel in 125 unmatched: the two rasterisers
  // put edge pixels of outlines and of gradient bands on either side of
  // the exact edge. Answers the renderings.
  std::vector<Image> Compare(const std::string& pdf, std::initializer_list<int> resolutions) {
    std::vector<Image> renderings;
    for (int dpi : resolutions) {
      const Image rendered = Render(pdf, dpi), painted = Painted(dpi);
      EXPECT_EQ(rendered.width, painted.width) << dpi;
      EXPECT_EQ(rendered.height, painted.height) << dpi;
      if (rendered.width != painted.width || rendered.height != painted.height) continue;
      const int allowed = rendered.width * rendered.height / 125;
      EXPECT_LE(Unmatched(rendered, painted), allowed) << "at " << dpi << " dpi: PDF pixels unlike the raster's";
      EXPECT_LE(Unmatched(painted, rendered), allowed) << "at " << dpi << " dpi: raster pixels unlike the PDF's";
      renderings.push_back(rendered);
    }
    return renderings;
  }
};

TEST_F(CanvasPrintFidelityTest, ShapesPicturesGradientsAndClipsPrintAsTheRasterBackEndPaintsThem) {
  BuildPictures();
  const std::string pdf = Print("shapes.pdf");
  const std::vector<Image> renderings = Compare(pdf, {96, 192});
  ASSERT_EQ(renderings.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    // The first block is red inside its outline; the picture's parts keep
    // their colours.
    const Image& rendered = renderings[std::size_t(i)];
    const int k = i + 1;
    EXPECT_EQ(rendered.At(34 * k, 31 * k), RGB(255, 0, 0)) << k;
    EXPECT_EQ(rendered.At(30 * k, 170 * k), RGB(0, 192, 0)) << k;
    EXPECT_EQ(rendered.At(80 * k, 160 * k), RGB(0, 0, 255)) << k;
    EXPECT_EQ(rendered.At(80 * k, 182 * k), RGB(255, 128, 0)) << k;
  }
}

// Text lands where the raster back end draws it, turned or not, aligned to
// any side; its fonts are embedded subsets. Compared at 192 dpi, where
// glyphs are large enough for both rasterisers to agree on their stems.
TEST_F(CanvasPrintFidelityTest, TurnedAndAlignedTextPrintsWhereTheRasterBackEndDrawsIt) {
  BuildTexts();
  const std::string pdf = Print("texts.pdf");
  Compare(pdf, {192});
  const std::string fonts = RunCapture({"pdffonts", pdf}).value_or("");
  std::istringstream lines(fonts);
  int subsets = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_search(line, std::regex("^[A-Z]{6}\\+LiberationSans"))) continue;
    ++subsets;
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << "embedded subset with a Unicode map: " << line;
  }
  EXPECT_EQ(subsets, 1) << fonts;
  const std::string text = RunCapture({"pdftotext", pdf, "-"}).value_or("");
  // pdftotext breaks text turned by 30 degrees into pieces: the upright
  // and the upward text are read back.
  for (const char* word : {"Centred", "Right, low", "Upward"})
    EXPECT_NE(text.find(word), std::string::npos) << word << " in\n" << text;
}

}  // namespace
}  // namespace plenor
