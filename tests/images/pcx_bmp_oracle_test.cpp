// PCX and BMP files against netpbm (ppmtopcx, pcxtoppm, ppmtobmp, bmptopnm)
// and ImageMagick: their files decode as ImageMagick decodes them, and our
// files are read back pixel-equal by them.

#include <gtest/gtest.h>

#include "image_file_tools.h"
#include "images/bitmap_graphic.h"
#include "images/pcx_graphic.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::HaveTool;
using test::PaintTestPicture;
using test::RunTool;

class PcxBmpOracleTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"convert", "ppmtopcx", "pcxtoppm", "ppmtobmp", "bmptopnm", "ppmquant"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    }
  }
  std::string Path(const std::string& name) const { return home.file(name).string(); }
  // ImageMagick's decoding of a file as raw RGB.
  std::string Decoded(const std::string& file) {
    if (RunTool({"convert", file, "-depth", "8", "rgb:" + Path("decoded.rgb")}) != 0) return "";
    return test::ReadBytes(Path("decoded.rgb"));
  }
  // Runs steps with IN and OUT replaced.
  void Make(std::vector<std::vector<std::string>> steps, const std::string& in, const std::string& out) {
    for (auto& step : steps) {
      std::string stdoutFile;
      std::vector<std::string> args;
      for (size_t i = 0; i < step.size(); ++i) {
        std::string a = step[i] == "IN" ? in : step[i] == "OUT" ? out : step[i];
        if (a.ends_with(":OUT")) a = a.substr(0, a.size() - 3) + out;
        // Bare names of intermediate files live in the temporary home.
        if (a.find('/') == std::string::npos && (a.ends_with(".ppm") || a.ends_with(".pbm"))) a = Path(a);
        if (a == ">") {
          stdoutFile = step[i + 1] == "OUT" ? out : Path(step[i + 1]);
          break;
        }
        args.push_back(a);
      }
      ASSERT_EQ(RunTool(args, stdoutFile), 0) << args[0];
    }
  }
};

TEST_F(PcxBmpOracleTest, ToolFilesDecodeAsImageMagickDoes) {
  struct Fixture {
    const char* name;
    const char* extension;
    std::vector<std::vector<std::string>> steps;
    int format;
  };
  const std::vector<Fixture> fixtures = {
      {"ppmtopcx 24-bit", "pcx", {{"ppmtopcx", "-24bit", "IN", ">", "OUT"}}, difTrueColor},
      {"ppmtopcx 8-bit", "pcx", {{"ppmquant", "200", "IN", ">", "q.ppm"}, {"ppmtopcx", "-8bit", "q.ppm", ">", "OUT"}},
       difColor256},
      {"ppmtopcx 4 planes", "pcx", {{"ppmquant", "16", "IN", ">", "q.ppm"}, {"ppmtopcx", "q.ppm", ">", "OUT"}},
       difColor16},
      {"ppmtopcx packed 4-bit", "pcx",
       {{"ppmquant", "16", "IN", ">", "q.ppm"}, {"ppmtopcx", "-packed", "q.ppm", ">", "OUT"}}, difColor16},
      {"ppmtopcx 1-bit", "pcx", {{"convert", "IN", "-threshold", "50%", "-type", "bilevel", "b.pbm"},
                                 {"ppmtopcx", "b.pbm", ">", "OUT"}},
       difBlackWhite},
      {"magick pcx 24-bit", "pcx", {{"convert", "IN", "OUT"}}, difTrueColor},
      {"ppmtobmp 24-bit", "bmp", {{"ppmtobmp", "-bpp", "24", "IN", ">", "OUT"}}, difTrueColor},
      {"ppmtobmp 8-bit", "bmp", {{"ppmquant", "200", "IN", ">", "q.ppm"}, {"ppmtobmp", "-bpp", "8", "q.ppm", ">", "OUT"}},
       difColor256},
      {"ppmtobmp 4-bit", "bmp", {{"ppmquant", "16", "IN", ">", "q.ppm"}, {"ppmtobmp", "-bpp", "4", "q.ppm", ">", "OUT"}},
       difColor16},
      {"ppmtobmp 1-bit", "bmp", {{"convert", "IN", "-threshold", "50%", "-type", "bilevel", "b.pbm"},
                                 {"ppmtobmp", "-bpp", "1", "b.pbm", ">", "OUT"}},
       difBlackWhite},
      {"ppmtobmp OS/2", "bmp", {{"ppmtobmp", "-os2", "-bpp", "24", "IN", ">", "OUT"}}, difTrueColor},
      {"magick RLE8", "bmp", {{"convert", "IN", "-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:OUT"}},
       difColor256},
      {"magick V5 32-bit", "bmp", {{"convert", "IN", "-alpha", "on", "-type", "TrueColorAlpha", "OUT"}}, difTrueColor},
      {"magick RGB565", "bmp", {{"convert", "IN", "-define", "bmp:subtype=RGB565", "OUT"}}, difTrueColor},
  };
  TBitmapGraphic source;
  PaintTestPicture(source, 41, 23, difTrueColor);
  test::WritePnm(source, Path("in.ppm"));
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    std::string out = Path(std::string("fixture.") + f.extension);
    Make(f.steps, Path("in.ppm"), out);
    std::unique_ptr<TDibGraphic> image;
    if (std::string(f.extension) == "pcx") {
      image = std::make_unique<TPcxGraphic>();
    } else {
      image = std::make_unique<TBitmapGraphic>();
    }
    image->LoadFromFile(out);
    EXPECT_EQ(image->Format(), f.format);
    // PCX files are compared with netpbm's reader: ImageMagick takes the
    // header palette of 1-bit files for their colours. RGB565 keeps 5 or 6
    // bits, whose scaling may differ in the low bits.
    std::string reference = out;
    if (std::string(f.extension) == "pcx") {
      ASSERT_EQ(RunTool({"pcxtoppm", out}, Path("ref.ppm")), 0);
      reference = Path("ref.ppm");
    }
    EXPECT_LE(test::MaxRgbDifference(*image, Decoded(reference)), std::string(f.name) == "magick RGB565" ? 7 : 0);
  }
}

TEST_F(PcxBmpOracleTest, OurFilesReadBackPixelEqual) {
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TPcxGraphic pcx;
    PaintTestPicture(pcx, 45, 19, format);
    pcx.SaveToFile(Path("ours.pcx"));
    ASSERT_EQ(RunTool({"pcxtoppm", Path("ours.pcx")}, Path("pcx.ppm")), 0);
    EXPECT_EQ(test::MaxRgbDifference(pcx, Decoded(Path("pcx.ppm"))), 0);
    // ImageMagick takes the (zero) header palette of a 1-bit PCX for its
    // colours; netpbm and the format's readers use black and white.
    if (format != difBlackWhite) {
      EXPECT_EQ(test::MaxRgbDifference(pcx, Decoded(Path("ours.pcx"))), 0);
    }

    TBitmapGraphic bmp;
    PaintTestPicture(bmp, 45, 19, format);
    bmp.SaveToFile(Path("ours.bmp"));
    ASSERT_EQ(RunTool({"bmptopnm", Path("ours.bmp")}, Path("bmp.pnm")), 0);
    EXPECT_EQ(test::MaxRgbDifference(bmp, Decoded(Path("bmp.pnm"))), 0);
    EXPECT_EQ(test::MaxRgbDifference(bmp, Decoded(Path("ours.bmp"))), 0);
  }
}

}  // namespace
}  // namespace plenor
