// PCX and BMP images: round trips, the codec's header rules, hand-made files
// for run-length data, old and new headers, and hostile input.

#include <gtest/gtest.h>

#include <cstring>

#include "image_file_tools.h"
#include "images/bitmap_graphic.h"
#include "images/bmx_codec.h"
#include "images/graphic_registry.h"
#include "images/image_limits.h"
#include "images/pcx_graphic.h"

namespace plenor {
namespace {

using test::LoadBytes;
using test::PaintTestPicture;
using test::SamePixels;
using test::StreamBytes;

template <class Graphic>
std::string Saved(Graphic& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  return StreamBytes(stream);
}

template <class Graphic>
void LoadInto(Graphic& image, const std::string& bytes) {
  TMemoryStream stream;
  LoadBytes(stream, bytes);
  image.LoadFromStream(stream);
}

template <class Graphic>
std::string LoadError(const std::string& bytes) {
  Graphic image;
  try {
    LoadInto(image, bytes);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

uint16_t At16(const std::string& s, size_t i) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[i]) | static_cast<uint8_t>(s[i + 1]) << 8);
}
uint32_t At32(const std::string& s, size_t i) { return At16(s, i) | static_cast<uint32_t>(At16(s, i + 2)) << 16; }
void Set16(std::string& s, size_t i, uint32_t v) {
  s[i] = static_cast<char>(v & 0xFF);
  s[i + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Set32(std::string& s, size_t i, uint32_t v) {
  Set16(s, i, v);
  Set16(s, i + 2, v >> 16);
}

// --- PCX ---------------------------------------------------------------------------------

TEST(PcxGraphicTest, EveryFormatRoundTripsWithResolution) {
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TPcxGraphic image;
    PaintTestPicture(image, 45, 13, format);
    image.SetXDpi(300);
    image.SetYDpi(150);
    std::string bytes = Saved(image);
    EXPECT_EQ(At16(bytes, 12), 300);
    EXPECT_EQ(At16(bytes, 14), 150);
    TPcxGraphic back;
    LoadInto(back, bytes);
    EXPECT_TRUE(SamePixels(image, back));
    EXPECT_EQ(back.GetXDpi(), 300);
    EXPECT_EQ(back.GetYDpi(), 150);
  }
  EXPECT_EQ(GetGraphicClassForFile("a.pcc")->ClassName(), "TPcxGraphic");
}

TEST(PcxGraphicTest, WrittenLayoutPerFormat) {
  struct Case {
    int format, bitsPerPlane, planes, bytesPerLine;
    bool trailer;
  };
  // Width 45: 1 bit -> 6 bytes, 4 bits -> 23 -> 24, 8 bits -> 45 -> 46.
  const Case cases[] = {{difBlackWhite, 1, 1, 6, false}, {difGray16, 4, 1, 24, false}, {difGray256, 8, 1, 46, true},
                        {difColor16, 4, 1, 24, false},   {difColor256, 8, 1, 46, true}, {difTrueColor, 8, 3, 46, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TPcxGraphic image;
    PaintTestPicture(image, 45, 3, c.format);
    std::string bytes = Saved(image);
    EXPECT_EQ(bytes[0], 10);
    EXPECT_EQ(bytes[1], 5);
    EXPECT_EQ(bytes[3], c.bitsPerPlane);
    EXPECT_EQ(bytes[65], c.planes);
    EXPECT_EQ(At16(bytes, 66), c.bytesPerLine);
    EXPECT_EQ(At16(bytes, 8), 44);
    EXPECT_EQ(At16(bytes, 10), 2);
    EXPECT_EQ(bytes.size() > 769 && bytes[bytes.size() - 769] == 12, c.trailer);
    if (c.format == difGray16) {
      EXPECT_EQ(static_cast<uint8_t>(bytes[16 + 3 * 15]), 255);
      EXPECT_EQ(static_cast<uint8_t>(bytes[16 + 3 * 1 + 1]), 17);
    }
    if (c.format == difGray256) {
      size_t pal = bytes.size() - 768;
      EXPECT_EQ(static_cast<uint8_t>(bytes[pal + 3 * 200 + 2]), 200);
    }
  }
}

TEST(PcxGraphicTest, HeaderEdgeCases) {
  TPcxGraphic image;
  PaintTestPicture(image, 16, 4, difColor256);
  const std::string good = Saved(image);

  std::string v4 = good;
  v4[1] = 4;
  TMemoryStream stream;
  LoadBytes(stream, v4);
  EXPECT_TRUE(image.IsValidFormat(stream));
  EXPECT_EQ(LoadError<TPcxGraphic>(v4), "gbm_read_header failed.");

  std::string trailer = good;
  trailer[trailer.size() - 769] = 13;
  EXPECT_EQ(LoadError<TPcxGraphic>(trailer), "gbm_read_header failed.");

  struct Bad {
    size_t offset;
    uint8_t value;
  };
  for (const Bad& b : {Bad{0, 11}, Bad{2, 0}, Bad{65, 2}, Bad{3, 2}}) {
    std::string bad = good;
    bad[b.offset] = static_cast<char>(b.value);
    EXPECT_EQ(LoadError<TPcxGraphic>(bad), "gbm_read_header failed.") << b.offset;
  }
  std::string negative = good;
  Set16(negative, 4, 20);  // xmin above xmax
  EXPECT_EQ(LoadError<TPcxGraphic>(negative), "gbm_read_header failed.");
  EXPECT_EQ(LoadError<TPcxGraphic>(good.substr(0, 200)), "gbm_read_header failed.");

  // Version byte 3, as the print run patches it, still reads.
  std::string v3 = good;
  v3[1] = 3;
  TPcxGraphic back;
  LoadInto(back, v3);
  EXPECT_TRUE(SamePixels(image, back));

  struct Valid {
    uint8_t version, encoding, bits;
    bool valid;
  };
  for (const Valid& v : {Valid{0, 1, 1, true}, Valid{1, 1, 1, false}, Valid{5, 1, 2, true}, Valid{5, 0, 8, false},
                         Valid{6, 1, 8, false}, Valid{5, 1, 3, false}}) {
    std::string h = good;
    h[1] = static_cast<char>(v.version), h[2] = static_cast<char>(v.encoding), h[3] = static_cast<char>(v.bits);
    LoadBytes(stream, h);
    EXPECT_EQ(image.IsValidFormat(stream), v.valid) << int(v.version) << int(v.encoding) << int(v.bits);
  }
}

TEST(PcxGraphicTest, OneBitIsAlwaysBlackAndWhite) {
  TPcxGraphic image;
  PaintTestPicture(image, 16, 4, difBlackWhite);
  std::string bytes = Saved(image);
  for (int i = 0; i < 6; ++i) bytes[16 + i] = static_cast<char>(0x40 + i);  // a coloured header palette
  TPcxGraphic back;
  LoadInto(back, bytes);
  EXPECT_EQ(back.Format(), difBlackWhite);
  EXPECT_EQ(back.LogicalPalette().palPalEntry[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(back.LogicalPalette().palPalEntry[1], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_TRUE(SamePixels(image, back));

  // A (white, black) image is written with 1 as the light colour.
  TLogPalette reversed = DefaultPalette(difBlackWhite);
  std::swap(reversed.palPalEntry[0], reversed.palPalEntry[1]);
  TPcxGraphic light;
  light.NewImage(8, 1, difBlackWhite, &reversed);  // all index 0: white
  TPcxGraphic read;
  LoadInto(read, Saved(light));
  EXPECT_EQ(read.GetPixel(3, 0), 0xFFFFFFu);
}

TEST(PcxGraphicTest, RunsCrossLinesAndTruncatedDataFails) {
  // 4 x 2, 8 bits, bytes per line 4: one run of 8 bytes covers both lines.
  TPcxGraphic image;
  image.NewImage(4, 2, difColor256);
  std::string bytes = Saved(image);
  std::string crafted = bytes.substr(0, 128) + std::string("\xC8\x07", 2) + bytes.substr(bytes.size() - 769);
  TPcxGraphic back;
  LoadInto(back, crafted);
  EXPECT_EQ(back.GetPixelIndex(3, 1), 7);

  TPcxGraphic big;
  PaintTestPicture(big, 64, 64, difTrueColor);
  std::string full = Saved(big);
  EXPECT_EQ(LoadError<TPcxGraphic>(full.substr(0, full.size() / 2)), "gbm_read_data failed.");

  std::string huge = full;
  Set16(huge, 8, 65534);
  Set16(huge, 10, 65534);
  EXPECT_NE(LoadError<TPcxGraphic>(huge), "");
}

// --- BMP ---------------------------------------------------------------------------------

TEST(BitmapGraphicTest, EveryFormatRoundTripsAtItsOwnDepth) {
  const int depth[] = {1, 4, 8, 4, 8, 24};
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TBitmapGraphic image;
    PaintTestPicture(image, 23, 7, format);
    image.SetXDpi(200);
    std::string bytes = Saved(image);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(At16(bytes, 28), depth[format]);
    EXPECT_EQ(At32(bytes, 30), 0u);
    EXPECT_EQ(At32(bytes, 2), bytes.size());
    TBitmapGraphic back;
    LoadInto(back, bytes);
    EXPECT_TRUE(SamePixels(image, back));
    EXPECT_EQ(back.GetXDpi(), 200);
  }
}

TEST(BitmapGraphicTest, TwentyEntryPaletteGivesTwentyColours) {
  TLogPalette palette = DefaultPalette(difColor256);
  palette.palNumEntries = 20;
  TBitmapGraphic image;
  image.NewImage(5, 5, difColor256, &palette);
  std::string bytes = Saved(image);
  EXPECT_EQ(At32(bytes, 46), 20u);
  EXPECT_EQ(At32(bytes, 10), 54u + 80u);
}

// A bitmap file from parts: header size, fields after it, colour table and rows.
std::string MakeBmp(int width, int height, int bits, uint32_t compression, const std::string& table,
                    const std::string& pixels, uint32_t headerSize = 40, const std::string& extra = "") {
  std::string info(headerSize, '\0');
  Set32(info, 0, headerSize);
  if (headerSize == 12) {
    Set16(info, 4, static_cast<uint32_t>(width));
    Set16(info, 6, static_cast<uint32_t>(height));
    Set16(info, 8, 1);
    Set16(info, 10, static_cast<uint32_t>(bits));
  } else {
    Set32(info, 4, static_cast<uint32_t>(width));
    Set32(info, 8, static_cast<uint32_t>(height));
    Set16(info, 12, 1);
    Set16(info, 14, static_cast<uint32_t>(bits));
    Set32(info, 16, compression);
    Set32(info, 24, 2835);  // 72 dpi
    Set32(info, 28, 2835);
    if (headerSize >= 52 && !extra.empty()) info.replace(40, extra.size(), extra);
  }
  std::string afterHeader = headerSize < 52 ? extra : "";
  std::string file(14, '\0');
  file[0] = 'B', file[1] = 'M';
  uint32_t off = static_cast<uint32_t>(14 + info.size() + afterHeader.size() + table.size());
  Set32(file, 2, off + static_cast<uint32_t>(pixels.size()));
  Set32(file, 10, off);
  return file + info + afterHeader + table + pixels;
}

std::string Quad(uint8_t r, uint8_t g, uint8_t b) { return std::string{char(b), char(g), char(r), '\0'}; }

TEST(BitmapGraphicTest, OneBitWhiteBlackTableIsInvertedToBlackWhite) {
  // Row bytes 0x80: pixel 0 is entry 1 (black), the rest entry 0 (white).
  std::string bmp = MakeBmp(8, 1, 1, 0, Quad(255, 255, 255) + Quad(0, 0, 0), std::string("\x80\0\0\0", 4));
  TBitmapGraphic image;
  LoadInto(image, bmp);
  EXPECT_EQ(image.LogicalPalette().palPalEntry[0], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(image.GetPixel(0, 0), 0u);
  EXPECT_EQ(image.GetPixel(1, 0), 0xFFFFFFu);
  EXPECT_EQ(image.GetXDpi(), 72);
}

TEST(BitmapGraphicTest, OtherLayoutsThroughTheGeneralReader) {
  struct Case {
    const char* name;
    std::string bytes;
    int format;
    int x, y;
    TRgbValue expected;
  };
  std::string px32 = std::string("\x10\x20\x30\xFF", 4) + std::string("\x01\x02\x03\x00", 4);
  std::string px16 = std::string("\x00\xF8\x1F\x00", 4);  // 565: red, then blue
  std::string masks565;
  masks565.resize(12);
  Set32(masks565, 0, 0xF800);
  Set32(masks565, 4, 0x07E0);
  Set32(masks565, 8, 0x001F);
  std::string topDown = MakeBmp(1, -2, 24, 0, "", std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8));
  const Case cases[] = {
      {"32-bit", MakeBmp(2, 1, 32, 0, "", px32), difTrueColor, 0, 0, 0x302010},
      {"16-bit bit fields", MakeBmp(2, 1, 16, 3, "", px16, 40, masks565), difTrueColor, 0, 0, 0xFF0000},
      {"V5 bit fields", MakeBmp(2, 1, 16, 3, "", px16, 124, masks565), difTrueColor, 1, 0, 0x0000FF},
      {"top-down", topDown, difTrueColor, 0, 0, 0xFF0000},
      {"OS/2 header", MakeBmp(2, 1, 8, 0, std::string("\x00\x00\xFF\x00\xFF\x00", 6), std::string("\x01\0\0\0", 4), 12),
       difColor256, 0, 0, 0x00FF00},
      {"RLE8", MakeBmp(4, 2, 8, 1, Quad(0, 0, 0) + Quad(9, 9, 9),
                       std::string("\x04\x01\x00\x00\x02\x00\x00\x01\x00\x01", 10)),
       difColor256, 0, 0, 0x000000},
      {"RLE8 bottom row", MakeBmp(4, 2, 8, 1, Quad(0, 0, 0) + Quad(9, 9, 9), std::string("\x04\x01\x00\x01", 4)),
       difColor256, 3, 1, 0x090909},
      {"RLE4", MakeBmp(4, 1, 4, 2, Quad(0, 0, 0) + Quad(1, 1, 1) + Quad(2, 2, 2), std::string("\x04\x12\x00\x01", 4)),
       difColor16, 2, 0, 0x010101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmapGraphic image;
    LoadInto(image, c.bytes);
    EXPECT_EQ(image.Format(), c.format);
    EXPECT_EQ(image.GetPixel(c.x, c.y), c.expected);
  }
}

TEST(BitmapGraphicTest, HostileFilesFailCleanly) {
  std::string good = MakeBmp(4, 4, 8, 0, Quad(1, 2, 3), std::string(16, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string offset = good;
  Set32(offset, 10, 1u << 30);
  std::string colours = good;
  Set32(colours, 46, 0xFFFFFFF0u);
  std::string header = good;
  Set32(header, 14, 0x7FFFFFFF);
  std::string huge = good;
  Set32(huge, 18, 1u << 30);
  Set32(huge, 22, 1u << 30);
  std::string bits = good;
  Set16(bits, 28, 7);
  const Case cases[] = {{"truncated rows", good.substr(0, good.size() - 5)},
                        {"pixel offset past the end", offset},
                        {"header size", header},
                        {"absurd size", huge},
                        {"bit count", bits},
                        {"no header", "BM"},
                        {"RLE past the rows", MakeBmp(2, 1, 8, 1, Quad(0, 0, 0), std::string("\x00\x02\xFF\xFF\x05\x01", 6))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmapGraphic image;
    try {
      LoadInto(image, c.bytes);
    } catch (const Exception&) {
    }
  }
  EXPECT_EQ(LoadError<TBitmapGraphic>(good.substr(0, 30)), "Bitmap image is not valid");
  // A colour count above the table's room is capped.
  TBitmapGraphic capped;
  LoadInto(capped, colours);
  EXPECT_EQ(capped.GetPixel(0, 0), 0x010203u);
}

}  // namespace
}  // namespace plenor
