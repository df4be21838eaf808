#pragma once
// Packed device-independent bitmaps: the byte layout other programs
// exchange on the clipboard and in memory blocks (a 40-byte information
// header, the colour table, rows bottom-up padded to 4 bytes), and its
// wrapping as a bitmap file. Blocks are owned byte vectors.

#include <cstdint>
#include <vector>

#include "images/dib_graphic.h"

namespace plenor {

class TStream;

using TDibBlock = std::vector<uint8_t>;

// The image as a packed DIB: its header, the palette's entries (none for
// true colour) and its rows. An empty image raises "Graphic is empty".
TDibBlock SaveToDibHandle(const TDibGraphic& image);
// Renews the image from a packed DIB. 1-, 4-, 8- and 24-bit uncompressed
// rows (bottom-up, or top-down for a negative height) are copied; other
// blocks (16 and 32 bits, bit fields, run-length data) go through the
// bitmap file reader. All-gray colour tables give the
// gray formats. A block whose sizes do not fit raises "Invalid HDIB".
void LoadFromDibHandle(TDibGraphic& image, const TDibBlock& block);
// Writes the block as a bitmap file: a 14-byte file header, then the block.
// The image size of an uncompressed block is set from its dimensions; a
// compressed block without one raises "Invalid HDIB".
void WriteDibAsBitmapFile(TDibBlock& block, TStream& stream);

}  // namespace plenor
