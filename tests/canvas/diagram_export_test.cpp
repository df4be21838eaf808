// Exporting a diagram: a thumbnail into a raster bitmap (paint mode 3) and
// a metafile (paint mode 4) played back onto the raster device, compared
// with painting the same diagram straight onto it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "form_canvas.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

bool Dark(COLORREF c) { return c != CLR_INVALID && GetRValue(c) < 128 && GetGValue(c) < 128 && GetBValue(c) < 128; }

// Dark pixels inside a box of the image.
int Ink(const RasterDevice& dev, const TRect& r) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += Dark(dev.Pixel(x, y)) ? 1 : 0;
  return n;
}

// The smallest box holding every dark pixel of r; empty when there is none.
TRect InkBox(const RasterDevice& dev, const TRect& r) {
  TRect box{r.right, r.bottom, r.left, r.top};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (Dark(dev.Pixel(x, y))) box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                        std::max(box.bottom, y + 1)};
  return box;
}

// Whether a dark pixel lies within one pixel of (x, y).
bool DarkNear(const RasterDevice& dev, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Dark(dev.Pixel(x + dx, y + dy))) return true;
  return false;
}

using DiagramExportTest = test::FormCanvasTest;

TEST_F(DiagramExportTest, QuarterScaleThumbnail) {
  BuildForm();
  RasterDevice thumb(204, 264);  // the 8.5 x 11 inch page at 24 dpi
  thumb.Clear(RGB(255, 0, 0));
  TCanvas canvas(thumb);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 0.25);

  // Filled white, no page outline, no handles of the selected block.
  EXPECT_EQ(thumb.Pixel(0, 100), kWhite);
  EXPECT_EQ(thumb.Pixel(203, 263), kWhite);
  EXPECT_EQ(thumb.Pixel(2, 2), kWhite);
  // The rule from (96, 480) to (720, 480) lies on row 120, from 24 to 180.
  for (int x : {25, 60, 100, 150, 179}) EXPECT_TRUE(Dark(thumb.Pixel(x, 120))) << x;
  EXPECT_FALSE(Dark(thumb.Pixel(20, 120)));
  EXPECT_FALSE(Dark(thumb.Pixel(100, 118)));
  // The text block at (400, 200) draws its words right of (100, 50).
  const TRect text = InkBox(thumb, {90, 40, 200, 80});
  EXPECT_GE(text.left, 100);
  EXPECT_LE(text.left, 102);
  EXPECT_GE(text.top, 50);
  EXPECT_LE(text.top, 53);
  // The box: aqua inside, its black outline on row 130.
  EXPECT_EQ(thumb.Pixel(150, 139), RGB(0, 255, 255));
  EXPECT_TRUE(Dark(thumb.Pixel(150, 130)));
  // Nothing else is drawn above the title.
  EXPECT_EQ(Ink(thumb, {30, 0, 204, 45}), 0);
  EXPECT_EQ(diagram->ZoomFactor(), 1.0);
}

TEST_F(DiagramExportTest, MetafilePlayedBackMatchesDirectRasterPainting) {
  BuildForm();
  constexpr int kWidth = 816, kHeight = 600;
  RasterDevice direct(kWidth, kHeight);
  {
    TCanvas canvas(direct);
    diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  }

  // The metafile at the reference device's 600 dpi, clipped to the same
  // area, then played into the same pixels.
  EmfRecorder rec(Rect{0, 0, kWidth * 2540 / 96, kHeight * 2540 / 96});
  const int dpi = rec.GetDeviceCaps(LOGPIXELSX);
  rec.IntersectClipRect(0, 0, kWidth * dpi / 96, kHeight * dpi / 96);
  {
    TCanvas canvas(rec);
    diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, dpi / 96.0);
  }
  const std::vector<std::uint8_t> bytes = rec.Finish();
  RasterDevice played(kWidth, kHeight);
  const EmfPlayResult result = PlayEnhMetaFile(played, bytes, {0, 0, kWidth, kHeight});
  EXPECT_TRUE(result.complete) << result.problem;

  // Sampled points outside the text: every dark pixel on a coarse lattice
  // of the direct painting has a dark pixel within one pixel in the
  // played-back one, and the other way round.
  auto inText = [&](int x, int y) {
    for (const TRect& r : TextBoxes())
      if (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y < r.bottom + 2) return true;
    return false;
  };
  int compared = 0;
  for (int y = 0; y < kHeight; y += 3)
    for (int x = 0; x < kWidth; x += 3) {
      if (inText(x, y)) continue;
      if (Dark(direct.Pixel(x, y))) {
        ++compared;
        EXPECT_TRUE(DarkNear(played, x, y)) << "missing in the metafile at " << x << "," << y;
      }
      if (Dark(played.Pixel(x, y))) {
        EXPECT_TRUE(DarkNear(direct, x, y)) << "extra in the metafile at " << x << "," << y;
      }
    }
  EXPECT_GT(compared, 100);
  EXPECT_EQ(played.Pixel(600, 555), direct.Pixel(600, 555)) << "the box's fill";
  EXPECT_EQ(direct.Pixel(600, 555), RGB(0, 255, 255));
  // The text of each block starts at the same place, within one pixel. Its
  // extent may differ a little more: in the metafile the advances come from
  // the width factor of the 300-point sizer and the face is scaled in whole
  // points, on the bitmap from the face's own small-size widths.
  for (const TRect& r : TextBoxes()) {
    const TRect a = InkBox(direct, r), b = InkBox(played, r);
    ASSERT_LT(a.left, a.right);
    EXPECT_NEAR(a.left, b.left, 1);
    EXPECT_NEAR(a.top, b.top, 1);
    EXPECT_NEAR(a.right, b.right, 1 + 0.05 * (a.right - a.left));
    EXPECT_NEAR(a.bottom, b.bottom, 1 + 0.05 * (a.bottom - a.top));
  }
}

}  // namespace
}  // namespace plenor
