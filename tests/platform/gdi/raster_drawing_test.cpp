#include <gtest/gtest.h>

#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class RasterDrawing : public ::testing::Test {
 protected:
  RasterDevice dc{64, 48};
  COLORREF At(int x, int y) const { return dc.Pixel(x, y); }
  int CountRow(int y, COLORREF c, int x0 = 0, int x1 = 64) const {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(x, y) == c;
    return n;
  }
};

TEST_F(RasterDrawing, RectangleRightAndBottomEdgesAreExclusive) {
  dc.SelectBrush({BS_SOLID, kRed, 0});
  dc.Rectangle(10, 10, 20, 16);
  // Border on columns 10 and 19, rows 10 and 15; the brush inside.
  EXPECT_EQ(At(10, 10), kBlack);
  EXPECT_EQ(At(19, 15), kBlack);
  EXPECT_EQ(At(19, 12), kBlack);
  EXPECT_EQ(At(20, 12), kWhite);
  EXPECT_EQ(At(12, 16), kWhite);
  EXPECT_EQ(At(11, 11), kRed);
  EXPECT_EQ(At(18, 14), kRed);
  EXPECT_EQ(At(9, 12), kWhite);
}

TEST_F(RasterDrawing, RectangleWithoutPenIsOnePixelSmaller) {
  dc.SelectBrush({BS_SOLID, kRed, 0});
  dc.SelectPen({PS_NULL, 0, 0});
  dc.Rectangle(10, 10, 20, 16);
  EXPECT_EQ(At(10, 10), kRed);
  EXPECT_EQ(At(18, 14), kRed);
  EXPECT_EQ(At(19, 14), kWhite);
  EXPECT_EQ(At(18, 15), kWhite);
  // FillRect covers the whole rectangle.
  dc.FillRect({30, 10, 40, 16}, {BS_SOLID, kRed, 0});
  EXPECT_EQ(At(39, 15), kRed);
  EXPECT_EQ(At(40, 15), kWhite);
}

TEST_F(RasterDrawing, LineToLeavesOutItsLastPixelAndMovesThePosition) {
  struct Case {
    Point from, to;
  } cases[] = {{{5, 5}, {20, 5}}, {{20, 8}, {5, 8}}, {{30, 2}, {30, 20}}, {{40, 20}, {50, 10}}};
  for (const auto& c : cases) {
    dc.MoveToEx(c.from.x, c.from.y);
    dc.LineTo(c.to.x, c.to.y);
    EXPECT_EQ(At(c.from.x, c.from.y), kBlack) << c.from.x << "," << c.from.y;
    EXPECT_EQ(At(c.to.x, c.to.y), kWhite) << c.to.x << "," << c.to.y;
    EXPECT_EQ(dc.GetCurrentPosition(), c.to);
  }
  EXPECT_EQ(CountRow(5, kBlack, 0, 25), 15);
  // A polyline leaves out only its very last point.
  RasterDevice d(32, 32);
  const Point pts[] = {{2, 2}, {12, 2}, {12, 12}, {2, 12}};
  d.Polyline(pts);
  EXPECT_EQ(d.Pixel(12, 2), kBlack);
  EXPECT_EQ(d.Pixel(12, 12), kBlack);
  EXPECT_EQ(d.Pixel(3, 12), kBlack);
  EXPECT_EQ(d.Pixel(2, 12), kWhite);
}

TEST_F(RasterDrawing, CosmeticPenStylesFollowThePlatformPatterns) {
  struct Case {
    std::uint32_t style;
    int onPixels;  // of the first 24 pixels of a line
    int firstGap;  // x of the first pixel not drawn
  } cases[] = {{PS_SOLID, 24, -1}, {PS_DASH, 18, 18}, {PS_DOT, 12, 3}, {PS_DASHDOT, 12, 9}, {PS_DASHDOTDOT, 15, 9}};
  for (const auto& c : cases) {
    RasterDevice d(40, 4);
    d.SetBkMode(TRANSPARENT);
    d.SelectPen({c.style, 1, kBlack});
    d.MoveToEx(0, 1);
    d.LineTo(30, 1);
    int on = 0, gap = -1;
    for (int x = 0; x < 24; ++x) {
      if (d.Pixel(x, 1) == kBlack) ++on;
      else if (gap < 0) gap = x;
    }
    EXPECT_EQ(on, c.onPixels) << c.style;
    EXPECT_EQ(gap, c.firstGap) << c.style;
  }
  // In opaque background mode the gaps take the background colour.
  RasterDevice d(40, 4);
  d.SetBkColor(kRed);
  d.SelectPen({PS_DOT, 1, kBlack});
  d.MoveToEx(0, 1);
  d.LineTo(30, 1);
  EXPECT_EQ(d.Pixel(0, 1), kBlack);
  EXPECT_EQ(d.Pixel(3, 1), kRed);
  // A clear pen draws nothing.
  d.SelectPen({PS_NULL, 1, kBlack});
  d.MoveToEx(0, 3);
  d.LineTo(30, 3);
  EXPECT_EQ(d.Pixel(5, 3), kWhite);
}

TEST_F(RasterDrawing, CosmeticLinesFromFarOutsideDrawLikeTheirVisiblePart) {
  // Lines that start whole dash periods (24 and 6 pixels) away, far outside
  // the image, draw the pixels of the line from the image's edge; a line
  // across the whole coordinate range draws its row and ends.
  constexpr int kFar = 480000000;
  struct Case {
    std::uint32_t style;
    Point from, to, near;
  } cases[] = {
      {PS_DASHDOT, {-kFar, 1}, {30, 1}, {0, 1}},
      {PS_DASHDOT, {-kFar, -kFar}, {30, 30}, {0, 0}},
      {PS_DOT, {5, -kFar}, {5, 35}, {5, 0}},
      {PS_DOT, {kFar + 39, 7}, {0, 7}, {39, 7}},
      {PS_SOLID, {INT32_MIN, 9}, {INT32_MAX, 9}, {-1, 9}},
  };
  for (const auto& c : cases) {
    RasterDevice far(40, 40), near(40, 40);
    for (RasterDevice* d : {&far, &near}) {
      d->SetBkMode(TRANSPARENT);
      d->SelectPen({c.style, 1, kBlack});
    }
    far.MoveToEx(c.from.x, c.from.y);
    far.LineTo(c.to.x, c.to.y);
    near.MoveToEx(c.near.x, c.near.y);
    near.LineTo(c.style == PS_SOLID ? 40 : c.to.x, c.to.y);
    EXPECT_EQ(far.Image(), near.Image()) << c.from.x << "," << c.from.y;
  }
}

TEST_F(RasterDrawing, WideDashedOutlinesOfHugeFiguresAreStroked) {
  // Billions of dashes around these figures: they are stroked solid, and
  // where the outline crosses the image it is drawn.
  struct Case {
    std::uint32_t style;
    Rect box;
    Point inked;
  } cases[] = {
      {PS_DASH, {-400000000, 10, 400000000, 800000010}, {32, 10}},
      {PS_DOT, {-1000000000, -1000000000, 30, 1000000000}, {29, 24}},
      {PS_DASHDOTDOT | PS_GEOMETRIC, {20, -900000000, 900000000, 40}, {40, 39}},
  };
  for (const auto& c : cases) {
    RasterDevice d(64, 48);
    d.SelectBrush({BS_NULL, 0, 0});
    d.SelectPen({c.style, 3, kBlack});
    EXPECT_TRUE(d.Rectangle(c.box.left, c.box.top, c.box.right, c.box.bottom)) << c.style;
    EXPECT_EQ(d.Pixel(c.inked.x, c.inked.y), kBlack) << c.style;
  }
}

TEST_F(RasterDrawing, PenWidthsAndGeometricEndsAndJoins) {
  // A cosmetic pen stays one pixel wide under a zoom.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(1, 1);
  dc.SetViewportExt(4, 4);
  dc.MoveToEx(1, 2);
  dc.LineTo(10, 2);
  EXPECT_EQ(At(20, 8), kBlack);
  EXPECT_EQ(At(20, 7), kWhite);
  EXPECT_EQ(At(20, 9), kWhite);
  dc.SetMapMode(MM_TEXT);

  // Geometric pen, width 6, flat ends and mitred join: the stroke stops at
  // the end points and the outer corner is square.
  RasterDevice d(64, 64);
  d.SelectPen({PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, kBlack});
  const Point pts[] = {{10, 20}, {40, 20}, {40, 50}};
  d.Polyline(pts);
  EXPECT_EQ(d.Pixel(10, 20), kBlack);
  EXPECT_EQ(d.Pixel(9, 20), kWhite);   // flat start
  EXPECT_EQ(d.Pixel(15, 17), kBlack);  // half width above
  EXPECT_EQ(d.Pixel(15, 22), kBlack);
  EXPECT_EQ(d.Pixel(15, 16), kWhite);
  EXPECT_EQ(d.Pixel(42, 17), kBlack);  // mitred outer corner
  EXPECT_EQ(d.Pixel(40, 49), kBlack);
  EXPECT_EQ(d.Pixel(40, 50), kWhite);  // flat end
  // Round ends reach beyond the end point.
  RasterDevice r(64, 64);
  r.SelectPen({PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 6, kBlack});
  r.Polyline(pts);
  EXPECT_EQ(r.Pixel(8, 20), kBlack);
  EXPECT_EQ(r.Pixel(42, 17), kWhite);  // round outer corner
  // A geometric pen's width follows the zoom.
  RasterDevice z(64, 64);
  z.SetMapMode(MM_ANISOTROPIC);
  z.SetViewportExt(2, 2);
  z.SelectPen({PS_GEOMETRIC | PS_ENDCAP_FLAT, 4, kBlack});
  z.MoveToEx(5, 10);
  z.LineTo(25, 10);
  int rows = 0;
  for (int y = 0; y < 40; ++y) rows += z.Pixel(30, y) == kBlack;
  EXPECT_EQ(rows, 8);
  EXPECT_EQ(z.Pixel(30, 16), kBlack);
  EXPECT_EQ(z.Pixel(30, 23), kBlack);
  // Scaled below one device pixel it still draws one pixel wide.
  RasterDevice thin(64, 64);
  thin.SetMapMode(MM_ANISOTROPIC);
  thin.SetWindowExt(600, 600);
  thin.SetViewportExt(96, 96);
  thin.SelectPen({PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, kBlack});
  thin.MoveToEx(0, 125);
  thin.LineTo(375, 125);
  rows = 0;
  for (int y = 0; y < 64; ++y) rows += thin.Pixel(30, y) == kBlack;
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(thin.Pixel(30, 20), kBlack);
}

TEST_F(RasterDrawing, PolygonAlternateAndWindingFill) {
  // A five-pointed star: its centre is outside in alternate mode.
  const Point star[] = {{32, 2}, {44, 40}, {12, 16}, {52, 16}, {20, 40}};
  dc.SelectBrush({BS_SOLID, kRed, 0});
  dc.SelectPen({PS_NULL, 0, 0});
  dc.Polygon(star);
  EXPECT_EQ(At(32, 22), kWhite);
  EXPECT_EQ(At(32, 8), kRed);
  dc.SetPolyFillMode(WINDING);
  dc.Polygon(star);
  EXPECT_EQ(At(32, 22), kRed);
  // A polygon without pen covers its right and bottom columns up to, not
  // including, the vertex coordinates.
  RasterDevice d(20, 20);
  d.SelectBrush({BS_SOLID, kRed, 0});
  d.SelectPen({PS_NULL, 0, 0});
  const Point box[] = {{2, 2}, {10, 2}, {10, 8}, {2, 8}};
  d.Polygon(box);
  EXPECT_EQ(d.Pixel(2, 2), kRed);
  EXPECT_EQ(d.Pixel(9, 7), kRed);
  EXPECT_EQ(d.Pixel(10, 7), kWhite);
  EXPECT_EQ(d.Pixel(9, 8), kWhite);
}

TEST_F(RasterDrawing, EllipseAndRoundRectStayInsideTheirBox) {
  dc.SelectBrush({BS_SOLID, kRed, 0});
  dc.Ellipse(10, 10, 31, 25);
  EXPECT_EQ(At(20, 17), kRed);
  EXPECT_EQ(At(10, 17), kBlack);  // left extreme on the border
  EXPECT_EQ(At(20, 10), kBlack);
  EXPECT_EQ(At(31, 17), kWhite);
  EXPECT_EQ(At(20, 25), kWhite);
  EXPECT_EQ(At(11, 11), kWhite);  // corners of the box stay clear
  dc.RoundRect(35, 5, 60, 40, 12, 12);
  EXPECT_EQ(At(35, 20), kBlack);
  EXPECT_EQ(At(47, 5), kBlack);
  EXPECT_EQ(At(35, 5), kWhite);   // rounded corner
  EXPECT_EQ(At(47, 20), kRed);
  EXPECT_EQ(At(60, 20), kWhite);
}

}  // namespace
}  // namespace plenor
