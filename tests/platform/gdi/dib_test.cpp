#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A 4 x 2 test picture: top row red, green, blue, white; bottom row black,
// yellow, cyan, magenta.
const COLORREF kPicture[2][4] = {
    {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)},
    {RGB(0, 0, 0), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 0, 255)},
};

RgbQuad Quad(COLORREF c) {
  return RgbQuad{std::uint8_t(GetBValue(c)), std::uint8_t(GetGValue(c)), std::uint8_t(GetRValue(c)), 0};
}

// Packs the picture at a bit depth, rows bottom-up (or top-down), with a
// colour table of the eight colours for the indexed depths (1 bit: only the
// first two columns' colours are used, so the picture is cut to two colours).
Dib Make(int bits, bool topDown = false) {
  Dib dib;
  auto& h = dib.info.header;
  h.biWidth = 4;
  h.biHeight = topDown ? -2 : 2;
  h.biBitCount = std::uint16_t(bits);
  std::vector<COLORREF> table;
  if (bits == 1) {
    table = {RGB(255, 0, 0), RGB(0, 255, 0)};
  } else if (bits <= 8) {
    for (auto& row : kPicture)
      for (COLORREF c : row) table.push_back(c);
  }
  for (COLORREF c : table) dib.info.colors.push_back(Quad(c));
  const std::size_t stride = DibStride(4, bits);
  dib.bits.assign(stride * 2, 0);
  for (int row = 0; row < 2; ++row) {
    std::uint8_t* line = dib.bits.data() + stride * std::size_t(topDown ? row : 1 - row);
    for (int x = 0; x < 4; ++x) {
      const COLORREF c = kPicture[row][x];
      const int index = row * 4 + x;
      switch (bits) {
        case 1: line[0] |= std::uint8_t(((x + row) & 1) << (7 - x)); break;
        case 4: line[x / 2] |= std::uint8_t(index << (x % 2 ? 0 : 4)); break;
        case 8: line[x] = std::uint8_t(index); break;
        case 24:
          line[3 * x] = std::uint8_t(GetBValue(c));
          line[3 * x + 1] = std::uint8_t(GetGValue(c));
          line[3 * x + 2] = std::uint8_t(GetRValue(c));
          break;
        case 32:
          line[4 * x] = std::uint8_t(GetBValue(c));
          line[4 * x + 1] = std::uint8_t(GetGValue(c));
          line[4 * x + 2] = std::uint8_t(GetRValue(c));
          break;
      }
    }
  }
  return dib;
}

COLORREF Expected(int bits, int x, int row) {
  if (bits == 1) return (x + row) & 1 ? RGB(0, 255, 0) : RGB(255, 0, 0);
  return kPicture[row][x];
}

TEST(StretchDIBits, EveryDepthIsStretchedIntoAClippedRectangle) {
  for (int bits : {1, 4, 8, 24, 32}) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE("bits " + std::to_string(bits) + (topDown ? " top-down" : " bottom-up"));
      RasterDevice dc(64, 32);
      dc.IntersectClipRect(0, 0, 30, 32);
      const Dib dib = Make(bits, topDown);
      // Each source pixel becomes a 10 x 10 block at (0, 0).
      EXPECT_EQ(dc.StretchDIBits(0, 0, 40, 20, 0, 0, 4, 2, dib.bits, dib.info), 2);
      for (int row = 0; row < 2; ++row)
        for (int x = 0; x < 3; ++x) {
          EXPECT_EQ(dc.Pixel(10 * x + 5, 10 * row + 5), Expected(bits, x, row)) << x << "," << row;
          EXPECT_EQ(dc.Pixel(10 * x + 9, 10 * row + 9), Expected(bits, x, row)) << x << "," << row;
        }
      // The fourth column is clipped away.
      EXPECT_EQ(dc.Pixel(35, 5), kWhite);
      EXPECT_EQ(dc.Pixel(5, 20), kWhite);
    }
  }
}

TEST(StretchDIBits, SourceRowsCountFromTheBottomOfABottomUpBitmap) {
  RasterDevice dc(16, 16);
  const Dib dib = Make(24);
  // Source row 0 of a bottom-up bitmap is its bottom row.
  dc.StretchDIBits(0, 0, 8, 4, 1, 0, 2, 1, dib.bits, dib.info);
  EXPECT_EQ(dc.Pixel(1, 1), kPicture[1][1]);
  EXPECT_EQ(dc.Pixel(6, 1), kPicture[1][2]);
  // Negative destination width mirrors the picture.
  RasterDevice m(16, 16);
  m.StretchDIBits(8, 0, -8, 2, 0, 0, 4, 2, dib.bits, dib.info);
  EXPECT_EQ(m.Pixel(0, 0), kPicture[0][3]);
  EXPECT_EQ(m.Pixel(7, 0), kPicture[0][0]);
}

TEST(StretchDIBits, BadBitmapsAreRefusedWithAClearError) {
  struct Case {
    const char* label;
    std::function<void(Dib&)> damage;
    const char* message;
  } cases[] = {
      {"bits too short", [](Dib& d) { d.bits.resize(5); }, "Bitmap bits too short"},
      {"bad depth", [](Dib& d) { d.info.header.biBitCount = 7; }, "Unsupported bitmap depth 7"},
      {"zero width", [](Dib& d) { d.info.header.biWidth = 0; }, "Bad bitmap size"},
      {"huge size", [](Dib& d) { d.info.header.biWidth = 1 << 30; }, "Bitmap too large"},
      {"compressed", [](Dib& d) { d.info.header.biCompression = 1; }, "Unsupported bitmap compression 1"},
  };
  for (const auto& c : cases) {
    RasterDevice dc(8, 8);
    Dib dib = Make(24);
    c.damage(dib);
    try {
      dc.StretchDIBits(0, 0, 8, 8, 0, 0, 4, 2, dib.bits, dib.info);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EGdiError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.label << ": " << e.what();
    }
    EXPECT_EQ(dc.Pixel(0, 0), kWhite) << c.label;
  }
  // Palette indices beyond the colour table come out black.
  Dib dib = Make(8);
  dib.info.colors.resize(2);
  const DibPixels pixels = DecodeDib(dib.info, dib.bits);
  EXPECT_EQ(pixels.At(3, 0), 0xFF000000u);
  // A source rectangle outside the bitmap draws nothing.
  RasterDevice dc(8, 8);
  EXPECT_EQ(dc.StretchDIBits(0, 0, 8, 8, 10, 10, 4, 2, dib.bits, dib.info), 0);
}

}  // namespace
}  // namespace plenor
