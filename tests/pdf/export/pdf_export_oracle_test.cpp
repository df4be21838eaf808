// A page drawn through the export component's canvas renders with pdftoppm
// like the raster back end's rendering of the same drawing calls; qpdf
// finds no fault in the file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../document_support.h"
#include "../render_compare.h"
#include "pdf/export/pdf_export.h"
#include "pdf/pdf_images.h"
#include "platform/classes/metafile.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr int kWidth = 400, kHeight = 300, kDpi = 96;

// A form page: a border, a grey band, boxes, rules, a dashed rule and
// shapes cut by clip rectangles.
void DrawFormPage(TCanvas& c) {
  c.Pen().SetColor(clBlack);
  c.Pen().SetWidth(3);
  c.Brush().SetStyle(bsClear);
  c.Rectangle(10, 10, 390, 290);
  c.Brush().SetStyle(bsSolid);
  c.Brush().SetColor(clSilver);
  c.FillRect({12, 30, 388, 50});
  c.Pen().SetWidth(1);
  c.Brush().SetColor(clYellow);
  for (int i = 0; i < 4; ++i) c.Rectangle(20 + 90 * i, 60, 100 + 90 * i, 110);
  for (int y = 130; y <= 190; y += 20) {
    c.MoveTo(20, y);
    c.LineTo(380, y);
  }
  c.Pen().SetStyle(psDash);
  c.MoveTo(20, 210);
  c.LineTo(380, 210);
  c.Pen().SetStyle(psSolid);
  DeviceContext& dc = c.Handle();
  dc.SaveDC();
  dc.IntersectClipRect(40, 220, 160, 280);
  c.Brush().SetColor(clRed);
  c.Ellipse(20, 200, 200, 300);
  dc.RestoreDC(-1);
  dc.SaveDC();
  dc.ExcludeClipRect(260, 230, 300, 270);
  c.Brush().SetColor(clBlue);
  c.Rectangle(220, 220, 340, 280);
  dc.RestoreDC(-1);
}

TEST(PdfExportRenderTest, FormPageRendersLikeTheRasterBackEnd) {
  test::RenderCompare compare;
  TPxPDFPrinter pdf;
  pdf.Device().FixIdentityForTests(test::kTestDocumentId, test::TestStartTime());
  pdf.Filename = compare.home.file("form.pdf").string();
  std::vector<std::string> messages;
  pdf.OnError = [&](TPxCustomPDFExport&, int n, const std::string& text) {
    messages.push_back(std::to_string(n) + " " + text);
  };
  pdf.BeginDoc();
  pdf.StartPage(kWidth, kHeight, kDpi, kDpi, 0);
  DrawFormPage(pdf.Canvas());
  pdf.EndPage();
  pdf.EndDoc();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(test::RunCapture({"qpdf", "--check", pdf.Filename}).has_value());

  const test::Image rendered = compare.Render(pdf.Filename, kDpi);
  RasterDevice raster(kWidth, kHeight, kDpi);
  raster.Clear(RGB(255, 255, 255));
  {
    TCanvas canvas(raster);
    DrawFormPage(canvas);
  }
  test::Image expected;
  expected.width = kWidth, expected.height = kHeight;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const COLORREF p = raster.Pixel(x, y);
      expected.rgb.insert(expected.rgb.end(),
                          {std::uint8_t(GetRValue(p)), std::uint8_t(GetGValue(p)), std::uint8_t(GetBValue(p))});
    }
  ASSERT_EQ(rendered.width, kWidth);
  ASSERT_EQ(rendered.height, kHeight);
  const int allowed = kWidth * kHeight / 1000;
  EXPECT_LE(test::RenderCompare::Unmatched(rendered, expected), allowed) << "PDF pixels unlike the raster's";
  EXPECT_LE(test::RenderCompare::Unmatched(expected, rendered), allowed) << "raster pixels unlike the PDF's";
  // The drawing is there: yellow boxes, the red and blue shapes.
  EXPECT_EQ(rendered.At(60, 85), RGB(255, 255, 0));
  EXPECT_EQ(rendered.At(100, 250), RGB(255, 0, 0));
  EXPECT_EQ(rendered.At(280, 250), RGB(255, 255, 255)) << "excluded from the blue box";
  EXPECT_EQ(rendered.At(240, 250), RGB(0, 0, 255));
}

// With thumbnails on, each page's metafile is drawn into its thumbnail by
// the raster back end (shapes that are no filled rectangles show too), a
// turned page's thumbnail turned; a metafile graphic becomes an image.
TEST(PdfExportRenderTest, ThumbnailsAndImagesOfMetafiles) {
  test::RenderCompare compare;
  TPxPDFPrinter pdf;
  pdf.Device().FixIdentityForTests(test::kTestDocumentId, test::TestStartTime());
  pdf.Filename = compare.home.file("thumbs.pdf").string();
  pdf.CreateThumbnails = true;
  pdf.JPEGQuality = wpNoJPEG;
  std::vector<std::string> messages;
  pdf.OnError = [&](TPxCustomPDFExport&, int n, const std::string& text) {
    messages.push_back(std::to_string(n) + " " + text);
  };
  EmfRecorder rec(Rect{0, 0, 1000, 500});
  {
    TCanvas c(rec);
    c.Brush().SetColor(clRed);
    c.Pen().SetStyle(psClear);
    c.Rectangle(-5, -5, 118, 200);  // 600-dpi pixels of the reference device
  }
  TMetafile metafile;
  metafile.LoadFromBytes(rec.Finish());
  pdf.BeginDoc();
  int imageObject = 0;
  for (int rotation : {0, 90}) {
    pdf.StartPage(kWidth, kHeight, kDpi, kDpi, rotation);
    DrawFormPage(pdf.Canvas());
    if (rotation == 0) {
      TPxPDFImage* image = pdf.Device().AddBitmapImage(metafile, 1);
      ASSERT_NE(image, nullptr);
      imageObject = image->GetObjectNumber();
      EXPECT_EQ(pdf.Device().AddBitmapImage(TMetafile(), 1), nullptr);
      // A picture of 20 km by 1 cm cannot be drawn.
      EmfRecorder huge(Rect{0, 0, 2000000000, 1000});
      TMetafile tooLarge;
      tooLarge.LoadFromBytes(huge.Finish());
      EXPECT_EQ(pdf.Device().AddBitmapImage(tooLarge, 1), nullptr);
      EXPECT_EQ(messages, std::vector<std::string>{"2 Invalid bitmap"});
      messages.clear();
    }
    pdf.EndPage();
  }
  pdf.EndDoc();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_TRUE(test::RunCapture({"qpdf", "--check", pdf.Filename}).has_value());

  std::ifstream in(pdf.Filename, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<int> thumbs;
  for (std::size_t at = bytes.find("/Thumb "); at != std::string::npos; at = bytes.find("/Thumb ", at + 1))
    thumbs.push_back(std::stoi(bytes.substr(at + 7)));
  ASSERT_EQ(thumbs.size(), 2u);
  // 66 x 50 pixels for the 400 x 300 page; 50 x 66 turned.
  const test::Image upright = test::RenderCompare::ImageObject(pdf.Filename, thumbs[0], 66, 50);
  const test::Image turned = test::RenderCompare::ImageObject(pdf.Filename, thumbs[1], 50, 66);
  ASSERT_EQ(upright.width, 66);
  ASSERT_EQ(turned.width, 50);
  // Page pixels to the thumbnail's, upright and as the turned page is shown.
  auto at = [](const test::Image& t, int x, int y, bool turn) {
    const int tx = x * 66 / 400, ty = y * 50 / 300;
    return turn ? t.At(49 - ty, tx) : t.At(tx, ty);
  };
  for (bool turn : {false, true}) {
    const test::Image& t = turn ? turned : upright;
    EXPECT_EQ(at(t, 60, 85, turn), RGB(255, 255, 0)) << turn;
    EXPECT_EQ(at(t, 100, 250, turn), RGB(255, 0, 0)) << turn;
    EXPECT_EQ(at(t, 240, 250, turn), RGB(0, 0, 255)) << turn;
    EXPECT_EQ(at(t, 200, 120, turn), RGB(255, 255, 255)) << turn;
  }
  // The metafile of 10 x 5 mm at 96 dpi, its left half red.
  const test::Image image = test::RenderCompare::ImageObject(pdf.Filename, imageObject, 38, 19);
  ASSERT_EQ(image.width, 38);
  EXPECT_EQ(image.At(5, 10), RGB(255, 0, 0));
  EXPECT_EQ(image.At(30, 10), RGB(255, 255, 255));
}

}  // namespace
}  // namespace plenor
