#include "images/dib_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "images/image_limits.h"
#include "images/little_endian.h"
#include "images/pcx_bmp_codec.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {

[[noreturn]] void InvalidBlock() { throw EZedoduvoError("Invalid HDIB"); }

struct BlockHeader {
  uint32_t size = 0, compression = 0, sizeImage = 0, clrUsed = 0;
  int32_t width = 0, height = 0, xPels = 0, yPels = 0;
  int bits = 0;
};

BlockHeader ParseHeader(const TDibBlock& block) {
  if (block.size() < 40) InvalidBlock();
  const uint8_t* h = block.data();
  BlockHeader b;
  b.size = U32(h);
  if (b.size < 40 || b.size > block.size()) InvalidBlock();
  b.width = static_cast<int32_t>(U32(h + 4));
  b.height = static_cast<int32_t>(U32(h + 8));
  b.bits = U16(h + 14);
  b.compression = U32(h + 16);
  b.sizeImage = U32(h + 20);
  b.xPels = static_cast<int32_t>(U32(h + 24));
  b.yPels = static_cast<int32_t>(U32(h + 28));
  b.clrUsed = U32(h + 32);
  return b;
}

// Colour entries of the data model: colours used, else 2^bits up to 8 bits.
uint32_t ColourEntries(const BlockHeader& b) {
  if (b.bits > 8) return b.clrUsed;
  const uint32_t max = 1u << b.bits;
  return b.clrUsed == 0 || b.clrUsed > max ? max : b.clrUsed;
}

int DpiOf(int32_t pelsPerMeter) {
  if (pelsPerMeter <= 0) return 0;
  double dpi = std::nearbyint(pelsPerMeter / kInchesPerMetre);
  return dpi > 65535 ? 0 : static_cast<int>(dpi);
}

}  // namespace

TDibBlock SaveToDibHandle(const TDibGraphic& image) {
  if (image.IsEmpty()) throw EZedoduvoError("Graphic is empty");
  const TBitmapInfoHeader& h = image.BitmapInfo().bmiHeader;
  const uint32_t colours = image.Format() == difTrueColor ? 0 : image.LogicalPalette().palNumEntries;
  TDibBlock block(40 + 4 * static_cast<size_t>(colours) + h.biSizeImage, 0);
  uint8_t* p = block.data();
  Put32(p, 40);
  Put32(p + 4, static_cast<uint32_t>(h.biWidth));
  Put32(p + 8, static_cast<uint32_t>(h.biHeight));
  Put16(p + 12, 1);
  Put16(p + 14, h.biBitCount);
  Put32(p + 20, h.biSizeImage);
  Put32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  Put32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  Put32(p + 32, colours);
  for (uint32_t i = 0; i < colours; ++i) {
    const TPaletteEntry& e = image.LogicalPalette().palPalEntry[i];
    uint8_t* q = p + 40 + 4 * i;
    q[0] = e.peBlue, q[1] = e.peGreen, q[2] = e.peRed;
  }
  uint8_t* rows = p + 40 + 4 * colours;
  const int line = image.ScanLineSize();
  for (int y = 0; y < image.Height(); ++y) {
    std::memcpy(rows + static_cast<size_t>(image.Height() - 1 - y) * line, image.ScanLine(y), line);
  }
  return block;
}

void LoadFromDibHandle(TDibGraphic& image, const TDibBlock& block) {
  const BlockHeader b = ParseHeader(block);
  const uint32_t entries = ColourEntries(b);
  if (b.bits <= 8 && b.size + 4ull * entries > block.size()) InvalidBlock();
  const bool direct = (b.bits == 1 || b.bits == 4 || b.bits == 8 || b.bits == 24) && b.compression == 0;
  if (!direct) {
    // The general bitmap reader handles the other layouts.
    TDibBlock copy = block;
    TMemoryStream file;
    WriteDibAsBitmapFile(copy, file);
    file.SetPosition(0);
    ReadBitmapFile(file, image);
    image.SetPelsPerMeter(b.xPels > 0 ? b.xPels : 0, b.yPels > 0 ? b.yPels : 0);
    return;
  }
  // Rows stored top down (a negative height) are as welcome as bottom-up ones.
  if (b.width < 1 || b.height == 0 || b.height == INT32_MIN) InvalidBlock();
  const bool topDown = b.height < 0;
  const int32_t height = topDown ? -b.height : b.height;
  TLogPalette palette;
  palette.palVersion = 0x300;
  bool allGray = true;
  palette.palNumEntries = static_cast<uint16_t>(b.bits <= 8 ? entries : 0);
  for (uint32_t i = 0; i < palette.palNumEntries; ++i) {
    const uint8_t* q = block.data() + b.size + 4 * i;
    palette.palPalEntry[i] = TPaletteEntry{q[2], q[1], q[0], 0};
    allGray = allGray && q[0] == q[1] && q[1] == q[2];
  }
  int format = b.bits == 1 ? difBlackWhite : b.bits == 4 ? difColor16 : b.bits == 8 ? difColor256 : difTrueColor;
  if (allGray && format == difColor256) format = difGray256;
  if (allGray && format == difColor16) format = difGray16;
  CheckImageSize(b.width, height, b.bits);
  const int64_t line = DibScanLineSize(b.width, b.bits);
  const uint64_t pixelsAt = b.size + 4ull * (b.bits <= 8 ? entries : 0);
  if (pixelsAt + static_cast<uint64_t>(line) * height > block.size()) InvalidBlock();
  image.NewImage(b.width, height, format, b.bits <= 8 ? &palette : nullptr, DpiOf(b.xPels), DpiOf(b.yPels));
  for (int y = 0; y < height; ++y) {
    std::memcpy(image.ScanLine(topDown ? y : height - 1 - y), block.data() + pixelsAt + static_cast<uint64_t>(y) * line,
                static_cast<size_t>(line));
  }
}

void WriteDibAsBitmapFile(TDibBlock& block, TStream& stream) {
  const BlockHeader b = ParseHeader(block);
  uint32_t sizeImage = b.sizeImage;
  const int64_t width = std::abs(static_cast<int64_t>(b.width)), height = std::abs(static_cast<int64_t>(b.height));
  if (b.bits < 1 || b.bits > 32 || width > (1 << 20) || height > (1 << 20)) InvalidBlock();
  if (b.compression == 0 || b.compression == 3) {
    const int64_t size = DibScanLineSize(width, b.bits) * height;
    if (size > UINT32_MAX) InvalidBlock();
    sizeImage = static_cast<uint32_t>(size);
    Put32(block.data() + 20, sizeImage);
  } else if (sizeImage == 0) {
    InvalidBlock();
  }
  const uint32_t entries = b.bits <= 8 ? ColourEntries(b) : (b.compression == 3 && b.size == 40 ? 3 : 0);
  const uint32_t offset = 14 + b.size + 4 * entries;
  uint8_t header[14] = {'B', 'M'};
  Put32(header + 2, static_cast<uint32_t>(14 + block.size()));
  Put32(header + 10, offset);
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    memory->SetSize(std::max<int64_t>(memory->Size(), memory->Position() + 14 + static_cast<int64_t>(block.size())));
  }
  stream.WriteBuffer(header, 14);
  stream.WriteBuffer(block.data(), static_cast<int64_t>(block.size()));
}

}  // namespace plenor
