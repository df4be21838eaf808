#pragma once
// Renders pages of the content writer with outside tools and compares them
// with the raster back end: qpdf checks the wrapped page, pdftoppm renders
// it without antialiasing, and the same recorded metafile is played onto
// the raster device.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pdf_test_support.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"
#include "support/oracle_run.h"
#include "support/temp_home.h"

namespace plenor::test {

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  COLORREF At(int x, int y) const {
    const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
  }
};

class RenderCompare {
 public:
  // Writes the page as a PDF file in the test's home; qpdf must find no
  // fault in it.
  std::string WritePdf(const std::string& name, const PlayedPage& page) {
    const std::string path = home.file(name).string();
    std::ofstream(path, std::ios::binary) << WrapPage(page.content, page.width, page.height);
    const auto check = RunCapture({"qpdf", "--check", path});
    EXPECT_TRUE(check.has_value()) << "qpdf --check fails for " << name;
    return path;
  }

  // pdftoppm without antialiasing, read back from its PPM output.
  Image Render(const std::string& pdf, int dpi) {
    const std::string out = home.file("render").string();
    const auto run =
        RunCapture({"pdftoppm", "-r", std::to_string(dpi), "-aa", "no", "-aaVector", "no", "-singlefile", pdf, out});
    EXPECT_TRUE(run.has_value()) << "pdftoppm fails";
    std::ifstream in(out + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    Image image;
    in >> magic >> image.width >> image.height >> max;
    in.get();
    image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    EXPECT_EQ(magic, "P6");
    return image;
  }

  // The metafile played onto the raster back end over a page of the given
  // size (0.01 mm).
  static Image Raster(const std::vector<std::uint8_t>& emf, int dpi, int pageWidth, int pageHeight) {
    const int width = pageWidth * dpi / 2540, height = pageHeight * dpi / 2540;
    RasterDevice dev(width, height, dpi);
    PlayEnhMetaFile(dev, emf, {0, 0, width, height});
    return DevicePixels(dev);
  }

  // The pixels of a raster device.
  static Image DevicePixels(const RasterDevice& dev) {
    Image image;
    image.width = dev.Image().width(), image.height = dev.Image().height();
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const COLORREF c = dev.Pixel(x, y);
        image.rgb.insert(image.rgb.end(),
                         {std::uint8_t(GetRValue(c)), std::uint8_t(GetGValue(c)), std::uint8_t(GetBValue(c))});
      }
    return image;
  }

  // The samples of an 8-bit RGB image object (a page thumbnail) of the
  // file, by its object number; empty when they are not width x height.
  static Image ImageObject(const std::string& pdf, int object, int width, int height) {
    const std::string samples =
        RunCapture({"qpdf", "--show-object=" + std::to_string(object), "--filtered-stream-data", pdf}).value_or("");
    Image image;
    if (samples.size() != std::size_t(width) * std::size_t(height) * 3) return image;
    image.width = width, image.height = height;
    image.rgb.assign(samples.begin(), samples.end());
    return image;
  }

  // Pixels of `a` without a pixel of `b` within the tolerance in their
  // 3 x 3 neighbourhood. The two rasterisers place the edge pixels of
  // curves on either side of the exact curve: where a curve runs nearly
  // level, that puts a few pixels two rows apart.
  static int Unmatched(const Image& a, const Image& b) {
    constexpr int kTolerance = 24;
    auto close = [](COLORREF p, COLORREF q) {
      return std::abs(GetRValue(p) - GetRValue(q)) <= kTolerance &&
             std::abs(GetGValue(p) - GetGValue(q)) <= kTolerance && std::abs(GetBValue(p) - GetBValue(q)) <= kTolerance;
    };
    int unmatched = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) {
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx) {
            const int bx = x + dx, by = y + dy;
            found = bx >= 0 && by >= 0 && bx < b.width && by < b.height && close(a.At(x, y), b.At(bx, by));
          }
        unmatched += !found;
      }
    return unmatched;
  }

  // Plays the metafile onto a page, checks it with qpdf and compares its
  // rendering with the raster back end's playing of the same metafile at
  // 96 and 192 dpi, with at most one pixel in `share` unmatched; answers
  // the 96-dpi rendering.
  Image Compare(const std::string& name, const std::vector<std::uint8_t>& emf, int pageWidth, int pageHeight,
                int share = 10000) {
    const PlayedPage page = PlayPage(emf);
    EXPECT_TRUE(page.messages.empty()) << name << ": " << page.messages.front();
    EXPECT_TRUE(Balanced(page.content)) << name;
    EXPECT_TRUE(PathsInOrder(page.content)) << name;
    const std::string pdf = WritePdf(name + ".pdf", page);
    Image at96;
    for (int dpi : {96, 192}) {
      const Image pdfImage = Render(pdf, dpi), rasterImage = Raster(emf, dpi, pageWidth, pageHeight);
      EXPECT_EQ(pdfImage.width, rasterImage.width) << name << " at " << dpi;
      EXPECT_EQ(pdfImage.height, rasterImage.height) << name << " at " << dpi;
      if (pdfImage.width != rasterImage.width || pdfImage.height != rasterImage.height) continue;
      const int allowed = pdfImage.width * pdfImage.height / share;
      EXPECT_LE(Unmatched(pdfImage, rasterImage), allowed)
          << name << " at " << dpi << " dpi: PDF pixels unlike the raster's";
      EXPECT_LE(Unmatched(rasterImage, pdfImage), allowed)
          << name << " at " << dpi << " dpi: raster pixels unlike the PDF's";
      if (dpi == 96) at96 = pdfImage;
    }
    return at96;
  }

  TempHome home;
};

}  // namespace plenor::test
