#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "images/image_transforms.h"

namespace plenor {
namespace {

std::vector<int> Row(const TDibGraphic& image, int y) {
  std::vector<int> row;
  for (int x = 0; x < image.Width(); ++x) row.push_back(static_cast<int>(image.GetPixelValue(x, y)));
  return row;
}

TEST(ImageFormatTransform, MidGrayDitherFirstRows) {
  TDibGraphic gray;
  gray.NewImage(4, 3, difTrueColor);
  gray.Fill(0x808080);
  TImageFormatTransform t;
  t.TargetFormat = difBlackWhite;
  TDibGraphic dest;
  t.ApplyOnDest(gray, dest);
  ASSERT_EQ(dest.Format(), difBlackWhite);
  // Row 0: pixel 0 and 3 take their own value (white); pixel 1 white passes
  // -55 to pixel 2 (73, black), which passes +31 to pixel 3. The negative
  // carries of pixel 1 are dropped, so row 1 starts from 128, 141, 150, 132.
  EXPECT_EQ(Row(dest, 0), (std::vector<int>{1, 1, 0, 1}));
  EXPECT_EQ(Row(dest, 1), (std::vector<int>{1, 1, 0, 1}));
  EXPECT_EQ(Row(dest, 2), (std::vector<int>{1, 1, 0, 1}));
}

TEST(ImageFormatTransform, MidGrayWithoutDitherMatchesEachPixel) {
  TDibGraphic gray;
  gray.NewImage(6, 2, difTrueColor);
  gray.Fill(0x808080);
  TImageFormatTransform t;
  t.TargetFormat = difBlackWhite;
  t.Dither = false;
  t.Apply(gray);
  EXPECT_EQ(gray.Format(), difBlackWhite);
  EXPECT_EQ(Row(gray, 1), (std::vector<int>(6, 1)));
}

TEST(ImageFormatTransform, DitherKeepsAverageOfWideGray) {
  TDibGraphic gray;
  gray.NewImage(64, 16, difTrueColor);
  gray.Fill(0x404040);
  TImageFormatTransform t;
  t.TargetFormat = difBlackWhite;
  t.Apply(gray);
  int white = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) white += static_cast<int>(gray.GetPixelValue(x, y));
  // A quarter-gray becomes roughly a quarter white.
  EXPECT_GT(white, 64 * 16 / 8);
  EXPECT_LT(white, 64 * 16 / 2);
}

TEST(ImageFormatTransform, ApplyOnSameFormatDoesNothing) {
  TDibGraphic image;
  image.NewImage(3, 3, difGray256);
  image.SetPixelIndex(1, 1, 99);
  const uint8_t* bits = image.Bits();
  TImageFormatTransform t;
  t.TargetFormat = difGray256;
  int events = 0;
  t.OnPercentDone = [&](void*, int) { ++events; };
  t.Apply(image);
  EXPECT_EQ(image.Bits(), bits);
  EXPECT_EQ(events, 0);
}

// 300 colours, each four times: more candidates than 256.
void ManyColours(TDibGraphic& image) {
  image.NewImage(60, 20, difTrueColor);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) {
      int k = (x + 60 * y) / 4;
      image.SetPixel(x, y, static_cast<TRgbValue>(((k % 32) * 8) << 16 | ((k / 32) * 8) << 8 | 64));
    }
}

TEST(ImageFormatTransform, OptimisedPaletteIsKeptForTheNextConversion) {
  TDibGraphic source;
  ManyColours(source);
  TImageFormatTransform t;
  t.TargetFormat = difColor256;
  std::vector<int> seen;
  t.OnPercentDone = [&](void*, int p) { seen.push_back(p); };
  TDibGraphic first;
  t.ApplyOnDest(source, first);
  EXPECT_EQ(t.Palette.palNumEntries, 256);
  EXPECT_EQ(first.LogicalPalette().palNumEntries, 256);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(first.LogicalPalette().palPalEntry[i], t.Palette.palPalEntry[i]);
  // Quantiser fills 0..49, dithering 50..100, each once.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  EXPECT_NE(std::find_if(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 50; }), seen.end());
  EXPECT_NE(std::find_if(seen.begin(), seen.end(), [](int p) { return p > 50 && p < 100; }), seen.end());

  TDibGraphic other;
  other.NewImage(4, 4, difTrueColor);
  other.Fill(0x00FF00);
  t.OptimizedPalette = false;
  TDibGraphic second;
  t.ApplyOnDest(other, second);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(second.LogicalPalette().palPalEntry[i], t.Palette.palPalEntry[i]);
}

TEST(ImageFormatTransform, EmptyPaletteTakesDefaultWhenNotOptimised) {
  TDibGraphic source;
  source.NewImage(2, 2, difTrueColor);
  source.Fill(0xAA0000);
  TImageFormatTransform t;
  t.TargetFormat = difColor16;
  t.OptimizedPalette = false;
  t.Dither = false;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(t.Palette.palNumEntries, 16);
  EXPECT_EQ(dest.GetPixelIndex(1, 1), 4);
}

TEST(ImageFormatTransform, ToTrueColourCopiesColours) {
  TDibGraphic source;
  source.NewImage(3, 1, difColor16, nullptr, 120, 120);
  source.SetPixelIndex(0, 0, 12);
  TImageFormatTransform t;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.Format(), difTrueColor);
  EXPECT_EQ(dest.GetPixel(0, 0), 0xFF5555u);
  EXPECT_EQ(dest.GetXDpi(), 120);
}

TEST(ImageFormatTransform, GrayTargetsUseGrayPalettes) {
  TDibGraphic source;
  source.NewImage(2, 1, difTrueColor);
  source.SetPixel(0, 0, 0x111111);
  source.SetPixel(1, 0, 0xEEEEEE);
  for (int format : {difGray16, difGray256}) {
    TImageFormatTransform t;
    t.TargetFormat = static_cast<uint8_t>(format);
    t.Dither = false;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.GetPixel(0, 0), 0x111111u) << format;
    EXPECT_EQ(dest.GetPixel(1, 0), 0xEEEEEEu) << format;
  }
}

}  // namespace
}  // namespace plenor
