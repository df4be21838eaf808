#pragma once
// A logical font realized on a face: the metrics, advances, glyph indices,
// outlines and font data a device context answers for its selected font.
//
// Sizes are in the logical units the LogFont's height is given in. Metrics
// are computed the platform's way from the face's OS/2, hhea and head tables
// (never from a toolkit's font metrics), each value scaled and rounded on its
// own; glyph advances are rounded per glyph and text extents are their sums,
// with no kerning. A RealizedFont is a small value holding a shared face.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/fonts/font_face.h"
#include "platform/fonts/log_font.h"

namespace plenor {

// GetGlyphIndicesW's flag: missing glyphs become 0xFFFF instead of 0.
inline constexpr std::uint32_t GGI_MARK_NONEXISTING_GLYPHS = 1;

// A box in logical units, top above bottom in font terms (y up).
struct FontBox {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const FontBox&) const = default;
};

struct GlyphMetrics {
  std::uint32_t gmBlackBoxX = 0;
  std::uint32_t gmBlackBoxY = 0;
  std::int32_t gmptGlyphOriginX = 0;  // left side of the black box
  std::int32_t gmptGlyphOriginY = 0;  // top of the black box above the baseline
  std::int16_t gmCellIncX = 0;
  std::int16_t gmCellIncY = 0;
};

// The outline metrics the platform gives for TrueType fonts, in logical
// units (signed as the platform has them: descent negative).
struct OutlineTextMetric {
  TextMetric otmTextMetrics;
  std::uint16_t otmfsSelection = 0;
  std::uint32_t otmEMSquare = 0;  // design units per em
  std::int32_t otmAscent = 0;     // typographic ascender
  std::int32_t otmDescent = 0;    // typographic descender
  std::uint32_t otmLineGap = 0;
  std::uint32_t otmsCapEmHeight = 0;
  std::uint32_t otmsXHeight = 0;
  std::int32_t otmItalicAngle = 0;  // tenths of a degree
  FontBox otmrcFontBox;  // left, top (max y), right, bottom (min y)
  std::int32_t otmMacAscent = 0;
  std::int32_t otmMacDescent = 0;
  std::uint32_t otmMacLineGap = 0;
  std::int32_t otmsStrikeoutSize = 0;
  std::int32_t otmsStrikeoutPosition = 0;
  std::int32_t otmsUnderscoreSize = 0;
  std::int32_t otmsUnderscorePosition = 0;
};

class RealizedFont {
 public:
  // Realizes `font` on `face`. `pixelsPerInch` gives the default height of
  // a font whose height is 0 (12 points).
  RealizedFont(std::shared_ptr<const FontFace> face, const LogFont& font, int pixelsPerInch = 96);
  // Resolves the face through the font service first.
  explicit RealizedFont(const LogFont& font, int pixelsPerInch = 96);

  const LogFont& Log() const { return log_; }
  const FontFace& Face() const { return *face_; }
  const std::shared_ptr<const FontFace>& SharedFace() const { return face_; }
  // The em height in logical units (the pixel size to render at).
  double EmHeight() const { return emHeight_; }
  // Horizontal and vertical design-unit -> logical-unit factors.
  double ScaleX() const { return scaleX_; }
  double ScaleY() const { return scaleY_; }

  const TextMetric& Metrics() const { return metrics_; }
  // GetOutlineTextMetrics.
  OutlineTextMetric OutlineMetrics() const;
  // Rounded advance of one glyph.
  int GlyphAdvance(std::uint16_t glyph) const;
  // Advance of a UTF-16 code unit (its glyph's advance).
  int CharAdvance(char16_t ch) const { return GlyphAdvance(face_->GlyphIndex(ch)); }
  // GetGlyphIndicesW.
  std::vector<std::uint16_t> GlyphIndices(std::u16string_view text, std::uint32_t flags = 0) const;
  // GetTextExtentPoint32W: the sum of the per-glyph advances and tmHeight.
  struct Extent {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
  };
  Extent TextExtent(std::u16string_view text) const;
  // GetGlyphOutline for a glyph index: the outline in logical units (y up,
  // origin on the baseline at the pen position) and its metrics.
  GlyphOutline Outline(std::uint16_t glyph, GlyphMetrics* metrics = nullptr) const;
  // GetFontData.
  std::vector<std::uint8_t> FontData(std::uint32_t table = 0) const { return face_->FontData(table); }

 private:
  void Compute(int pixelsPerInch);

  std::shared_ptr<const FontFace> face_;
  LogFont log_;
  double emHeight_ = 0;
  double scaleX_ = 0, scaleY_ = 0;
  TextMetric metrics_;
};

}  // namespace plenor
