// Packed DIB blocks: the byte layout, round trips, the gray-table rule,
// other layouts through the bitmap reader, and bad blocks.

#include "images/dib_blocks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image_file_tools.h"
#include "images/bitmap_graphic.h"

namespace plenor {
namespace {

using test::PaintTestPicture;
using test::SamePixels;

uint32_t At32(const TDibBlock& b, size_t i) {
  return static_cast<uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16) | static_cast<uint32_t>(b[i + 3]) << 24;
}
void Set32(TDibBlock& b, size_t i, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[i + k] = static_cast<uint8_t>(v >> (8 * k));
}

TEST(DibBlocksTest, LayoutAndRoundTripPerFormat) {
  const uint32_t colours[] = {2, 16, 256, 16, 256, 0};
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 19, 5, format);
    image.SetXDpi(300);
    TDibBlock block = SaveToDibHandle(image);
    EXPECT_EQ(At32(block, 0), 40u);
    EXPECT_EQ(At32(block, 8), 5u);
    EXPECT_EQ(At32(block, 32), colours[format]);
    EXPECT_EQ(block.size(), 40 + 4 * colours[format] + image.BitmapInfo().bmiHeader.biSizeImage);
    // Rows bottom-up: the last row of the block is the image's top row.
    const size_t line = static_cast<size_t>(image.ScanLineSize());
    EXPECT_EQ(0, std::memcmp(block.data() + block.size() - line, image.ScanLine(0), line));
    TDibGraphic back;
    LoadFromDibHandle(back, block);
    EXPECT_EQ(back.Format(), format);
    EXPECT_TRUE(SamePixels(image, back));
    EXPECT_EQ(back.GetXDpi(), 300);
  }
  TDibGraphic empty;
  EXPECT_THROW(SaveToDibHandle(empty), EZedoduvoError);
}

TEST(DibBlocksTest, TopDownRowsForANegativeHeight) {
  for (int format : {0, 4, 5}) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 7, 4, format);
    TDibBlock block = SaveToDibHandle(image);
    // The same rows stored top down.
    const size_t line = static_cast<size_t>(image.ScanLineSize());
    const size_t rows = block.size() - 4 * line;
    for (int y = 0; y < 4; ++y) std::memcpy(block.data() + rows + y * line, image.ScanLine(y), line);
    Set32(block, 8, static_cast<uint32_t>(-4));
    TDibGraphic back;
    LoadFromDibHandle(back, block);
    EXPECT_EQ(back.Height(), 4);
    EXPECT_TRUE(SamePixels(image, back));
  }
}

TEST(DibBlocksTest, ColourTablesAndGrayRule) {
  TDibGraphic image;
  image.NewImage(4, 1, difColor16);  // the 16-colour palette is not gray
  TDibBlock block = SaveToDibHandle(image);
  // Entry 1 stored as blue 255, green 0, red 0.
  block[40 + 4] = 255, block[40 + 5] = 0, block[40 + 6] = 0;
  TDibGraphic back;
  LoadFromDibHandle(back, block);
  EXPECT_EQ(back.Format(), difColor16);
  EXPECT_EQ(back.LogicalPalette().palPalEntry[1], (TPaletteEntry{0, 0, 255, 0}));
  // A 4-bit all-gray table gives "16 shades of gray".
  for (int i = 0; i < 16; ++i) block[40 + 4 * i] = block[41 + 4 * i] = block[42 + 4 * i] = static_cast<uint8_t>(i * 16);
  LoadFromDibHandle(back, block);
  EXPECT_EQ(back.Format(), difGray16);
}

TEST(DibBlocksTest, ThirtyTwoBitBlockAndBitmapFile) {
  TDibBlock block(40 + 8, 0);
  Set32(block, 0, 40);
  Set32(block, 4, 2);
  Set32(block, 8, 1);
  block[12] = 1;
  block[14] = 32;
  block[40] = 0x10, block[41] = 0x20, block[42] = 0x30;
  TDibGraphic image;
  LoadFromDibHandle(image, block);
  EXPECT_EQ(image.Format(), difTrueColor);
  EXPECT_EQ(image.GetPixel(0, 0), 0x302010u);

  TMemoryStream stream;
  WriteDibAsBitmapFile(block, stream);
  EXPECT_EQ(At32(block, 20), 8u);  // the image size is filled in
  EXPECT_EQ(stream.Size(), 14 + 48);
  stream.SetPosition(0);
  TBitmapGraphic bmp;
  bmp.LoadFromStream(stream);
  EXPECT_EQ(bmp.GetPixel(0, 0), 0x302010u);

  TDibBlock rle = block;
  Set32(rle, 16, 1);
  Set32(rle, 20, 0);
  EXPECT_THROW(WriteDibAsBitmapFile(rle, stream), EZedoduvoError);
}

TEST(DibBlocksTest, BadBlocksRaise) {
  TDibGraphic image;
  PaintTestPicture(image, 8, 8, difColor256);
  const TDibBlock good = SaveToDibHandle(image);
  std::vector<TDibBlock> bad;
  bad.push_back(TDibBlock(good.begin(), good.begin() + 30));
  bad.push_back(TDibBlock(good.begin(), good.end() - 1));
  TDibBlock header = good;
  Set32(header, 0, 1u << 30);
  bad.push_back(header);
  TDibBlock huge = good;
  Set32(huge, 4, 1u << 30);
  bad.push_back(huge);
  TDibBlock bits = good;
  bits[14] = 7;
  bad.push_back(bits);
  for (size_t i = 0; i < bad.size(); ++i) {
    TDibGraphic target;
    EXPECT_THROW(LoadFromDibHandle(target, bad[i]), Exception) << i;
  }
}

}  // namespace
}  // namespace plenor
