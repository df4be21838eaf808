#include "images/pcx_bmp_codec.h"
#include "platform/codepage/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "images/image_limits.h"
#include "images/image_transforms.h"
#include "images/little_endian.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {

// A codec failure: where in the data (-1: nowhere in particular) and what
// was wrong. The bridge raises it under its own message.
struct CodecError {
  int64_t offset;
  std::string detail;
};

[[noreturn]] void Fail(int64_t offset, std::string detail) { throw CodecError{offset, std::move(detail)}; }

std::string Number(int64_t value) { return std::to_string(value); }

// The bridge's message for a codec failure, with the place: the stream's
// file when it has one, the offset and what was wrong.
EBmxError BridgeError(const char* text, const CodecError& e, const TStream& stream) {
  return EBmxError(text, TFilePlace{stream.FileName(), e.offset, 0, e.detail});
}

enum class Codec { Pcx, Bmp };

Codec CodecFor(std::string_view fileName) {
  size_t dot = fileName.rfind('.');
  const std::string ext = AsciiLowerCase(dot == std::string_view::npos ? "" : fileName.substr(dot + 1));
  if (ext == "pcx" || ext == "pcc") return Codec::Pcx;
  if (ext == "bmp" || ext == "dib" || ext == "rle") return Codec::Bmp;
  throw EBmxError("gbm_guess_filetype failed.",
                  TFilePlace{"", -1, 0, "no codec for \"" + std::string(fileName) + "\""});
}

bool HasOption(std::string_view options, std::string_view name) {
  size_t start = 0;
  while (start <= options.size()) {
    size_t end = options.find_first_of(", ", start);
    if (end == std::string_view::npos) end = options.size();
    if (options.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

// Buffered byte reader for the run-length decoders.
class ByteReader {
 public:
  explicit ByteReader(TStream& stream) : stream_(stream), offset_(stream.Position()) {}
  // -1 at the end of the data.
  int Next() {
    if (pos_ == count_) {
      count_ = static_cast<size_t>(std::max<int64_t>(0, stream_.Read(buffer_, sizeof buffer_)));
      pos_ = 0;
      if (count_ == 0) return -1;
    }
    ++offset_;
    return buffer_[pos_++];
  }
  // The next byte; the end of the data fails, naming `what` it cut short.
  uint8_t Must(const char* what) {
    int b = Next();
    if (b < 0) Fail(offset_, std::string("the data ends in ") + what);
    return static_cast<uint8_t>(b);
  }
  // Offset of the next byte in the stream.
  int64_t Offset() const { return offset_; }

 private:
  TStream& stream_;
  int64_t offset_;
  uint8_t buffer_[16384];
  size_t pos_ = 0, count_ = 0;
};

// Reads count bytes of `what`; fewer fail at the offset they started at.
void ReadExact(TStream& stream, void* buffer, int64_t count, const char* what) {
  if (count == 0) return;  // an empty vector's buffer may be null
  const int64_t at = stream.Position();
  const int64_t got = stream.Read(buffer, count);
  if (got != count) {
    Fail(at, std::string("the data ends in ") + what + " (" + Number(got) + " of " + Number(count) + " bytes)");
  }
}

struct Decoded {
  int width = 0, height = 0, bits = 0;
  TLogPalette palette;
};

int FormatOfBits(int bits) {
  switch (bits) {
    case 1:
      return difBlackWhite;
    case 4:
      return difColor16;
    case 8:
      return difColor256;
    case 24:
      return difTrueColor;
    default:
      throw EBmxError("Internal error: Invalid image format", TFilePlace{"", -1, 0, Number(bits) + " bits per pixel"});
  }
}

void ReportRows(TDibGraphic& image, int done, int total) {
  if (image.OnPercentDone) image.OnPercentDone(&image, total > 0 ? done * 100 / total : 100);
}

// --- PCX -------------------------------------------------------------------------------

struct PcxHeader {
  uint8_t raw[128];
  int bitsPerPlane = 0, planes = 0, bytesPerLine = 0;
};

PcxHeader ReadPcxHeader(TStream& stream, Decoded& d) {
  PcxHeader h;
  const int64_t start = stream.Position();
  ReadExact(stream, h.raw, 128, "the PCX header");
  const uint8_t* r = h.raw;
  if (r[0] != 10) Fail(start, "no PCX signature (the first byte is " + Number(r[0]) + ", not 10)");
  if (r[1] == 4 || r[1] > 5) Fail(start + 1, "PCX version " + Number(r[1]) + " is not supported");
  if (r[2] != 1) Fail(start + 2, "encoding " + Number(r[2]) + " is not run-length encoding (1)");
  h.bitsPerPlane = r[3];
  h.planes = r[65];
  h.bytesPerLine = U16(r + 66);
  const int pair = h.bitsPerPlane * 16 + h.planes;
  switch (pair) {
    case 0x11: d.bits = 1; break;
    case 0x14: d.bits = 4; break;
    case 0x41: d.bits = 4; break;
    case 0x81: d.bits = 8; break;
    case 0x83: d.bits = 24; break;
    default:
      Fail(start + 3, Number(h.bitsPerPlane) + " bits per plane in " + Number(h.planes) +
                          (h.planes == 1 ? " plane" : " planes") + " is not supported");
  }
  int xmin = U16(r + 4), ymin = U16(r + 6), xmax = U16(r + 8), ymax = U16(r + 10);
  if (xmax < xmin || ymax < ymin) {
    Fail(start + 4, "the image window (" + Number(xmin) + ", " + Number(ymin) + ") to (" + Number(xmax) + ", " +
                        Number(ymax) + ") is inverted");
  }
  d.width = xmax - xmin + 1;
  d.height = ymax - ymin + 1;
  // A line shorter than the image row leaves the rest of the row empty.
  if (h.bytesPerLine == 0) Fail(start + 66, "0 bytes per line");
  return h;
}

void ReadPcxPalette(TStream& stream, int64_t start, const PcxHeader& h, Decoded& d) {
  d.palette.palVersion = 0x300;
  if (d.bits == 1) {
    d.palette.palNumEntries = 2;
    d.palette.palPalEntry[1] = TPaletteEntry{255, 255, 255, 0};
  } else if (d.bits == 4) {
    d.palette.palNumEntries = 16;
    for (int i = 0; i < 16; ++i) {
      const uint8_t* e = h.raw + 16 + 3 * i;
      d.palette.palPalEntry[i] = TPaletteEntry{e[0], e[1], e[2], 0};
    }
  } else if (d.bits == 8) {
    const int64_t size = stream.Size();
    if (size - start < 128 + 769) Fail(size, "no room for the 256-colour palette at the end");
    stream.Seek(size - 769, TSeekOrigin::soBeginning);
    uint8_t trailer[769];
    ReadExact(stream, trailer, sizeof trailer, "the 256-colour palette");
    if (trailer[0] != 12) {
      Fail(size - 769, "the palette mark is " + Number(trailer[0]) + ", not 12 (corrupt file trailer)");
    }
    d.palette.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) {
      const uint8_t* e = trailer + 1 + 3 * i;
      d.palette.palPalEntry[i] = TPaletteEntry{e[0], e[1], e[2], 0};
    }
    stream.Seek(start + 128, TSeekOrigin::soBeginning);
  }
}

void ReadPcxData(TStream& stream, const PcxHeader& h, bool trunc, TDibGraphic& image) {
  ByteReader in(stream);
  const int width = image.Width(), height = image.Height();
  const int planeBytes = h.bytesPerLine;
  std::vector<uint8_t> line(static_cast<size_t>(planeBytes) * h.planes);
  int pending = 0;  // rest of a run carried into the next line
  uint8_t pendingByte = 0;
  for (int y = 0; y < height; ++y) {
    size_t filled = 0;
    for (int p = 0; p < h.planes; ++p) {
      size_t end = filled + static_cast<size_t>(planeBytes);
      while (filled < end) {
        if (pending == 0) {
          uint8_t b = in.Must("the run-length pixels");
          if ((b & 0xC0) == 0xC0) {
            pending = b & 0x3F;
            pendingByte = in.Must("a run");
          } else {
            pending = 1;
            pendingByte = b;
          }
        }
        while (pending > 0 && filled < end) {
          line[filled++] = pendingByte;
          --pending;
        }
        if (trunc && filled == end) pending = 0;
      }
    }
    uint8_t* row = image.ScanLine(y);
    const size_t rowBytes = static_cast<size_t>((static_cast<int64_t>(width) * (h.bitsPerPlane * h.planes) + 7) / 8);
    if (h.planes == 1) {
      std::memcpy(row, line.data(), std::min<size_t>(rowBytes, static_cast<size_t>(planeBytes)));
    } else if (h.planes == 4) {
      // Four 1-bit planes: plane 0 is the lowest bit of each nibble.
      const int usable = std::min(width, planeBytes * 8);
      for (int x = 0; x < usable; ++x) {
        int value = 0;
        for (int p = 0; p < 4; ++p) {
          value |= ((line[static_cast<size_t>(p) * planeBytes + x / 8] >> (7 - x % 8)) & 1) << p;
        }
        image.SetPixelIndex(x, y, value);
      }
    } else {
      const int usable = std::min(width, planeBytes);
      for (int x = 0; x < usable; ++x) {
        row[3 * x + 2] = line[x];
        row[3 * x + 1] = line[static_cast<size_t>(planeBytes) + x];
        row[3 * x] = line[2 * static_cast<size_t>(planeBytes) + x];
      }
    }
    ReportRows(image, y + 1, height);
  }
}

void PcxEncodeLine(const uint8_t* data, size_t count, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < count) {
    uint8_t b = data[i];
    size_t run = 1;
    while (i + run < count && run < 63 && data[i + run] == b) ++run;
    if (run > 1 || b >= 0xC0) {
      out.push_back(static_cast<uint8_t>(0xC0 + run));
      out.push_back(b);
    } else {
      out.push_back(b);
    }
    i += run;
  }
}

int Brightness(const TPaletteEntry& e) { return 30 * e.peRed + 60 * e.peGreen + 10 * e.peBlue; }

void WritePcx(TStream& stream, TDibGraphic& image, int bits) {
  const int width = image.Width(), height = image.Height();
  const TLogPalette& pal = image.LogicalPalette();
  const int bitsPerPlane = bits == 24 ? 8 : bits;
  const int planes = bits == 24 ? 3 : 1;
  int bytesPerLine = (bitsPerPlane * width + 7) / 8;
  bytesPerLine += bytesPerLine & 1;
  uint8_t h[128] = {};
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bitsPerPlane);
  Put16(h + 8, static_cast<uint32_t>(width - 1));
  Put16(h + 10, static_cast<uint32_t>(height - 1));
  if (bits == 4) {
    for (int i = 0; i < 16 && i < pal.palNumEntries; ++i) {
      h[16 + 3 * i] = pal.palPalEntry[i].peRed;
      h[17 + 3 * i] = pal.palPalEntry[i].peGreen;
      h[18 + 3 * i] = pal.palPalEntry[i].peBlue;
    }
  }
  h[65] = static_cast<uint8_t>(planes);
  Put16(h + 66, static_cast<uint32_t>(bytesPerLine));
  Put16(h + 68, 1);
  const int64_t start = stream.Position();
  if (stream.Write(h, 128) != 128) Fail(start, "the header cannot be written");

  // 1 must be the light colour in a 1-bit file.
  const bool invert = bits == 1 && pal.palNumEntries >= 2 && Brightness(pal.palPalEntry[1]) < Brightness(pal.palPalEntry[0]);
  std::vector<uint8_t> plane(static_cast<size_t>(bytesPerLine));
  std::vector<uint8_t> out;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image.ScanLine(y);
    out.clear();
    for (int p = 0; p < planes; ++p) {
      std::fill(plane.begin(), plane.end(), 0);
      if (bits == 24) {
        for (int x = 0; x < width; ++x) plane[x] = row[3 * x + 2 - p];
      } else {
        size_t n = std::min<size_t>(plane.size(), static_cast<size_t>(image.ScanLineSize()));
        std::memcpy(plane.data(), row, n);
        if (invert) {
          for (auto& b : plane) b = static_cast<uint8_t>(~b);
        }
      }
      PcxEncodeLine(plane.data(), plane.size(), out);
    }
    const int64_t at = stream.Position();
    if (stream.Write(out.data(), static_cast<int64_t>(out.size())) != static_cast<int64_t>(out.size())) {
      Fail(at, "row " + Number(y) + " cannot be written");
    }
    ReportRows(image, y + 1, height);
  }
  if (bits == 8) {
    uint8_t trailer[769] = {12};
    for (int i = 0; i < 256 && i < pal.palNumEntries; ++i) {
      trailer[1 + 3 * i] = pal.palPalEntry[i].peRed;
      trailer[2 + 3 * i] = pal.palPalEntry[i].peGreen;
      trailer[3 + 3 * i] = pal.palPalEntry[i].peBlue;
    }
    const int64_t at = stream.Position();
    if (stream.Write(trailer, sizeof trailer) != static_cast<int64_t>(sizeof trailer)) {
      Fail(at, "the palette cannot be written");
    }
  }
}

// --- BMP -------------------------------------------------------------------------------

struct BmpInfo {
  int64_t start = 0;  // the "BM" file header
  uint32_t offBits = 0, headerSize = 0, compression = 0;
  int32_t width = 0, height = 0;
  int bits = 0;
  uint32_t masks[3] = {};
  bool topDown = false;
  std::vector<TPaletteEntry> colours;
};

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// Reads the headers and colour table. Strict: the codec's rules (1, 4, 8
// and 24 bits, no bit fields, bottom-up); otherwise the general reader's.
BmpInfo ReadBmpHeaders(TStream& stream, bool strict) {
  BmpInfo info;
  info.start = stream.Position();
  const int64_t size = stream.Size();
  uint8_t fh[14];
  ReadExact(stream, fh, 14, "the bitmap file header");
  if (fh[0] == 'B' && fh[1] == 'A') {  // bitmap array: the first image
    info.start += 14;
    ReadExact(stream, fh, 14, "the bitmap file header");
  }
  if (fh[0] != 'B' || fh[1] != 'M') {
    Fail(info.start, "no BMP signature (the data starts with " + Number(fh[0]) + " " + Number(fh[1]) + ", not \"BM\")");
  }
  info.offBits = U32(fh + 10);
  const int64_t at = info.start + 14;  // the information header
  uint8_t ih[124] = {};
  ReadExact(stream, ih, 4, "the bitmap information header");
  info.headerSize = U32(ih);
  const uint32_t hs = info.headerSize;
  bool known = strict ? (hs == 12 || (hs >= 16 && hs <= 64 && (hs % 4 == 0 || hs == 42 || hs == 46)))
                      : (hs == 12 || (hs >= 16 && hs <= 124));
  if (!known) Fail(at, "an information header of " + Number(hs) + " bytes is not supported");
  ReadExact(stream, ih + 4, hs - 4, "the bitmap information header");
  int planes = 0;
  const bool core = hs == 12;
  if (core) {
    info.width = U16(ih + 4);
    info.height = U16(ih + 6);
    planes = U16(ih + 8);
    info.bits = U16(ih + 10);
  } else {
    info.width = static_cast<int32_t>(U32(ih + 4));
    info.height = static_cast<int32_t>(U32(ih + 8));
    planes = U16(ih + 12);
    info.bits = U16(ih + 14);
    if (hs >= 20) info.compression = U32(ih + 16);
  }
  if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN) {
    Fail(at + 4, "the image size " + Number(info.width) + " x " + Number(info.height) + " is not valid");
  }
  if (info.height < 0) {
    if (strict) Fail(at + 8, "rows stored top down");
    info.topDown = true;
    info.height = -info.height;
  }
  if (planes != 1) Fail(at + (core ? 8 : 12), Number(planes) + " planes, not 1");
  const int b = info.bits;
  if (strict ? (b != 1 && b != 4 && b != 8 && b != 24) : (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)) {
    Fail(at + (core ? 10 : 14), Number(b) + " bits per pixel is not supported");
  }
  const uint32_t c = info.compression;
  bool rleOk = (c == kBiRle8 && b == 8) || (c == kBiRle4 && b == 4);
  bool fieldsOk = !strict && c == kBiBitfields && (b == 16 || b == 32);
  if (c != kBiRgb && !rleOk && !fieldsOk) {
    Fail(at + 16, "compression " + Number(c) + " is not supported with " + Number(b) + " bits per pixel");
  }
  if (info.topDown && c != kBiRgb && c != kBiBitfields) Fail(at + 16, "compressed rows stored top down");
  CheckImageSize(info.width, info.height, b <= 8 ? b : 24);

  if (b == 16 || b == 32) {
    if (c == kBiBitfields) {
      if (hs >= 52) {
        for (int i = 0; i < 3; ++i) info.masks[i] = U32(ih + 40 + 4 * i);
      } else {
        uint8_t m[12];
        ReadExact(stream, m, 12, "the colour masks");
        for (int i = 0; i < 3; ++i) info.masks[i] = U32(m + 4 * i);
      }
    } else if (b == 16) {
      info.masks[0] = 0x7C00, info.masks[1] = 0x03E0, info.masks[2] = 0x001F;
    } else {
      info.masks[0] = 0xFF0000, info.masks[1] = 0xFF00, info.masks[2] = 0xFF;
    }
  }
  if (b <= 8) {
    const uint32_t maxColours = 1u << b;
    uint32_t used = hs >= 36 ? U32(ih + 32) : 0;
    if (used == 0 || used > maxColours) used = maxColours;
    const int entrySize = core ? 3 : 4;
    // Only the entries that lie before the pixels (and in the file) are read.
    int64_t tableStart = stream.Position();
    int64_t room = (info.offBits > 0 ? info.start + info.offBits : size) - tableStart;
    int64_t entries = std::clamp<int64_t>(std::min<int64_t>(used, room / entrySize), 0, maxColours);
    std::vector<uint8_t> table(static_cast<size_t>(entries * entrySize));
    ReadExact(stream, table.data(), static_cast<int64_t>(table.size()), "the colour table");
    for (int64_t i = 0; i < entries; ++i) {
      const uint8_t* e = table.data() + i * entrySize;
      info.colours.push_back(TPaletteEntry{e[2], e[1], e[0], 0});
    }
    if (info.colours.empty()) Fail(tableStart, "no room for a colour table before the pixels");
  }
  if (info.offBits == 0) info.offBits = static_cast<uint32_t>(stream.Position() - info.start);
  if (info.start + static_cast<int64_t>(info.offBits) > size) {
    Fail(info.start + 10, "the pixels' offset " + Number(info.offBits) + " lies past the end of the data");
  }
  return info;
}

// Run-length pixels (RLE8, RLE4) from the bottom row up. Every run, literal
// run and delta must start inside the image or the padding of its row, as
// encoders write whole padded rows (the position is kept in 64 bits so that
// no run of data can wrap it); pixels beyond the image's width are cut off,
// and an end of line past the top row ends the image.
void DecodeBmpRle(TStream& stream, const BmpInfo& info, TDibGraphic& image) {
  ByteReader in(stream);
  const int64_t width = info.width, height = info.height;
  const bool four = info.compression == kBiRle4;
  const int64_t rowEnd = DibScanLineSize(width, info.bits) * 8 / info.bits;
  int64_t x = 0, yb = 0;  // yb counts rows from the bottom
  auto where = [&] { return "column " + Number(x) + " of row " + Number(yb) + " from the bottom"; };
  auto inside = [&](int64_t at, const char* what) {
    if (x >= rowEnd) {
      Fail(at, std::string(what) + " starts at " + where() + ", past the end of the row (" + Number(width) +
                   " pixels, padded to " + Number(rowEnd) + ")");
    }
  };
  auto put = [&](int64_t column, int value) {
    if (column < width) image.SetPixelIndex(static_cast<int>(column), static_cast<int>(height - 1 - yb), value);
  };
  for (;;) {
    const int64_t at = in.Offset();
    int count = in.Next();
    if (count < 0) Fail(at, "the run-length data ends before its end-of-bitmap mark");
    int value = in.Must("a run");
    if (count > 0) {
      inside(at, "a run");
      for (int i = 0; i < count; ++i) put(x + i, four ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
      x += count;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      if (++yb >= height) return;
    } else if (value == 1) {  // end of bitmap
      return;
    } else if (value == 2) {  // delta
      x += in.Must("a delta");
      yb += in.Must("a delta");
      if (x > rowEnd || yb >= height) {
        Fail(at, "a delta moves to " + where() + ", outside the " + Number(width) + " x " + Number(height) + " image");
      }
    } else {  // literal run, padded to a 16-bit boundary
      inside(at, "a literal run");
      int bytes = four ? (value + 1) / 2 : value;
      int b = 0;
      for (int i = 0; i < value; ++i) {
        if (!four || i % 2 == 0) b = in.Must("a literal run");
        put(x + i, four ? (i % 2 == 0 ? b >> 4 : b & 15) : b);
      }
      x += value;
      if (bytes & 1) in.Must("a literal run");
    }
    if (yb % 16 == 0) ReportRows(image, static_cast<int>(yb), static_cast<int>(height));
  }
}

int MaskShift(uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

uint8_t Channel(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  const int shift = MaskShift(mask);
  const uint32_t max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / (max ? max : 1));
}

void DecodeBmpRows(TStream& stream, const BmpInfo& info, TDibGraphic& image) {
  const int width = info.width, height = info.height;
  const int64_t fileRow = DibScanLineSize(width, info.bits);
  const int64_t left = stream.Size() - stream.Position();
  if (left < fileRow * height) {
    Fail(stream.Position(), "the rows need " + Number(fileRow * height) + " bytes, the data holds " + Number(left));
  }
  std::vector<uint8_t> line(static_cast<size_t>(fileRow));
  for (int i = 0; i < height; ++i) {
    ReadExact(stream, line.data(), fileRow, "a row");
    const int y = info.topDown ? i : height - 1 - i;
    uint8_t* row = image.ScanLine(y);
    if (info.bits != 16 && info.bits != 32) {
      std::memcpy(row, line.data(), static_cast<size_t>(std::min<int64_t>(fileRow, image.ScanLineSize())));
    } else {
      const int bytes = info.bits / 8;
      for (int x = 0; x < width; ++x) {
        uint32_t v = bytes == 2 ? U16(&line[2 * x]) : U32(&line[4 * static_cast<size_t>(x)]);
        row[3 * x + 2] = Channel(v, info.masks[0]);
        row[3 * x + 1] = Channel(v, info.masks[1]);
        row[3 * x] = Channel(v, info.masks[2]);
      }
    }
    ReportRows(image, i + 1, height);
  }
}

// Reads headers, palette and pixels of a BMP into the image.
void ReadBmp(TStream& stream, TDibGraphic& image, bool strict, bool fileOrder, bool& headerRead) {
  headerRead = false;
  BmpInfo info = ReadBmpHeaders(stream, strict);
  headerRead = true;
  TLogPalette palette;
  palette.palVersion = 0x300;
  bool invert = false;
  if (info.bits <= 8) {
    const size_t n = std::min<size_t>(info.colours.size(), 256);
    palette.palNumEntries = static_cast<uint16_t>(n);
    for (size_t i = 0; i < n; ++i) palette.palPalEntry[i] = info.colours[i];
    if (info.bits == 1 && fileOrder && n == 2) {
      const TPaletteEntry& second = palette.palPalEntry[1];
      if (second.peRed == 0 && second.peGreen == 0 && second.peBlue == 0) {
        palette.palPalEntry[0] = TPaletteEntry{0, 0, 0, 0};
        palette.palPalEntry[1] = TPaletteEntry{255, 255, 255, 0};
        invert = true;
      }
    }
  }
  const int format = info.bits > 8 ? difTrueColor : FormatOfBits(info.bits);
  image.NewImage(info.width, info.height, format, info.bits <= 8 ? &palette : nullptr, 0, 0);
  stream.Seek(info.start + info.offBits, TSeekOrigin::soBeginning);
  if (info.compression == kBiRle4 || info.compression == kBiRle8) {
    DecodeBmpRle(stream, info, image);
  } else {
    DecodeBmpRows(stream, info, image);
  }
  if (invert) {
    TNegativeTransform negative;
    negative.Apply(image);
  }
}

}  // namespace

TStream& StreamAtFileStart(TStream& stream, TMemoryStream& copy) {
  if (stream.Position() == 0) return stream;
  const int64_t remaining = stream.Size() - stream.Position();
  if (remaining > 0) copy.CopyFrom(stream, remaining);
  copy.SetPosition(0);
  return copy;
}

void BmxReadImage(TStream& stream, TDibGraphic& image, std::string_view fileName, std::string_view options) {
  const Codec codec = CodecFor(fileName);
  ReportRows(image, 0, 1);
  if (codec == Codec::Bmp) {
    bool headerRead = false;
    try {
      ReadBmp(stream, image, true, HasOption(options, "inv"), headerRead);
    } catch (const CodecError& e) {
      throw BridgeError(headerRead ? "gbm_read_data failed." : "gbm_read_header failed.", e, stream);
    }
  } else {
    const int64_t start = stream.Position();
    Decoded d;
    PcxHeader header;
    try {
      header = ReadPcxHeader(stream, d);
      ReadPcxPalette(stream, start, header, d);
    } catch (const CodecError& e) {
      throw BridgeError("gbm_read_header failed.", e, stream);
    }
    const int format = FormatOfBits(d.bits);
    image.NewImage(d.width, d.height, format, format == difTrueColor ? nullptr : &d.palette, 0, 0);
    try {
      ReadPcxData(stream, header, HasOption(options, "trunc"), image);
    } catch (const CodecError& e) {
      throw BridgeError("gbm_read_data failed.", e, stream);
    }
  }
  ReportRows(image, 1, 1);
}

void BmxWriteImage(TStream& stream, TDibGraphic& image, std::string_view fileName) {
  const Codec codec = CodecFor(fileName);
  static constexpr int kBits[] = {1, 4, 8, 4, 8, 24};
  if (image.Format() > 5) {
    throw EBmxError("Internal error: Invalid image format", TFilePlace{"", -1, 0, "format " + Number(image.Format())});
  }
  if (image.IsEmpty()) throw EBmxError("gbm_write failed.", TFilePlace{"", -1, 0, "the image is empty"});
  if (codec != Codec::Pcx) {
    throw EBmxError("gbm_write failed.", TFilePlace{"", -1, 0, "BMP files are written by their image class"});
  }
  ReportRows(image, 0, 1);
  try {
    WritePcx(stream, image, kBits[image.Format()]);
  } catch (const CodecError& e) {
    throw BridgeError("gbm_write failed.", e, stream);
  } catch (const EStreamError& e) {
    throw EBmxError("gbm_write failed.", TFilePlace{e.Place().FileName, e.Place().Offset, 0, e.what()});
  }
  ReportRows(image, 1, 1);
}

void ReadBitmapFile(TStream& stream, TDibGraphic& image) {
  bool headerRead = false;
  try {
    ReadBmp(stream, image, false, false, headerRead);
  } catch (const CodecError& e) {
    throw BridgeError("Bitmap image is not valid", e, stream);
  }
}

}  // namespace plenor
