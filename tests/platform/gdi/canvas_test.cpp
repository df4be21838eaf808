#include <gtest/gtest.h>

#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

class CanvasTest : public ::testing::Test {
 protected:
  RasterDevice dc{64, 64};
  TCanvas canvas{dc};
};

TEST_F(CanvasTest, ObjectsNotifyTheirOwnersOfChanges) {
  TPen pen;
  TBrush brush;
  TFont font;
  int changes = 0;
  pen.OnChange = brush.OnChange = font.OnChange = [&] { ++changes; };
  pen.SetColor(clRed);
  pen.SetColor(clRed);  // no change, no notification
  pen.SetWidth(3);
  brush.SetStyle(bsBDiagonal);
  font.SetSize(12);
  font.SetStyle(fsBold | fsItalic);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(font.Height(), -16);
  EXPECT_EQ(font.Size(), 12);
  // A clear brush given a colour becomes solid.
  brush.SetStyle(bsClear);
  brush.SetColor(clBlue);
  EXPECT_EQ(brush.Style(), bsSolid);
  // Font handles go both ways, a rotated copy included.
  LogFont lf = font.Handle();
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfFaceName, u"MS Sans Serif");
  lf.lfEscapement = lf.lfOrientation = 900;
  TFont turned;
  turned.SetHandle(lf);
  EXPECT_EQ(turned.Orientation(), 900);
  EXPECT_EQ(turned.Handle().lfEscapement, 900);
  EXPECT_EQ(turned.Style(), TFontStyles(fsBold | fsItalic));
}

TEST_F(CanvasTest, FontSizesUseTheDevicesResolution) {
  RasterDevice printer(100, 100, 600);
  TCanvas onPrinter(printer);
  onPrinter.Font().SetSize(12);
  EXPECT_EQ(onPrinter.Font().Height(), -100);
  canvas.Font().SetSize(12);
  EXPECT_EQ(canvas.Font().Height(), -16);
}

TEST_F(CanvasTest, DrawingSelectsPenBrushAndModes) {
  canvas.Pen().SetColor(clBlack);
  canvas.Brush().SetColor(clRed);
  canvas.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(dc.Pixel(10, 10), kBlack);
  EXPECT_EQ(dc.Pixel(15, 15), ColorToRGB(clRed));
  EXPECT_EQ(dc.Pixel(20, 15), kWhite);
  // Pen mode pmNot inverts; the canvas sets the mix mode from it.
  canvas.Pen().SetMode(pmNot);
  canvas.Brush().SetStyle(bsClear);
  canvas.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(dc.GetROP2(), R2_NOT);
  EXPECT_EQ(dc.Pixel(10, 10), kWhite);
  canvas.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(dc.Pixel(10, 10), kBlack);
  // A clear brush gives a transparent background, a solid one an opaque.
  EXPECT_EQ(dc.GetBkMode(), TRANSPARENT);
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect({30, 30, 34, 34});
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.Pixel(33, 33), ColorToRGB(clRed));
  // A geometric pen set as the pen's handle.
  canvas.Pen().SetMode(pmCopy);
  canvas.Pen().SetHandle({PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 4, kBlack});
  canvas.MoveTo(40, 50);
  canvas.LineTo(60, 50);
  EXPECT_EQ(dc.Pixel(50, 48), kBlack);
  EXPECT_EQ(dc.Pixel(50, 51), kBlack);
  canvas.Pen().SetWidth(1);  // back to an ordinary pen
  EXPECT_TRUE(canvas.Pen().Handle().IsCosmetic());
}

TEST_F(CanvasTest, RestoringTheContextIsNoticed) {
  canvas.Pen().SetColor(clRed);
  canvas.MoveTo(0, 0);
  canvas.LineTo(5, 0);
  const int level = dc.SaveDC();
  dc.SelectPen({PS_SOLID, 1, kBlack});
  dc.RestoreDC(level);
  dc.SelectPen({PS_SOLID, 1, RGB(0, 0, 255)});  // changed behind the canvas's back
  canvas.MoveTo(0, 2);
  canvas.LineTo(5, 2);
  EXPECT_EQ(dc.Pixel(1, 2), ColorToRGB(clRed));
}

TEST_F(CanvasTest, TextOutMovesThePenAndTextRectClips) {
  canvas.Font().SetName("Courier New");
  canvas.Font().SetHeight(-20);
  canvas.Font().SetColor(clBlack);
  canvas.Brush().SetStyle(bsClear);
  const int width = canvas.TextWidth(u"Hi");
  EXPECT_EQ(width, 2 * canvas.TextWidth(u"H"));
  EXPECT_EQ(canvas.TextHeight(u"Hi"), dc.GetTextMetrics().tmHeight);
  canvas.TextOut(4, 4, std::string("Hi"));
  EXPECT_EQ(canvas.PenPos(), (Point{4 + width, 4}));
  // TextRect fills its rectangle with the brush and keeps the text in it.
  canvas.Brush().SetColor(clYellow);
  canvas.TextRect({10, 30, 20, 60}, 10, 30, u"HHHH");
  EXPECT_EQ(dc.Pixel(19, 59), ColorToRGB(clYellow));
  for (int y = 30; y < 60; ++y)
    for (int x = 20; x < 64; ++x) ASSERT_EQ(dc.Pixel(x, y), kWhite) << x << "," << y;
}

TEST_F(CanvasTest, DrawAndStretchDraw) {
  Dib dib;
  dib.info.header.biWidth = 2;
  dib.info.header.biHeight = 1;
  dib.info.header.biBitCount = 24;
  dib.bits = {0, 0, 255, 255, 0, 0, 0, 0};  // red, blue; padded to 8 bytes
  canvas.Draw(5, 5, dib);
  EXPECT_EQ(dc.Pixel(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(dc.Pixel(6, 5), RGB(0, 0, 255));
  EXPECT_EQ(dc.Pixel(7, 5), kWhite);
  canvas.StretchDraw({20, 20, 40, 30}, dib);
  EXPECT_EQ(dc.Pixel(29, 29), RGB(255, 0, 0));
  EXPECT_EQ(dc.Pixel(30, 20), RGB(0, 0, 255));
}

TEST(Canvas, ColoursOfTheClassLibrary) {
  EXPECT_EQ(ColorToRGB(clRed), RGB(255, 0, 0));
  EXPECT_EQ(ColorToRGB(clWindow), RGB(255, 255, 255));
  EXPECT_EQ(ColorToRGB(clWindowText), RGB(0, 0, 0));
  EXPECT_EQ(PenModeToRop2(pmXor), R2_XORPEN);
  EXPECT_EQ(PenModeToRop2(pmNotXor), R2_NOTXORPEN);
  EXPECT_EQ(PenModeToRop2(pmMask), R2_MASKPEN);
}

}  // namespace
}  // namespace plenor
