#pragma once
// The text object form ("object Name: TClass" ... "end") and its conversion
// to and from the binary object form.
//
// Binary to text writes ASCII only, CR LF line ends and two spaces of
// indentation per level; every character code below 32 or above 126 (and
// the quote) becomes #nnn: a byte value for 8-bit strings, a UTF-16 code
// unit for wide strings. Floats carry as many digits as it takes to read
// back the same bits (80-bit Extended exactly), with the suffixes s
// (Single), c (Currency) and d (Date). Text to binary follows the class
// library's rules: integers take the smallest Int kind; strings become
// String, LString, or WString when a #code is above 255; True/False/nil
// become their tags; inherited/inline headers and [index] suffixes are kept.
//
// Each conversion handles exactly one object and leaves the input stream
// just after it, so concatenated streams (form files) are split by parsing.
// Malformed text raises EParserError naming the line; malformed binary
// raises EReadError naming the offset.

#include <string>
#include <string_view>

#include "platform/classes/filer.h"

namespace plenor {

void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);

// The same on byte strings (the whole input must hold one object; bytes
// after it are ignored).
std::string ObjectBinaryToText(std::string_view binary);
std::string ObjectTextToBinary(std::string_view text);

// Float texts as the text form writes them (without suffix).
std::string FormatExtendedText(const TExtendedBytes& value);
std::string FormatSingleText(float value);
std::string FormatDoubleText(double value);

}  // namespace plenor
