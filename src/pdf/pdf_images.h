#pragma once
// Images, hatch patterns and colour spaces of the document device: image
// XObjects made from the metafile's device-independent bitmaps (decoded by
// the image model's DIB reader), from images of the image model (page
// thumbnails) and from ready JPEG, raw or fax data; tiling patterns for
// hatched brushes; the ICC-based sRGB space and the PDF/A output intent.
//
// Identical images are written once: an image is reused when its size,
// its sample count and the MD5 digest of its samples match an earlier one
// stored the same way and the earlier one's stored bytes (read back from
// the output) hold these samples: Flate images are decoded and compared
// before the new one is compressed, JPEG images compare the encoded bytes.

#include <cstdint>
#include <span>
#include <string>

#include "pdf/md5_rc4.h"
#include "pdf/pdf_stream.h"

namespace plenor {

class TDibGraphic;

// An image XObject and what its reuse compares.
class TPxPDFImage : public TPxPDFStream {
 public:
  using TPxPDFStream::TPxPDFStream;
  const char* ClassName() const override { return "TPxPDFImage"; }
  std::uint64_t SampleBytes = 0;
  std::uint64_t SizeKey = 0;  // width × 65536 + height
  TMd5Digest Digest{};
  // The dictionary entries apart from the name, and the filters.
  std::string Shape;
  std::int64_t StoredLength = 0;
  int FlateLevel = 0;     // 0 for JPEG data
  int XObjectNumber = 0;  // position in the resource dictionary, from 1
};

// A tiling pattern of a hatched brush (pattern type 1).
class TPxPDFPatternStream : public TPxPDFStream {
 public:
  using TPxPDFStream::TPxPDFStream;
  const char* ClassName() const override { return "TPxPDFPatternStream"; }
};

// An ICC-based colour space of N components.
class TPxPDFColorSpaceStream : public TPxPDFStream {
 public:
  using TPxPDFStream::TPxPDFStream;
  const char* ClassName() const override { return "TPxPDFColorSpaceStream"; }
  int N = 3;
};

// The output-intent array of a PDF/A file (a bare array object).
class TPxPDFOutputIntents : public TPxCustomPDFType {
 public:
  TPxPDFOutputIntents(TPxPDFDevice& owner, std::string text) : TPxCustomPDFType(owner), text_(std::move(text)) {
    Bare = true;
  }
  const char* ClassName() const override { return "TPxPDFOutputIntents"; }
  std::string AsString() override { return text_; }

 private:
  std::string text_;
};

// The sRGB ICC profile (version 2) made by lcms2 when the writer is built.
std::span<const std::uint8_t> SrgbProfile();

// The samples an image XObject stores: rows top down, 1-bit gray packed
// (rows of (width + 7) / 8 bytes) or 8-bit RGB.
struct TPxImageSamples {
  int width = 0, height = 0;
  bool monochrome = false;
  std::string bytes;
};

// The samples of a packed DIB (header, colour table, bits) as the metafile
// gives them, cut to the source rectangle when `crop` is set and the
// rectangle has a size. Monochrome stays 1-bit when its two colours are
// black and white (inverted when colour 0 is white); other formats become
// RGB. Raises EZedoduvoError (or the reader's error) for a DIB that does
// not decode.
TPxImageSamples DibSamples(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, bool crop, int srcX,
                           int srcY, int srcWidth, int srcHeight);
// The samples of an image of the image model (RGB, or 1-bit for a black
// and white image).
TPxImageSamples GraphicSamples(const TDibGraphic& image);

// The hatch style of a solid pattern brush: its cell is filled.
inline constexpr int kSolidPatternStyle = 70000;
// The pattern content and matrix of a hatch style at the line scale.
std::string HatchPatternContent(int style);
std::string HatchPatternMatrix(int style, double scale);

}  // namespace plenor
