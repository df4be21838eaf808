// Text of an item cell recorded into a metafile (paint mode 4): the width
// factor W and the per-character advances as the text engine defines them,
// read back from the recorded text record's bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "../platform/gdi/emf_test_support.h"
#include "canvas/diagram.h"
#include "canvas_fixture.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

using test::CanvasTest;

// Record types and field offsets of the public EMF format (MS-EMF 2.3.5.8,
// 2.2.5 EmrText, 2.3.7.8 and 2.2.13 LogFont).
constexpr std::uint32_t kExtCreateFontIndirectW = 82;
constexpr std::uint32_t kExtTextOutW = 84;

struct TextRecord {
  int x = 0, y = 0;
  std::u16string text;
  std::vector<int> dx;
};

std::vector<TextRecord> TextRecords(const std::vector<std::uint8_t>& b) {
  std::vector<TextRecord> out;
  for (const test::EmfRecord& r : test::EmfRecords(b)) {
    if (r.type != kExtTextOutW) continue;
    TextRecord t;
    t.x = test::I32At(b, r.offset + 36);
    t.y = test::I32At(b, r.offset + 40);
    const std::uint32_t chars = test::U32At(b, r.offset + 44);
    const std::uint32_t offString = test::U32At(b, r.offset + 48);
    const std::uint32_t offDx = test::U32At(b, r.offset + 72);
    if (offString + 2 * std::size_t(chars) > r.size || offDx + 4 * std::size_t(chars) > r.size) continue;
    for (std::uint32_t i = 0; i < chars; ++i) {
      const std::size_t at = r.offset + offString + 2 * i;
      t.text.push_back(char16_t(b[at] | (b[at + 1] << 8)));
      t.dx.push_back(test::I32At(b, r.offset + offDx + 4 * i));
    }
    out.push_back(t);
  }
  return out;
}

std::vector<int> FontHeights(const std::vector<std::uint8_t>& b) {
  std::vector<int> out;
  for (const test::EmfRecord& r : test::EmfRecords(b))
    if (r.type == kExtCreateFontIndirectW) out.push_back(test::I32At(b, r.offset + 12));
  return out;
}

class TextLayoutMetafileTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    diagram->Font().SetName("Arial");
    diagram->Font().SetSize(10);
    diagram->Font().SetColor(clBlack);
  }
};

TEST_F(TextLayoutMetafileTest, AdvancesFollowTheWidthFactorOfThe300PointSizer) {
  const std::u16string text = u"Wave Ah";
  auto* b = AddBlock({96, 96, 400, 160});
  TTextCell* cell = b->DefaultTextCell();
  cell->SetBounds(0, 0, 100, 100);
  cell->SetText(text);
  cell->SetAlignment(taLeftJustify);
  cell->SetVertAlign(vaTop);
  b->SetCharacterSpacing(0.5f);
  constexpr double kScale = 600.0 / 96;

  EmfRecorder rec;
  {
    TCanvas canvas(rec);
    diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, kScale);
  }
  const std::vector<std::uint8_t> bytes = rec.Finish();
  const std::vector<TextRecord> records = TextRecords(bytes);
  ASSERT_EQ(records.size(), 1u);
  const TextRecord& t = records[0];
  EXPECT_EQ(t.text, text);
  // Left and top alignment: the reference point is the cell's corner.
  EXPECT_EQ(t.x, 600);
  EXPECT_EQ(t.y, 600);

  // The engine's sizer: a memory bitmap with the font at 300 points.
  TFont big;
  big.Assign(diagram->Font());
  big.SetSize(300);
  RasterDevice sizer(1, 1);
  sizer.SelectFont(big.Handle());
  auto bitmapWidth = [&](std::u16string_view s) { return double(sizer.GetTextExtentPoint32W(s).cx); };
  // W: 76 "W" letters on the target canvas (the item's 10-point font, in
  // screen points) against the same on the sizer.
  const std::u16string ws(76, u'W');
  EmfRecorder target;
  target.SelectFont(diagram->Font().Handle());
  const double w = target.GetTextExtentPoint32W(ws).cx / bitmapWidth(ws);
  ASSERT_GT(w, 0);

  std::vector<int> expected;
  double carry = 0, prev = 0;
  for (size_t i = 1; i <= text.size(); ++i) {
    const double p = bitmapWidth(std::u16string_view(text).substr(0, i)) * kScale * w;
    const double f = (p - prev) + 0.5;
    prev = p;
    int advance = int(std::trunc(f));
    carry += f - std::trunc(f);
    if (carry > 1.0) {
      ++advance;
      carry -= std::trunc(carry);
    }
    expected.push_back(advance);
  }
  EXPECT_EQ(t.dx, expected);

  // And the advances fit the face drawn: the recorded font is the 10-point
  // font scaled to the target (83 reference pixels high), and the line's
  // advances add up to that face's width plus the spacing. Not exactly:
  // W is taken from the font's whole-pixel height on the screen (13 pixels,
  // 9.75 points, with that small size's fitted widths) while the scaled
  // face is rounded to whole points (62), so the two differ by up to five
  // percent.
  const std::vector<int> heights = FontHeights(bytes);
  ASSERT_FALSE(heights.empty());
  EXPECT_NEAR(std::abs(heights.back()), 10 * 600 / 72.0, 1.5);
  LogFont drawn = diagram->Font().Handle();
  drawn.lfHeight = heights.back();
  target.SelectFont(drawn);
  const int face = target.GetTextExtentPoint32W(text).cx;
  const int total = std::accumulate(t.dx.begin(), t.dx.end(), 0);
  EXPECT_NEAR(total, face + 0.5 * double(text.size()), face * 0.05);
}

}  // namespace
}  // namespace plenor
