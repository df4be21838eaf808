#include "formmodel/rich_paragraph.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "canvas/diagram.h"
#include "canvas/text_wrap.h"
#include "formmodel/published_block_properties.h"
#include "platform/gdi/raster_device.h"

namespace plenor {

using published::Published;

namespace {

// A Char property streams as a string of one character.
std::string CharText(char c) { return std::string(1, c); }
char TextChar(const std::string& v) {
  if (v.size() != 1) throw Exception("Invalid property value");
  return v[0];
}

// Advances of segments measured at size 300 on a sizing device and scaled
// to the target: each advance is the difference of two scaled prefix
// widths, so the segment's total is its scaled width whatever its length.
class SegmentAdvances {
 public:
  SegmentAdvances(const TFont& font, TqmDiagram* diagram) : device_(1, 1), size_(font.Size()), diagram_(diagram) {
    TFont big;
    big.Assign(font);
    big.SetSize(300);
    device_.SelectFont(big.Handle());
  }

  // Fills `advances` (one per UTF-16 unit) and answers their sum. The font
  // service's extents are sums of the characters' advances, so the prefix
  // widths are running sums: one measurement per character.
  int Measure(std::u16string_view segment, std::vector<int>& advances) {
    advances.resize(segment.size());
    int64_t prefix = 0;
    int previous = 0;
    for (std::size_t i = 0; i < segment.size(); ++i) {
      prefix += device_.GetTextExtentPoint32W(segment.substr(i, 1)).cx;
      const int scaled = Rnd(double(prefix) * size_ / 300);
      const int q = diagram_ ? diagram_->ScaleByZoom(scaled) : scaled;
      advances[i] = q - previous;
      previous = q;
    }
    return previous;
  }

 private:
  RasterDevice device_;
  int size_;
  TqmDiagram* diagram_;
};

}  // namespace

const TClassInfo& TPlDgmRichParagraph::StaticClassInfo() {
  using B = TPlDgmRichParagraph;
  using P = Published<B>;
  static const std::unique_ptr<TClassInfo> info = [] {
    TClassBuilder<B> c("TPlDgmRichParagraph", &TCustomDiagramBlock::StaticClassInfo());
    c.String(
        "CharBold", [](const B& b) { return CharText(b.CharBold()); },
        [](B& b, const std::string& v) { b.SetCharBold(TextChar(v)); });
    c.String(
        "CharItalic", [](const B& b) { return CharText(b.CharItalic()); },
        [](B& b, const std::string& v) { b.SetCharItalic(TextChar(v)); });
    c.String(
        "CharUnderline", [](const B& b) { return CharText(b.CharUnderline()); },
        [](B& b, const std::string& v) { b.SetCharUnderline(TextChar(v)); });
    P::Angle(c);
    P::Brush(c);
    P::Pen(c);
    P::Shape(c);
    P::LinkPoints(c);
    P::VertAlign(c);
    P::ClipText(c);
    P::WordWrap(c);
    P::TextCells(c);
    P::Text(c);
    P::TextBlockRun(c);
    P::CharacterSpacing(c);
    return c.Build();
  }();
  return *info;
}

TPlDgmRichParagraph::TPlDgmRichParagraph() { SetAlignment(taLeftJustify); }

void TPlDgmRichParagraph::SetCharItalic(char value) {
  charItalic_ = value;
  Invalidate();
}

void TPlDgmRichParagraph::SetCharBold(char value) {
  charBold_ = value;
  Invalidate();
}

void TPlDgmRichParagraph::SetCharUnderline(char value) {
  charUnderline_ = value;
  Invalidate();
}

void TPlDgmRichParagraph::DrawCellText(TCanvas& canvas, TFont& font, const TRect& rectIn, const std::u16string& text,
                                       TAlignment alignment, TVertAlign vertAlign, bool wordWrap, double angle,
                                       double cx, double cy, bool draw, TRect& textRect) {
  const TRect rect = NormalizedRect(rectIn.left, rectIn.top, rectIn.right, rectIn.bottom);
  TqmDiagram* d = Diagram();
  RasterDevice sizer(1, 1);
  sizer.SelectFont(font.Handle());
  const int tmHeight = sizer.GetTextMetrics().tmHeight;
  const int64_t lh = Rnd(double(d ? d->ScaleByZoom(tmHeight) : tmHeight) * LineSpacing());

  DeviceContext& dc = canvas.Handle();
  TFont target;
  AssignTargetFont(target, font, d, dc);
  std::vector<std::u16string> lines = SplitTextLines(text);
  if (d && d->CurrentScale() != 1) target.SetSize(Rnd(d->CurrentScale() * target.Size()));
  if (wordWrap) {
    const TRect back = d ? d->ClientToDiagramRect(rect) : rect;
    lines = WrapTextLines(lines, back.right - back.left, [&sizer](std::u16string_view s) -> long long {
      return s.empty() ? 0 : sizer.GetTextExtentPoint32W(s).cx;
    });
  }

  const int64_t h = int64_t(lines.size()) * lh;
  int64_t y;
  switch (vertAlign) {
    case vaBottom: y = rect.bottom - h; break;
    case vaCenter: y = rect.top + (rect.bottom - rect.top - h) / 2; break;
    default: y = rect.top; break;
  }
  textRect = {rect.left, Rnd(double(y)), rect.right, Rnd(double(y))};

  const char16_t boldChar = static_cast<unsigned char>(charBold_);
  const char16_t italicChar = static_cast<unsigned char>(charItalic_);
  const char16_t underlineChar = static_cast<unsigned char>(charUnderline_);

  dc.SaveDC();
  try {
    dc.SelectFont(target.Handle());
    const bool turn = angle != 0 && (dc.GetTextMetrics().tmPitchAndFamily & TMPF_TRUETYPE) != 0;
    int escapement = 0;
    if (turn) {
      double a = -angle;
      while (a < 0) a += 360;
      while (a > 360) a -= 360;
      escapement = Rnd(a * 10);
      Drawer().SetAngle(angle);
      Drawer().DestRect = rect;
      Drawer().UseCustomCentre = true;
      Drawer().CustomCentre = {Rnd(cx), Rnd(cy)};
    }
    // The target font in a style, turned when rotation is on.
    auto selectStyle = [&](TFontStyles style) {
      target.SetStyle(style);
      LogFont lf = target.Handle();
      if (turn) lf.lfEscapement = lf.lfOrientation = escapement;
      dc.SelectFont(lf);
    };
    selectStyle(font.Style());
    dc.SetTextColor(ColorToRGB(font.Color()));
    dc.SetBkMode(TRANSPARENT);
    switch (alignment) {
      case taRightJustify: dc.SetTextAlign(TA_RIGHT | TA_TOP); break;
      case taCenter: dc.SetTextAlign(TA_CENTER | TA_TOP); break;
      default: dc.SetTextAlign(TA_LEFT | TA_TOP); break;
    }

    std::optional<SegmentAdvances> measure;
    std::vector<int> advances;
    const Rect clip{rect.left, rect.top, rect.right, rect.bottom};
    TFontStyles running = 0;
    std::u16string segment;
    for (std::u16string& line : lines) {
      if (y + lh > rect.bottom) break;
      if (FilterUnprintable())
        for (char16_t& ch : line)
          if (ch < 31) ch = u' ';
      int64_t x = 0;
      segment.clear();
      // Draws the segment gathered so far in the style selected now; the
      // style then becomes the running one.
      auto flush = [&] {
        if (!segment.empty() && draw) {
          TPoint p;
          switch (alignment) {
            case taRightJustify: p = {Rnd(double(rect.right - x)), Rnd(double(y))}; break;
            case taCenter: p = {Rnd(double(rect.left + (rect.right - rect.left) / 2 + x)), Rnd(double(y))}; break;
            default: p = {Rnd(double(rect.left + x)), Rnd(double(y))}; break;
          }
          if (turn) p = Drawer().RotatePoint(p);
          if (!measure) measure.emplace(font, d);
          x += measure->Measure(segment, advances);
          dc.ExtTextOutW(p.x, p.y, 0, &clip, segment, advances);
        }
        if (target.Style() != running) selectStyle(running);
        segment.clear();
      };
      for (const char16_t ch : line) {
        if (ch == boldChar)
          running ^= fsBold;
        else if (ch == italicChar)
          running ^= fsItalic;
        else if (ch == underlineChar)
          running ^= fsUnderline;
        else {
          segment.push_back(ch);
          continue;
        }
        flush();
      }
      flush();
      y += lh;
      textRect.bottom = Rnd(double(y));
    }
  } catch (...) {
    dc.RestoreDC(-1);
    throw;
  }
  dc.RestoreDC(-1);
}

}  // namespace plenor
