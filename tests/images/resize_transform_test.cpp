#include <gtest/gtest.h>

#include <vector>

#include "images/image_transforms.h"

namespace plenor {
namespace {

TEST(ResampleFilters, KernelValuesAndRadii) {
  struct Case {
    int filter;
    float radius;
    float distance;
    float value;
  } cases[] = {
      {rfTriangle, 1.0f, 0.0f, 1.0f},          {rfTriangle, 1.0f, -0.5f, 0.5f},
      {rfTriangle, 1.0f, 1.0f, 0.0f},          {rfHermite, 1.0f, 0.25f, 0.84375f},
      {rfHermite, 1.0f, 0.5f, 0.5f},           {rfHermite, 1.0f, 1.0f, 0.0f},
      {rfBell, 1.5f, 0.0f, 0.75f},             {rfBell, 1.5f, 0.5f, 0.5f},
      {rfBell, 1.5f, -1.0f, 0.125f},           {rfBell, 1.5f, 1.5f, 0.0f},
      {rfBSpline, 2.0f, 0.0f, 2.0f / 3.0f},    {rfBSpline, 2.0f, 1.0f, 1.0f / 6.0f},
      {rfBSpline, 2.0f, 1.5f, 0.125f / 6.0f},  {rfBSpline, 2.0f, 2.0f, 0.0f},
      {rfLanczos3, 3.0f, 0.0f, 1.0f},          {rfLanczos3, 3.0f, 0.5f, 0.607927f},
      {rfLanczos3, 3.0f, 1.5f, -0.135095f},    {rfLanczos3, 3.0f, 3.0f, 0.0f},
      {rfMitchell, 2.0f, 0.0f, 8.0f / 9.0f},   {rfMitchell, 2.0f, 1.0f, 1.0f / 18.0f},
      {rfMitchell, 2.0f, -1.5f, -0.0347222f},  {rfMitchell, 2.0f, 2.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResampleFilterRadius(c.filter), c.radius) << c.filter;
    EXPECT_NEAR(ResampleFilterValue(c.filter, c.distance), c.value, 1e-5f) << c.filter << " at " << c.distance;
  }
  EXPECT_NEAR(ResampleFilterValue(rfLanczos3, 1.0f), 0.0f, 1e-6f);
}

TEST(ResampleFilters, IndexOutOfRangeRaises) {
  try {
    ResampleFilterValue(6, 0.5f);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Invalid filter index 6");
  }
  TDibGraphic source, dest;
  source.NewImage(4, 4, difTrueColor);
  TResizeTransform t;
  t.Resample = true;
  t.FilterIndex = 9;
  EXPECT_THROW(t.ApplyOnDest(source, dest), EZedoduvoError);
  t.Resample = false;  // the stretch does not use a filter
  EXPECT_NO_THROW(t.ApplyOnDest(source, dest));
}

TEST(ResizeTransform, DestinationTooSmallOnlyWhenResampling) {
  TDibGraphic source;
  source.NewImage(10, 10, difTrueColor);
  TResizeTransform t;
  t.Width = 1;
  t.Height = 5;
  t.Resample = true;
  TDibGraphic dest;
  try {
    t.ApplyOnDest(source, dest);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Destination graphic too small");
  }
  t.Resample = false;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.Width(), 1);
  EXPECT_EQ(dest.Height(), 5);
}

TEST(ResizeTransform, OnePixelWideSourceScalesByDestinationWidth) {
  TDibGraphic source;
  source.NewImage(1, 2, difTrueColor);
  source.SetPixel(0, 0, 0x405060);
  source.SetPixel(0, 1, 0x405060);
  for (int filter = 0; filter <= 5; ++filter) {
    TResizeTransform t;
    t.Resample = true;
    t.FilterIndex = static_cast<uint8_t>(filter);
    t.Width = 4;
    t.Height = 2;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    ASSERT_EQ(dest.Width(), 4);
    if (filter == rfTriangle) {
      for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.GetPixel(x, 0), 0x405060u) << x;
    }
  }
}

TEST(ResizeTransform, WeightsAreNotNormalised) {
  // Lanczos-3 weights at half-pixel centres add up to 0.9943, so a flat
  // gray of 100 comes out as 99 after one pass and 98 after both.
  TDibGraphic source;
  source.NewImage(4, 4, difTrueColor);
  source.Fill(0x646464);
  TResizeTransform t;
  t.Resample = true;
  t.FilterIndex = rfLanczos3;
  t.Width = 7;
  t.Height = 7;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetPixel(0, 0), 0x646464u);
  EXPECT_EQ(dest.GetPixel(1, 0), 0x636363u);
  EXPECT_EQ(dest.GetPixel(1, 1), 0x626262u);
}

TEST(ResizeTransform, KeepsResolutionAndReportsProgress) {
  TDibGraphic page;
  page.NewImage(60, 80, difTrueColor, nullptr, 300, 300);
  page.Fill(0xFFFFFF);
  for (bool resample : {false, true}) {
    TResizeTransform t;
    t.Resample = resample;
    t.Width = 30;
    t.Height = 40;
    std::vector<int> seen;
    t.OnPercentDone = [&](void*, int p) { seen.push_back(p); };
    TDibGraphic dest;
    t.ApplyOnDest(page, dest);
    EXPECT_EQ(dest.GetXDpi(), 300);
    EXPECT_EQ(dest.GetYDpi(), 300);
    EXPECT_EQ(dest.Width(), 30);
    EXPECT_EQ(dest.GetPixel(15, 20), 0xFFFFFFu);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  }
}

TEST(ResizeTransform, ChangeFormatTakesDefaultPalette) {
  TDibGraphic source;
  source.NewImage(8, 8, difTrueColor);
  source.Fill(0x808080);
  TResizeTransform t;
  t.Width = 4;
  t.Height = 4;
  t.ChangeFormat = true;
  t.TargetFormat = difGray256;
  for (bool resample : {false, true}) {
    t.Resample = resample;
    TDibGraphic dest;
    t.ApplyOnDest(source, dest);
    EXPECT_EQ(dest.Format(), difGray256);
    EXPECT_EQ(dest.LogicalPalette().palPalEntry[200], (TPaletteEntry{200, 200, 200, 0}));
    // Unnormalised weights darken a reduction a little.
    EXPECT_NEAR(dest.GetPixelIndex(1, 1), 128, resample ? 10 : 0);
  }
}

TEST(ResizeTransform, StretchWithoutResamplePicksPixels) {
  TDibGraphic source;
  source.NewImage(2, 2, difColor16);
  source.SetPixelIndex(1, 0, 9);
  TResizeTransform t;
  t.Width = 4;
  t.Height = 4;
  t.Apply(source);
  EXPECT_EQ(source.Format(), difColor16);
  EXPECT_EQ(source.GetPixelIndex(2, 0), 9);
  EXPECT_EQ(source.GetPixelIndex(3, 1), 9);
  EXPECT_EQ(source.GetPixelIndex(1, 1), 0);
}

TEST(ResizeTransform, HalftoneAveragesLargeTrueColourSources) {
  TDibGraphic source;
  source.NewImage(64, 64, difTrueColor);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) source.SetPixel(x, y, (x + y) % 2 ? 0xFFFFFF : 0);
  TResizeTransform t;
  t.Width = 32;
  t.Height = 32;
  TDibGraphic dest;
  t.ApplyOnDest(source, dest);
  EXPECT_EQ(dest.GetPixel(5, 7), 0x808080u);
}

}  // namespace
}  // namespace plenor
