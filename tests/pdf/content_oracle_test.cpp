// Pages of the content writer read by outside tools: qpdf checks the
// wrapped page, mutool traces its paths, fills and clips, and pdftoppm
// renders it without antialiasing at 96 and 192 dpi to compare with the
// raster back end's rendering of the same recorded drawing calls.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "emf_builder.h"
#include "render_compare.h"

namespace plenor {
namespace {

using namespace test;

// A page of 4 by 3 inches.
constexpr int kPageWidth = 10160, kPageHeight = 7620;  // 0.01 mm

class ContentOracleTest : public ::testing::Test, protected RenderCompare {
 protected:
  // Records `draw` (96-dpi page units) and compares both renderings.
  Image Compare(const std::string& name, const std::function<void(DeviceContext&)>& draw) {
    EmfRecorder rec(Rect{0, 0, kPageWidth, kPageHeight});
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetWindowExt(96, 96);
    rec.SetViewportExt(600, 600);
    draw(rec);
    return RenderCompare::Compare(name, rec.Finish(), kPageWidth, kPageHeight);
  }
};

// Two squares overlapping in one path, both turning the same way: their
// common square winds twice. Right angles only: the two rasterisers differ
// by whole pixels at sharp tips.
void Overlapping(DeviceContext& dc, int dx, int dy) {
  const Point points[] = {{dx, dy},           {dx + 70, dy},       {dx + 70, dy + 70},   {dx, dy + 70},
                          {dx + 30, dy + 30}, {dx + 100, dy + 30}, {dx + 100, dy + 100}, {dx + 30, dy + 100}};
  const int counts[] = {4, 4};
  dc.PolyPolygon(points, counts);
}

TEST_F(ContentOracleTest, ShapesPensAndBrushesRenderAsOnTheRasterDevice) {
  Compare("shapes", [](DeviceContext& dc) {
    dc.FillRect({10, 10, 120, 60}, LogBrush{BS_SOLID, RGB(255, 220, 0), 0});
    dc.SelectPen(LogPen{PS_SOLID, 3, RGB(0, 0, 128)});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(220, 0, 0), 0});
    dc.Rectangle(20, 80, 120, 140);
    dc.SelectPen(LogPen{PS_NULL, 0, 0});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(0, 160, 0), 0});
    dc.Ellipse(140, 20, 240, 100);
    dc.SelectPen(LogPen{PS_SOLID, 2, RGB(0, 0, 0)});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(0, 200, 200), 0});
    dc.RoundRect(140, 120, 260, 180, 30, 30);
    dc.SelectPen(LogPen{PS_NULL, 0, 0});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(0, 0, 200), 0});
    Overlapping(dc, 270, 5);
    dc.SetPolyFillMode(WINDING);
    Overlapping(dc, 270, 120);
    dc.SetPolyFillMode(ALTERNATE);
    dc.SelectPen(LogPen{PS_SOLID, 5, RGB(200, 0, 200)});
    const Point zigzag[] = {{20, 200}, {60, 240}, {100, 200}, {140, 240}};
    dc.Polyline(zigzag);
    dc.SelectPen(LogPen{PS_SOLID, 3, RGB(0, 0, 0)});
    const Point curve[] = {{160, 220}, {200, 160}, {240, 280}, {280, 220}};
    dc.PolyBezier(curve);
    dc.SelectPen(LogPen{PS_SOLID, 0, RGB(0, 0, 0)});
    dc.MoveToEx(10, 280);
    dc.LineTo(370, 280);
  });
}

TEST_F(ContentOracleTest, TransformsAndClipsRenderAsOnTheRasterDevice) {
  Compare("clips", [](DeviceContext& dc) {
    dc.SaveDC();
    dc.SetGraphicsMode(GM_ADVANCED);
    XForm turn = RotationAbout(30, 300, 80);
    dc.SetWorldTransform(turn);
    dc.SelectPen(LogPen{PS_SOLID, 2, RGB(0, 0, 0)});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(255, 128, 0), 0});
    dc.Rectangle(250, 50, 350, 110);
    dc.RestoreDC(-1);

    dc.SaveDC();
    dc.BeginPath();
    dc.Ellipse(20, 20, 180, 140);
    dc.EndPath();
    dc.SelectClipPath(RGN_AND);
    dc.FillRect({0, 0, 200, 160}, LogBrush{BS_SOLID, RGB(128, 0, 128), 0});
    dc.RestoreDC(-1);

    dc.SaveDC();
    dc.IntersectClipRect(200, 170, 300, 270);
    dc.SelectPen(LogPen{PS_NULL, 0, 0});
    dc.SelectBrush(LogBrush{BS_SOLID, RGB(0, 128, 0), 0});
    dc.Ellipse(180, 150, 320, 290);
    dc.RestoreDC(-1);

    dc.SaveDC();
    dc.ExcludeClipRect(40, 190, 100, 250);
    dc.FillRect({20, 170, 120, 270}, LogBrush{BS_SOLID, RGB(0, 0, 160), 0});
    dc.RestoreDC(-1);
  });
}

// Excluding a path from the clip under both fill modes, for a simple and a
// self-overlapping path: the common square of the overlapping squares winds
// twice, so only the winding rule keeps it out.
TEST_F(ContentOracleTest, ExclusionClipsHoldUnderBothFillModes) {
  const COLORREF blue = RGB(0, 0, 200), white = RGB(255, 255, 255);
  for (int mode : {ALTERNATE, WINDING}) {
    const std::string name = mode == WINDING ? "exclude-winding" : "exclude-alternate";
    const Image image = Compare(name, [&](DeviceContext& dc) {
      dc.SetPolyFillMode(mode);
      for (int figure = 0; figure < 2; ++figure) {
        dc.SaveDC();
        dc.BeginPath();
        if (figure == 0) {
          const Point square[] = {{40, 40}, {140, 40}, {140, 140}, {40, 140}};
          dc.Polygon(square);
        } else {
          Overlapping(dc, 220, 40);
        }
        dc.EndPath();
        dc.SelectClipPath(RGN_DIFF);
        dc.FillRect({figure == 0 ? 20 : 200, 20, figure == 0 ? 160 : 340, 160}, LogBrush{BS_SOLID, blue, 0});
        dc.RestoreDC(-1);
      }
    });
    if (image.width == 0) continue;
    EXPECT_EQ(image.At(25, 25), blue) << name << ": around the square";
    EXPECT_EQ(image.At(90, 90), white) << name << ": inside the square";
    EXPECT_EQ(image.At(235, 55), white) << name << ": the first square alone";
    EXPECT_EQ(image.At(305, 125), white) << name << ": the second square alone";
    EXPECT_EQ(image.At(210, 150), blue) << name << ": beside the squares";
    EXPECT_EQ(image.At(270, 90), mode == WINDING ? white : blue) << name << ": the common square";
  }
}

// mutool's trace lists what the page draws, in order.
TEST_F(ContentOracleTest, MutoolTraceListsThePathsFillsAndClips) {
  EmfBuilder b;
  b.Add(kEmrCreateBrushIndirect, {1, BS_SOLID, 0x0000FF, 0}).Add(kEmrSelectObject, {1});
  b.Add(kEmrRectangle, {100, 100, 300, 200});
  b.Add(kEmrSaveDC).Add(kEmrIntersectClipRect, {0, 0, 200, 200});
  b.Add(kEmrCreatePen, {2, PS_SOLID, 4, 0, 0x00FF00}).Add(kEmrSelectObject, {2});
  b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {500, 500}).Add(kEmrRestoreDC, {-1});
  b.Add(kEmrSetPolyFillMode, {WINDING});
  b.Poly(kEmrPolygon, {{400, 400}, {500, 400}, {450, 480}});
  const PlayedPage page = PlayPage(b.Finish());
  const auto trace = RunCapture({"mutool", "trace", WritePdf("trace.pdf", page)});
  ASSERT_TRUE(trace.has_value()) << "mutool trace fails";
  std::vector<std::string> elements;
  std::istringstream lines(*trace);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t open = line.find('<');
    if (open == std::string::npos || line[open + 1] == '/') continue;
    const std::string tag = line.substr(open + 1, line.find_first_of(" >/", open + 1) - open - 1);
    if (tag == "fill_path" || tag == "stroke_path" || tag == "clip_path" || tag == "pop_clip") elements.push_back(line);
  }
  ASSERT_EQ(elements.size(), 7u) << *trace;
  EXPECT_NE(elements[0].find("<fill_path winding=\"eofill\" colorspace=\"DeviceRGB\" color=\"1 0 0\""),
            std::string::npos)
      << elements[0];
  EXPECT_NE(elements[1].find("<stroke_path linewidth=\"0\""), std::string::npos) << elements[1];
  EXPECT_NE(elements[2].find("<clip_path"), std::string::npos) << elements[2];
  EXPECT_NE(elements[3].find("<stroke_path linewidth=\"4\""), std::string::npos) << elements[3];
  EXPECT_NE(elements[3].find("color=\"0 1 0\""), std::string::npos) << elements[3];
  EXPECT_NE(elements[4].find("<pop_clip"), std::string::npos) << elements[4];
  EXPECT_NE(elements[5].find("<fill_path winding=\"nonzero\""), std::string::npos) << elements[5];
  EXPECT_NE(elements[6].find("<stroke_path"), std::string::npos) << elements[6];
  EXPECT_NE(trace->find("<moveto x=\"400\" y=\"-400\"/>"), std::string::npos) << *trace;
}

// Text inside a path bracket: its outlines are part of the path that the
// bracket's stroke draws, so qpdf accepts the page and mutool finds one
// stroked path of curves and no fill.
TEST_F(ContentOracleTest, TextInsideABracketIsStrokedWithThePath) {
  EmfBuilder b;
  b.Font(1, -40, 0, u"Liberation Serif").Add(kEmrSelectObject, {1});
  b.Add(kEmrBeginPath).Add(kEmrRectangle, {1, 1, 50, 50});
  b.TextW(10, 20, u"So", {24, 22});
  b.Add(kEmrEndPath).Add(kEmrStrokePath, {0, 0, 0, 0});
  const PlayedPage page = PlayPage(b.Finish());
  EXPECT_TRUE(PathsInOrder(page.content)) << page.content;
  const auto trace = RunCapture({"mutool", "trace", WritePdf("text_path.pdf", page)});
  ASSERT_TRUE(trace.has_value()) << "mutool trace fails";
  std::size_t strokes = 0, fills = 0, curves = 0;
  for (std::size_t at = 0; (at = trace->find("<stroke_path", at)) != std::string::npos; ++at) ++strokes;
  for (std::size_t at = 0; (at = trace->find("<fill_path", at)) != std::string::npos; ++at) ++fills;
  for (std::size_t at = 0; (at = trace->find("<curveto", at)) != std::string::npos; ++at) ++curves;
  EXPECT_EQ(strokes, 1u) << *trace;
  EXPECT_EQ(fills, 0u) << *trace;
  EXPECT_GT(curves, 8u) << *trace;
}

}  // namespace
}  // namespace plenor
