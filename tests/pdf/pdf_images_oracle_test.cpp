// Bitmaps of page metafiles written as image XObjects, read back by
// poppler: pdfimages gives back the source pixels of every bit depth, one
// image stands for many drawings of the same bitmap, JPEG qualities show
// in the quantisation tables, and pages with pictures render like the
// raster back end's playing of the same metafile.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "document_support.h"
#include "emf_builder.h"
#include "images/dib_graphic.h"
#include "images/jpeg_graphic.h"
#include "pdf/pdf_images.h"
#include "pdf_oracle.h"
#include "platform/gdi/canvas.h"
#include "render_compare.h"

namespace plenor {
namespace {

using test::TestDevice;

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(std::uint8_t(v >> (8 * k)));
}
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8));
}

// A bitmap as a metafile record carries it.
struct Dib {
  std::vector<std::uint8_t> info;  // header and colour table
  std::vector<std::uint8_t> bits;
};

Dib MakeDib(int width, int height, int bitCount, std::uint32_t compression, const std::vector<std::uint32_t>& table,
            std::vector<std::uint8_t> bits) {
  Dib d;
  Put32(d.info, 40), Put32(d.info, std::uint32_t(width)), Put32(d.info, std::uint32_t(height));
  Put16(d.info, 1), Put16(d.info, std::uint32_t(bitCount)), Put32(d.info, compression);
  Put32(d.info, std::uint32_t(bits.size())), Put32(d.info, 0), Put32(d.info, 0);
  Put32(d.info, std::uint32_t(table.size())), Put32(d.info, 0);
  for (std::uint32_t c : table) Put32(d.info, c);
  d.bits = std::move(bits);
  return d;
}

// EMR_STRETCHDIBITS (81), or with `type` 77 EMR_STRETCHBLT / 76 EMR_BITBLT.
std::vector<std::uint8_t> Record(const Dib& dib, int x, int y, int width, int height, std::uint32_t type = 81,
                                 std::uint32_t rop = 0x00CC0020) {
  std::vector<std::uint8_t> r;
  const std::uint32_t fixed = type == 81 ? 80 : type == 77 ? 108 : 100;
  const std::uint32_t size = fixed + std::uint32_t(dib.info.size() + dib.bits.size());
  Put32(r, type), Put32(r, size);
  Put32(r, 0), Put32(r, 0), Put32(r, 0), Put32(r, 0);  // bounds
  const std::uint32_t offBmi = fixed, offBits = fixed + std::uint32_t(dib.info.size());
  Put32(r, std::uint32_t(x)), Put32(r, std::uint32_t(y));
  if (type == 81) {
    Put32(r, 0), Put32(r, 0), Put32(r, 1), Put32(r, 1);  // whole-picture source, below
    Put32(r, offBmi), Put32(r, std::uint32_t(dib.info.size())), Put32(r, offBits),
        Put32(r, std::uint32_t(dib.bits.size()));
    Put32(r, 0), Put32(r, rop), Put32(r, std::uint32_t(width)), Put32(r, std::uint32_t(height));
    // The source rectangle is the whole picture.
    const auto w = std::uint32_t(dib.info[4] | dib.info[5] << 8), h = std::uint32_t(dib.info[8] | dib.info[9] << 8);
    std::memcpy(r.data() + 40, &w, 4), std::memcpy(r.data() + 44, &h, 4);
  } else {
    Put32(r, std::uint32_t(width)), Put32(r, std::uint32_t(height)), Put32(r, rop);
    Put32(r, 0), Put32(r, 0);  // source x, y
    for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) {
      std::uint32_t v;
      std::memcpy(&v, &f, 4);
      Put32(r, v);
    }
    Put32(r, 0), Put32(r, 0);  // background colour, usage
    Put32(r, offBmi), Put32(r, std::uint32_t(dib.info.size())), Put32(r, offBits),
        Put32(r, std::uint32_t(dib.bits.size()));
    if (type == 77) Put32(r, 0), Put32(r, 0);
  }
  r.insert(r.end(), dib.info.begin(), dib.info.end());
  r.insert(r.end(), dib.bits.begin(), dib.bits.end());
  return r;
}

// Rows padded to 4 bytes.
std::vector<std::uint8_t> Pixels(int width, int height, int bitCount,
                                 const std::function<std::uint32_t(int, int)>& value) {
  const std::size_t line = (std::size_t(width) * std::size_t(bitCount) + 31) / 32 * 4;
  std::vector<std::uint8_t> bits(line * std::size_t(height), 0);
  for (int row = 0; row < height; ++row) {  // bottom-up: stored row 0 is the last picture row
    std::uint8_t* p = bits.data() + line * std::size_t(row);
    const int y = height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const std::uint32_t v = value(x, y);
      if (bitCount < 8) {
        const int per = 8 / bitCount, shift = (per - 1 - x % per) * bitCount;
        p[x / per] |= std::uint8_t(v << shift);
      } else {
        for (int k = 0; k < bitCount / 8; ++k)
          p[std::size_t(x) * std::size_t(bitCount / 8) + std::size_t(k)] = std::uint8_t(v >> (8 * k));
      }
    }
  }
  return bits;
}

struct Extracted {
  std::string list;                 // pdfimages -list
  std::vector<test::Image> images;  // pdfimages output, in order
};

class PdfImagesOracle : public ::testing::Test, public test::PdfOracle, protected test::RenderCompare {
 protected:
  using test::PdfOracle::home;
  // A document of `pages` pages, each playing the records.
  std::string Document(const std::string& name, const std::vector<std::vector<std::uint8_t>>& records, int pages = 1,
                       const std::function<void(TestDevice&)>& configure = {}) {
    TestDevice device;
    if (configure) configure(device);
    device.StartDoc(612, 792, 0, 72);
    for (int p = 0; p < pages; ++p) {
      test::EmfBuilder b;
      for (const auto& r : records) b.Raw(r);
      device.StartPage(612, 792, 72, 72, 0);
      device.DrawMetafile(b.Finish(), 0);
      device.EndPage();
    }
    messages = device.messages;
    return Save(name, device.Finish());
  }
  Extracted Extract(const std::string& path) {
    Extracted e;
    e.list = test::RunCapture({"pdfimages", "-list", path}).value_or("");
    const std::string root = path + ".img";
    test::RunCapture({"pdfimages", path, root});
    for (int n = 0;; ++n) {
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "-%03d", n);
      test::Image image;
      if (!ReadNetpbm(root + suffix + ".ppm", image) && !ReadNetpbm(root + suffix + ".pbm", image)) break;
      e.images.push_back(std::move(image));
    }
    return e;
  }
  static bool ReadNetpbm(const std::string& file, test::Image& image) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string magic;
    in >> magic >> image.width >> image.height;
    int max = 1;
    if (magic == "P6") in >> max;
    in.get();
    image.rgb.clear();
    if (magic == "P6") {
      image.rgb.resize(std::size_t(image.width) * std::size_t(image.height) * 3);
      in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
      return true;
    }
    const std::size_t line = (std::size_t(image.width) + 7) / 8;
    std::vector<std::uint8_t> rows(line * std::size_t(image.height));
    in.read(reinterpret_cast<char*>(rows.data()), std::streamsize(rows.size()));
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const bool black = (rows[std::size_t(y) * line + std::size_t(x / 8)] >> (7 - x % 8)) & 1;
        image.rgb.insert(image.rgb.end(), 3, black ? 0 : 255);
      }
    return true;
  }
  // The lines of pdfimages -list after its two heading lines.
  static std::vector<std::vector<std::string>> Rows(const std::string& list) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(list);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
      if (n < 2) continue;
      std::istringstream words(line);
      std::vector<std::string> row;
      for (std::string w; words >> w;) row.push_back(w);
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> messages;
};

// 5 x 3 pictures of every depth; the expected RGB of each pixel.
TEST_F(PdfImagesOracle, PdfimagesGivesBackTheSourcePixels) {
  constexpr int W = 5, H = 3;
  std::vector<std::uint32_t> table16, table256;
  for (int i = 0; i < 16; ++i) table16.push_back(std::uint32_t(i * 0x110000 + (15 - i) * 0x11 + 0x4000));
  for (int i = 0; i < 256; ++i) table256.push_back(std::uint32_t(i << 16 | (255 - i) << 8 | (i * 7) % 256));
  auto index = [](int x, int y) { return std::uint32_t((x * 3 + y * 5) % 16); };
  auto index8 = [](int x, int y) { return std::uint32_t((x * 41 + y * 97) % 256); };
  auto rgb = [](int x, int y) { return std::uint32_t((x * 50) << 16 | (y * 80) << 8 | (x * y * 17)); };
  auto five = [](int x, int y) { return std::uint32_t((x * 6) << 10 | (y * 9 + 3) << 5 | (x + y * 4)); };
  // RLE8: every pixel an encoded run of 1, rows bottom-up, end of line and
  // end of bitmap.
  std::vector<std::uint8_t> rle;
  for (int row = 0; row < H; ++row) {
    for (int x = 0; x < W; ++x) rle.push_back(1), rle.push_back(std::uint8_t(index8(x, H - 1 - row)));
    rle.push_back(0), rle.push_back(0);
  }
  rle.back() = 1;
  struct Case {
    const char* name;
    Dib dib;
    std::function<std::uint32_t(int, int)> expected;  // 0xRRGGBB
  };
  auto from = [](const std::vector<std::uint32_t>& t, std::function<std::uint32_t(int, int)> i) {
    return [t, i](int x, int y) { return t[i(x, y)] & 0xFFFFFF; };
  };
  auto scale5 = [](std::uint32_t v) { return v * 255 / 31; };
  const Case cases[] = {
      {"1 bit",
       MakeDib(W, H, 1, 0, {0x000000, 0xFFFFFF},
               Pixels(W, H, 1, [](int x, int y) { return std::uint32_t((x + y) % 2); })),
       [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; }},
      {"4 bits", MakeDib(W, H, 4, 0, table16, Pixels(W, H, 4, index)), from(table16, index)},
      {"8 bits", MakeDib(W, H, 8, 0, table256, Pixels(W, H, 8, index8)), from(table256, index8)},
      {"8 bits RLE8", MakeDib(W, H, 8, 1, table256, rle), from(table256, index8)},
      {"16 bits", MakeDib(W, H, 16, 0, {}, Pixels(W, H, 16, five)),
       [&](int x, int y) {
         const std::uint32_t v = five(x, y);
         return scale5(v >> 10 & 31) << 16 | scale5(v >> 5 & 31) << 8 | scale5(v & 31);
       }},
      {"24 bits", MakeDib(W, H, 24, 0, {}, Pixels(W, H, 24, rgb)), rgb},
      {"32 bits", MakeDib(W, H, 32, 0, {}, Pixels(W, H, 32, [&](int x, int y) { return rgb(x, y) | 0x7F000000u; })),
       rgb},
  };
  for (const Case& c : cases) {
    const std::string path = Document(std::string(c.name) + ".pdf", {Record(c.dib, 10, 10, 50, 30)});
    EXPECT_TRUE(messages.empty()) << c.name << ": " << messages.front();
    const Extracted e = Extract(path);
    ASSERT_EQ(e.images.size(), 1u) << c.name << "\n" << e.list;
    const test::Image& image = e.images[0];
    ASSERT_EQ(image.width, W) << c.name;
    ASSERT_EQ(image.height, H) << c.name;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::uint32_t want = c.expected(x, y);
        EXPECT_EQ(image.At(x, y), RGB(want >> 16, want >> 8 & 255, want & 255)) << c.name << " at " << x << "," << y;
      }
    EXPECT_NE(Rows(e.list)[0][8], "jpeg") << c.name;
  }
}

TEST_F(PdfImagesOracle, OneLogoOnTenPagesIsOneImage) {
  auto logo = [](std::uint32_t seed) {
    return MakeDib(4, 4, 24, 0, {},
                   Pixels(4, 4, 24, [seed](int x, int y) { return std::uint32_t(x * 60 + y * seed); }));
  };
  const std::string path = Document("logo.pdf", {Record(logo(1), 0, 0, 40, 40), Record(logo(1), 50, 0, 40, 40)}, 10);
  const auto rows = Rows(Extract(path).list);
  ASSERT_EQ(rows.size(), 20u);
  for (const auto& row : rows) EXPECT_EQ(row[10], rows[0][10]) << "object of page " << row[0];
  // Also when the document is written to a file as it is made.
  const std::string file = home.file("logo_file.pdf").string();
  {
    TestDevice device;
    device.Filename = file;
    device.StartDoc(612, 792, 0, 72);
    for (int p = 0; p < 3; ++p) {
      test::EmfBuilder b;
      b.Raw(Record(logo(1), 0, 0, 40, 40)).Raw(Record(logo(1), 50, 0, 40, 40));
      device.StartPage(612, 792, 72, 72, 0);
      device.DrawMetafile(b.Finish(), 0);
      device.EndPage();
    }
    device.EndDoc();
    EXPECT_TRUE(device.messages.empty()) << device.messages.front();
  }
  Check(file);
  const auto fileRows = Rows(Extract(file).list);
  ASSERT_EQ(fileRows.size(), 6u);
  for (const auto& row : fileRows) EXPECT_EQ(row[10], fileRows[0][10]);
  // Two bitmaps of equal size and data size but other pixels are two.
  const std::string two = Document("two.pdf", {Record(logo(1), 0, 0, 40, 40), Record(logo(2), 50, 0, 40, 40)});
  const auto twoRows = Rows(Extract(two).list);
  ASSERT_EQ(twoRows.size(), 2u);
  EXPECT_NE(twoRows[0][10], twoRows[1][10]);
}

TEST_F(PdfImagesOracle, ALogoIsReusedUnderEncryptionAndTextEncodings) {
  const Dib logo =
      MakeDib(4, 4, 24, 0, {}, Pixels(4, 4, 24, [](int x, int y) { return std::uint32_t(x * 60 + y * 7); }));
  const struct {
    const char* name;
    TPxEncodeStreamMethod encoding;
    bool encrypted;
    const char* filter;
  } cases[] = {
      {"ascii85_encrypted", wpASCII85Encode, true, "/ASCII85Decode"},
      {"ascii85", wpASCII85Encode, false, "/ASCII85Decode"},
      {"hex_encrypted", wpASCIIHexEncode, true, "/ASCIIHexDecode"},
  };
  for (const auto& c : cases) {
    const std::string path = Document(std::string(c.name) + ".pdf",
                                      {Record(logo, 0, 0, 40, 40), Record(logo, 50, 0, 40, 40)}, 3, [&](TestDevice& d) {
                                        d.EncodeStreamMethod = c.encoding;
                                        if (c.encrypted) d.Encryption = {wpEncryptFile}, d.OwnerPassword = "owner";
                                      });
    EXPECT_TRUE(messages.empty()) << c.name;
    // Save checked the file with qpdf.
    EXPECT_EQ(Json(path)["encrypt"].toObject()["encrypted"].toBool(), c.encrypted) << c.name;
    const auto rows = Rows(test::RunCapture({"pdfimages", "-list", path}).value_or(""));
    ASSERT_EQ(rows.size(), 6u) << c.name;
    for (const auto& row : rows) EXPECT_EQ(row[10], rows[0][10]) << c.name << " page " << row[0];
    const std::string object = rows[0][10] + " 0";
    const std::string dict = test::RunCapture({"qpdf", "--show-object=" + object, path}).value_or("");
    EXPECT_NE(dict.find(c.filter), std::string::npos) << c.name << ": " << dict;
    const std::string samples =
        test::RunCapture({"qpdf", "--show-object=" + object, "--filtered-stream-data", "--decode-level=all", path})
            .value_or("");
    ASSERT_EQ(samples.size(), 48u) << c.name;
    EXPECT_EQ(std::uint8_t(samples[3 * 5 + 2]), 60 + 7) << c.name;  // x 1, y 1: blue
  }
}

TEST_F(PdfImagesOracle, WhiteColourZeroInvertsAMonochromeBitmap) {
  // 16 x 16, colour 0 white: a black diagonal on white.
  const Dib dib = MakeDib(16, 16, 1, 0, {0xFFFFFF, 0x000000},
                          Pixels(16, 16, 1, [](int x, int y) { return std::uint32_t(x == y); }));
  const std::string path = Document("mono.pdf", {Record(dib, 0, 0, 160, 160)});
  const Extracted e = Extract(path);
  ASSERT_EQ(e.images.size(), 1u);
  const auto row = Rows(e.list)[0];
  EXPECT_EQ(row[5], "gray");
  EXPECT_EQ(row[7], "1");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(e.images[0].At(x, y), x == y ? RGB(0, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
  // Two bytes a row: 32 bytes of samples.
  const std::string data =
      test::RunCapture({"qpdf", "--show-object=" + row[10], "--filtered-stream-data", path}).value_or("");
  EXPECT_EQ(data.size(), 32u);
}

// The luminance quantisation table of the JPEG data of an image object.
std::vector<int> LuminanceTable(const std::string& path, const std::string& object) {
  const std::string data =
      test::RunCapture({"qpdf", "--show-object=" + object, "--raw-stream-data", path}).value_or("");
  const std::size_t dqt = data.find("\xFF\xDB");
  std::vector<int> table;
  if (dqt == std::string::npos || dqt + 5 + 64 > data.size()) return table;
  for (int k = 0; k < 64; ++k) table.push_back(std::uint8_t(data[dqt + 5 + std::size_t(k)]));
  return table;
}

TEST_F(PdfImagesOracle, JpegQualityOfBitmapsAndImages) {
  const Dib dib =
      MakeDib(16, 16, 24, 0, {}, Pixels(16, 16, 24, [](int x, int y) { return std::uint32_t(x * 16 << 8 | y * 16); }));
  TestDevice device;
  device.JPEGQuality = wpJPEG_100;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  test::EmfBuilder b;
  b.Raw(Record(dib, 0, 0, 100, 100));
  device.DrawMetafile(b.Finish(), 0);
  TDibGraphic picture;
  picture.NewImage(16, 16, difTrueColor);
  picture.Fill(0x336699);
  TPxPDFImage& image = device.AddBitmapImage(picture, 0);
  const std::string imageObject = std::to_string(image.ObjectNumber());
  device.EndPage();
  const std::string path = Save("jpeg.pdf", device.Finish());
  const auto rows = Rows(Extract(path).list);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][8], "jpeg");
  // Quality 90 scales the first luminance value 16 to 3; quality 100 makes
  // every value 1.
  const std::vector<int> bitmap = LuminanceTable(path, rows[0][10]);
  ASSERT_EQ(bitmap.size(), 64u);
  EXPECT_EQ(bitmap[0], 3);
  EXPECT_EQ(LuminanceTable(path, imageObject), std::vector<int>(64, 1));
}

TEST_F(PdfImagesOracle, TransfersFillOrPaint) {
  const Dib red = MakeDib(2, 2, 24, 0, {}, Pixels(2, 2, 24, [](int, int) { return 0xFF0000u; }));
  Dib broken = red;
  broken.info[14] = 7;  // 7 bits per pixel
  const Dib none;
  // BITBLT with source bits paints them (a bitmap, not a black box); a
  // broken STRETCHBLT leaves the page without it and without a message.
  const std::string path = Document(
      "blt.pdf", {Record(red, 0, 0, 20, 20, 76), Record(broken, 30, 0, 20, 20, 77), Record(red, 60, 0, 20, 20, 77)});
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(Rows(Extract(path).list).size(), 2u);
  // A broken STRETCHDIBITS is reported as an invalid bitmap.
  Document("dib.pdf", {Record(broken, 0, 0, 20, 20)});
  EXPECT_EQ(messages, std::vector<std::string>{"2 Invalid bitmap"});
}

TEST_F(PdfImagesOracle, HostileHeadersAreRefused) {
  const Dib good =
      MakeDib(2, 2, 8, 0, std::vector<std::uint32_t>(256, 0x123456), Pixels(2, 2, 8, [](int, int) { return 1u; }));
  const struct {
    const char* name;
    std::function<void(Dib&)> spoil;
  } cases[] = {
      {"header size beyond the header bytes", [](Dib& d) { d.info[0] = 0xFF, d.info[1] = 0x03; }},
      {"header of 2000 bytes", [](Dib& d) { d.info[0] = 0xD0, d.info[1] = 0x07; }},
      {"colour table beyond the header bytes", [](Dib& d) { d.info.resize(100); }},
      {"huge size", [](Dib& d) { d.info[4] = d.info[5] = d.info[6] = 0xFF, d.info[7] = 0x0F; }},
      {"bits missing", [](Dib& d) { d.bits.resize(3); }},
      {"bit fields with 24 bits", [](Dib& d) { d.info[16] = 3, d.info[14] = 24; }},
  };
  for (const auto& c : cases) {
    Dib dib = good;
    c.spoil(dib);
    const std::string path = Document("hostile.pdf", {Record(dib, 0, 0, 20, 20)});
    EXPECT_TRUE(Rows(Extract(path).list).empty()) << c.name;
  }
}

TEST_F(PdfImagesOracle, PicturesRenderLikeTheRasterBackEnd) {
  // US Letter; logical units of 1/96 inch on the 600-dpi reference.
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  BitmapInfo info;
  info.header.biWidth = 8, info.header.biHeight = 6, info.header.biBitCount = 24;
  std::vector<std::uint8_t> bits;
  for (int row = 0; row < 6; ++row)
    for (int x = 0; x < 8; ++x)
      bits.insert(bits.end(), {std::uint8_t(x * 30), std::uint8_t(row * 40), std::uint8_t(200)});
  rec.StretchDIBits(100, 120, 240, 180, 0, 0, 8, 6, bits, info, DIB_RGB_COLORS, SRCCOPY);
  // A part of the picture, stretched.
  rec.StretchDIBits(400, 120, 200, 200, 2, 1, 4, 3, bits, info, DIB_RGB_COLORS, SRCCOPY);
  const auto emf = rec.Finish();
  TestDevice device;
  device.StartDoc(816, 1056, 0, 96);
  device.StartPage(816, 1056, 96, 96, 0);
  device.DrawMetafile(emf, 0);
  const std::string path = test::PdfOracle::Save("render.pdf", device.Finish());
  for (int dpi : {96, 192}) {
    const test::Image pdf = Render(path, dpi), raster = Raster(emf, dpi, 21590, 27940);
    ASSERT_EQ(pdf.width, raster.width);
    ASSERT_EQ(pdf.height, raster.height);
    const int allowed = pdf.width * pdf.height / 2000;
    EXPECT_LE(Unmatched(pdf, raster), allowed) << dpi;
    EXPECT_LE(Unmatched(raster, pdf), allowed) << dpi;
  }
}

// A command comment record: code, magic, rectangle, payload.
std::vector<std::uint8_t> Command(int code, Rect rect, const std::string& payload) {
  std::vector<std::uint8_t> data;
  for (std::int32_t v : {code, 120269, rect.left, rect.top, rect.right, rect.bottom, std::int32_t(payload.size())})
    Put32(data, std::uint32_t(v));
  data.insert(data.end(), payload.begin(), payload.end());
  while (data.size() % 4) data.push_back(0);
  std::vector<std::uint8_t> record;
  Put32(record, 70), Put32(record, std::uint32_t(12 + data.size())), Put32(record, std::uint32_t(data.size()));
  record.insert(record.end(), data.begin(), data.end());
  return record;
}

TEST_F(PdfImagesOracle, CommandsStoreDrawAndReuseImages) {
  TJpegGraphic jpeg;
  jpeg.NewImage(8, 4, difTrueColor);
  jpeg.Fill(0x2080C0);
  TStringStream bytes;
  jpeg.SaveToStream(bytes);
  const Dib a = MakeDib(2, 2, 24, 0, {}, Pixels(2, 2, 24, [](int, int) { return 0x00FF00u; }));
  const Dib b = MakeDib(2, 2, 24, 0, {}, Pixels(2, 2, 24, [](int, int) { return 0x0000FFu; }));
  // 3001 stores JPEG data (kind 2 in the rectangle's top, width and height
  // in its right and bottom) under "QuorvelJIF_7"; 2001 draws it. A bitmap
  // named by 512 is drawn again where the name comes back (in any case).
  const std::string path =
      Document("commands.pdf", {Command(3001, {7, 2, 8, 4}, bytes.DataString()),
                                Command(2001, {10, 10, 90, 50}, "QuorvelJIF_7"), Command(512, {}, "Logo"),
                                Record(a, 0, 100, 20, 20), Command(512, {}, "LOGO"), Record(b, 40, 100, 20, 20)});
  EXPECT_TRUE(messages.empty()) << messages.front();
  const auto rows = Rows(Extract(path).list);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][8], "jpeg");
  EXPECT_EQ(rows[0][3], "8");
  EXPECT_EQ(rows[1][10], rows[2][10]);
  // An unknown kind of data is refused.
  Document("kind.pdf", {Command(3001, {7, 99, 8, 4}, bytes.DataString())});
  EXPECT_EQ(messages, std::vector<std::string>{"2 Invalid bitmap"});
}

TEST_F(PdfImagesOracle, ThumbnailsShowFilledBoxesAndImages) {
  TestDevice device;
  device.CreateThumbnails = true;
  device.StartDoc(612, 792, 0, 72);
  for (int page = 0; page < 2; ++page) {
    device.StartPage(612, 792, 72, 72, 0);
    // The top half red on the first page; a picture on the second.
    if (page == 0) {
      device.FillRect(0, 0, 612, 396, RGB(255, 0, 0));
    } else {
      test::EmfBuilder b;
      b.Raw(Record(MakeDib(2, 2, 24, 0, {}, Pixels(2, 2, 24, [](int, int) { return 0x0000FFu; })), 0, 396, 612, 396));
      device.DrawMetafile(b.Finish(), 0);
    }
    device.EndPage();
  }
  const std::string path = Save("thumbs.pdf", device.Finish());
  const QJsonObject json = Json(path);
  const QJsonObject objects = Objects(json);
  const QJsonArray pages = json["pages"].toArray();
  ASSERT_EQ(pages.size(), 2);
  for (int page = 0; page < 2; ++page) {
    const QJsonObject dict = Dict(objects, pages[page].toObject()["object"].toString());
    const QString thumb = dict["/Thumb"].toString();
    ASSERT_FALSE(thumb.isEmpty()) << page;
    const QJsonObject image = objects["obj:" + thumb].toObject()["stream"].toObject()["dict"].toObject();
    EXPECT_EQ(image["/Width"].toInt(), 66);
    EXPECT_EQ(image["/Height"].toInt(), 85);
    const std::string samples = test::RunCapture({"qpdf", "--show-object=" + thumb.section(' ', 0, 0).toStdString(),
                                                  "--filtered-stream-data", path})
                                    .value_or("");
    ASSERT_EQ(samples.size(), 66u * 85u * 3u);
    auto at = [&](int x, int y) {
      const std::size_t i = (std::size_t(y) * 66 + std::size_t(x)) * 3;
      return RGB(std::uint8_t(samples[i]), std::uint8_t(samples[i + 1]), std::uint8_t(samples[i + 2]));
    };
    EXPECT_EQ(at(30, 10), page == 0 ? RGB(255, 0, 0) : RGB(255, 255, 255));
    int gray = 0;
    for (int y = 0; y < 85; ++y)
      for (int x = 0; x < 66; ++x) gray += at(x, y) == RGB(192, 192, 192);
    if (page == 0) {
      EXPECT_EQ(at(30, 75), RGB(255, 255, 255));
      EXPECT_EQ(gray, 0);
    } else {
      EXPECT_GT(gray, 10);  // the picture's place
    }
  }
}

TEST_F(PdfImagesOracle, PdfAFilesHaveAnSrgbOutputIntent) {
  TestDevice device;
  device.PDFAMode = wpPDFA1b;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  device.FillRect(10, 10, 100, 100, RGB(0, 128, 0));
  device.EndPage();
  const std::string path = Save("pdfa.pdf", device.Finish());
  const QJsonObject objects = Objects(Json(path));
  const QJsonObject trailer = objects["trailer"].toObject()["value"].toObject();
  const QJsonObject catalog = Dict(objects, trailer["/Root"].toString());
  const QString intents = catalog["/OutputIntents"].toString();
  ASSERT_FALSE(intents.isEmpty());
  const QJsonArray array = objects["obj:" + intents].toObject()["value"].toArray();
  ASSERT_EQ(array.size(), 1);
  const QJsonObject intent = array[0].toObject();
  EXPECT_EQ(intent["/S"].toString(), "/GTS_PDFA1");
  const QString profileRef = intent["/DestOutputProfile"].toString();
  const QJsonObject profileDict = objects["obj:" + profileRef].toObject()["stream"].toObject()["dict"].toObject();
  EXPECT_EQ(profileDict["/N"].toInt(), 3);
  const std::string profile = test::RunCapture({"qpdf", "--show-object=" + profileRef.section(' ', 0, 0).toStdString(),
                                                "--filtered-stream-data", path})
                                  .value_or("");
  // lcms2 reads the profile as an RGB display profile of version 2 named sRGB.
  cmsHPROFILE h = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
  EXPECT_LT(cmsGetProfileVersion(h), 3.0);
  char description[256] = {};
  cmsGetProfileInfoASCII(h, cmsInfoDescription, "en", "US", description, sizeof description);
  EXPECT_NE(std::string(description).find("sRGB"), std::string::npos) << description;
  cmsCloseProfile(h);
}

TEST_F(PdfImagesOracle, HatchedBrushesFillWithTilingPatterns) {
  // A rectangle of each hatch style at two zooms (logical units of 1/96
  // and 1/48 inch), each on its own page.
  for (int zoom : {96, 48}) {
    for (int style = HS_HORIZONTAL; style <= HS_DIAGCROSS; ++style) {
      EmfRecorder rec(Rect{0, 0, 21590, 27940});
      rec.SetMapMode(MM_ANISOTROPIC);
      rec.SetWindowExt(zoom, zoom);
      rec.SetViewportExt(600, 600);
      rec.SelectBrush(LogBrush{BS_HATCHED, RGB(0, 0, 200), style});
      rec.Rectangle(10, 10, 200 * zoom / 96, 200 * zoom / 96);
      TestDevice device;
      device.StartDoc(816, 1056, 0, 96);
      device.StartPage(816, 1056, 96, 96, 0);
      device.DrawMetafile(rec.Finish(), 0);
      const std::string name = "hatch" + std::to_string(zoom) + "_" + std::to_string(style);
      const std::string path = test::PdfOracle::Save(name + ".pdf", device.Finish());
      const QJsonObject objects = Objects(Json(path));
      QStringList matrix;
      for (auto it = objects.begin(); it != objects.end(); ++it) {
        const QJsonObject dict = it.value().toObject()["stream"].toObject()["dict"].toObject();
        if (dict["/Type"].toString() != "/Pattern") continue;
        EXPECT_EQ(dict["/PaintType"].toInt(), 2);
        EXPECT_EQ(dict["/XStep"].toInt(), 100);
        for (const auto& v : dict["/Matrix"].toArray()) matrix << QString::number(v.toDouble());
      }
      ASSERT_EQ(matrix.size(), 6) << name;
      // The horizontal hatch keeps its matrix at every zoom.
      if (style == HS_HORIZONTAL) {
        EXPECT_EQ(matrix.join(' ').toStdString(), "0.3 0 0 0.3 0 0") << name;
      }
      // The hatch shows: lines in the brush colour over a mostly white box.
      const test::Image page = Render(path, 96);
      int coloured = 0, white = 0;
      for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
          const COLORREF c = page.At(x, y);
          // Thin lines may come out lighter than the brush colour.
          coloured += GetBValue(c) > GetRValue(c);
          white += c == RGB(255, 255, 255);
        }
      EXPECT_GT(coloured, 50) << name;
      EXPECT_GT(white, 20 * coloured) << name;
    }
  }
}

// A pattern brush of style 70000 fills solid; each colour has its own
// pattern, made once.
TEST_F(PdfImagesOracle, SolidPatternBrushesFillInTheirColour) {
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  rec.SelectPen(LogPen{PS_NULL, 0, 0});
  const COLORREF colours[] = {RGB(200, 0, 0), RGB(0, 0, 200), RGB(200, 0, 0)};
  for (int n = 0; n < 3; ++n) {
    rec.SelectBrush(LogBrush{BS_PATTERN, colours[n], kSolidPatternStyle});
    rec.Rectangle(100 + 200 * n, 100, 250 + 200 * n, 300);
  }
  TestDevice device;
  device.CompressStreamMethod = wpCompressNone;
  device.StartDoc(816, 1056, 0, 96);
  device.StartPage(816, 1056, 96, 96, 0);
  device.DrawMetafile(rec.Finish(), 0);
  const std::string bytes = device.Finish();
  const std::string path = test::PdfOracle::Save("solid.pdf", bytes);
  const QJsonObject objects = Objects(Json(path));
  QStringList contents;
  for (auto it = objects.begin(); it != objects.end(); ++it) {
    const QJsonObject dict = it.value().toObject()["stream"].toObject()["dict"].toObject();
    if (dict["/Type"].toString() == "/Pattern") contents << it.key();
  }
  EXPECT_EQ(bytes.find("/winbrush700003"), std::string::npos);
  EXPECT_NE(bytes.find("/winbrush700001 scn"), std::string::npos);
  EXPECT_NE(bytes.find("/winbrush700002 scn"), std::string::npos);
  EXPECT_NE(bytes.find("0 0 101 101 re f"), std::string::npos);
  // Every pixel inside each box has the box's colour.
  const test::Image page = Render(path, 96);
  for (int n = 0; n < 3; ++n)
    for (int y = 110; y < 290; y += 7)
      for (int x = 110 + 200 * n; x < 240 + 200 * n; x += 7)
        ASSERT_EQ(page.At(x, y), colours[n]) << n << " " << x << "," << y;
}

// Texts mark their box in the text colour; a turned page's thumbnail is
// turned as the page is shown, 66 pixels high.
TEST_F(PdfImagesOracle, ThumbnailsShowTextsAndTurnWithThePage) {
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(72, 72);
  rec.SetViewportExt(600, 600);
  {
    TCanvas canvas(rec);
    canvas.Font().SetHeight(-40);
    canvas.Font().SetColor(RGB(0, 160, 0));
    canvas.Brush().SetStyle(bsClear);
    canvas.TextOut(300, 600, std::string_view("WWWWWWWW"));
  }
  const auto emf = rec.Finish();
  TestDevice device;
  device.CreateThumbnails = true;
  device.StartDoc(612, 792, 0, 72);
  for (int rotation : {0, 90, 270}) {
    device.Reset();  // as the export component does for every page
    device.StartPage(612, 792, 72, 72, rotation);
    device.FillRect(0, 0, 306, 198, RGB(255, 0, 0));  // the top left quarter
    device.DrawMetafile(emf, 0);
    device.EndPage();
  }
  EXPECT_TRUE(device.messages.empty()) << device.messages.front();
  const std::string path = Save("turned.pdf", device.Finish());
  const QJsonObject json = Json(path);
  const QJsonObject objects = Objects(json);
  const QJsonArray pages = json["pages"].toArray();
  ASSERT_EQ(pages.size(), 3);
  for (int page = 0; page < 3; ++page) {
    const QString thumb = Dict(objects, pages[page].toObject()["object"].toString())["/Thumb"].toString();
    const bool turned = page > 0;
    const test::Image t = ImageObject(path, thumb.section(' ', 0, 0).toInt(), turned ? 85 : 66, turned ? 66 : 85);
    ASSERT_EQ(t.width, turned ? 85 : 66) << page;
    // A point of the upright thumbnail (x, y) as the page is shown.
    auto at = [&](int x, int y) { return page == 0 ? t.At(x, y) : page == 1 ? t.At(84 - y, x) : t.At(y, 65 - x); };
    EXPECT_EQ(at(10, 10), RGB(255, 0, 0)) << page;
    EXPECT_EQ(at(50, 10), RGB(255, 255, 255)) << page;
    EXPECT_EQ(at(10, 60), RGB(255, 255, 255)) << page;
    // The text: from x 300 of 612 points, 600 to 640 of 792 points down.
    int green = 0;
    for (int y = 0; y < 85; ++y)
      for (int x = 0; x < 66; ++x) {
        if (at(x, y) != RGB(0, 160, 0)) continue;
        ++green;
        EXPECT_TRUE(x >= 31 && y >= 63 && y <= 68) << page << ": " << x << "," << y;
      }
    EXPECT_GT(green, 10) << page;
  }
}

}  // namespace
}  // namespace plenor
