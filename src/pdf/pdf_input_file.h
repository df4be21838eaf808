#pragma once
// The reader of an input PDF file that a document starts from (append and
// watermark modes of the document device). It reads what the device needs
// and nothing more: the cross-reference tables (classic tables only, older
// sections through "/Prev"), the catalog, the page tree, and in the
// watermark modes each page's media box, resources and content streams.
//
// The file is outside input: every offset is checked against the file's
// size before it is read, counts are capped by what the file can hold,
// nesting is bounded, a section or page-tree node met twice stops reading,
// and decoded stream data is capped. Anything the reader cannot take gives
// an exception whose message is one of "Invalid File", "xref not found",
// "trailer not found", "Cannot find TAG " + key or "Problem in input PDF
// file", followed by the byte offset where reading stopped; the device
// then ignores the input. Reading changes nothing outside the result.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

namespace plenor {

// A page of the input file, in page-tree order.
struct TPxInputPage {
  int ObjectNumber = 0;
  // The media box (lower left, upper right), inherited from the page-tree
  // nodes when the page has none; 612 x 792 when no node has one.
  double Box[4] = {0, 0, 612, 792};
  // Watermark modes: the page's resources (a reference or a dictionary
  // text, "<< >>" when it has none), its content data and the filter text
  // that data still carries (empty when it is decoded).
  std::string Resources;
  std::string Data;
  std::string Filter;
};

// Bytes of the input file that are not copied (start at the object's "n 0
// obj", end behind its "endobj"): an object whose contents moved into a
// Form XObject, or an appended page that takes over what it inherited.
struct TPxOmittedRange {
  int ObjectNumber = 0;
  std::int64_t Start = 0, End = 0;
  // The object's new text; empty: number + " 0 obj << >> endobj" + LF.
  std::string Replacement;
};

struct TPxPDFInputContent {
  // The highest object number any section lists; new objects follow it.
  int HighestObject = 0;
  // The offset of every object 0 .. HighestObject, -1 for a free or
  // unlisted number.
  std::vector<std::int64_t> Offsets;
  // The largest section offset: the input's bytes before it are copied.
  std::int64_t CopyLength = 0;
  std::vector<TPxInputPage> Pages;
  // Ordered by their start; they do not overlap.
  std::vector<TPxOmittedRange> OmittedRanges;
};

// Caps of decoded input data: one stream, and all pages together.
inline constexpr std::size_t kInputStreamCap = std::size_t(256) << 20;
inline constexpr std::size_t kInputDataCap = std::size_t(256) << 20;

// Reads the input; with importPages also the page contents (watermark
// modes). Raises Exception with the messages above.
TPxPDFInputContent ReadPDFInputFile(TStream& input, bool importPages);

// The stream decoders of input data. ASCII85: whitespace is skipped, "z"
// gives four zero bytes, "~>" ends the data, another character outside "!"
// to "u" raises Exception "Encoding Error". Inflate: zlib data, growing
// its output up to the cap; a stream that is larger or damaged raises
// Exception "Problem in input PDF file".
std::string ASCII85DecodeBytes(std::string_view data);
std::string InflateBytes(std::string_view data, std::size_t cap = kInputStreamCap);

}  // namespace plenor
