// TIFF files checked against libtiff's tools (tiffinfo, tiffdump, tiffcp,
// tiffcmp) and ImageMagick: the tags we write per option and format, pages,
// pixel equality of our encodings, and a matrix of files made by the tools.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "image_file_tools.h"
#include "images/image_transforms.h"
#include "images/tiff_graphic.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::HaveTool;
using test::PaintTestPicture;
using test::RunTool;
using test::ToolOutput;
using test::WritePnm;

bool HaveTools() {
  return HaveTool("tiffinfo") && HaveTool("tiffdump") && HaveTool("tiffcp") && HaveTool("tiffcmp") &&
         HaveTool("tiffset") && HaveTool("convert");
}

class TiffOracleTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "libtiff tools or ImageMagick missing";
  }
  std::string Path(const std::string& name) const { return home.file(name).string(); }
  std::string Info(const std::string& file) { return ToolOutput({"tiffinfo", file}, Path("info.txt")); }
  void Save(TTiffGraphic& image, const std::string& file) { image.SaveToFile(file); }

  // Largest difference of any channel between our image and ImageMagick's
  // decoding of the file (first page), after an optional extra operation.
  int MaxDifference(const TDibGraphic& ours, const std::string& file, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"convert", file + "[0]"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"-depth", "8", "rgb:" + Path("decoded.rgb")});
    if (RunTool(args) != 0) return 1000;
    std::string rgb = test::ReadBytes(Path("decoded.rgb"));
    if (rgb.size() != static_cast<size_t>(ours.Width()) * ours.Height() * 3) return 1001;
    int worst = 0;
    for (int y = 0; y < ours.Height(); ++y) {
      for (int x = 0; x < ours.Width(); ++x) {
        TRgbValue p = ours.GetPixel(x, y);
        const auto* q = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * ours.Width() + x) * 3;
        worst = std::max({worst, std::abs(static_cast<int>(p >> 16 & 0xFF) - q[0]),
                          std::abs(static_cast<int>(p >> 8 & 0xFF) - q[1]), std::abs(static_cast<int>(p & 0xFF) - q[2])});
      }
    }
    return worst;
  }
};

// --- Writer ------------------------------------------------------------------------------

TEST_F(TiffOracleTest, TagsPerOptionAndFormat) {
  const char* schemes[] = {"None", "PackBits", "CCITT Group 3", "CCITT Group 3", "CCITT Group 4",
                           "Deflate", "JPEG", "LZW"};
  const char* photometrics[] = {"min-is-black", "min-is-black", "min-is-black", "palette color",
                                "palette color", "RGB color"};
  for (int format = 0; format <= 5; ++format) {
    for (int option = 0; option <= 7; ++option) {
      TTiffGraphic image;
      PaintTestPicture(image, 33, 17, format);
      try {
        image.SetCompression(option);
      } catch (const EZedoduvoError&) {
        continue;
      }
      SCOPED_TRACE(std::to_string(format) + "/" + std::to_string(option));
      image.SetXDpi(200);
      image.SetYDpi(100);
      std::string file = Path("w.tif");
      Save(image, file);
      std::string info = Info(file);
      EXPECT_NE(info.find(std::string("Compression Scheme: ") + schemes[option] + "\n"), std::string::npos) << info;
      bool fax = option >= 2 && option <= 4;
      std::string photometric = format == 0 && fax ? "min-is-white" : photometrics[format];
      EXPECT_NE(info.find("Photometric Interpretation: " + photometric), std::string::npos) << info;
      EXPECT_NE(info.find(option == tcoJpeg ? "Rows/Strip: 8\n" : "Rows/Strip: 2147483647"), std::string::npos)
          << info;
      EXPECT_NE(info.find("Resolution: 200, 100 pixels/inch"), std::string::npos) << info;
      EXPECT_NE(info.find("Software: Zedoduvo Image Library"), std::string::npos);
      EXPECT_NE(info.find("DateTime: 20"), std::string::npos);
      EXPECT_NE(info.find("Subfile Type: multi-page document"), std::string::npos) << info;
      if (option == tcoCcittG3_2D) {
        EXPECT_NE(info.find("2-d encoding"), std::string::npos);
      }
      std::string dump = ToolOutput({"tiffdump", file}, Path("dump.txt"));
      EXPECT_NE(dump.find("40000 (0x9c40) ASCII (2)"), std::string::npos) << dump;
      // Colour maps are written as value << 8, which other readers scale
      // by 1/257: one level lower at most.
      if (option != tcoJpeg) {
        EXPECT_LE(MaxDifference(image, file), format == 3 || format == 4 ? 1 : 0);
      }
    }
  }
}

TEST_F(TiffOracleTest, ThreePagesAreListed) {
  TMemoryStream stream;
  for (int i = 0; i < 3; ++i) {
    TTiffGraphic page;
    PaintTestPicture(page, 16, 8 + i, i == 2 ? difTrueColor : difBlackWhite);
    if (i == 0) {
      page.SaveToStream(stream);
    } else {
      page.AppendToStream(stream);
    }
  }
  std::string file = Path("pages.tif");
  test::WriteBytes(file, test::StreamBytes(stream));
  std::string info = Info(file);
  size_t count = 0;
  for (size_t at = info.find("TIFF Directory at offset"); at != std::string::npos;
       at = info.find("TIFF Directory at offset", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 3u);
  TTiffGraphic reader;
  stream.SetPosition(0);
  EXPECT_EQ(reader.GetImageCount(stream), 3);
}

TEST_F(TiffOracleTest, OurEncodingsEqualTiffcpReferences) {
  struct Case {
    int format, option;
    const char* tiffcpCompression;
  };
  const Case cases[] = {{0, tcoCcittG3_1D, "g3"}, {0, tcoCcittG3_2D, "g3:2d"}, {0, tcoCcittG4, "g4"},
                        {0, tcoLzw, "lzw"},       {5, tcoLzw, "lzw"},         {2, tcoPackbits, "packbits"},
                        {4, tcoPackbits, "packbits"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tiffcpCompression + std::string(" ") + std::to_string(c.format));
    TTiffGraphic image;
    PaintTestPicture(image, 301, 45, c.format);
    image.SetCompression(c.option);
    std::string ours = Path("ours.tif"), plain = Path("plain.tif"), ref = Path("ref.tif");
    Save(image, ours);
    // The reference is made by libtiff's encoder from our pixels, with our
    // photometric (so the fax pages stay min-is-white).
    ASSERT_EQ(RunTool({"tiffcp", "-c", "none", ours, plain}), 0);
    ASSERT_EQ(RunTool({"tiffcp", "-c", c.tiffcpCompression, plain, ref}), 0);
    std::string out = ToolOutput({"tiffcmp", ref, ours}, Path("cmp.txt"));
    EXPECT_EQ(RunTool({"tiffcmp", ref, ours}), 0) << out;
    EXPECT_EQ(out.find("Scanline"), std::string::npos) << out;
    EXPECT_LE(MaxDifference(image, ours), c.format == 4 ? 1 : 0);
  }
}

// --- Reader ------------------------------------------------------------------------------

struct Fixture {
  const char* name;
  char base;  // 'c' colour, 'g' gray, 'b' black and white (min-is-white)
  std::vector<std::vector<std::string>> steps;  // "IN" and "OUT" are replaced
  int format;
  int option;
  int tolerance;
};

TEST_F(TiffOracleTest, FilesMadeByTheToolsDecodeAsImageMagickDoes) {
  const std::vector<Fixture> fixtures = {
      {"none rgb", 'c', {{"convert", "IN", "-depth", "8", "-compress", "none", "OUT"}}, 5, tcoNone, 0},
      {"packbits rgb", 'c', {{"convert", "IN", "-depth", "8", "-compress", "RLE", "OUT"}}, 5, tcoPackbits, 0},
      {"lzw gray", 'g', {{"convert", "IN", "-depth", "8", "-compress", "LZW", "OUT"}}, 2, tcoLzw, 0},
      {"adobe deflate", 'g', {{"convert", "IN", "-depth", "8", "-compress", "Zip", "OUT"}}, 2, tcoZLib, 0},
      {"deflate 32946", 'c', {{"tiffcp", "-c", "zip", "IN", "OUT"}}, 5, tcoZLib, 0},
      {"jpeg ycbcr", 'c', {{"convert", "IN", "-depth", "8", "-compress", "JPEG", "OUT"}}, 5, tcoJpeg, 3},
      {"jpeg gray", 'g', {{"tiffcp", "-c", "jpeg", "IN", "OUT"}}, 2, tcoJpeg, 3},
      {"g3 1d", 'b', {{"tiffcp", "-c", "g3", "IN", "OUT"}}, 0, tcoCcittG3_1D, 0},
      {"g3 2d", 'b', {{"tiffcp", "-c", "g3:2d", "IN", "OUT"}}, 0, tcoCcittG3_2D, 0},
      {"g4", 'b', {{"tiffcp", "-c", "g4", "IN", "OUT"}}, 0, tcoCcittG4, 0},
      {"g4 fill order 2", 'b', {{"tiffcp", "-f", "lsb2msb", "-c", "g4", "IN", "OUT"}}, 0, tcoCcittG4, 0},
      {"g4 tiled", 'b', {{"tiffcp", "-t", "-w", "16", "-l", "16", "-c", "g4", "IN", "OUT"}}, 0, tcoCcittG4, 0},
      {"bilevel min-is-black", 'g', {{"convert", "IN", "-threshold", "50%", "-depth", "1", "OUT"}}, 0, tcoNone, 0},
      {"min-is-white gray", 'g',
       {{"convert", "IN", "-depth", "8", "-define", "quantum:polarity=min-is-white", "OUT"}}, 2, tcoNone, 0},
      {"gray 4-bit", 'g', {{"convert", "IN", "-depth", "4", "OUT"}}, 1, tcoNone, 0},
      {"gray 16-bit", 'g', {{"convert", "IN", "-depth", "16", "OUT"}}, 2, tcoNone, 1},
      {"palette 16", 'c', {{"convert", "IN", "-colors", "16", "-type", "palette", "-depth", "4", "OUT"}}, 3, tcoNone,
       0},
      {"palette 256", 'c', {{"convert", "IN", "-colors", "200", "-type", "palette", "OUT"}}, 4, tcoNone, 1},
      {"rgba", 'c', {{"convert", "IN", "-depth", "8", "-alpha", "on", "-type", "TrueColorAlpha", "OUT"}}, 5, tcoNone,
       0},
      {"tiled rgb", 'c', {{"tiffcp", "-t", "-w", "16", "-l", "16", "IN", "OUT"}}, 5, tcoNone, 0},
      {"planar separate", 'c', {{"tiffcp", "-p", "separate", "IN", "OUT"}}, 5, tcoNone, 0},
      {"planar separate lzw", 'c', {{"tiffcp", "-p", "separate", "-c", "lzw", "IN", "OUT"}}, 5, tcoLzw, 0},
  };
  // Base pictures as plain TIFF files made by ImageMagick.
  TTiffGraphic colour, gray;
  PaintTestPicture(colour, 45, 37, difTrueColor);
  PaintTestPicture(gray, 45, 37, difGray256);
  WritePnm(colour, Path("c.ppm"));
  WritePnm(gray, Path("g.pgm"));
  ASSERT_EQ(RunTool({"convert", Path("c.ppm"), "-depth", "8", "-compress", "none", Path("c.tif")}), 0);
  ASSERT_EQ(RunTool({"convert", Path("g.pgm"), "-depth", "8", "-compress", "none", Path("g.tif")}), 0);
  ASSERT_EQ(RunTool({"convert", Path("g.pgm"), "-threshold", "50%", "-depth", "1", "-define",
                     "quantum:polarity=min-is-white", "-compress", "none", Path("b.tif")}),
            0);
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::string in = Path(std::string(1, f.base) + ".tif"), out = Path("fixture.tif");
    for (auto step : f.steps) {
      for (auto& arg : step) {
        if (arg == "IN") arg = in;
        if (arg == "OUT") arg = out;
      }
      ASSERT_EQ(RunTool(step), 0);
    }
    TTiffGraphic image;
    image.LoadFromFile(out);
    EXPECT_EQ(image.Format(), f.format);
    EXPECT_EQ(image.Compression(), f.option);
    EXPECT_LE(MaxDifference(image, out), f.tolerance);
  }
}

TEST_F(TiffOracleTest, OrientationThreeIsRotatedOnce) {
  TTiffGraphic colour;
  PaintTestPicture(colour, 21, 13, difTrueColor);
  WritePnm(colour, Path("c.ppm"));
  for (const char* layout : {"strips", "tiles"}) {
    SCOPED_TRACE(layout);
    std::string file = Path("o.tif");
    ASSERT_EQ(RunTool({"convert", Path("c.ppm"), "-depth", "8", "-compress", "none", Path("plain.tif")}), 0);
    if (std::string(layout) == "tiles") {
      ASSERT_EQ(RunTool({"tiffcp", "-t", "-w", "16", "-l", "16", Path("plain.tif"), file}), 0);
    } else {
      ASSERT_EQ(RunTool({"tiffcp", Path("plain.tif"), file}), 0);
    }
    ASSERT_EQ(RunTool({"tiffset", "-s", "274", "3", file}), 0);
    TTiffGraphic image;
    image.LoadFromFile(file);
    // The picture itself, not its stored rows, turned by 180 degrees.
    EXPECT_EQ(image.GetPixel(0, 0), colour.GetPixel(20, 12));
    EXPECT_EQ(image.GetPixel(20, 12), colour.GetPixel(0, 0));
  }
}

}  // namespace
}  // namespace plenor
