#pragma once
// Line breaking and the drawing font of item text, shared by the canvas's
// text engine and by blocks that replace the engine but keep its rules (the
// rich paragraph).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

class DeviceContext;
class TFont;
class TqmDiagram;

// The text cut at line breaks (CR, LF or CR LF); an empty text has no
// lines, an empty line inside it stays.
std::vector<std::u16string> SplitTextLines(const std::u16string& text);

// Width of a string as the caller measures it for wrapping.
using TTextWidth = std::function<long long(std::u16string_view)>;

// Every line wrapped to maxWidth: at the last blank that makes the piece
// fit (the blank is dropped), else between characters; a character wider
// than maxWidth goes on a line of its own. An empty line stays one line.
std::vector<std::u16string> WrapTextLines(const std::vector<std::u16string>& lines, int maxWidth,
                                          const TTextWidth& width);

// Makes target the font that item text in `font` is drawn with on dc: the
// point size counts in the target's pixels on the screen and on a printer
// page; an export counts in screen pixels, which its scale then maps onto
// the target.
void AssignTargetFont(TFont& target, const TFont& font, const TqmDiagram* diagram, DeviceContext& dc);

}  // namespace plenor
