#pragma once
// One face of an installed font file, loaded through FreeType.
//
// A FontFace is created by the font service and shared (shared_ptr) by every
// realized font that uses it; it is immutable once loaded. Everything it
// answers is in the font's design units, read from the font's own tables
// (OS/2, hhea, head, hmtx, cmap): scaling to pixels is RealizedFont's job.
// Loading a file that is missing, unreadable or not a scalable font raises
// EFontError naming the file.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EFontError, Exception);

// Table tag as the platform's GetFontData takes it: the four letters in
// memory order, so 'cmap' is 0x70616d63.
constexpr std::uint32_t FontTableTag(const char (&tag)[5]) {
  return std::uint32_t(std::uint8_t(tag[0])) | std::uint32_t(std::uint8_t(tag[1])) << 8 |
         std::uint32_t(std::uint8_t(tag[2])) << 16 | std::uint32_t(std::uint8_t(tag[3])) << 24;
}

// Vertical and horizontal metrics of a face in design units.
struct FaceDesignMetrics {
  int unitsPerEm = 2048;
  int winAscent = 0;      // OS/2 usWinAscent (hhea ascender when there is no OS/2)
  int winDescent = 0;     // OS/2 usWinDescent (-hhea descender likewise)
  int hheaAscender = 0;
  int hheaDescender = 0;  // negative below the baseline
  int hheaLineGap = 0;
  int xAvgCharWidth = 0;  // OS/2 xAvgCharWidth
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // head font box
  int weightClass = 400;
  int firstChar = 0, lastChar = 0;  // OS/2 usFirstCharIndex, usLastCharIndex
  bool fixedPitch = false;
  bool italic = false;
  bool symbolCmap = false;  // the face maps codes through the symbol cmap (3,0)
  std::uint8_t panoseFamily = 0;
  int underlinePosition = 0;   // post table, negative below the baseline
  int underlineThickness = 0;
  int strikeoutPosition = 0;   // OS/2 yStrikeoutPosition
  int strikeoutSize = 0;
  int typoAscender = 0;    // OS/2 sTypoAscender (hhea ascender without OS/2)
  int typoDescender = 0;   // OS/2 sTypoDescender, negative
  int typoLineGap = 0;
  int xHeight = 0;         // OS/2 sxHeight, 0 when the table is older
  int capHeight = 0;       // OS/2 sCapHeight, 0 when the table is older
  double italicAngle = 0;  // post italicAngle, degrees
  std::uint16_t fsSelection = 0;
};

// A glyph outline as a sequence of drawing commands. Coordinates are y-up
// (font space) in the unit the producer states.
struct GlyphOutline {
  enum class Op : std::uint8_t { Move, Line, Quad, Cubic };
  struct Point {
    double x = 0, y = 0;
  };
  std::vector<Op> ops;
  std::vector<Point> points;  // Move, Line: 1 point; Quad: 2; Cubic: 3
};

class FontFace {
 public:
  // Loads face `index` of `file`. Throws EFontError.
  static std::shared_ptr<const FontFace> Load(const std::string& file, int index = 0);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& FileName() const { return file_; }
  int FaceIndex() const { return index_; }
  const std::string& FamilyName() const { return family_; }
  const std::string& StyleName() const { return style_; }
  // The face's PostScript name (as the font states it; empty when none).
  const std::string& PostScriptName() const { return postScriptName_; }
  // True for faces with TrueType ('glyf') outlines, the only ones whose data
  // may be embedded.
  bool IsTrueType() const { return trueType_; }
  bool IsBold() const { return metrics_.weightClass >= 600; }
  const FaceDesignMetrics& Metrics() const { return metrics_; }
  int NumGlyphs() const { return int(advances_.size()); }

  // The glyph of a UTF-16 code unit; 0 (the missing glyph) when the face has
  // none. Symbol faces also map codes below 256 through U+F000 + code.
  std::uint16_t GlyphIndex(char16_t ch) const { return cmap_[ch]; }
  // The glyph of a code point, also beyond the Basic Multilingual Plane; 0
  // when the face has none.
  std::uint16_t GlyphIndexOf(char32_t code) const;
  // Advance of a glyph in design units (hmtx); 0 for glyphs out of range.
  int GlyphAdvance(std::uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : 0;
  }
  // Outline of a glyph in design units; empty for a glyph out of range or
  // without contours.
  GlyphOutline Outline(std::uint16_t glyph) const;
  // The font data the platform's GetFontData answers: table 0 gives the whole
  // file, any other tag that table's bytes (empty when the face lacks it).
  std::vector<std::uint8_t> FontData(std::uint32_t table = 0) const;

 private:
  FontFace() = default;
  struct Ft;

  std::string file_;
  int index_ = 0;
  std::string family_, style_, postScriptName_;
  bool trueType_ = false;
  FaceDesignMetrics metrics_;
  std::vector<std::uint16_t> cmap_;      // 65536 entries
  std::vector<std::pair<char32_t, std::uint16_t>> supplementary_;  // code points above U+FFFF, sorted
  std::vector<std::uint16_t> advances_;  // per glyph
  std::unique_ptr<Ft> ft_;
  mutable std::mutex mutex_;
};

}  // namespace plenor
