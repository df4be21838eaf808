// Bitmaps made by ImageMagick (1, 4, 8, 24 bits, 16 bits with 555 and 565
// bit fields, 32 bits with bit fields behind a V5 header) read through
// ReadFromBitmapHandle, against ImageMagick's own decoding.

#include <gtest/gtest.h>

#include <cstring>

#include "../image_file_tools.h"
#include "images/gdi/image_gdi.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::HaveTool;
using test::RunTool;

uint32_t U32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The bitmap of a BMP file as the drawing layer holds it.
Dib DibOfBmpFile(const std::string& file) {
  Dib dib;
  if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return dib;
  const uint32_t bitsAt = U32At(file, 10);
  const uint32_t headerSize = U32At(file, 14);
  std::memcpy(&dib.info.header, file.data() + 14, 40);
  BitmapInfoHeader& h = dib.info.header;
  size_t colours = 14 + headerSize;
  if (h.biCompression == BI_BITFIELDS) {
    for (int i = 0; i < 3; ++i) dib.info.masks[size_t(i)] = U32At(file, 54 + 4 * size_t(i));
    if (headerSize == 40) colours += 12;
  }
  if (h.biBitCount <= 8) {
    const size_t count = h.biClrUsed ? h.biClrUsed : size_t(1) << h.biBitCount;
    for (size_t i = 0; i < count && colours + 4 * i + 4 <= bitsAt; ++i) {
      const auto* q = reinterpret_cast<const uint8_t*>(file.data()) + colours + 4 * i;
      dib.info.colors.push_back(RgbQuad{q[0], q[1], q[2], 0});
    }
  }
  dib.bits.assign(file.begin() + bitsAt, file.end());
  return dib;
}

class BitmapHandleOracleTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick missing";
  }
  std::string Path(const std::string& name) const { return home.file(name).string(); }
};

TEST_F(BitmapHandleOracleTest, ImageMagickBitmapsReadAsItDecodesThem) {
  const std::string source = Path("source.ppm");
  ASSERT_EQ(RunTool({"convert", "-size", "37x11", "gradient:#102030-#F0E0A0", "-swirl", "120", source}), 0);
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int bits;
    int format;
    int tolerance;  // 5- and 6-bit channels are widened differently
  } cases[] = {
      {"1 bit", {"-type", "bilevel", "BMP3:OUT"}, 1, difBlackWhite, 0},
      {"4 bits", {"-colors", "16", "-compress", "none", "BMP3:OUT"}, 4, difColor16, 0},
      {"8 bits", {"-colors", "200", "-compress", "none", "BMP3:OUT"}, 8, difColor256, 0},
      {"24 bits", {"-type", "TrueColor", "BMP3:OUT"}, 24, difTrueColor, 0},
      {"16 bits 555", {"-define", "bmp:subtype=RGB555", "OUT"}, 16, difTrueColor, 8},
      {"16 bits 565", {"-define", "bmp:subtype=RGB565", "OUT"}, 16, difTrueColor, 8},
      {"32 bits", {"-alpha", "set", "-define", "bmp:subtype=XRGB8888", "OUT"}, 32, difTrueColor, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("made.bmp");
    std::vector<std::string> args = {"convert", source};
    for (const std::string& o : c.options) args.push_back(o == "OUT" ? file : o == "BMP3:OUT" ? "BMP3:" + file : o);
    ASSERT_EQ(RunTool(args), 0);
    const Dib dib = DibOfBmpFile(test::ReadBytes(file));
    ASSERT_EQ(dib.info.header.biBitCount, c.bits);
    TDibGraphic image;
    ReadFromBitmapHandle(image, dib);
    EXPECT_EQ(image.Format(), c.format);
    ASSERT_EQ(RunTool({"convert", file, "-depth", "8", "rgb:" + Path("decoded.rgb")}), 0);
    EXPECT_LE(test::MaxRgbDifference(image, test::ReadBytes(Path("decoded.rgb"))), c.tolerance);
  }
}

}  // namespace
}  // namespace plenor
