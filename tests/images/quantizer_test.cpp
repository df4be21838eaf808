#include "images/quantizer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace plenor {
namespace {

TLogPalette QuantizeImage(const TDibGraphic& image, int colours, std::vector<int>* progress = nullptr) {
  TLogPalette palette;
  int last = -1;
  TPercentDoneEvent event;
  if (progress) event = [progress](void* sender, int p) {
    EXPECT_EQ(sender, nullptr);
    progress->push_back(p);
  };
  Quantize(image, palette, colours, last, event);
  return palette;
}

TEST(Quantizer, KeyAndCandidateColours) {
  EXPECT_EQ(ColourKey15(0xFF0A07), (0 << 10) | (1 << 5) | 31);
  EXPECT_EQ(KeyToColour(ColourKey15(0xFF0A07)), (TCandidateColour{0, 8, 248}));  // (255, 10, 7) -> (248, 8, 0)
  EXPECT_EQ(KeyToColour(ColourKey15(0xFFFFFF)), (TCandidateColour{248, 248, 248}));
}

TEST(Quantizer, FewColoursFillThePaletteInKeyOrderThenBlack) {
  std::vector<TRgbValue> pixels;
  for (TRgbValue c : {0x0000F8u, 0xF80000u, 0x00F800u})
    for (int i = 0; i < 3; ++i) pixels.push_back(c);
  TDibGraphic image;
  image.NewImage(9, 1, difTrueColor);
  for (int i = 0; i < 9; ++i) image.SetPixel(i, 0, pixels[i]);
  TLogPalette palette = QuantizeImage(image, 256);
  EXPECT_EQ(palette.palVersion, 0x300);
  EXPECT_EQ(palette.palNumEntries, 256);
  // Keys: red 0xF80000 -> 31, green -> 31 << 5, blue -> 31 << 10.
  EXPECT_EQ(palette.palPalEntry[0], (TPaletteEntry{248, 0, 0, 0}));
  EXPECT_EQ(palette.palPalEntry[1], (TPaletteEntry{0, 248, 0, 0}));
  EXPECT_EQ(palette.palPalEntry[2], (TPaletteEntry{0, 0, 248, 0}));
  for (int i = 3; i < 256; ++i) EXPECT_EQ(palette.palPalEntry[i], (TPaletteEntry{})) << i;
}

TEST(Quantizer, ColourAtTheThresholdIsDropped) {
  // Red twice (dropped), green three times (kept), blue four times.
  std::vector<TRgbValue> pixels = {0xF80000, 0xF80000, 0x00F800, 0x00F800, 0x00F800,
                                   0x0000F8, 0x0000F8, 0x0000F8, 0x0000F8};
  TDibGraphic image;
  image.NewImage(9, 1, difTrueColor);
  for (int i = 0; i < 9; ++i) image.SetPixel(i, 0, pixels[i]);
  TLogPalette palette = QuantizeImage(image, 16);
  EXPECT_EQ(palette.palNumEntries, 16);
  EXPECT_EQ(palette.palPalEntry[0], (TPaletteEntry{0, 248, 0, 0}));
  EXPECT_EQ(palette.palPalEntry[1], (TPaletteEntry{0, 0, 248, 0}));
  EXPECT_EQ(palette.palPalEntry[2], (TPaletteEntry{}));
}

// 40 gray levels and white, each 3 times: more candidates than wanted.
void GraysAndWhite(TDibGraphic& image) {
  image.NewImage(41, 3, difTrueColor);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 40; ++x) image.SetPixel(x, y, 0x010101u * static_cast<uint32_t>(x * 6));
    image.SetPixel(40, y, 0xFFFFFF);
  }
}

TEST(Quantizer, SelectionStartsNearestToWhiteAndReportsProgress) {
  TDibGraphic image;
  GraysAndWhite(image);
  std::vector<int> progress;
  TLogPalette palette = QuantizeImage(image, 16, &progress);
  EXPECT_EQ(palette.palNumEntries, 16);
  EXPECT_EQ(palette.palPalEntry[0], (TPaletteEntry{248, 248, 248, 0}));
  // The next choice is the farthest from white: black.
  EXPECT_EQ(palette.palPalEntry[1], (TPaletteEntry{0, 0, 0, 0}));
  std::vector<int> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(i * 100 / 16);
  EXPECT_EQ(progress, expected);  // 0, 6, 12, ... 93, each once
}

TEST(Quantizer, NothingFrequentFallsBackToTheColoursPresent) {
  TDibGraphic image;
  image.NewImage(10, 1, difTrueColor);
  for (int x = 0; x < 10; ++x) image.SetPixel(x, 0, static_cast<TRgbValue>(x * 0x180C08 + 0x101010));
  TLogPalette palette = QuantizeImage(image, 16);
  int nonBlack = 0;
  for (int i = 0; i < 16; ++i) nonBlack += palette.palPalEntry[i] == TPaletteEntry{} ? 0 : 1;
  EXPECT_EQ(nonBlack, 10);
  TLogPalette four = QuantizeImage(image, 4);
  for (int i = 0; i < 4; ++i) EXPECT_NE(four.palPalEntry[i], TPaletteEntry{}) << i;
}

TEST(Quantizer, PaletteImagesCountTheirColours) {
  TDibGraphic image;
  image.NewImage(4, 4, difColor16);
  image.Fill(0xFFFFFF);
  image.SetPixelIndex(0, 0, 4);
  image.SetPixelIndex(1, 0, 4);
  image.SetPixelIndex(2, 0, 4);
  TLogPalette palette = QuantizeImage(image, 16);
  EXPECT_EQ(palette.palPalEntry[0], (TPaletteEntry{168, 0, 0, 0}));
  EXPECT_EQ(palette.palPalEntry[1], (TPaletteEntry{248, 248, 248, 0}));
}

// The selection as the text describes it, recomputing every sum each step.
std::vector<TCandidateColour> NaiveQuantize(const TDibGraphic& image, int maxColours) {
  int n = std::min(maxColours, 256);
  std::vector<int> histogram(32768, 0);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      TRgbValue c = image.GetPixel(x, y);
      int key = ((c & 0xFF) >> 3) << 10 | (((c >> 8) & 0xFF) >> 3) << 5 | ((c >> 16) & 0xFF) >> 3;
      if (histogram[key] < 65535) ++histogram[key];
    }
  int distinct = 0;
  for (int count : histogram) distinct += count >= 1;
  int t = distinct < 1250 ? 2 : distinct < 2500 ? 5 : distinct < 5000 ? 10 : distinct < 10000 ? 15 : 20;
  std::vector<TCandidateColour> list;
  for (int key = 0; key < 32768; ++key)
    if (histogram[key] > t) list.push_back({uint8_t(((key >> 10) & 31) * 8), uint8_t(((key >> 5) & 31) * 8), uint8_t((key & 31) * 8)});
  auto d2 = [](const TCandidateColour& a, const TCandidateColour& b) {
    return (a.Red - b.Red) * (a.Red - b.Red) + (a.Green - b.Green) * (a.Green - b.Green) +
           (a.Blue - b.Blue) * (a.Blue - b.Blue);
  };
  const int64_t big = int64_t{1} << 30;
  if (static_cast<int>(list.size()) > n) {
    TCandidateColour white{255, 255, 255};
    int f = 0;
    for (int c = 1; c < static_cast<int>(list.size()); ++c)
      if (d2(list[c], white) < d2(list[f], white)) f = c;
    for (int i = 0; i < n; ++i) {
      std::swap(list[f], list[i]);
      int best = -1;
      int64_t bestSum = 0;
      for (int c = i + 1; c < static_cast<int>(list.size()); ++c) {
        int64_t sum = 0;
        for (int k = 0; k <= i; ++k) {
          int d = d2(list[c], list[k]);
          if (d == 0) {
            sum = big;
            break;
          }
          sum += big / d;
        }
        if (sum < big && (best < 0 || sum < bestSum)) {
          best = c;
          bestSum = sum;
        }
      }
      f = best < 0 ? i + 1 : best;
    }
  }
  list.resize(std::min<size_t>(list.size(), static_cast<size_t>(n)));
  return list;
}

TEST(Quantizer, EqualsNaiveSelectionOnRandomImages) {
  std::mt19937 random(20260);
  for (int round = 0; round < 40; ++round) {
    const int colours = std::uniform_int_distribution<int>(5, 90)(random);
    std::vector<TRgbValue> set;
    for (int i = 0; i < colours; ++i) set.push_back(random() & 0xFFFFFF);
    if (round % 5 == 0) set.push_back(0xFFFFFF);
    const int w = std::uniform_int_distribution<int>(8, 40)(random);
    const int h = std::uniform_int_distribution<int>(8, 40)(random);
    TDibGraphic image;
    image.NewImage(w, h, difTrueColor);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image.SetPixel(x, y, set[random() % set.size()]);
    const int wanted = std::vector<int>{2, 8, 16, 40, 256}[round % 5];
    TLogPalette palette = QuantizeImage(image, wanted);
    std::vector<TCandidateColour> expected = NaiveQuantize(image, wanted);
    if (expected.empty()) continue;  // the fallback differs on purpose
    for (size_t i = 0; i < expected.size(); ++i) {
      const TPaletteEntry& e = palette.palPalEntry[i];
      EXPECT_EQ((TCandidateColour{e.peBlue, e.peGreen, e.peRed}), expected[i]) << "round " << round << " entry " << i;
    }
  }
}

}  // namespace
}  // namespace plenor
