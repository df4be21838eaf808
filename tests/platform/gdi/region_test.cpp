#include "platform/gdi/region.h"

#include <gtest/gtest.h>

#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr Rect kDevice{0, 0, 64, 48};

// Figures reaching far beyond the area a region is made for fill that area
// as the whole figure would: a pixel belongs to the region when its centre
// is inside, give or take a pixel along the edges.
TEST(RegionFromPath, FarReachingFiguresAreCutAtTheArea) {
  constexpr double kFar = 3e8;
  struct Case {
    const char* label;
    std::vector<PointF> points;
    bool (*inside)(double x, double y);
    int fillMode;
  } cases[] = {
      {"below a slanted edge", {{-kFar, -kFar / 2 + 10}, {kFar, kFar / 2 + 10}, {-kFar, kFar}},
       [](double x, double y) { return y > x / 2 + 10; }, ALTERNATE},
      {"left of a steep edge", {{-kFar, -kFar}, {30 - kFar / 8, -kFar}, {30 + kFar / 8, kFar}, {-kFar, kFar}},
       [](double x, double y) { return x < 30 + y / 8; }, WINDING},
      {"all around", {{-kFar, -kFar}, {kFar, -kFar}, {kFar, kFar}, {0, kFar * 0.9}, {-kFar, kFar}},
       [](double, double) { return true; }, ALTERNATE},
      {"far away", {{kFar, kFar}, {2 * kFar, kFar}, {kFar, 2 * kFar}}, [](double, double) { return false; },
       WINDING},
  };
  for (const auto& c : cases) {
    PathData path;
    path.AddPolygon(c.points);
    const Region region = Region::FromPath(path, c.fillMode, kDevice);
    const Rect box = region.Box();
    EXPECT_TRUE(region.IsEmpty() || (box.left >= -3 && box.top >= -3 && box.right <= 67 && box.bottom <= 51))
        << c.label;
    for (int y = 0; y < kDevice.bottom; ++y) {
      for (int x = 0; x < kDevice.right; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        const bool in = c.inside(cx, cy);
        // Only pixels well away from the edge are decided.
        if (in != c.inside(cx - 1.5, cy) || in != c.inside(cx + 1.5, cy) || in != c.inside(cx, cy - 1.5) ||
            in != c.inside(cx, cy + 1.5))
          continue;
        ASSERT_EQ(region.Contains(x, y), in) << c.label << " at " << x << "," << y;
      }
    }
  }
}

TEST(RegionFromPath, FiguresInsideTheAreaAreUnchanged) {
  const std::vector<Point> points{{3, 2}, {60, 9}, {41, 45}, {12, 30}, {30, 20}};
  std::vector<PointF> figure;
  for (const Point& p : points) figure.push_back({double(p.x), double(p.y)});
  PathData path;
  path.AddPolygon(figure);
  for (int mode : {ALTERNATE, WINDING}) {
    EXPECT_EQ(Region::FromPath(path, mode, kDevice), Region::FromPolygon(points, mode));
    EXPECT_EQ(Region::FromPath(path, mode), Region::FromPolygon(points, mode));
  }
}

TEST(RegionFromPath, ClipPathOfAHugeEllipseCoversTheDevice) {
  RasterDevice dc(kDevice.right, kDevice.bottom);
  dc.BeginPath();
  dc.Ellipse(-300000000, -300000000, 300000000, 300000000);
  dc.EndPath();
  ASSERT_TRUE(dc.SelectClipPath(RGN_COPY));
  dc.FillRect(kDevice, {BS_SOLID, RGB(255, 0, 0), 0});
  for (const Point p : {Point{0, 0}, Point{63, 0}, Point{0, 47}, Point{63, 47}, Point{30, 20}})
    EXPECT_EQ(dc.Pixel(p.x, p.y), RGB(255, 0, 0)) << p.x << "," << p.y;
}

}  // namespace
}  // namespace plenor
