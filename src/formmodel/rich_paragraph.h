#pragma once
// The rich paragraph: a text block whose text carries its own styling.
// Three control characters inside the text switch bold, italic and
// underline on and off, so that a merged value or a typed text mixes
// styles without any markup.
//
// Only the text engine of its cells differs from the block's: the text is
// cut into segments at the control characters, each drawn in the running
// style with advances measured at the font's nominal size (differences of
// the scaled prefix widths, so rounding never drifts along a line). The
// first segment of a cell takes the font's own style, every later one the
// running style alone: a bold font's second line prints plain, which
// printed forms rely on. Wrapping measures the raw text, control
// characters included, so breaks do not change with the zoom.
//
// Text comes from captured pages: segments of any length and any control
// characters are drawn, never refused.

#include <string>

#include "canvas/diagram_block.h"

namespace plenor {

class TPlDgmRichParagraph : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
 public:
  TPlDgmRichParagraph();

  void DrawCellText(TCanvas& canvas, TFont& font, const TRect& rect, const std::u16string& text, TAlignment alignment,
                    TVertAlign vertAlign, bool wordWrap, double angle, double cx, double cy, bool draw,
                    TRect& textRect) override;

  // A text character switches when its UTF-16 code equals the 8-bit code
  // of one of these.
  char CharItalic() const { return charItalic_; }
  void SetCharItalic(char value);
  char CharBold() const { return charBold_; }
  void SetCharBold(char value);
  char CharUnderline() const { return charUnderline_; }
  void SetCharUnderline(char value);

 private:
  char charItalic_ = 17;
  char charBold_ = 16;
  char charUnderline_ = 18;
};

}  // namespace plenor
