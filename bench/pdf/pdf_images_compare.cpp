// Pages of images written into one PDF file, by the export component or by
// cairo, one command each (pdf_images_compare.sh runs both in one go):
// bitmap-mode pages, a true-colour page image of a US Letter page at 200,
// 300 or 600 dpi drawn as one bitmap per page (each page's image differs
// in one row, so no image stands for another), and a job whose pages each
// place the same 2 x 1 inch logo. The source pixels are made once before
// the clock starts; the writing of the pages is timed, and the peak
// memory of the process is reported beside the peak before writing.
//
//   pdf_images_compare ours KIND PAGES OUT     the export component
//   pdf_images_compare cairo KIND PAGES OUT    cairo's PDF surface
//   (KIND: page200, page300, page600 or logo)
//
// Prints "seconds SECONDS peak-kb KB before-kb KB".

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "pdf/export/pdf_export.h"

namespace plenor::bench {

// US Letter, and the page canvas's resolution.
constexpr double kWidthInches = 8.5, kHeightInches = 11;
constexpr int kCanvasDpi = 96;

// The picture: 0x00RRGGBB pixels, rows top down.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// A page as a scanner or a renderer gives it: white paper, a grey band,
// coloured boxes, rows of dark text-like strokes and a photo with noise.
Picture PageImage(int dpi) {
  Picture p;
  p.width = int(kWidthInches * dpi), p.height = int(kHeightInches * dpi);
  p.pixels.assign(std::size_t(p.width) * std::size_t(p.height), 0xFFFFFF);
  std::mt19937 random(20240131);
  auto fill = [&](int x, int y, int w, int h, std::uint32_t rgb) {
    for (int row = y; row < y + h && row < p.height; ++row)
      for (int col = x; col < x + w && col < p.width; ++col)
        p.pixels[std::size_t(row) * std::size_t(p.width) + std::size_t(col)] = rgb;
  };
  const int unit = dpi / 20;  // 1/20 inch
  fill(10 * unit, 20 * unit, 150 * unit, 6 * unit, 0xC0C0C0);
  for (int box = 0; box < 4; ++box)
    fill((10 + 38 * box) * unit, 30 * unit, 34 * unit, 12 * unit, 0xFFF0A0 - 0x203000u * box);
  std::uniform_int_distribution<int> word(2, 9), gray(0x10, 0x50);
  for (int line = 0; line < 40; ++line) {
    const int top = (46 + line * 3) * unit;
    for (int x = 10 * unit; x < 150 * unit;) {
      const int w = word(random) * unit / 2;
      const std::uint32_t g = std::uint32_t(gray(random));
      fill(x, top, w, unit * 3 / 2, g << 16 | g << 8 | g);
      x += w + unit;
    }
  }
  std::uniform_int_distribution<int> noise(-12, 12);
  for (int y = 0; y < 30 * unit; ++y)
    for (int x = 0; x < 50 * unit; ++x) {
      auto channel = [&](int base) { return std::uint32_t(std::clamp(base + noise(random), 0, 255)); };
      const std::uint32_t r = channel(40 + 200 * x / (50 * unit)), g = channel(80 + 120 * y / (30 * unit)),
                          b = channel(160);
      p.pixels[std::size_t(190 * unit + y) * std::size_t(p.width) + std::size_t(100 * unit + x)] = r << 16 | g << 8 | b;
    }
  return p;
}

// The logo: 2 x 1 inch at 300 dpi, a colour gradient with a dark frame.
Picture Logo() {
  Picture p;
  p.width = 600, p.height = 300;
  p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const bool frame = x < 8 || y < 8 || x >= p.width - 8 || y >= p.height - 8;
      p.pixels[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] =
          frame ? 0x202060 : std::uint32_t(x * 255 / p.width) << 16 | std::uint32_t(y * 255 / p.height) << 8 | 0xC0;
    }
  return p;
}

// Makes page n's picture differ from the others in its first row.
void MarkPage(Picture& p, int page) {
  for (int bit = 0; bit < 24 && bit < p.width; ++bit) p.pixels[std::size_t(bit)] = (page >> bit) & 1 ? 0 : 0xFFFFFF;
}

// Where a picture goes, in 1/96 inch: the whole page, or the logo at the
// top right.
struct Place {
  int x, y, w, h;
};
Place PlaceOf(const std::string& kind) {
  if (kind == "logo") return {560, 48, 192, 96};
  return {0, 0, int(kWidthInches * kCanvasDpi), int(kHeightInches * kCanvasDpi)};
}

// The bitmap bits of a picture: 24 bits, rows bottom up, 4-byte aligned.
void DibBits(const Picture& p, std::vector<std::uint8_t>& bits) {
  const std::size_t line = (std::size_t(p.width) * 3 + 3) / 4 * 4;
  bits.assign(line * std::size_t(p.height), 0);
  for (int y = 0; y < p.height; ++y) {
    std::uint8_t* row = bits.data() + line * std::size_t(p.height - 1 - y);
    const std::uint32_t* in = p.pixels.data() + std::size_t(y) * std::size_t(p.width);
    for (int x = 0; x < p.width; ++x, row += 3)
      row[0] = std::uint8_t(in[x]), row[1] = std::uint8_t(in[x] >> 8), row[2] = std::uint8_t(in[x] >> 16);
  }
}

__attribute__((noinline)) void WriteOurs(const std::string& kind, Picture& picture, int pages,
                                         const std::string& file) {
  TPxPDFPrinter pdf;
  pdf.Filename = file;
  pdf.BeginDoc();
  const Place place = PlaceOf(kind);
  BitmapInfo info;
  info.header.biWidth = picture.width, info.header.biHeight = picture.height, info.header.biBitCount = 24;
  std::vector<std::uint8_t> bits;
  for (int page = 0; page < pages; ++page) {
    // Part of the writing, as a caller of the writer has its page as a
    // bitmap of its own.
    if (kind != "logo" || page == 0) {
      if (kind != "logo") MarkPage(picture, page);
      DibBits(picture, bits);
    }
    pdf.StartPage(int(kWidthInches * kCanvasDpi), int(kHeightInches * kCanvasDpi), kCanvasDpi, kCanvasDpi, 0);
    pdf.Canvas().Handle().StretchDIBits(place.x, place.y, place.w, place.h, 0, 0, picture.width, picture.height, bits,
                                        info);
    pdf.EndPage();
  }
  pdf.EndDoc();
}

__attribute__((noinline)) void WriteCairo(const std::string& kind, Picture& picture, int pages,
                                          const std::string& file) {
  cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), kWidthInches * 72, kHeightInches * 72);
  cairo_t* cr = cairo_create(surface);
  const Place place = PlaceOf(kind);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, picture.width);
  cairo_surface_t* image = nullptr;
  for (int page = 0; page < pages; ++page) {
    if (kind != "logo" || page == 0) {
      if (kind != "logo") MarkPage(picture, page);
      if (image) cairo_surface_destroy(image);
      image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
      unsigned char* data = cairo_image_surface_get_data(image);
      for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + std::size_t(y) * std::size_t(picture.width), picture.width,
                    reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * std::size_t(stride)));
      cairo_surface_mark_dirty(image);
    }
    cairo_save(cr);
    cairo_scale(cr, 72.0 / kCanvasDpi, 72.0 / kCanvasDpi);
    cairo_translate(cr, place.x, place.y);
    cairo_scale(cr, double(place.w) / picture.width, double(place.h) / picture.height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  if (image) cairo_surface_destroy(image);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace plenor::bench

int main(int argc, char** argv) {
  using namespace plenor::bench;
  const std::string command = argc == 5 ? argv[1] : "", kind = argc == 5 ? argv[2] : "";
  const int dpi = kind == "page200" ? 200 : kind == "page300" ? 300 : kind == "page600" ? 600 : 0;
  if ((command != "ours" && command != "cairo") || (dpi == 0 && kind != "logo")) {
    std::fprintf(stderr, "usage: pdf_images_compare ours|cairo page200|page300|page600|logo PAGES OUT\n");
    return 2;
  }
  const int pages = std::stoi(argv[3]);
  Picture picture = dpi ? PageImage(dpi) : Logo();
  const long before = PeakKilobytes();
  const auto start = std::chrono::steady_clock::now();
  if (command == "ours")
    WriteOurs(kind, picture, pages, argv[4]);
  else
    WriteCairo(kind, picture, pages, argv[4]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("seconds %.3f peak-kb %ld before-kb %ld\n", took.count(), PeakKilobytes(), before);
  return 0;
}
