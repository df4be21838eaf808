#pragma once
// The codec bridge: reads and writes PCX and BMP pixels directly into and
// out of an image's pixel memory over the caller's stream. The codec is
// picked by a file name's extension ("File.pcx", "File.bmp"). Every codec
// failure becomes one of the bridge's own EBmxError messages, followed by
// the place: the stream's file when it has one, the byte offset in the
// stream and what was wrong there. Declared sizes are checked against
// ImageLimits() before any allocation and every offset against the stream's
// size before it is used; run-length data that leaves the image is an error.

#include <string_view>

#include "images/dib_graphic.h"
#include "platform/rtl/file_error.h"

namespace plenor {

class TStream;
class TMemoryStream;

PLENOR_DECLARE_EXCEPTION(EBmxError, EFileError);

// The stream itself when it stands at its start, else `copy` holding the
// rest of it from its position, at position 0: the readers count a file's
// offsets from the start of the stream they are given.
TStream& StreamAtFileStart(TStream& stream, TMemoryStream& copy);

// Reads the stream (from its position) with the codec for fileName's
// extension. Options: "trunc" (PCX: a run stops at the end of each line),
// "inv" (BMP: a 1-bit colour table is kept in file order). A 1-bit image
// whose second colour is black is turned into black, white and inverted.
void BmxReadImage(TStream& stream, TDibGraphic& image, std::string_view fileName, std::string_view options = {});
// Writes the image at the stream's position (PCX only; BMP images are
// written by their class).
void BmxWriteImage(TStream& stream, TDibGraphic& image, std::string_view fileName);

// A general Windows bitmap reader for what the codec refuses: 16- and
// 32-bit pixels, bit fields, V4 and V5 headers and top-down rows. Raises
// EBmxError "Bitmap image is not valid" for anything it cannot read.
void ReadBitmapFile(TStream& stream, TDibGraphic& image);

}  // namespace plenor
