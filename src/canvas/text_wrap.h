#pragma once
// Line breaking of item text, shared by the canvas's text engine and by
// blocks that replace the engine but keep its break rules (the rich
// paragraph).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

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

}  // namespace plenor
