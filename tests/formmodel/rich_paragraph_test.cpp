// The rich paragraph's text engine: segments, styles and advances as the
// metafile recorder writes them (its records read back from the bytes by
// the public EMF layout), one raster rendering, and the block's streaming.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "../platform/gdi/emf_test_support.h"
#include "canvas/diagram.h"
#include "form_block_stream.h"
#include "formmodel/form_blocks.h"
#include "formmodel/rich_paragraph.h"
#include "platform/colors/colors.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"
#include "support/form_classes.h"

namespace plenor {
namespace {

// Record types and offsets of MS-EMF (2.3.7.8 ExtCreateFontIndirectW with
// its LogFont 2.2.13, 2.3.8.5 SelectObject, 2.3.11 SaveDC/RestoreDC,
// 2.3.5.8 ExtTextOutW with its EmrText 2.2.5).
constexpr std::uint32_t kSaveDC = 33, kRestoreDC = 34, kSelectObject = 37, kCreateFont = 82, kExtTextOutW = 84;

struct Segment {
  int x = 0, y = 0;
  std::u16string text;
  std::vector<int> dx;
  int weight = 0;
  bool italic = false, underline = false;
  int escapement = 0;
  TFontStyles Style() const {
    return (weight >= 700 ? fsBold : 0) | (italic ? fsItalic : 0) | (underline ? fsUnderline : 0);
  }
  int Advance() const { return std::accumulate(dx.begin(), dx.end(), 0); }
};

struct Font {
  int weight = 400, escapement = 0;
  bool italic = false, underline = false;
};

// The text records with the font selected for each, following the device
// context's save and restore stack.
std::vector<Segment> TextRecords(const std::vector<std::uint8_t>& b) {
  std::map<std::uint32_t, Font> fonts;
  std::vector<std::uint32_t> selected{0};
  std::vector<Segment> out;
  for (const test::EmfRecord& r : test::EmfRecords(b)) {
    if (r.type == kCreateFont) {
      Font f;
      f.escapement = test::I32At(b, r.offset + 20);
      f.weight = test::I32At(b, r.offset + 28);
      f.italic = b[r.offset + 32] != 0;
      f.underline = b[r.offset + 33] != 0;
      fonts[test::U32At(b, r.offset + 8)] = f;
    } else if (r.type == kSelectObject) {
      const std::uint32_t handle = test::U32At(b, r.offset + 8);
      if (fonts.count(handle)) selected.back() = handle;
    } else if (r.type == kSaveDC) {
      selected.push_back(selected.back());
    } else if (r.type == kRestoreDC) {
      for (int n = -test::I32At(b, r.offset + 8); n > 0 && selected.size() > 1; --n) selected.pop_back();
    } else if (r.type == kExtTextOutW) {
      Segment s;
      s.x = test::I32At(b, r.offset + 36);
      s.y = test::I32At(b, r.offset + 40);
      const std::uint32_t chars = test::U32At(b, r.offset + 44);
      const std::uint32_t offString = test::U32At(b, r.offset + 48);
      const std::uint32_t offDx = test::U32At(b, r.offset + 72);
      if (offString + 2 * std::size_t(chars) > r.size || offDx + 4 * std::size_t(chars) > r.size) continue;
      for (std::uint32_t i = 0; i < chars; ++i) {
        const std::size_t at = r.offset + offString + 2 * i;
        s.text.push_back(char16_t(b[at] | (b[at + 1] << 8)));
        s.dx.push_back(test::I32At(b, r.offset + offDx + 4 * i));
      }
      const Font& f = fonts[selected.back()];
      s.weight = f.weight;
      s.italic = f.italic;
      s.underline = f.underline;
      s.escapement = f.escapement;
      out.push_back(s);
    }
  }
  return out;
}

class RichParagraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    diagram = form.CreateComponent<TqmDiagram>();
    block = diagram->CreateDControl<TPlDgmRichParagraph>();
    diagram->AddDControl(block);
    block->SetBoundsRect({10, 10, 410, 210});
    block->SetShape(bsNoShape);
    block->SetDiagramFont(false);
    block->Font().SetName("Arial");
    block->Font().SetSize(10);
    block->Font().SetColor(clBlack);
    block->Font().SetStyle(0);
    cell = block->DefaultTextCell();
    cell->SetVertAlign(vaTop);
    cell->SetWordWrap(false);
  }
  void TearDown() override { form.DestroyComponent(diagram); }

  // The canvas recorded at a scale; the text records read back.
  std::vector<Segment> Record(double scale = 1) {
    EmfRecorder rec;
    {
      TCanvas canvas(rec);
      diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, scale);
    }
    return TextRecords(rec.Finish());
  }
  static std::vector<std::u16string> Texts(const std::vector<Segment>& segments) {
    std::vector<std::u16string> out;
    for (const Segment& s : segments) out.push_back(s.text);
    return out;
  }
  // The advances the block must give: differences of the prefix widths
  // measured at 300 points, brought to the font's size and scaled.
  std::vector<int> ExpectedAdvances(const std::u16string& s, double scale) const {
    TFont big;
    big.Assign(block->Font());
    big.SetSize(300);
    RasterDevice sizer(1, 1);
    sizer.SelectFont(big.Handle());
    std::vector<int> out;
    int previous = 0;
    for (std::size_t i = 1; i <= s.size(); ++i) {
      const double p = sizer.GetTextExtentPoint32W(std::u16string_view(s).substr(0, i)).cx;
      const int q = int(std::nearbyint(std::nearbyint(p * 10 / 300) * scale));
      out.push_back(q - previous);
      previous = q;
    }
    return out;
  }

  TComponent form;
  TqmDiagram* diagram = nullptr;
  TPlDgmRichParagraph* block = nullptr;
  TTextCell* cell = nullptr;
};

TEST_F(RichParagraphTest, ControlCharactersSwitchStylesBetweenSegments) {
  block->Font().SetStyle(fsItalic);
  cell->SetText(
      u"a\x10"
      u"b\x10"
      u"c");
  const std::vector<Segment> s = Record();
  ASSERT_EQ(Texts(s), (std::vector<std::u16string>{u"a", u"b", u"c"}));
  // The font's own style, then the running style alone.
  EXPECT_EQ(s[0].Style(), TFontStyles(fsItalic));
  EXPECT_EQ(s[1].Style(), TFontStyles(fsBold));
  EXPECT_EQ(s[2].Style(), TFontStyles(0));
  // One line, no gap where the control characters stood.
  EXPECT_EQ(s[1].y, s[0].y);
  EXPECT_EQ(s[2].y, s[0].y);
  EXPECT_EQ(s[1].x, s[0].x + s[0].Advance());
  EXPECT_EQ(s[2].x, s[1].x + s[1].Advance());
}

TEST_F(RichParagraphTest, StylesAcrossLines) {
  struct Case {
    const char* what;
    TFontStyles fontStyle;
    std::u16string text;
    std::vector<std::u16string> texts;
    std::vector<TFontStyles> styles;
  };
  const Case cases[] = {
      {"a style switched on carries into the next line until switched off",
       0,
       u"x\x11y\r\nz\x11w\x12v\r\nu",
       {u"x", u"y", u"z", u"w", u"v", u"u"},
       {0, fsItalic, fsItalic, 0, fsUnderline, fsUnderline}},
      {"a bold font's second line is plain", fsBold, u"one\r\ntwo", {u"one", u"two"}, {fsBold, 0}},
      {"an empty line still ends the font's own style", fsBold, u"\r\ntwo", {u"two"}, {0}},
      {"all three at once",
       0,
       u"\x10\x11\x12"
       u"all",
       {u"all"},
       {fsBold | fsItalic | fsUnderline}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    block->Font().SetStyle(c.fontStyle);
    cell->SetText(c.text);
    const std::vector<Segment> s = Record();
    ASSERT_EQ(Texts(s), c.texts);
    for (std::size_t i = 0; i < s.size(); ++i) EXPECT_EQ(s[i].Style(), c.styles[i]) << i;
  }
}

TEST_F(RichParagraphTest, FilterUnprintableTurnsDefaultCharactersIntoBlanks) {
  block->SetFilterUnprintable(true);
  cell->SetText(
      u"a\x10"
      u"b\x10"
      u"c");
  std::vector<Segment> s = Record();
  ASSERT_EQ(Texts(s), (std::vector<std::u16string>{u"a b c"}));
  EXPECT_EQ(s[0].Style(), TFontStyles(0));

  // Printable control characters still switch.
  block->SetCharBold('*');
  cell->SetText(
      u"a*b*c\x11"
      u"d");
  s = Record();
  ASSERT_EQ(Texts(s), (std::vector<std::u16string>{u"a", u"b", u"c d"}));
  EXPECT_EQ(s[1].Style(), TFontStyles(fsBold));
  EXPECT_EQ(s[2].Style(), TFontStyles(0));
}

TEST_F(RichParagraphTest, WholeLinesOnly) {
  RasterDevice probe(1, 1);
  probe.SelectFont(block->Font().Handle());
  const int lh = probe.GetTextMetrics().tmHeight;
  block->SetBoundsRect({10, 10, 410, 10 + lh * 5 / 2});
  cell->SetText(u"one\r\ntwo\r\nthree\r\nfour");
  const std::vector<Segment> s = Record();
  ASSERT_EQ(Texts(s), (std::vector<std::u16string>{u"one", u"two"}));
  EXPECT_EQ(s[1].y - s[0].y, lh);
}

TEST_F(RichParagraphTest, WrapPointsDoNotChangeWithTheZoom) {
  block->SetBoundsRect({10, 10, 130, 410});
  cell->SetWordWrap(true);
  cell->SetText(
      u"alpha \x10"
      u"beta gamma\x10 delta epsilon zeta eta theta");
  const std::vector<std::u16string> at100 = Texts(Record(1));
  EXPECT_GT(at100.size(), 3u);
  EXPECT_EQ(Texts(Record(2)), at100);
}

TEST_F(RichParagraphTest, AdvancesAreDifferencesOfScaledPrefixWidths) {
  std::u16string text;
  for (int i = 0; text.size() < 200; ++i) text += u"Wavy fill ij.,"[i % 14];
  block->SetBoundsRect({0, 0, 3000, 100});
  cell->SetText(text);
  for (double scale : {1.0, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(scale);
    const std::vector<Segment> s = Record(scale);
    ASSERT_EQ(s.size(), 1u);
    const std::vector<int> expected = ExpectedAdvances(text, scale);
    EXPECT_EQ(s[0].dx, expected);
    // No drift: the sum is the whole segment's scaled width.
    TFont big;
    big.Assign(block->Font());
    big.SetSize(300);
    RasterDevice sizer(1, 1);
    sizer.SelectFont(big.Handle());
    const double whole = sizer.GetTextExtentPoint32W(text).cx;
    EXPECT_EQ(s[0].Advance(), int(std::nearbyint(std::nearbyint(whole * 10 / 300) * scale)));
  }
}

TEST_F(RichParagraphTest, SegmentLongerThan2047CharactersGetsEveryAdvance) {
  const std::u16string text(3000, u'm');
  block->SetBoundsRect({0, 0, 30000, 100});
  cell->SetText(text);
  const std::vector<Segment> s = Record();
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].dx.size(), text.size());
  EXPECT_EQ(s[0].dx, ExpectedAdvances(text, 1));
}

TEST_F(RichParagraphTest, RightAndCentredSegmentsArePlacedOneByOne) {
  cell->SetText(
      u"ab\x10"
      u"cd");
  const std::vector<Segment> left = Record();
  ASSERT_EQ(left.size(), 2u);
  const int x0 = left[0].x, width = left[0].Advance();
  const TRect r = diagram->DiagramToClientRect(block->TransformCellRect(cell->GetRect()));
  ASSERT_EQ(x0, r.left);
  cell->SetAlignment(taRightJustify);
  std::vector<Segment> s = Record();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, r.right);
  EXPECT_EQ(s[1].x, r.right - width);
  cell->SetAlignment(taCenter);
  s = Record();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].x, r.left + (r.right - r.left) / 2);
  EXPECT_EQ(s[1].x, r.left + (r.right - r.left) / 2 + width);
}

TEST_F(RichParagraphTest, TurnedTextTurnsEverySegmentsFont) {
  cell->SetRotateFont(true);
  cell->SetAngle(90);
  cell->SetText(
      u"a\x10"
      u"b");
  const std::vector<Segment> s = Record();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].escapement, 2700);
  EXPECT_EQ(s[1].escapement, 2700);
  EXPECT_EQ(s[1].Style(), TFontStyles(fsBold));
}

TEST_F(RichParagraphTest, RasterInkSitsAtTheComputedPositions) {
  RasterDevice device(500, 100);
  TCanvas canvas(device);
  canvas.Brush().SetColor(clWhite);
  canvas.FillRect({0, 0, 500, 100});
  block->SetBoundsRect({10, 10, 410, 60});
  cell->SetText(u"WWWW\x10        \x10WWWW");
  block->PaintControl(canvas, diagram->DiagramToClientRect(block->BoundsRect()));
  const TRect r = diagram->DiagramToClientRect(block->TransformCellRect(cell->GetRect()));
  const std::vector<int> w = ExpectedAdvances(u"WWWW", 1), gap = ExpectedAdvances(u"        ", 1);
  const int first = std::accumulate(w.begin(), w.end(), 0), blank = std::accumulate(gap.begin(), gap.end(), 0);
  RasterDevice probe(1, 1);
  probe.SelectFont(block->Font().Handle());
  const int lh = probe.GetTextMetrics().tmHeight;
  auto ink = [&](int x0, int x1) {
    int n = 0;
    for (int y = r.top; y < r.top + lh; ++y)
      for (int x = x0; x < x1; ++x) {
        const COLORREF c = device.Pixel(x, y);
        if (c != CLR_INVALID && GetRValue(c) < 128) ++n;
      }
    return n;
  };
  EXPECT_GT(ink(r.left, r.left + first), 0);
  EXPECT_EQ(ink(r.left + first + 2, r.left + first + blank - 2), 0);
  EXPECT_GT(ink(r.left + first + blank, r.left + 2 * first + blank), 0);
  EXPECT_EQ(ink(r.left + 2 * first + blank + 2, r.left + 2 * first + blank + 40), 0);
}

TEST(RichParagraphBlockTest, DefaultsPublishedOrderAndStreaming) {
  test::RegisterFormClasses();
  TPlDgmRichParagraph fresh;
  EXPECT_EQ(fresh.CharBold(), 16);
  EXPECT_EQ(fresh.CharItalic(), 17);
  EXPECT_EQ(fresh.CharUnderline(), 18);
  EXPECT_EQ(fresh.Alignment(), taLeftJustify);

  std::vector<std::string> names;
  const TClassInfo& info = TPlDgmRichParagraph::StaticClassInfo();
  for (const TPropInfo* p : info.Properties()) names.push_back(p->name);
  // The block's own properties follow its ancestors'; Angle keeps the
  // place the block base gives it.
  const std::vector<std::string> own{"CharBold", "CharItalic", "CharUnderline", "Brush", "Pen", "Shape"};
  const auto at = std::find(names.begin(), names.end(), "CharBold");
  ASSERT_LE(std::distance(at, names.end()), std::ptrdiff_t(names.size()));
  ASSERT_GE(std::distance(at, names.end()), std::ptrdiff_t(own.size()));
  EXPECT_EQ(std::vector<std::string>(at, at + std::ptrdiff_t(own.size())), own);
  EXPECT_EQ(names.back(), "CharacterSpacing");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Alignment"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Margin"), 0);

  TComponent form, form2;
  auto* diagram = form.CreateComponent<TStreamDiagram>();
  auto* b = diagram->CreateDControl<TPlDgmRichParagraph>();
  b->SetName("Rich1");
  diagram->AddDControl(b);
  b->SetCharBold('*');
  b->SetCharUnderline(0);
  b->SetText(u"a*b*");
  const std::string text = test::FirstItemText(*diagram);
  EXPECT_NE(text.find("CharBold = '*'"), std::string::npos) << text;
  EXPECT_NE(text.find("CharItalic = #17"), std::string::npos) << text;
  auto* copy = form2.CreateComponent<TStreamDiagram>();
  test::LoadDiagram(*copy, test::SaveDiagram(*diagram));
  ASSERT_EQ(copy->DControlCount(), 1);
  auto* read = dynamic_cast<TPlDgmRichParagraph*>(copy->DControls(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->CharBold(), '*');
  EXPECT_EQ(read->CharItalic(), 17);
  EXPECT_EQ(read->CharUnderline(), 0);
  EXPECT_EQ(read->GetText(), u"a*b*");
  form2.DestroyComponent(copy);
  form.DestroyComponent(diagram);
}

}  // namespace
}  // namespace plenor
