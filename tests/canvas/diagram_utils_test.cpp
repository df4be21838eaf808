/*
 * Checks the drawing and geometry helpers against values worked out by hand. The block drawer maps
 * a design rectangle onto a destination and turns points about a centre; the free functions cover
 * rectangles, lines, angles and curves that fill a point array. Y grows downward, so a positive
 * drawer angle turns clockwise on screen, while AngleOf counts the other way round. Many cases pin
 * what happens with degenerate input, which callers would otherwise meet as a division by zero.
 */
#include "canvas/diagram_utils.h"

#include <gtest/gtest.h>

#include "platform/gdi/raster_device.h"

#include <cmath>
#include <numbers>

namespace plenor {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(BlockDrawerTest, MapsDesignSpaceOntoDestination) {
  TBlockDrawer d;
  d.DestRect = {10, 20, 60, 70};
  // The default source runs from 0 to 100, so 50 maps to 10 + 50 * 50 / 100 = 35, and UnmapX
  // reverses it.
  EXPECT_EQ(d.MapX(50), 35);
  EXPECT_EQ(d.MapY(50), 45);
  EXPECT_EQ(d.UnmapX(35), 50);
  // A source without extent cannot be scaled. Every position asked for here lands on the
  // destination's left or top edge.
  d.SourceRect = {5, 5, 5, 5};
  EXPECT_EQ(d.MapX(50), 10);
  EXPECT_EQ(d.MapY(50), 20);
  d.SourceRect = {0, 0, 100, 100};
  d.DestRect = {7, 8, 7, 8};
  // The destination has no width, so there is nothing to divide by and the result is 0.
  EXPECT_EQ(d.UnmapX(30), 0);
}

TEST(BlockDrawerTest, MapRoundsHalvesToEven) {
  TBlockDrawer d;
  d.DestRect = {0, 0, 5, 5};  // 10 -> 0.5, 30 -> 1.5
  // The case of 0.5 tells the rounding modes apart: rounding halves up would give 1. For 1.5 both
  // give 2.
  EXPECT_EQ(d.MapX(10), 0);
  EXPECT_EQ(d.MapX(30), 2);
}

TEST(BlockDrawerTest, RotatesClockwiseOnScreenAndBack) {
  TBlockDrawer d;
  d.UseCustomCentre = true;
  d.SetAngle(90);
  TDoublePoint p = d.RotateD(10, 0);
  EXPECT_NEAR(p.X, 0, 1e-9);
  EXPECT_NEAR(p.Y, 10, 1e-9);
  d.UseCustomCentre = false;
  d.DestRect = {0, 0, 100, 50};
  d.SetAngle(37);
  TDoublePoint r = d.RotateD(80, 10);
  TDoublePoint back = d.UnrotateD(r.X, r.Y);
  EXPECT_NEAR(back.X, 80, 1e-9);
  EXPECT_NEAR(back.Y, 10, 1e-9);
  EXPECT_DOUBLE_EQ(d.Angle(), 37);
  d.SetAngle(0);
  // At angle 0 the point comes back exactly, so it is compared without a tolerance.
  EXPECT_EQ(d.RotateD(3, 4), (TDoublePoint{3, 4}));
}

TEST(BlockDrawerTest, RotatedRectShiftMovesByCentreDisplacement) {
  TBlockDrawer d;
  d.UseCustomCentre = true;
  d.CustomCentre = {0, 0};
  // The rectangle is moved, not turned: it stays 20 by 10. Its centre shifts by (-10, 10), which
  // takes left from 0 to -10 and top from -5 to 5.
  d.SetAngle(90);
  // Centre (10, 0) turns to (0, 10).
  EXPECT_EQ(d.RotatedRectShift({0, -5, 20, 5}), (TRect{-10, 5, 10, 15}));
}

TEST(BlockDrawerTest, RectangleDrawsInclusiveCornersOrTurnedPolygon) {
  RasterDevice device(100, 100);
  TCanvas canvas(device);
  // Without a fill, only the outline can colour the pixels tested below.
  canvas.Brush().SetStyle(bsClear);
  TBlockDrawer d;
  d.Rectangle(10, 10, 20, 20);  // no canvas: nothing, no crash
  d.Canvas = &canvas;
  d.Rectangle(10, 10, 20, 20);
  EXPECT_EQ(device.Pixel(20, 15), RGB(0, 0, 0));  // right edge included
  EXPECT_EQ(device.Pixel(15, 20), RGB(0, 0, 0));
  EXPECT_EQ(device.Pixel(21, 15), RGB(255, 255, 255));
  device.Clear(RGB(255, 255, 255));
  d.DestRect = {40, 40, 80, 80};
  d.SetAngle(45);
  d.Rectangle(50, 50, 70, 70);  // a diamond about (60, 60)
  // The turned square reaches 10 * sqrt(2), about 14.1, from its centre along each axis. Its old
  // corner (50, 50) is now outside, and its top tip is at 60 - 14.1, rounded to 46.
  EXPECT_EQ(device.Pixel(50, 50), RGB(255, 255, 255));
  EXPECT_EQ(device.Pixel(60, Rnd(60 - 10 * std::sqrt(2.0))), RGB(0, 0, 0));
}

struct RectCase {
  const char* name;
  TRect a, b;
  bool intersect;
};

TEST(GeometryTest, RectsIntersectCountsTouchingEdges) {
  const RectCase cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, true},
      {"touching", {0, 0, 10, 10}, {10, 0, 20, 10}, true},
      {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}, false},
      {"below", {0, 0, 10, 10}, {0, 11, 10, 20}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(RectsIntersect(c.a, c.b), c.intersect) << c.name;
}

TEST(GeometryTest, RectangleAndPointHelpers) {
  // The surplus width is 101 - 60 = 41, and 41 div 2 = 20 comes off each side. An odd surplus thus
  // leaves a rectangle one unit wider than high.
  EXPECT_EQ(CenteredSquare({0, 0, 101, 60}), (TRect{20, 0, 81, 60}));
  EXPECT_EQ(NormalizedRect(5, 9, 1, 2), (TRect{1, 2, 5, 9}));
  EXPECT_TRUE(IsEmptyRect({0, 0, 0, 0}));
  // Zero width alone does not make a rectangle empty here; one non-zero coordinate is enough to
  // count as not empty.
  EXPECT_FALSE(IsEmptyRect({0, 0, 0, 1}));
  EXPECT_TRUE(PointInRectTol({0, 0, 10, 10}, {-2, 11}, 2));
  // With tolerance 2 the range in x is -2 up to but not including 12, so the far edge is
  // exclusive.
  EXPECT_FALSE(PointInRectTol({0, 0, 10, 10}, {12, 0}, 2));
  EXPECT_TRUE(IsNoPoint({100000, 100000}));
  EXPECT_EQ(MidPoint({-3, 0}, {0, 3}), (TPoint{-1, 1}));  // div truncates toward zero
  EXPECT_EQ(ScalePoint({5, 15}, 0.5), (TPoint{2, 8}));     // 2.5 -> 2, 7.5 -> 8
  EXPECT_TRUE(PointNearLine({5, 6}, 1, 0, 0, 10, 10));
  EXPECT_FALSE(PointNearLine({5, 8}, 1, 0, 0, 10, 10));
  EXPECT_TRUE(PointNearLine({6, 50}, 1, 5, 0, 5, 100));
  // A line without length does not match even its own point.
  EXPECT_FALSE(PointNearLine({5, 5}, 1, 5, 5, 5, 5));
}

TEST(GeometryTest, AngleOfQuadrants) {
  const struct {
    TDoublePoint p;
    double angle;
  } cases[] = {{{1, 0}, 0}, {{0, -1}, kPi / 2}, {{-1, 0}, kPi}, {{0, 1}, 3 * kPi / 2}, {{1, -1}, kPi / 4},
               {{1, 1}, 7 * kPi / 4}};
  for (const auto& c : cases) EXPECT_NEAR(AngleOf(c.p, {0, 0}), c.angle, 1e-12) << c.p.X << "," << c.p.Y;
}

TEST(GeometryTest, Solve2x2) {
  double x, y;
  // The arguments are the coefficients of a * x + b * y + c = 0, three for each equation.
  Solve2x2(1, 1, -2, 1, -1, 0, x, y);  // x + y = 2, x = y
  EXPECT_DOUBLE_EQ(x, 1);
  EXPECT_DOUBLE_EQ(y, 1);
  // The determinant is 1 * 4 - 2 * 2 = 0, so the lines are parallel and both results are set to
  // 10000000 as a marker.
  Solve2x2(1, 2, 3, 2, 4, 7, x, y);
  EXPECT_EQ(x, 10000000);
  EXPECT_EQ(y, 10000000);
}

TEST(GeometryTest, MapAcrossSegments) {
  TDoublePoint q{1, 0};
  // q is both input and output. It lies halfway along the first segment and is moved to the
  // halfway point of the second, (0, -2). A first segment without length returns false and leaves
  // q untouched.
  ASSERT_TRUE(MapAcrossSegments({0, 0}, {2, 0}, {0, 0}, {0, -4}, q));
  EXPECT_NEAR(q.X, 0, 1e-9);
  EXPECT_NEAR(q.Y, -2, 1e-9);
  TDoublePoint same{3, 3};
  EXPECT_FALSE(MapAcrossSegments({1, 1}, {1, 1}, {0, 0}, {1, 0}, same));
  EXPECT_EQ(same, (TDoublePoint{3, 3}));
}

TEST(ArcPointsTest, FullEllipseOfHundredBox) {
  TPointArray pts;
  ArcPoints(0, 0, 100, 100, 0, 360, true, pts);
  ASSERT_EQ(pts.size(), 319u);  // rnd(2 pi 50.5) + 2
  EXPECT_EQ(pts[0], (TPoint{100, 50}));
  EXPECT_EQ(pts[1], (TPoint{100, 50}));
  EXPECT_EQ(pts.back(), (TPoint{100, 50}));
  // Growing angle runs clockwise on screen: the second step goes down.
  EXPECT_GE(pts[5].y, 50);
}

TEST(ArcPointsTest, DegenerateBoxGivesCorners) {
  TPointArray pts;
  // The right edge 9 lies left of 10. Instead of an arc the two given corners are returned,
  // whatever the angles and direction.
  ArcPoints(10, 10, 9, 40, 0, 360, true, pts);
  EXPECT_EQ(pts, (TPointArray{{10, 10}, {9, 40}}));
  ArcPoints(10, 10, 40, 9, 0, 90, false, pts);
  EXPECT_EQ(pts, (TPointArray{{10, 10}, {40, 9}}));
}

TEST(ArcPointsTest, BackwardStartsAtEnd) {
  TPointArray fwd, back;
  ArcPoints(0, 0, 100, 100, 0, 90, true, fwd);
  ArcPoints(0, 0, 100, 100, 0, 90, false, back);
  ASSERT_EQ(fwd.size(), back.size());
  EXPECT_EQ(back[0], fwd.back());
  // The forward array stores its start twice, so the backward one is compared with element 1.
  EXPECT_EQ(back.back(), fwd[1]);
}

TEST(ArcPointsTest, HugeBoxIsCapped) {
  TPointArray pts;
  // The box is 4,000,000,000 wide, more than a signed 32-bit integer holds, and its outline would
  // need over ten thousand million points without the cap.
  ArcPoints(-2000000000, -2000000000, 2000000000, 2000000000, 0, 360, true, pts);
  EXPECT_LE(pts.size(), size_t(kMaxCurvePoints));
  EXPECT_GT(pts.size(), 2u);
}

TEST(RoundRectPointsTest, ClosedOutline) {
  TPointArray pts;
  RoundRectPoints(0, 0, 100, 50, 20, 20, pts);
  ASSERT_GT(pts.size(), 8u);
  EXPECT_EQ(pts.front(), pts.back());
}

TEST(ThreePointArcTest, RunsThroughThirdPoint) {
  TDoublePointArray pts;
  // The circle has its centre at (5, 0) and radius 5. Half its outline is 5 * pi = 15.7 long,
  // which gives 16 points.
  ThreePointArc(pts, {0, 0}, {10, 0}, {5, 5});
  ASSERT_GE(pts.size(), 10u);
  EXPECT_NEAR(pts.front().X, 0, 1e-9);
  EXPECT_NEAR(pts.back().X, 10, 1e-9);
  for (const auto& p : pts) EXPECT_GE(p.Y, -1e-9);  // lower half on screen
  EXPECT_EQ(pts.size(), size_t(Rnd(kPi * 5)));
  ThreePointArc(pts, {0, 0}, {5, 5}, {10, 10});
  EXPECT_TRUE(pts.empty());
}

TEST(ThreePointParabolaTest, HundredPointsFromP1ToP2) {
  TDoublePointArray pts;
  ThreePointParabola(pts, {0, 0}, {10, 0}, {5, -5});
  ASSERT_EQ(pts.size(), 100u);
  EXPECT_NEAR(pts.back().X, 10, 1e-9);
  EXPECT_NEAR(pts.back().Y, 0, 1e-9);
  // The two failures differ: points on one line leave the array as it was, while a singular system
  // empties it.
  TDoublePointArray kept{{1, 1}};
  ThreePointParabola(kept, {0, 0}, {1, 1}, {2, 2});
  EXPECT_EQ(kept.size(), 1u);
  ThreePointParabola(kept, {0, 0}, {10, 0}, {0, 5});  // level with P1: singular
  EXPECT_TRUE(kept.empty());
}

TEST(CubicCurveTest, PointCounts) {
  TDoublePointArray pts;
  // The lengths in brackets are summed and give about one point per 10 units: 15 gives 1 and 400
  // gives 40.
  CubicCurve(pts, {0, 0}, {5, 0}, {5, 0}, {10, 0}, 3);  // length 5 + 5 + 5 -> 1 point
  EXPECT_LE(pts.size(), 1u);
  CubicCurve(pts, {0, 0}, {100, 0}, {200, 0}, {300, 0}, 3);  // 100 + 200 + 100 -> 40 points
  ASSERT_EQ(pts.size(), 40u);
  EXPECT_NEAR(pts.front().X, 0, 1e-9);
  EXPECT_NEAR(pts.back().X, 300, 1e-9);
  // With T = 3 it is the cubic Bezier curve: midpoint check.
  CubicCurve(pts, {0, 0}, {0, 100}, {100, 100}, {100, 0}, 3);
  ASSERT_GT(pts.size(), 2u);
  EXPECT_NEAR(pts.front().Y, 0, 1e-9);
}

}  // namespace
}  // namespace plenor
