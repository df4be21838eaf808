#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

int Mod8(int v) { return ((v % 8) + 8) % 8; }

// Whether a device pixel lies on a hatch line of the platform's patterns.
bool OnHatch(int hatch, int x, int y) {
  const int cx = Mod8(x), cy = Mod8(y);
  switch (hatch) {
    case HS_HORIZONTAL: return cy == 3;
    case HS_VERTICAL: return cx == 4;
    case HS_FDIAGONAL: return cx == cy;          // top left to bottom right
    case HS_BDIAGONAL: return cx + cy == 7;      // bottom left to top right
    case HS_CROSS: return cy == 3 || cx == 4;
    case HS_DIAGCROSS: return cx == cy || cx + cy == 7;
  }
  return false;
}

// Every pixel of `box` (device) agrees with the hatch pattern.
void ExpectHatch(const RasterDevice& dc, int hatch, Rect box, COLORREF line, COLORREF gap) {
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x)
      ASSERT_EQ(dc.Pixel(x, y), OnHatch(hatch, x, y) ? line : gap) << "hatch " << hatch << " at " << x << "," << y;
}

TEST(RasterBrushes, HatchesHaveThePlatformOrientation) {
  for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
    RasterDevice dc(40, 40);
    dc.SetBkColor(kYellow);
    dc.FillRect({0, 0, 40, 40}, {BS_HATCHED, kBlue, hatch});
    ExpectHatch(dc, hatch, {0, 0, 40, 40}, kBlue, kYellow);
  }
}

TEST(RasterBrushes, HatchGapsAreTransparentInTransparentMode) {
  RasterDevice dc(40, 40);
  dc.FillRect({0, 0, 40, 40}, {BS_SOLID, kGreen, 0});
  dc.SetBkMode(TRANSPARENT);
  dc.SelectPen({PS_NULL, 0, 0});
  dc.SelectBrush({BS_HATCHED, kBlue, HS_CROSS});
  dc.Rectangle(0, 0, 41, 41);
  ExpectHatch(dc, HS_CROSS, {0, 0, 40, 40}, kBlue, kGreen);
}

TEST(RasterBrushes, HatchIsFixedToDevicePixelsUnderZoomAndWorldTransform) {
  RasterDevice zoomed(64, 64);
  zoomed.SetMapMode(MM_ANISOTROPIC);
  zoomed.SetViewportExt(3, 3);
  zoomed.SetBkColor(kYellow);
  zoomed.SelectPen({PS_NULL, 0, 0});
  zoomed.SelectBrush({BS_HATCHED, kBlue, HS_BDIAGONAL});
  zoomed.Rectangle(2, 2, 20, 20);
  ExpectHatch(zoomed, HS_BDIAGONAL, {8, 8, 56, 56}, kBlue, kYellow);

  RasterDevice turned(64, 64);
  turned.SetGraphicsMode(GM_ADVANCED);
  turned.SetWorldTransform(RotationAbout(30, 32, 32));
  turned.SetBkColor(kYellow);
  turned.SelectPen({PS_NULL, 0, 0});
  turned.SelectBrush({BS_HATCHED, kBlue, HS_FDIAGONAL});
  turned.Rectangle(8, 8, 56, 56);
  ExpectHatch(turned, HS_FDIAGONAL, {24, 24, 40, 40}, kBlue, kYellow);
  // The turned square does not cover the device corner.
  EXPECT_EQ(turned.Pixel(9, 9), kWhite);
}

TEST(RasterBrushes, BrushOriginShiftsThePattern) {
  RasterDevice dc(16, 16);
  dc.SetBkColor(kYellow);
  dc.SetBrushOrg(0, 2);
  dc.FillRect({0, 0, 16, 16}, {BS_HATCHED, kBlue, HS_HORIZONTAL});
  EXPECT_EQ(dc.Pixel(3, 5), kBlue);
  EXPECT_EQ(dc.Pixel(3, 3), kYellow);
}

// A background with varied pixels, so that mix modes show every bit.
void Paint(RasterDevice& dc) {
  for (int y = 0; y < dc.GetDeviceCaps(VERTRES); y += 4)
    for (int x = 0; x < dc.GetDeviceCaps(HORZRES); x += 4)
      dc.FillRect({x, y, x + 4, y + 4}, {BS_SOLID, RGB(x * 4, y * 4, (x + y) * 2), 0});
}

std::vector<COLORREF> Pixels(const RasterDevice& dc) {
  std::vector<COLORREF> out;
  for (int y = 0; y < dc.GetDeviceCaps(VERTRES); ++y)
    for (int x = 0; x < dc.GetDeviceCaps(HORZRES); ++x) out.push_back(dc.Pixel(x, y));
  return out;
}

TEST(RasterBrushes, NotAndXorMixModesRestoreEveryPixelWhenDrawnTwice) {
  struct Shape {
    const char* name;
    std::function<void(RasterDevice&)> draw;
  };
  const Point star[] = {{32, 2}, {44, 40}, {12, 16}, {52, 16}, {20, 40}};
  const Point zigzag[] = {{2, 2}, {60, 10}, {5, 30}, {58, 44}};
  const std::vector<Shape> shapes = {
      {"rectangle", [](RasterDevice& d) { d.Rectangle(5, 5, 50, 40); }},
      {"ellipse", [](RasterDevice& d) { d.Ellipse(5, 5, 50, 40); }},
      {"round rect", [](RasterDevice& d) { d.RoundRect(5, 5, 50, 40, 10, 10); }},
      {"polygon", [&](RasterDevice& d) { d.Polygon(star); }},
      {"polyline", [&](RasterDevice& d) { d.Polyline(zigzag); }},
      {"dotted line", [&](RasterDevice& d) {
         d.SelectPen({PS_DOT, 1, RGB(10, 200, 30)});
         d.Polyline(zigzag);
       }},
      {"wide pen", [&](RasterDevice& d) {
         d.SelectPen({PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 5, RGB(200, 10, 30)});
         d.Polyline(zigzag);
       }},
  };
  for (int mode : {R2_NOT, R2_XORPEN}) {
    for (const auto& shape : shapes) {
      RasterDevice dc(64, 48);
      Paint(dc);
      const auto before = Pixels(dc);
      dc.SetROP2(mode);
      dc.SetBkMode(TRANSPARENT);
      dc.SelectBrush({BS_SOLID, RGB(90, 60, 200), 0});
      dc.SelectPen({PS_SOLID, 1, RGB(255, 128, 0)});
      shape.draw(dc);
      EXPECT_NE(Pixels(dc), before) << shape.name << " mode " << mode;
      shape.draw(dc);
      EXPECT_EQ(Pixels(dc), before) << shape.name << " mode " << mode;
    }
  }
}

TEST(RasterBrushes, MixModesApplyToStrokesAndFills) {
  RasterDevice dc(20, 20);
  dc.FillRect({0, 0, 20, 20}, {BS_SOLID, RGB(0x12, 0x34, 0x56), 0});
  dc.SetROP2(R2_NOT);
  dc.SelectBrush({BS_SOLID, RGB(1, 2, 3), 0});
  dc.Rectangle(2, 2, 10, 10);
  EXPECT_EQ(dc.Pixel(2, 2), RGB(0xED, 0xCB, 0xA9));  // border, inverted once
  EXPECT_EQ(dc.Pixel(5, 5), RGB(0xED, 0xCB, 0xA9));  // inside, inverted once
  dc.SetROP2(R2_XORPEN);
  dc.SelectPen({PS_SOLID, 1, RGB(0xFF, 0, 0)});
  dc.MoveToEx(12, 15);
  dc.LineTo(18, 15);
  EXPECT_EQ(dc.Pixel(12, 15), RGB(0xED, 0x34, 0x56));
  // FillRect ignores the mix mode.
  dc.FillRect({14, 0, 16, 4}, {BS_SOLID, RGB(9, 9, 9), 0});
  EXPECT_EQ(dc.Pixel(14, 1), RGB(9, 9, 9));
  // R2_NOP leaves everything alone.
  dc.SetROP2(R2_NOP);
  dc.Rectangle(0, 0, 20, 20);
  EXPECT_EQ(dc.Pixel(0, 0), RGB(0x12, 0x34, 0x56));
}

}  // namespace
}  // namespace plenor
