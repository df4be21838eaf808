// Images drawn on the raster device and converted to and from the drawing
// layer's bitmaps, checked by pixel samples.

#include "images/gdi/image_gdi.h"

#include "images/gdi/dib_paint_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../image_file_tools.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

using test::PaintTestPicture;

// A graphic that is not an image.
class TOtherGraphic : public TGraphic {
  PLENOR_CLASS_INFO
 public:
  bool Empty() const override { return false; }
  int Width() const override { return 4; }
  int Height() const override { return 4; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};
const TClassInfo& TOtherGraphic::StaticClassInfo() {
  static const auto info = TClassBuilder<TOtherGraphic>("TOtherGraphic", &TGraphic::StaticClassInfo()).Build();
  return *info;
}

TRgbValue ToRgb(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

TEST(GraphicToDib, EveryFormatDecodesToTheImagePixels) {
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 13, 5, format);
    image.SetXDpi(300);
    Dib dib;
    ASSERT_TRUE(GraphicToDib(image, dib));
    EXPECT_EQ(dib.info.header.biWidth, 13);
    EXPECT_EQ(dib.info.header.biHeight, 5);  // bottom-up
    EXPECT_EQ(dib.info.header.biBitCount, DibImageFormatBits(format));
    EXPECT_EQ(dib.info.header.biXPelsPerMeter, 11811);
    EXPECT_EQ(dib.info.colors.size(), format == difTrueColor ? 0u : size_t(1) << DibImageFormatBits(format));
    EXPECT_EQ(dib.info.header.biClrUsed, dib.info.colors.size());
    DibPixels pixels = DecodeDib(dib.info, dib.bits);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) ASSERT_EQ(pixels.At(x, y) & 0xFFFFFF, image.GetPixel(x, y)) << x << "," << y;
  }
}

TEST(GraphicToDib, EmptyImagesAndOtherGraphicsAreRefused) {
  Dib dib;
  dib.info.header.biWidth = 7;
  EXPECT_FALSE(GraphicToDib(TDibGraphic(), dib));
  EXPECT_FALSE(GraphicToDib(TOtherGraphic(), dib));
  EXPECT_EQ(dib.info.header.biWidth, 7);  // untouched
}

// A 2 x 2 true-colour image: red, green / blue, white.
void Quad(TDibGraphic& image) {
  image.NewImage(2, 2, difTrueColor);
  image.SetPixel(0, 0, 0xFF0000);
  image.SetPixel(1, 0, 0x00FF00);
  image.SetPixel(0, 1, 0x0000FF);
  image.SetPixel(1, 1, 0xFFFFFF);
}

TEST(DrawGraphic, StretchesTheWholeImageIntoTheRectangle) {
  TDibGraphic image;
  Quad(image);
  RasterDevice device(20, 20);
  device.Clear(RGB(1, 2, 3));
  TCanvas canvas(device);
  int painted = 0;
  image.OnAfterPaint = [&](const TDibGraphic* sender) {
    EXPECT_EQ(sender, &image);
    ++painted;
  };
  DrawGraphic(canvas, Rect{4, 6, 12, 10}, image);  // 4 x 2 pixels per image pixel
  EXPECT_EQ(painted, 1);
  struct Sample {
    int x, y;
    TRgbValue rgb;
  } samples[] = {{4, 6, 0xFF0000},  {7, 7, 0xFF0000},  {8, 6, 0x00FF00},  {11, 7, 0x00FF00},
                 {4, 8, 0x0000FF},  {7, 9, 0x0000FF},  {8, 8, 0xFFFFFF},  {11, 9, 0xFFFFFF},
                 {3, 6, 0x010203},  {12, 6, 0x010203}, {4, 5, 0x010203},  {4, 10, 0x010203}};
  for (const auto& s : samples) EXPECT_EQ(ToRgb(device.Pixel(s.x, s.y)), s.rgb) << s.x << "," << s.y;
}

TEST(DrawGraphic, PaletteImagesDrawTheirPaletteColours) {
  TDibGraphic image;
  PaintTestPicture(image, 6, 4, difColor16);
  RasterDevice device(6, 4);
  TCanvas canvas(device);
  DrawGraphic(canvas, Rect{0, 0, 6, 4}, image);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(ToRgb(device.Pixel(x, y)), image.GetPixel(x, y));
}

TEST(DrawGraphic, EmptyImagesAndOtherGraphicsDrawNothing) {
  RasterDevice device(4, 4);
  TCanvas canvas(device);
  TDibGraphic empty;
  int painted = 0;
  empty.OnAfterPaint = [&](const TDibGraphic*) { ++painted; };
  DrawGraphic(canvas, Rect{0, 0, 4, 4}, empty);
  DrawGraphic(canvas, Rect{0, 0, 4, 4}, TOtherGraphic());
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(device.Pixel(2, 2), RGB(255, 255, 255));
}

TEST(DrawImage, TransparentPixelsKeepWhatWasUnder) {
  // 3 x 2: the corners differ so that each TransparentPixel choice leaves a
  // different pixel out.
  //   A B C      A = 0x112233 (top-left), C = 0x445566 (top-right)
  //   D B E      D = 0x778899 (bottom-left), E = 0xAABBCC (bottom-right)
  const TRgbValue A = 0x112233, B = 0x00FF00, C = 0x445566, D = 0x778899, E = 0xAABBCC;
  const TRgbValue grid[2][3] = {{A, B, C}, {D, B, E}};
  struct Case {
    uint8_t pixel;
    TRgbValue color;
    TRgbValue left;
  } cases[] = {{0, 0, A}, {1, 0, C}, {2, 0, D}, {3, 0, E}, {4, B, B}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.pixel));
    TDibGraphic image;
    image.NewImage(3, 2, difTrueColor);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) image.SetPixel(x, y, grid[y][x]);
    image.Transparent = true;
    image.TransparentPixel = c.pixel;
    image.TransparentColor = c.color;
    RasterDevice device(6, 4);
    device.Clear(RGB(9, 8, 7));
    TCanvas canvas(device);
    DrawImage(canvas, Rect{0, 0, 6, 4}, image);  // 2 x 2 per pixel
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const TRgbValue expected = grid[y][x] == c.left ? 0x090807 : grid[y][x];
        EXPECT_EQ(ToRgb(device.Pixel(2 * x + 1, 2 * y + 1)), expected) << x << "," << y;
      }
    }
  }
}

TEST(DrawImage, InvalidTransparentPixelRaisesAndDrawsNothing) {
  TDibGraphic image;
  Quad(image);
  image.Transparent = true;
  image.TransparentPixel = 5;
  int painted = 0;
  image.OnAfterPaint = [&](const TDibGraphic*) { ++painted; };
  RasterDevice device(2, 2);
  TCanvas canvas(device);
  try {
    DrawImage(canvas, Rect{0, 0, 2, 2}, image);
    ADD_FAILURE() << "drawn";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid TransparentPixel");
  }
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(device.Pixel(0, 0), RGB(255, 255, 255));
}

TEST(AssignToDib, AlwaysTwentyFourBitsWithTheImagePixels) {
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 9, 7, format);
    Dib bitmap;
    AssignToDib(image, bitmap);
    EXPECT_EQ(bitmap.info.header.biBitCount, 24);
    EXPECT_EQ(bitmap.Width(), 9);
    EXPECT_EQ(bitmap.Height(), 7);
    DibPixels pixels = DecodeDib(bitmap.info, bitmap.bits);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) ASSERT_EQ(pixels.At(x, y) & 0xFFFFFF, image.GetPixel(x, y));
  }
  Dib bitmap;
  AssignToDib(TDibGraphic(), bitmap);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_TRUE(bitmap.bits.empty());
}

TEST(AssignToDib, TransparentImagesAreDrawnOverWhite) {
  TDibGraphic image;
  Quad(image);
  image.Transparent = true;
  image.TransparentPixel = 0;  // red
  Dib bitmap;
  AssignToDib(image, bitmap);
  DibPixels pixels = DecodeDib(bitmap.info, bitmap.bits);
  EXPECT_EQ(pixels.At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(pixels.At(1, 0) & 0xFFFFFF, 0x00FF00u);
}

// A bitmap from rows given top-down as palette indices or RGB values.
Dib MakeBitmap(int width, int height, int bitCount, bool topDown, const std::vector<uint32_t>& values,
               std::vector<RgbQuad> colors = {}, uint32_t clrUsed = 0) {
  Dib dib;
  dib.info.header.biWidth = width;
  dib.info.header.biHeight = topDown ? -height : height;
  dib.info.header.biBitCount = static_cast<uint16_t>(bitCount);
  dib.info.header.biClrUsed = clrUsed;
  dib.info.colors = std::move(colors);
  const size_t stride = DibStride(width, bitCount);
  dib.bits.assign(stride * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = dib.bits.data() + stride * size_t(topDown ? y : height - 1 - y);
    for (int x = 0; x < width; ++x) {
      const uint32_t v = values[size_t(y * width + x)];
      switch (bitCount) {
        case 1: row[x >> 3] = uint8_t(row[x >> 3] | (v & 1) << (7 - (x & 7))); break;
        case 4: row[x >> 1] = uint8_t(row[x >> 1] | (v & 15) << ((x & 1) ? 0 : 4)); break;
        case 8: row[x] = uint8_t(v); break;
        case 16: row[2 * x] = uint8_t(v), row[2 * x + 1] = uint8_t(v >> 8); break;
        case 24: row[3 * x] = uint8_t(v), row[3 * x + 1] = uint8_t(v >> 8), row[3 * x + 2] = uint8_t(v >> 16); break;
        case 32:
          for (int i = 0; i < 4; ++i) row[4 * x + i] = uint8_t(v >> (8 * i));
          break;
      }
    }
  }
  return dib;
}

std::vector<RgbQuad> Grays(int count) {
  std::vector<RgbQuad> colors;
  for (int i = 0; i < count; ++i) {
    const uint8_t v = uint8_t(i * 255 / (count - 1));
    colors.push_back(RgbQuad{v, v, v, 0});
  }
  return colors;
}

TEST(ReadFromBitmapHandle, DepthsOrientationsAndPalettes) {
  const std::vector<RgbQuad> two = {{0, 0, 0, 0}, {255, 0, 0, 0}};  // entry 1: blue
  struct Case {
    const char* name;
    Dib dib;
    int format;
    std::vector<TRgbValue> expected;  // top-down
  } cases[] = {
      {"1-bit bottom-up", MakeBitmap(3, 2, 1, false, {0, 1, 1, 1, 0, 0}, two, 2), difBlackWhite,
       {0, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0}},
      {"1-bit top-down", MakeBitmap(3, 2, 1, true, {0, 1, 1, 1, 0, 0}, two, 2), difBlackWhite,
       {0, 0x0000FF, 0x0000FF, 0x0000FF, 0, 0}},
      {"4-bit gray table stays 16 color", MakeBitmap(2, 2, 4, false, {0, 5, 10, 15}, Grays(16), 16), difColor16,
       {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
      {"8-bit without colours takes the VGA palette", MakeBitmap(2, 1, 8, false, {4, 255}), difColor256,
       {0xAA0000, 0}},
      {"8-bit whole table with colours used 0", MakeBitmap(2, 1, 8, false, {1, 0}, Grays(256)), difColor256,
       {0x010101, 0}},
      {"24-bit", MakeBitmap(2, 2, 24, false, {0x102030, 0x405060, 0x708090, 0xA0B0C0}), difTrueColor,
       {0x102030, 0x405060, 0x708090, 0xA0B0C0}},
      {"16-bit 555", MakeBitmap(2, 1, 16, false, {0x7C00, 0x001F}), difTrueColor, {0xFF0000, 0x0000FF}},
      {"32-bit", MakeBitmap(2, 1, 32, true, {0xFF123456, 0x00ABCDEF}), difTrueColor, {0x123456, 0xABCDEF}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TDibGraphic image;
    ReadFromBitmapHandle(image, c.dib);
    EXPECT_EQ(image.Format(), c.format);
    ASSERT_EQ(image.Width() * image.Height(), static_cast<int>(c.expected.size()));
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x)
        EXPECT_EQ(image.GetPixel(x, y), c.expected[size_t(y * image.Width() + x)]) << x << "," << y;
  }
  TDibGraphic image;
  ReadFromBitmapHandle(image, cases[0].dib);
  EXPECT_EQ(image.LogicalPalette().palNumEntries, 2);
  EXPECT_EQ(image.LogicalPalette().palPalEntry[1], (TPaletteEntry{0, 0, 255, 0}));
}

TEST(ReadFromBitmapHandle, BitFieldsGoThroughTheirMasks) {
  Dib dib = MakeBitmap(2, 1, 16, false, {0xF800, 0x07E0});  // 565: red, green
  dib.info.header.biCompression = BI_BITFIELDS;
  dib.info.masks = {0xF800, 0x07E0, 0x001F};
  TDibGraphic image;
  ReadFromBitmapHandle(image, dib);
  EXPECT_EQ(image.Format(), difTrueColor);
  EXPECT_EQ(image.GetPixel(0, 0), 0xFF0000u);
  EXPECT_EQ(image.GetPixel(1, 0), 0x00FF00u);
}

TEST(ReadFromBitmapHandle, Resolution) {
  struct Case {
    int32_t pelsPerMeter;
    int dpi;
  } cases[] = {{11811, 300}, {3780, 96}, {0, 96}, {-5, 96}, {2000000000, 96}};
  for (const auto& c : cases) {
    Dib dib = MakeBitmap(1, 1, 24, false, {0});
    dib.info.header.biXPelsPerMeter = c.pelsPerMeter;
    dib.info.header.biYPelsPerMeter = 11811;
    TDibGraphic image;
    ReadFromBitmapHandle(image, dib);
    EXPECT_EQ(image.GetXDpi(), c.dpi) << c.pelsPerMeter;
    EXPECT_EQ(image.GetYDpi(), 300);
  }
}

TEST(ReadFromBitmapHandle, BadBitmapsRaiseAndLeaveTheImage) {
  auto with = [](auto change) {
    Dib dib = MakeBitmap(4, 2, 8, false, {0, 1, 2, 3, 4, 5, 6, 7}, Grays(256), 256);
    change(dib);
    return dib;
  };
  struct Case {
    const char* message;
    Dib dib;
    bool invalidGraphic;
  } cases[] = {
      {"Invalid bitmap", with([](Dib& d) { d.info.header.biWidth = 0; }), true},
      {"Invalid bitmap", with([](Dib& d) { d.info.header.biHeight = 0; }), true},
      {"Unsupported compression", with([](Dib& d) { d.info.header.biCompression = 1; }), false},
      {"Unsupported compression", with([](Dib& d) { d.info.header.biCompression = BI_BITFIELDS; }), false},
      {"Unsupported bit count", with([](Dib& d) { d.info.header.biBitCount = 2; }), false},
      {"GetDIB failed", with([](Dib& d) { d.bits.resize(7); }), false},
      {"GetDIB failed", with([](Dib& d) { d.info.header.biHeight = -100000; }), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.message);
    TDibGraphic image;
    image.NewImage(3, 3, difGray256);
    try {
      ReadFromBitmapHandle(image, c.dib);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& e) {
      EXPECT_TRUE(c.invalidGraphic);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EZedoduvoError& e) {
      EXPECT_FALSE(c.invalidGraphic);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Format(), difGray256);
  }
}

TEST(AssignFromDib, ClearsFramesAndRoundTripsEveryFormat) {
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 11, 3, format);
    Dib dib;
    ASSERT_TRUE(GraphicToDib(image, dib));
    TDibGraphic copy;
    copy.AddFrame(std::make_unique<TDibGraphic>());
    AssignFromDib(copy, dib);
    EXPECT_EQ(copy.FrameCount(), 0);
    // The gray formats come back as colour formats with the same colours.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(copy.GetPixel(x, y), image.GetPixel(x, y));
  }
}

TEST(DibPaintSession, CanvasDrawsIntoTheImage) {
  TDibGraphic image;
  image.NewImage(10, 6, difTrueColor, nullptr, 300, 150);
  image.Fill(0x336699);
  {
    TDibPaintSession session(image);
    TCanvas& canvas = session.Canvas();
    EXPECT_EQ(canvas.Handle().GetDeviceCaps(LOGPIXELSX), 300);
    EXPECT_EQ(canvas.Handle().GetDeviceCaps(LOGPIXELSY), 150);
    canvas.Brush().SetColor(clRed);
    canvas.FillRect(Rect{2, 1, 5, 3});
    canvas.Pen().SetColor(clBlue);
    canvas.MoveTo(0, 5);
    canvas.LineTo(10, 5);
    EXPECT_EQ(image.GetPixel(2, 1), 0x336699u);  // not yet put back
  }
  struct Sample {
    int x, y;
    TRgbValue rgb;
  } samples[] = {{2, 1, 0xFF0000}, {4, 2, 0xFF0000}, {5, 2, 0x336699}, {4, 3, 0x336699},
                 {0, 5, 0x0000FF}, {9, 5, 0x0000FF}, {0, 0, 0x336699}, {9, 4, 0x336699}};
  for (const auto& s : samples) EXPECT_EQ(image.GetPixel(s.x, s.y), s.rgb) << s.x << "," << s.y;
}

TEST(DibPaintSession, PaletteImagesTakeTheNearestEntry) {
  TDibGraphic image;
  image.NewImage(4, 4, difColor16);  // EGA palette; all index 0 (black)
  {
    TDibPaintSession session(image);
    session.Canvas().Brush().SetColor(RGB(250, 90, 80));  // nearest: (255, 85, 85), index 12
    session.Canvas().FillRect(Rect{0, 0, 2, 4});
    session.Commit();
    EXPECT_EQ(image.GetPixelIndex(1, 3), 12);
    EXPECT_EQ(image.GetPixelIndex(2, 0), 0);
  }
  EXPECT_EQ(image.GetPixelIndex(0, 0), 12);
}

TEST(DibPaintSession, EmptyOrRenewedImages) {
  TDibGraphic empty;
  try {
    TDibPaintSession session(empty);
    ADD_FAILURE() << "session on an empty image";
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Graphic is empty");
  }
  TDibGraphic image;
  image.NewImage(3, 3, difTrueColor);
  {
    TDibPaintSession session(image);
    session.Canvas().Brush().SetColor(clWhite);
    session.Canvas().FillRect(Rect{0, 0, 3, 3});
    image.NewImage(2, 2, difTrueColor);  // renewed: nothing is put back
  }
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
}

}  // namespace
}  // namespace plenor
