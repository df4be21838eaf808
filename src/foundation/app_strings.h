#pragma once
// The string routines every subsystem leans on: cutting at delimiters,
// replacing, padding, quoting and numbered names, on 8-bit texts (bytes in
// the ANSI code page, 1-based positions) and a smaller set on wide texts.
//
// Every routine returns a new text and leaves its arguments unchanged, except
// the Cut... routines, which also shorten the variable text they are given.
// None of them fails; odd input (empty delimiters, counts below zero) gives
// the plain result described at each routine.

#include <cstdint>
#include <string>
#include <string_view>

namespace plenor {

// Splits at the first occurrence of delimiter: returns the part before it
// and leaves in text the part after it. When the delimiter does not occur
// (an empty delimiter never does): with keepWhole, returns the whole text and
// empties text; without it, returns "" and leaves text unchanged.
std::string CutAtText(std::string& text, std::string_view delimiter, bool keepWhole);
// The same with a search that ignores case.
std::string CutAtTextNoCase(std::string& text, std::string_view delimiter, bool keepWhole);
// Like CutAtText, but a doubled delimiter before the first single one is no
// split point: it goes into the result still doubled and the search goes on
// after it. When no single delimiter follows: with keepWhole the rest is added
// to the result and text emptied; without it text keeps the rest.
std::string CutAtUndoubledText(std::string& text, std::string_view delimiter, bool keepWhole);

// Every occurrence of search replaced, left to right; an empty search changes nothing.
std::string ReplaceText(std::string_view text, std::string_view search, std::string_view replacement);
// The same ignoring case; the replacement goes in as given, the rest keeps its case.
std::string ReplaceTextNoCase(std::string_view text, std::string_view search, std::string_view replacement);
std::string ReplaceCharByText(std::string_view text, char character, std::string_view replacement);
// The trimmed text without its double quotes; the character becomes the
// replacement outside quotes and stays inside them.
std::string ReplaceCharOutsideQuotes(std::string_view text, std::string_view replacement, char character);
// All blanks removed.
std::string RemoveSpaces(std::string_view text);
// Padded with character up to length: on the right when side is 1, else on
// the left; a text already that long comes back unchanged.
std::string PadText(std::string_view text, int length, int side, char character);
std::string LeftText(std::string_view text, int count);
std::string RightText(std::string_view text, int count);
// 1-based position of search in text ignoring case; 0 when absent or empty.
int PosNoCase(std::string_view search, std::string_view text);
// The part between the first and second double quote; after the first when
// there is no second (before it when nothing follows it); else the text.
std::string UnquoteText(std::string_view text);
// Single quotes doubled, "[" and "]" turned into "(" and ")".
std::string MakeSqlSafeText(std::string_view text);
// The text's integer value when it is a number within [minimum, maximum], else def.
int StrToIntInRange(std::string_view text, int minimum, int maximum, int def);
// value when ";" + value + ";" occurs in ";" + list + ";" ignoring case, else def.
std::string ValueInList(std::string_view value, std::string_view list, std::string_view def);
// The file name without its folder and its last extension.
std::string ExtractFileNameNoExt(std::string_view path);
// Position of the last character that is not a digit 0-9; 0 when none.
int LastNonDigitPos(std::string_view text);
// Head (up to splitPos, or the whole text when splitPos < 1) followed by the
// tail's number + 1 (0 when above limit) with at least the tail's width in digits.
std::string IncrementTrailingNumber(std::string_view text, int splitPos, std::int64_t limit);
// The next name of a numbered series: report07.txt -> report08.txt,
// data.001 -> data.002, report.txt -> report1.txt; past limit the number
// restarts at 0 with the same width.
std::string NextNumberedFileName(std::string_view fileName, std::int64_t limit);
// The plain text of a short text that the older form format stores
// scrambled; ScrambleText is its inverse (as that format's writer applied it).
std::string UnscrambleText(std::string_view stored);
std::string ScrambleText(std::string_view plain);

// Wide texts (UTF-16), with the semantics of the 8-bit routines above.
std::u16string WideCutAtText(std::u16string& text, std::u16string_view delimiter, bool keepWhole);
std::u16string WideReplaceText(std::u16string_view text, std::u16string_view search, std::u16string_view replacement);
std::u16string WidePadText(std::u16string_view text, int length, int side, char16_t character);
// Blanks (U+0020 only) removed.
std::u16string WideRemoveSpaces(std::u16string_view text);
// Every character below U+001F becomes a blank; U+001F itself stays.
std::u16string WideControlCharsToBlanks(std::u16string_view text);
// The file name without its folder, cut before its first "." and trimmed.
std::u16string WideFileNameNoExt(std::u16string_view path);

}  // namespace plenor
