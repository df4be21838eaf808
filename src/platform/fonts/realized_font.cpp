#include "platform/fonts/realized_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/fonts/font_service.h"

namespace plenor {

namespace {

// Metric values are rounded as the platform's 26.6 fixed-point scaling does:
// halves upwards.
std::int32_t RoundMetric(double v) { return std::int32_t(std::floor(v + 0.5)); }

}  // namespace

std::int32_t HeightFromPoints(int points, int pixelsPerInch) {
  // MulDiv with halves away from zero.
  const std::int64_t product = std::int64_t(points) * pixelsPerInch;
  const std::int64_t q = (std::llabs(product) * 2 + 72) / 144;
  return -std::int32_t(product < 0 ? -q : q);
}

RealizedFont::RealizedFont(std::shared_ptr<const FontFace> face, const LogFont& font, int pixelsPerInch)
    : face_(std::move(face)), log_(font) {
  if (!face_) throw EFontError("No face to realize the font on");
  Compute(pixelsPerInch);
}

RealizedFont::RealizedFont(const LogFont& font, int pixelsPerInch)
    : RealizedFont(FontService::Instance().Resolve(font), font, pixelsPerInch) {}

void RealizedFont::Compute(int pixelsPerInch) {
  const FaceDesignMetrics& m = face_->Metrics();
  const double upem = m.unitsPerEm;
  const int cell = std::max(1, m.winAscent + m.winDescent);
  // Heights beyond any sane size are clamped so that metrics stay in range.
  constexpr std::int64_t kMaxHeight = 1 << 20;
  const std::int64_t height = std::clamp<std::int64_t>(log_.lfHeight, -kMaxHeight, kMaxHeight);
  if (height < 0) {
    scaleY_ = double(-height) / upem;
  } else if (height > 0) {
    scaleY_ = double(height) / cell;
  } else {
    scaleY_ = double(-HeightFromPoints(12, pixelsPerInch > 0 ? pixelsPerInch : 96)) / upem;
  }
  emHeight_ = upem * scaleY_;
  scaleX_ = scaleY_;
  if (log_.lfWidth != 0 && m.xAvgCharWidth > 0)
    scaleX_ = double(std::min<std::int64_t>(std::llabs(log_.lfWidth), kMaxHeight)) / m.xAvgCharWidth;

  TextMetric& t = metrics_;
  t.tmAscent = RoundMetric(m.winAscent * scaleY_);
  t.tmDescent = RoundMetric(m.winDescent * scaleY_);
  t.tmHeight = t.tmAscent + t.tmDescent;
  t.tmInternalLeading = t.tmHeight - RoundMetric(upem * scaleY_);
  const int lineGap = std::max(
      0, m.hheaLineGap - ((m.winAscent + m.winDescent) - (m.hheaAscender - m.hheaDescender)));
  t.tmExternalLeading = RoundMetric(lineGap * scaleY_);
  t.tmAveCharWidth = std::max(1, RoundMetric(m.xAvgCharWidth * scaleX_));
  t.tmMaxCharWidth = RoundMetric((m.xMax - m.xMin) * scaleX_);
  t.tmWeight = m.weightClass;
  t.tmOverhang = 0;
  t.tmDigitizedAspectX = t.tmDigitizedAspectY = pixelsPerInch > 0 ? pixelsPerInch : 96;
  t.tmFirstChar = char16_t(m.firstChar);
  t.tmLastChar = char16_t(m.lastChar);
  t.tmDefaultChar = char16_t(0x1F);
  t.tmBreakChar = u' ';
  t.tmItalic = log_.lfItalic ? 1 : 0;
  t.tmUnderlined = log_.lfUnderline ? 1 : 0;
  t.tmStruckOut = log_.lfStrikeOut ? 1 : 0;
  std::uint8_t family = log_.lfPitchAndFamily & 0xF0;
  if (family == FF_DONTCARE) {
    // PANOSE family kind 2 is Latin text; the serif style picks roman/swiss.
    family = m.fixedPitch ? FF_MODERN : FF_SWISS;
  }
  t.tmPitchAndFamily = std::uint8_t(family | TMPF_VECTOR | (face_->IsTrueType() ? TMPF_TRUETYPE : 0) |
                                    (m.fixedPitch ? 0 : TMPF_FIXED_PITCH));
  t.tmCharSet = m.symbolCmap ? SYMBOL_CHARSET
                : (log_.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : log_.lfCharSet);
}

OutlineTextMetric RealizedFont::OutlineMetrics() const {
  const FaceDesignMetrics& m = face_->Metrics();
  OutlineTextMetric o;
  o.otmTextMetrics = metrics_;
  o.otmfsSelection = m.fsSelection;
  o.otmEMSquare = std::uint32_t(m.unitsPerEm);
  auto y = [&](int v) { return RoundMetric(v * scaleY_); };
  auto x = [&](int v) { return RoundMetric(v * scaleX_); };
  o.otmAscent = y(m.typoAscender);
  o.otmDescent = y(m.typoDescender);
  o.otmLineGap = std::uint32_t(std::max(0, y(m.typoLineGap)));
  o.otmsCapEmHeight = std::uint32_t(std::max(0, y(m.capHeight)));
  o.otmsXHeight = std::uint32_t(std::max(0, y(m.xHeight)));
  o.otmItalicAngle = std::int32_t(std::lround(m.italicAngle * 10));
  o.otmrcFontBox = {x(m.xMin), y(m.yMax), x(m.xMax), y(m.yMin)};
  o.otmMacAscent = y(m.hheaAscender);
  o.otmMacDescent = y(m.hheaDescender);
  o.otmMacLineGap = std::uint32_t(std::max(0, y(m.hheaLineGap)));
  o.otmsStrikeoutSize = y(m.strikeoutSize);
  o.otmsStrikeoutPosition = y(m.strikeoutPosition);
  o.otmsUnderscoreSize = y(m.underlineThickness);
  o.otmsUnderscorePosition = y(m.underlinePosition);
  return o;
}

int RealizedFont::GlyphAdvance(std::uint16_t glyph) const {
  return RoundMetric(face_->GlyphAdvance(glyph) * scaleX_);
}

std::vector<std::uint16_t> RealizedFont::GlyphIndices(std::u16string_view text, std::uint32_t flags) const {
  std::vector<std::uint16_t> glyphs;
  glyphs.reserve(text.size());
  for (char16_t ch : text) {
    std::uint16_t g = face_->GlyphIndex(ch);
    if (g == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS)) g = 0xFFFF;
    glyphs.push_back(g);
  }
  return glyphs;
}

RealizedFont::Extent RealizedFont::TextExtent(std::u16string_view text) const {
  std::int64_t sum = 0;
  for (char16_t ch : text) sum += CharAdvance(ch);
  return {std::int32_t(std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max())),
          metrics_.tmHeight};
}

GlyphOutline RealizedFont::Outline(std::uint16_t glyph, GlyphMetrics* metrics) const {
  GlyphOutline outline = face_->Outline(glyph);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool first = true;
  for (auto& p : outline.points) {
    p.x *= scaleX_;
    p.y *= scaleY_;
    if (first) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      first = false;
    }
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  if (metrics) {
    metrics->gmBlackBoxX = std::uint32_t(std::max(1, int(std::ceil(x1) - std::floor(x0))));
    metrics->gmBlackBoxY = std::uint32_t(std::max(1, int(std::ceil(y1) - std::floor(y0))));
    metrics->gmptGlyphOriginX = std::int32_t(std::floor(x0));
    metrics->gmptGlyphOriginY = std::int32_t(std::ceil(y1));
    metrics->gmCellIncX = std::int16_t(GlyphAdvance(glyph));
    metrics->gmCellIncY = 0;
  }
  return outline;
}

}  // namespace plenor
