#include <gtest/gtest.h>

#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

TEST(RasterState, WorldTransformRotatesAboutAPointAndIsRestored) {
  RasterDevice dc(64, 64);
  EXPECT_FALSE(dc.SetWorldTransform(RotationAbout(90, 32, 32)));  // compatible mode
  ASSERT_EQ(dc.SetGraphicsMode(GM_ADVANCED), GM_COMPATIBLE);
  const XForm previous = dc.GetWorldTransform();
  ASSERT_TRUE(dc.SetWorldTransform(RotationAbout(90, 32, 32)));
  // Clockwise on the device: a point right of the centre goes below it.
  EXPECT_EQ(dc.LPtoDP({42, 32}), (Point{32, 42}));
  dc.SelectPen({PS_NULL, 0, 0});
  dc.SelectBrush({BS_SOLID, kRed, 0});
  dc.Rectangle(40, 30, 50, 34);  // right of the centre, drawn below it
  EXPECT_EQ(dc.Pixel(31, 45), kRed);
  EXPECT_EQ(dc.Pixel(45, 31), kWhite);
  // The compatible mode cannot come back while the transform is set.
  EXPECT_EQ(dc.SetGraphicsMode(GM_COMPATIBLE), 0);
  ASSERT_TRUE(dc.SetWorldTransform(previous));
  EXPECT_EQ(dc.SetGraphicsMode(GM_COMPATIBLE), GM_ADVANCED);
  EXPECT_EQ(dc.LPtoDP({42, 32}), (Point{42, 32}));
  // Modify: left multiplication applies the new transform first.
  dc.SetGraphicsMode(GM_ADVANCED);
  dc.SetWorldTransform(XForm{1, 0, 0, 1, 10, 0});
  dc.ModifyWorldTransform(XForm{2, 0, 0, 2, 0, 0}, MWT_LEFTMULTIPLY);
  EXPECT_EQ(dc.LPtoDP({1, 1}), (Point{12, 2}));
  dc.ModifyWorldTransform(XForm{}, MWT_IDENTITY);
  EXPECT_EQ(dc.LPtoDP({1, 1}), (Point{1, 1}));
  EXPECT_FALSE(dc.SetWorldTransform(XForm{0, 0, 0, 0, 0, 0}));  // singular
}

TEST(RasterState, SaveAndRestoreNest) {
  RasterDevice dc(16, 16);
  dc.SelectPen({PS_SOLID, 1, kRed});
  dc.SetROP2(R2_XORPEN);
  EXPECT_EQ(dc.SaveDC(), 1);
  dc.SelectPen({PS_DOT, 1, kBlack});
  dc.SetTextAlign(TA_RIGHT);
  dc.SetViewportOrg(5, 5);
  EXPECT_EQ(dc.SaveDC(), 2);
  dc.SetROP2(R2_NOT);
  dc.SetBkMode(TRANSPARENT);
  EXPECT_EQ(dc.SaveDC(), 3);
  dc.SetMapMode(MM_ANISOTROPIC);
  EXPECT_TRUE(dc.RestoreDC(-1));  // back to level 2's state
  EXPECT_EQ(dc.GetMapMode(), MM_TEXT);
  EXPECT_EQ(dc.GetROP2(), R2_NOT);
  EXPECT_TRUE(dc.RestoreDC(1));  // straight to the first save
  EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
  EXPECT_EQ(dc.CurrentPen().color, kRed);
  EXPECT_EQ(dc.GetTextAlign(), TA_LEFT | TA_TOP);
  EXPECT_EQ(dc.GetBkMode(), OPAQUE);
  EXPECT_EQ(dc.LPtoDP({0, 0}), (Point{0, 0}));
  // Nothing left to restore: refused without change.
  EXPECT_FALSE(dc.RestoreDC(-1));
  EXPECT_FALSE(dc.RestoreDC(3));
  EXPECT_FALSE(dc.RestoreDC(0));
  EXPECT_EQ(dc.GetROP2(), R2_XORPEN);
}

// Fills the device red through its clip and reports which probes got red.
std::string Probe(RasterDevice& dc, std::initializer_list<Point> points) {
  dc.FillRect({0, 0, 64, 64}, {BS_SOLID, kRed, 0});
  std::string out;
  for (auto p : points) out += dc.Pixel(p.x, p.y) == kRed ? 'R' : '.';
  return out;
}

TEST(RasterState, RegionsClipReplaceAndRemove) {
  struct Case {
    const char* name;
    Region region;
    std::string expected;  // probes: (5,5) (18,18) (11,11) (12,20) (40,40)
  } cases[] = {
      {"rect", Region::FromRect({10, 10, 30, 30}), ".RRR."},
      {"ellipse", Region::FromEllipse({10, 10, 31, 31}), ".R.R."},
      {"round rect", Region::FromRoundRect({10, 10, 31, 31}, 16, 16), ".R.R."},
      {"polygon", Region::FromPolygon({{10, 10}, {30, 10}, {10, 30}}, ALTERNATE), ".RRR."},
  };
  for (const auto& c : cases) {
    RasterDevice dc(64, 64);
    EXPECT_NE(dc.SelectClipRgn(&c.region), RGN_ERROR);
    EXPECT_EQ(Probe(dc, {{5, 5}, {18, 18}, {11, 11}, {12, 20}, {40, 40}}), c.expected) << c.name;
    // Replaced by another region.
    const Region other = Region::FromRect({35, 35, 45, 45});
    dc.SelectClipRgn(&other);
    dc.FillRect({0, 0, 64, 64}, {BS_SOLID, kBlack, 0});
    EXPECT_EQ(dc.Pixel(40, 40), kBlack) << c.name;
    EXPECT_EQ(dc.Pixel(18, 18), kRed) << c.name;
    // Removed.
    dc.SelectClipRgn(nullptr);
    EXPECT_FALSE(dc.ClipRegion().has_value());
    dc.FillRect({0, 0, 64, 64}, {BS_SOLID, kBlack, 0});
    EXPECT_EQ(dc.Pixel(5, 5), kBlack) << c.name;
  }
}

TEST(RasterState, PolygonClipUsesAlternateFilling) {
  RasterDevice dc(64, 64);
  const Region star = Region::FromPolygon({{32, 2}, {44, 40}, {12, 16}, {52, 16}, {20, 40}}, ALTERNATE);
  dc.SelectClipRgn(&star);
  EXPECT_EQ(Probe(dc, {{32, 8}, {32, 22}, {2, 2}}), "R..");
  EXPECT_EQ(star.Kind(), COMPLEXREGION);
}

TEST(RasterState, PathAsClipAndSaveRestoreOfTheClip) {
  RasterDevice dc(64, 64);
  dc.BeginPath();
  dc.Ellipse(10, 10, 50, 50);
  dc.EndPath();
  EXPECT_EQ(dc.Pixel(30, 10), kWhite);  // tracing a path draws nothing
  const int level = dc.SaveDC();
  ASSERT_TRUE(dc.SelectClipPath(RGN_COPY));
  EXPECT_EQ(Probe(dc, {{30, 30}, {12, 12}, {55, 55}}), "R..");
  EXPECT_FALSE(dc.FillPath());  // the path was used up
  dc.RestoreDC(level);
  EXPECT_FALSE(dc.ClipRegion().has_value());
  EXPECT_EQ(Probe(dc, {{12, 12}}), "R");

  // A path of lines filled and stroked.
  RasterDevice p(32, 32);
  p.BeginPath();
  p.MoveToEx(4, 4);
  p.LineTo(24, 4);
  p.LineTo(24, 24);
  p.CloseFigure();
  p.EndPath();
  p.SelectBrush({BS_SOLID, kRed, 0});
  EXPECT_TRUE(p.StrokeAndFillPath());
  EXPECT_EQ(p.Pixel(20, 10), kRed);
  EXPECT_EQ(p.Pixel(10, 20), kWhite);
  EXPECT_EQ(p.Pixel(24, 10), kBlack);
}

TEST(RasterState, ClipRectsCombine) {
  RasterDevice dc(64, 64);
  dc.IntersectClipRect(10, 10, 40, 40);
  dc.ExcludeClipRect(20, 20, 30, 30);
  EXPECT_EQ(Probe(dc, {{5, 5}, {15, 15}, {25, 25}, {39, 39}, {40, 40}}), ".R.R.");
  EXPECT_EQ(dc.GetClipBox(), (Rect{10, 10, 40, 40}));
  const Region extra = Region::FromRect({50, 50, 60, 60});
  dc.ExtSelectClipRgn(&extra, RGN_OR);
  EXPECT_EQ(Probe(dc, {{55, 55}, {25, 25}}), "R.");
  EXPECT_EQ(dc.ExtSelectClipRgn(nullptr, RGN_AND), RGN_ERROR);
}

TEST(RasterState, MappingModesAndCapabilities) {
  RasterCaps caps;
  caps.width = 100;
  caps.height = 80;
  caps.dpiX = caps.dpiY = 300;
  caps.offsetX = 50;
  caps.offsetY = 60;
  caps.technology = DT_RASPRINTER;
  RasterDevice dc(caps);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
  EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETY), 60);
  EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), 100);
  EXPECT_EQ(dc.FontPixelsPerInch(), 300);
  dc.SetMapMode(MM_LOENGLISH);  // 1/100 inch, y up
  EXPECT_EQ(dc.LPtoDP({100, -100}), (Point{300, 300}));
  dc.SetMapMode(MM_ISOTROPIC);
  dc.SetWindowExt(100, 100);
  dc.SetViewportExt(50, 200);  // equal scales: the smaller wins
  EXPECT_EQ(dc.LPtoDP({100, 100}), (Point{50, 50}));
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(100, 100);
  dc.SetViewportExt(50, 200);
  dc.SetWindowOrg(10, 0);
  EXPECT_EQ(dc.LPtoDP({110, 100}), (Point{50, 200}));
  EXPECT_EQ(dc.DPtoLP({50, 200}), (Point{110, 100}));
  EXPECT_THROW(RasterDevice(0, 10), EGdiError);
}

}  // namespace
}  // namespace plenor
