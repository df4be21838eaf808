#include "images/image_transforms.h"

#include <gtest/gtest.h>

#include <vector>

namespace plenor {
namespace {

// A true-colour image whose pixel (x, y) is x + 16 y: every position tells.
void NumberPixels(TDibGraphic& image, int w, int h, int format = difTrueColor) {
  image.NewImage(w, h, format, nullptr, 300, 200);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (format == difTrueColor) {
        image.SetPixel(x, y, static_cast<TRgbValue>(x + 16 * y));
      } else {
        image.SetPixelValue(x, y, static_cast<uint32_t>(x + 16 * y) & 0xFF);
      }
    }
}

// Checks the progress convention: 0 first, 100 last, each value once, rising.
void ExpectProgressConvention(const std::vector<int>& seen) {
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(ImageTransform, BaseApplyOnDestIsNotImplemented) {
  TImageTransform t;
  TDibGraphic a, b;
  try {
    t.ApplyOnDest(a, b);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Method \"ApplyOnDest\" not implemented for TImageTransform class");
  }
  EXPECT_THROW(t.Apply(a), EZedoduvoError);
}

TEST(RotateTransform, RightAnglesMovePixels) {
  TDibGraphic source;
  NumberPixels(source, 3, 2);
  struct Case {
    double angle;
    int w, h;
    // Where the source's (0,0), (2,0) and (0,1) land.
    int p00x, p00y, p20x, p20y, p01x, p01y;
  } cases[] = {
      {90, 2, 3, 1, 0, 1, 2, 0, 0},      {180, 3, 2, 2, 1, 0, 1, 2, 0},   {270, 2, 3, 0, 2, 0, 0, 1, 2},
      {-90, 2, 3, 0, 2, 0, 0, 1, 2},     {90.004, 2, 3, 1, 0, 1, 2, 0, 0}, {450, 2, 3, 1, 0, 1, 2, 0, 0},
      {0, 3, 2, 0, 0, 2, 0, 0, 1},       {360, 3, 2, 0, 0, 2, 0, 0, 1},
  };
  for (const auto& c : cases) {
    TRotateTransform t;
    t.Angle = c.angle;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.Width(), c.w) << c.angle;
    ASSERT_EQ(dest.Height(), c.h) << c.angle;
    EXPECT_EQ(dest.GetPixel(c.p00x, c.p00y), 0u) << c.angle;
    EXPECT_EQ(dest.GetPixel(c.p20x, c.p20y), 2u) << c.angle;
    EXPECT_EQ(dest.GetPixel(c.p01x, c.p01y), 16u) << c.angle;
    EXPECT_EQ(dest.GetXDpi(), 300);
  }
}

TEST(RotateTransform, NinetyPointZeroZeroFiveIsAFreeAngle) {
  TDibGraphic source;
  NumberPixels(source, 40, 20);
  TRotateTransform t;
  t.Angle = 90.005;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  // The free path's bounding box of the rotated corners, not a plain swap.
  EXPECT_EQ(dest.Width(), 20);
  EXPECT_EQ(dest.Height(), 40);
  t.Angle = 90.004;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetPixel(19, 0), source.GetPixel(0, 0));
}

TEST(RotateTransform, FreeAngleOnWhiteImageHasBackgroundCorners) {
  TDibGraphic source;
  source.NewImage(100, 100, difTrueColor);
  source.Fill(0xFFFFFF);
  TRotateTransform t;
  t.Angle = 45;
  t.BackgroundColor = 0x0000FF;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.Width(), 141);
  EXPECT_EQ(dest.Height(), 141);
  EXPECT_EQ(dest.GetPixel(0, 0), 0x0000FFu);
  EXPECT_EQ(dest.GetPixel(140, 0), 0x0000FFu);
  EXPECT_EQ(dest.GetPixel(0, 140), 0x0000FFu);
  EXPECT_EQ(dest.GetPixel(140, 140), 0x0000FFu);
  EXPECT_EQ(dest.GetPixel(70, 70), 0xFFFFFFu);
}

TEST(RotateTransform, FreeAngleBackgroundOnPaletteImageIsNearestEntry) {
  TDibGraphic source;
  source.NewImage(10, 10, difColor16);
  TRotateTransform t;
  t.Angle = 30;
  t.BackgroundColor = 0xFE0000;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.Format(), difColor16);
  EXPECT_EQ(dest.GetPixelIndex(0, 0), 4);
}

TEST(RotateTransform, ApplyInPlaceAndProgress) {
  TDibGraphic image;
  NumberPixels(image, 5, 3, difGray256);
  TRotateTransform t;
  std::vector<int> seen;
  t.OnPercentDone = [&](void* sender, int p) {
    EXPECT_EQ(sender, &t);
    seen.push_back(p);
  };
  t.Apply(image);
  EXPECT_EQ(image.Width(), 3);
  EXPECT_EQ(image.Height(), 5);
  EXPECT_EQ(image.GetPixelValue(2, 0), 0u);
  ExpectProgressConvention(seen);
}

TEST(CropTransform, MarginsAndRectangles) {
  TDibGraphic source;
  NumberPixels(source, 100, 50);
  struct Case {
    int top, left, bottom, right;
    bool rect;
    int w, h, origin;
  } cases[] = {
      {10, 10, 10, 10, false, 80, 30, 10 + 160},
      {0, 0, 0, 0, false, 100, 50, 0},
      {5, 20, 25, 60, true, 40, 20, 20 + 80},
      {45, 95, 500, 500, true, 5, 5, 95 + 16 * 45},  // cut to the image
  };
  for (const auto& c : cases) {
    TCropTransform t;
    t.Top = c.top;
    t.Left = c.left;
    t.Bottom = c.bottom;
    t.Right = c.right;
    t.AsRectangle = c.rect;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.Width(), c.w);
    EXPECT_EQ(dest.Height(), c.h);
    EXPECT_EQ(dest.GetPixel(0, 0), static_cast<TRgbValue>(c.origin));
  }
}

TEST(CropTransform, BadRectanglesRaise) {
  TDibGraphic source;
  NumberPixels(source, 100, 50);
  struct Case {
    int top, left, bottom, right;
    bool rect;
  } cases[] = {
      {0, 10, 0, 90, false},     // margins meet
      {30, 0, 20, 0, false},     // top below bottom
      {0, -5, 10, 10, true},     // negative origin
      {-1, 0, 10, 10, true},
      {5, 5, 5, 10, true},       // empty
      {0, 120, 10, 130, true},   // right of the image
  };
  for (const auto& c : cases) {
    TCropTransform t;
    t.Top = c.top;
    t.Left = c.left;
    t.Bottom = c.bottom;
    t.Right = c.right;
    t.AsRectangle = c.rect;
    TDibGraphic dest;
    try {
      t.ApplyOnDest(source, dest);
      ADD_FAILURE() << c.top << "," << c.left;
    } catch (const EZedoduvoError& e) {
      EXPECT_STREQ(e.what(), "Invalid crop parameters");
    }
  }
}

TEST(CropTransform, BitPackedFormatsKeepPixels) {
  TDibGraphic source;
  NumberPixels(source, 20, 4, difBlackWhite);
  TCropTransform t;
  t.Left = 3;
  t.Top = 1;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  for (int y = 0; y < dest.Height(); ++y)
    for (int x = 0; x < dest.Width(); ++x) EXPECT_EQ(dest.GetPixelValue(x, y), source.GetPixelValue(x + 3, y + 1));
}

TEST(NegativeTransform, PerFormat) {
  TDibGraphic bw;
  bw.NewImage(3, 1, difBlackWhite);
  bw.SetPixelIndex(1, 0, 1);
  TNegativeTransform t;
  t.Apply(bw);
  EXPECT_EQ(bw.GetPixelIndex(0, 0), 1);
  EXPECT_EQ(bw.GetPixelIndex(1, 0), 0);

  TDibGraphic gray16;
  gray16.NewImage(2, 1, difGray16);
  gray16.SetPixelIndex(0, 0, 3);
  t.Apply(gray16);
  EXPECT_EQ(gray16.GetPixelIndex(0, 0), 12);
  EXPECT_EQ(gray16.GetPixelIndex(1, 0), 15);

  TDibGraphic rgb;
  rgb.NewImage(1, 1, difTrueColor);
  rgb.SetPixel(0, 0, 0x102030);
  t.Apply(rgb);
  EXPECT_EQ(rgb.GetPixel(0, 0), 0xEFDFCFu);
}

TEST(NegativeTransform, PaletteImagesChangeThePaletteNotTheIndices) {
  TDibGraphic image;
  image.NewImage(2, 2, difColor256, nullptr, 150, 150);
  image.SetPixelIndex(1, 1, 40);
  TDibGraphic dest;
  TNegativeTransform t;
  t.ApplyOnDest(image, dest);
  EXPECT_EQ(dest.GetPixelIndex(1, 1), 40);
  EXPECT_EQ(dest.GetPixel(1, 1), 0xFFFFFFu - image.GetPixel(1, 1));
  EXPECT_EQ(dest.LogicalPalette().palPalEntry[0], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(dest.GetXDpi(), 150);
  EXPECT_EQ(image.GetPixel(0, 0), 0u);  // source untouched
}

TEST(AntiAliasTransform, GrayImageIsLeftAlone) {
  TDibGraphic gray;
  gray.NewImage(4, 4, difGray256);
  gray.Fill(0x404040);
  TAntiAliasTransform t;
  t.Apply(gray);
  EXPECT_EQ(gray.Format(), difGray256);
  EXPECT_EQ(gray.GetPixel(0, 0), 0x404040u);
  TDibGraphic dest;
  t.ApplyOnDest(gray, dest);
  EXPECT_EQ(dest.GetPixel(3, 3), 0x404040u);
}

TEST(AntiAliasTransform, BlackAndWhitePageBecomesGrayOfSameSize) {
  TDibGraphic page;
  page.NewImage(16, 16, difBlackWhite, nullptr, 200, 200);
  page.Fill(0xFFFFFF);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) page.SetPixel(x, y, 0);
  TAntiAliasTransform t;
  t.Apply(page);
  EXPECT_EQ(page.Format(), difGray256);
  EXPECT_EQ(page.Width(), 16);
  EXPECT_EQ(page.GetXDpi(), 200);
  // Each destination pixel looks at its own column over two rows: pure.
  EXPECT_EQ(page.GetPixel(2, 5), 0u);
  EXPECT_EQ(page.GetPixel(12, 5), 0xFFFFFFu);
}

TEST(AntiAliasTransform, ReducingMixesCoverage) {
  TDibGraphic page;
  page.NewImage(8, 8, difBlackWhite);
  page.Fill(0xFFFFFF);
  // Left half of the first 4x4 block black: 8 of 16 black in a 4x5 window.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 2; ++x) page.SetPixel(x, y, 0);
  TAntiAliasTransform t;
  t.Width = 2;
  t.Height = 2;
  TDibGraphic dest;
  t.ApplyOnDest(page, dest);
  ASSERT_EQ(dest.Width(), 2);
  // Columns 0..3, rows 0..4: t = 20, b = 10 -> 10 * 255 / 20.
  EXPECT_EQ(dest.GetPixelValue(0, 0), 127u);
  // Columns 4..6 (the last column is left out), rows 4..7: all white.
  EXPECT_EQ(dest.GetPixelValue(1, 1), 255u);
}

}  // namespace
}  // namespace plenor
