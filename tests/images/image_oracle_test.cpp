// Checks against outside tools: ImageMagick (convert, identify) and
// libjpeg-turbo's cjpeg/djpeg. Fixtures are generated into a temporary home.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_transforms.h"
#include "images/jpeg_graphic.h"
#include "support/temp_home.h"

extern char** environ;

namespace plenor {
namespace {

// Runs a tool from an argument vector; stdout goes to outFile when given.
int RunTool(const std::vector<std::string>& args, const std::string& outFile = "") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!outFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Netpbm files: P4 for black and white, P5 for 256 grays, P6 otherwise.
void WritePnm(const TDibGraphic& image, const std::string& file) {
  std::ofstream out(file, std::ios::binary);
  const int w = image.Width(), h = image.Height();
  if (image.Format() == difBlackWhite) {
    out << "P4\n" << w << " " << h << "\n";
    for (int y = 0; y < h; ++y) {
      std::vector<char> row((w + 7) / 8, 0);
      // PBM: 1 is black.
      for (int x = 0; x < w; ++x)
        if (image.GetPixelValue(x, y) == 0) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return;
  }
  const bool gray = image.Format() == difGray256;
  out << (gray ? "P5\n" : "P6\n") << w << " " << h << "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      TRgbValue c = image.GetPixel(x, y);
      if (gray) {
        out.put(static_cast<char>(c & 0xFF));
      } else {
        out.put(static_cast<char>(c >> 16));
        out.put(static_cast<char>(c >> 8));
        out.put(static_cast<char>(c));
      }
    }
}

struct Pnm {
  int width = 0, height = 0;
  std::vector<TRgbValue> pixels;  // RGB per pixel; black and white as 0 / 0xFFFFFF
  TRgbValue At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Pnm ReadPnm(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  Pnm pnm;
  std::string magic;
  in >> magic;
  auto number = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int v = 0;
    in >> v;
    return v;
  };
  pnm.width = number();
  pnm.height = number();
  int maxValue = magic == "P4" ? 1 : number();
  EXPECT_EQ(maxValue == 1 || maxValue == 255, true) << file;
  in.get();
  for (int y = 0; y < pnm.height; ++y) {
    if (magic == "P4") {
      std::vector<unsigned char> row((pnm.width + 7) / 8);
      in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size()));
      for (int x = 0; x < pnm.width; ++x) pnm.pixels.push_back(row[x / 8] & (0x80 >> (x % 8)) ? 0 : 0xFFFFFF);
      continue;
    }
    for (int x = 0; x < pnm.width; ++x) {
      if (magic == "P5") {
        int g = in.get();
        pnm.pixels.push_back(static_cast<TRgbValue>(g * 0x010101));
      } else {
        int r = in.get(), g = in.get(), b = in.get();
        pnm.pixels.push_back(static_cast<TRgbValue>(r << 16 | g << 8 | b));
      }
    }
  }
  return pnm;
}

class ImageOracleTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    if (!HaveTool("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  }
  std::string File(const std::string& name) { return (home.path() / name).string(); }

  // Pseudo-random pixels in the given format.
  static void Noise(TDibGraphic& image, int w, int h, int format) {
    image.NewImage(w, h, format);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        uint32_t v = seed >> 8;
        if (format == difTrueColor) {
          image.SetPixel(x, y, v & 0xFFFFFF);
        } else {
          image.SetPixelValue(x, y, format == difBlackWhite ? (v >> 3) & 1 : v & 0xFF);
        }
      }
  }

  // A smooth picture, so that small differences in sample positions stay small.
  static void Smooth(TDibGraphic& image, int w, int h) {
    image.NewImage(w, h, difTrueColor);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int r = static_cast<int>(128 + 100 * std::sin(x / 9.0));
        int g = static_cast<int>(128 + 100 * std::cos(y / 7.0));
        int b = static_cast<int>(128 + 90 * std::sin((x + y) / 11.0));
        image.SetPixel(x, y, static_cast<TRgbValue>(r << 16 | g << 8 | b));
      }
  }

  void ExpectSame(const TDibGraphic& ours, const Pnm& theirs, const std::string& label) {
    ASSERT_EQ(ours.Width(), theirs.width) << label;
    ASSERT_EQ(ours.Height(), theirs.height) << label;
    int differing = 0;
    for (int y = 0; y < theirs.height; ++y)
      for (int x = 0; x < theirs.width; ++x) differing += ours.GetPixel(x, y) != theirs.At(x, y);
    EXPECT_EQ(differing, 0) << label;
  }
};

TEST_F(ImageOracleTest, RightAngleRotationsNegateAndCropArePixelEqual) {
  struct Fixture {
    int format;
    const char* ext;
  } fixtures[] = {{difTrueColor, "ppm"}, {difGray256, "pgm"}, {difBlackWhite, "pbm"}};
  for (const auto& f : fixtures) {
    TDibGraphic source;
    Noise(source, 37, 23, f.format);
    std::string in = File(std::string("in.") + f.ext);
    WritePnm(source, in);
    struct Op {
      std::string label;
      std::vector<std::string> args;
      std::function<void(TDibGraphic&)> ours;
    } ops[] = {
        {"rotate 90", {"-rotate", "90"}, [](TDibGraphic& i) { TRotateTransform t; t.Angle = 90; t.Apply(i); }},
        {"rotate 180", {"-rotate", "180"}, [](TDibGraphic& i) { TRotateTransform t; t.Angle = 180; t.Apply(i); }},
        {"rotate 270", {"-rotate", "270"}, [](TDibGraphic& i) { TRotateTransform t; t.Angle = 270; t.Apply(i); }},
        {"negate", {"-negate"}, [](TDibGraphic& i) { TNegativeTransform t; t.Apply(i); }},
        {"crop", {"-crop", "17x3+10+10", "+repage"},
         [](TDibGraphic& i) { TCropTransform t; t.Left = 10; t.Top = 10; t.Right = 10; t.Bottom = 10; t.Apply(i); }},
    };
    for (const auto& op : ops) {
      std::string out = File(std::string("out.") + f.ext);
      std::vector<std::string> args = {"convert", in};
      args.insert(args.end(), op.args.begin(), op.args.end());
      args.push_back(out);
      ASSERT_EQ(RunTool(args), 0) << op.label;
      TDibGraphic ours;
      ours.Assign(&source);
      op.ours(ours);
      ExpectSame(ours, ReadPnm(out), op.label + " " + f.ext);
    }
  }
}

// Our resampler maps the corner pixels onto each other and keeps its
// weights unnormalised; ImageMagick maps pixel centres and normalises. On a
// smooth picture, away from the borders, enlargements agree within a mean
// of 1.5 and 6 levels at worst. Reductions widen the kernels, and the
// weight sums of the narrow kernels ripple with the sample position (about
// +-9 % for the triangle at this scale), so their limits are wider.
TEST_F(ImageOracleTest, ResamplingFiltersAgreeWithImageMagick) {
  const char* names[6] = {"Triangle", "Hermite", "Quadratic", "Spline", "Lanczos", "Mitchell"};
  const double reduceMean[6] = {8.0, 3.0, 2.0, 2.0, 2.0, 2.0};
  const int reduceWorst[6] = {40, 14, 8, 8, 8, 8};
  TDibGraphic source;
  Smooth(source, 64, 48);
  std::string in = File("smooth.ppm");
  WritePnm(source, in);
  struct Size {
    int w, h;
    bool reduce;
  } sizes[] = {{101, 77, false}, {40, 30, true}};
  for (int filter = 0; filter < 6; ++filter) {
    for (const auto& size : sizes) {
      std::string out = File("resized.ppm");
      std::string geometry = std::to_string(size.w) + "x" + std::to_string(size.h) + "!";
      ASSERT_EQ(RunTool({"convert", in, "-filter", names[filter], "-resize", geometry, out}), 0);
      Pnm theirs = ReadPnm(out);
      TResizeTransform t;
      t.Resample = true;
      t.FilterIndex = static_cast<uint8_t>(filter);
      t.Width = size.w;
      t.Height = size.h;
      TDibGraphic ours;
      t.ApplyOnDest(source, ours);
      ASSERT_EQ(theirs.width, size.w);
      double total = 0;
      int count = 0, worst = 0;
      for (int y = 4; y < size.h - 4; ++y)
        for (int x = 4; x < size.w - 4; ++x)
          for (int shift : {16, 8, 0}) {
            int d = std::abs(static_cast<int>((ours.GetPixel(x, y) >> shift) & 0xFF) -
                             static_cast<int>((theirs.At(x, y) >> shift) & 0xFF));
            total += d;
            worst = std::max(worst, d);
            ++count;
          }
      double mean = total / count;
      EXPECT_LE(mean, size.reduce ? reduceMean[filter] : 1.5) << names[filter] << " to " << geometry;
      EXPECT_LE(worst, size.reduce ? reduceWorst[filter] : 6) << names[filter] << " to " << geometry;
    }
  }
}

TEST_F(ImageOracleTest, SavedJpegIsReadByDjpegAndIdentify) {
  if (!HaveTool("djpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
  for (bool progressive : {false, true}) {
    TJpegGraphic image;
    Smooth(image, 50, 40);
    image.SetXDpi(300);
    image.SetYDpi(300);
    image.Progressive = progressive;
    std::string jpg = File("saved.jpg");
    image.SaveToFile(jpg);
    std::string info = File("info.txt");
    ASSERT_EQ(RunTool({"identify", "-format", "%w %h %x %y %U %[jpeg:colorspace]", jpg}, info), 0);
    std::string text = test::ReadFile(info);
    EXPECT_EQ(text.substr(0, text.find(" PixelsPerInch") + 14), "50 40 300 300 PixelsPerInch") << text;
    std::string ppm = File("djpeg.ppm");
    ASSERT_EQ(RunTool({"djpeg", "-pnm", "-outfile", ppm, jpg}), 0);
    TJpegGraphic back;
    back.LoadFromFile(jpg);
    ExpectSame(back, ReadPnm(ppm), progressive ? "progressive" : "baseline");
  }
}

TEST_F(ImageOracleTest, CjpegFixturesLoadAsDjpegDecodesThem) {
  if (!HaveTool("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
  struct Fixture {
    int format;
    const char* ext;
    std::vector<std::string> options;
  } fixtures[] = {
      {difTrueColor, "ppm", {}},
      {difTrueColor, "ppm", {"-progressive", "-optimize"}},
      {difTrueColor, "ppm", {"-grayscale"}},
      {difGray256, "pgm", {"-quality", "50"}},
  };
  for (const auto& f : fixtures) {
    TDibGraphic source;
    Smooth(source, 45, 31);
    if (f.format == difGray256) {
      TImageFormatTransform gray;
      gray.TargetFormat = difGray256;
      gray.Dither = false;
      gray.Apply(source);
    }
    std::string in = File(std::string("fixture.") + f.ext), jpg = File("fixture.jpg"), ppm = File("fixture.out");
    WritePnm(source, in);
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), f.options.begin(), f.options.end());
    args.insert(args.end(), {"-outfile", jpg, in});
    ASSERT_EQ(RunTool(args), 0);
    ASSERT_EQ(RunTool({"djpeg", "-pnm", "-outfile", ppm, jpg}), 0);
    TJpegGraphic ours;
    ours.LoadFromFile(jpg);
    bool gray = f.format == difGray256 || (!f.options.empty() && f.options[0] == "-grayscale");
    EXPECT_EQ(ours.Format(), gray ? difGray256 : difTrueColor);
    ExpectSame(ours, ReadPnm(ppm), std::string(f.ext) + (f.options.empty() ? "" : " " + f.options[0]));
  }
}

TEST_F(ImageOracleTest, ImageMagickCmykAndCentimetreDensityFiles) {
  // Saturated colours need no black ink, where the additive rule and
  // ImageMagick's multiplicative one agree.
  TDibGraphic source;
  source.NewImage(32, 16, difTrueColor);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      int v = x * 8;
      source.SetPixel(x, y, y < 8 ? static_cast<TRgbValue>(0xFF0000 | v << 8) : static_cast<TRgbValue>(v << 16 | 0xFF));
    }
  std::string in = File("colours.ppm"), jpg = File("cmyk.jpg"), rgb = File("cmyk.ppm");
  WritePnm(source, in);
  ASSERT_EQ(RunTool({"convert", in, "-colorspace", "CMYK", "-quality", "95", "-density", "118", "-units",
                     "PixelsPerCentimeter", jpg}),
            0);
  ASSERT_EQ(RunTool({"convert", jpg, "-colorspace", "sRGB", "-depth", "8", rgb}), 0);
  std::string info = File("cmyk.txt");
  ASSERT_EQ(RunTool({"identify", "-format", "%[colorspace]", jpg}, info), 0);
  ASSERT_EQ(test::ReadFile(info), "CMYK");
  TJpegGraphic ours;
  ours.LoadFromFile(jpg);
  EXPECT_EQ(ours.GetXDpi(), 300);  // 118 dots per centimetre
  Pnm theirs = ReadPnm(rgb);
  ASSERT_EQ(ours.Width(), theirs.width);
  int worst = 0;
  for (int y = 0; y < theirs.height; ++y)
    for (int x = 0; x < theirs.width; ++x)
      for (int shift : {16, 8, 0})
        worst = std::max(worst, std::abs(static_cast<int>((ours.GetPixel(x, y) >> shift) & 0xFF) -
                                         static_cast<int>((theirs.At(x, y) >> shift) & 0xFF)));
  EXPECT_LE(worst, 3);
}

}  // namespace
}  // namespace plenor
