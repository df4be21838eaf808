/*
 * Turns pictures into image XObjects and places them on the page, and also builds hatch patterns,
 * the sRGB colour space and page thumbnails. DIB blocks, graphics and rendered metafiles are first
 * reduced to plain samples, which StoreImage encodes and writes unless an identical image is
 * already stored; data that arrives ready-made goes through AddImageData without that search. A
 * new image takes its number from the count of XObjects in the shared resources, and PlaceImage
 * draws by that number or by a pending resource name. Names set through ImageCommand wait in the
 * device for a later call to use them. While a thumbnail exists, drawing calls also mark it, until
 * EndThumbnail stores it through the same image path.
 */
#include "pdf/pdf_images.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "images/dib_blocks.h"
#include "images/jpeg_graphic.h"
#include "pdf/pdf_device.h"
#include "pdf/pdf_input_file.h"
#include "pdf/work_buffer.h"
#include "platform/classes/metafile.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kDibPalColours = 1, kStretchBltUsage = 777;
// Indexed by JPEGQuality. Entry 0 also means no JPEG, because StoreImage uses JPEG only for
// qualities above 0.
constexpr int kJpegQualities[] = {0, 10, 25, 50, 75, 100};

// Reads a little-endian value byte by byte, so neither alignment nor host byte order matters. The
// caller must know that at + 4 bytes are there.
std::uint32_t Field32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// The data of our own hexadecimal encoding (digit pairs, line ends, ">").
std::string HexDecodeBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  int high = -1;
  for (const char c : text) {
    if (c == '>') break;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    // Characters other than 0-9 and a-f are skipped without losing the waiting digit, so "4", line
    // end, "1" still gives the byte 0x41.
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out += char(high << 4 | digit);
      high = -1;
    }
  }
  return out;
}

bool IsBlack(const TPaletteEntry& e) { return e.peRed == 0 && e.peGreen == 0 && e.peBlue == 0; }
bool IsWhite(const TPaletteEntry& e) { return e.peRed == 255 && e.peGreen == 255 && e.peBlue == 255; }

// Rows [top, top + rows) and columns [left, left + columns) of the image.
TPxImageSamples Cut(const TDibGraphic& image, int left, int top, int columns, int rows) {
  // The rectangle must lie inside the image, as nothing is checked here: DibSamples clamps it
  // first and GraphicSamples passes the whole image.
  TPxImageSamples s;
  s.width = columns, s.height = rows;
  const TLogPalette& palette = image.LogicalPalette();
  const bool indexed = image.Format() != difTrueColor;
  // One bit per sample is kept only for a palette of exactly black and white, in either order. Any
  // other pair of colours goes through the RGB path below.
  if (image.Format() == difBlackWhite && palette.palNumEntries == 2 &&
      ((IsBlack(palette.palPalEntry[0]) && IsWhite(palette.palPalEntry[1])) ||
       (IsWhite(palette.palPalEntry[0]) && IsBlack(palette.palPalEntry[1])))) {
    // Gray samples: 0 black. Colour 0 white means every bit flips.
    s.monochrome = true;
    const bool invert = IsWhite(palette.palPalEntry[0]);
    // Rows are padded to whole bytes only, not to four bytes as in a DIB: 10 columns take 2 bytes.
    const std::size_t line = (std::size_t(columns) + 7) / 8;
    s.bytes.assign(line * std::size_t(rows), '\0');
    for (int y = 0; y < rows; ++y) {
      auto* out = reinterpret_cast<std::uint8_t*>(s.bytes.data()) + std::size_t(y) * line;
      const std::uint8_t* in = image.ScanLine(top + y);
      // On a byte boundary whole bytes can be copied; otherwise each bit moves by itself. With
      // left = 3, column 0 is bit 4 of the first source byte and becomes bit 7 of the output.
      if (left % 8 == 0) {
        std::memcpy(out, in + left / 8, line);
      } else {
        for (int x = 0; x < columns; ++x) {
          const int bit = (in[(left + x) / 8] >> (7 - (left + x) % 8)) & 1;
          out[x / 8] |= std::uint8_t(bit << (7 - x % 8));
        }
      }
      // Padding bits after the last column flip too. They are not shown, but they count in the
      // digest and comparison made by StoreImage.
      if (invert)
        for (std::size_t k = 0; k < line; ++k) out[k] = std::uint8_t(~out[k]);
    }
    return s;
  }
  s.bytes.resize(std::size_t(columns) * std::size_t(rows) * 3);
  auto* out = reinterpret_cast<std::uint8_t*>(s.bytes.data());
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* in = image.ScanLine(top + y);
    for (int x = 0; x < columns; ++x, out += 3) {
      if (!indexed) {
        const std::uint8_t* p = in + 3 * std::size_t(left + x);
        // True colour scan lines hold blue, green, red; the PDF wants red first.
        out[0] = p[2], out[1] = p[1], out[2] = p[0];
        continue;
      }
      // An index beyond the table's used entries takes entry 0.
      int index = image.GetPixelIndex(left + x, top + y);
      if (index >= palette.palNumEntries) index = 0;
      const TPaletteEntry& e = palette.palPalEntry[std::size_t(index)];
      out[0] = e.peRed, out[1] = e.peGreen, out[2] = e.peBlue;
    }
  }
  return s;
}

}  // namespace

// Joins a header and its separately held pixels into one DIB block, loads it and cuts out the
// source rectangle. Throws EZedoduvoError when the header or the rectangle is unusable, which
// DrawImage turns into a return of 0.
TPxImageSamples DibSamples(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, bool crop, int srcX,
                           int srcY, int srcWidth, int srcHeight) {
  // 40 bytes is the plain bitmap info header; the fields read below all lie within it.
  if (info.size() < 40) throw EZedoduvoError("Invalid HDIB");
  const std::uint32_t size = Field32(info, 0);
  if (size < 40 || size > 1024 || size > info.size()) throw EZedoduvoError("Invalid HDIB");
  // The dword at 12 holds the planes in its low half and the bit count in its high half.
  const int bitCount = int(Field32(info, 12) >> 16);
  const std::uint32_t compression = Field32(info, 16), used = Field32(info, 32);
  // The colour table (or the masks of bit fields) follows the header
  // within the header's bytes; the pixels follow in the block.
  std::uint64_t table = 0;
  if (bitCount >= 1 && bitCount <= 8) {
    const std::uint32_t max = 1u << bitCount;
    // Entries take 4 bytes each, and a count of 0 or one too large means a full table: 8 bits with
    // 0 used gives 1024 bytes, with 16 used 64 bytes.
    table = 4ull * (used == 0 || used > max ? max : used);
  } else if (compression == kBiBitfields && size == 40) {
    // Three 4-byte masks follow a 40-byte header; longer headers hold the masks within their own
    // size.
    table = 12;
  }
  // Must hold before the copy below, whose end would otherwise lie past the header's bytes. The
  // sum is 64 bits wide and cannot wrap.
  if (size + table > info.size()) throw EZedoduvoError("Invalid HDIB");
  // Bytes of info beyond the table are left out, so that the pixels start directly behind it.
  TDibBlock block(info.begin(), info.begin() + std::ptrdiff_t(size + table));
  block.insert(block.end(), bits.begin(), bits.end());
  TDibGraphic image;
  LoadFromDibHandle(image, block);
  int left = 0, top = 0, columns = image.Width(), rows = image.Height();
  if (crop && srcWidth > 0 && srcHeight > 0) {
    // The source rectangle counts rows from the bottom in a bottom-up DIB.
    const bool topDown = std::int32_t(Field32(info, 8)) < 0;
    // In a bottom-up image of 100 rows, srcY 10 and srcHeight 30 give y0 = 60, counted from the
    // top as Cut needs. 64-bit arithmetic keeps extreme source values from overflowing.
    const std::int64_t y0 = topDown ? std::int64_t(srcY) : std::int64_t(rows) - srcY - srcHeight;
    const std::int64_t x1 = std::max<std::int64_t>(srcX, 0), y1 = std::max<std::int64_t>(y0, 0);
    const std::int64_t x2 = std::min<std::int64_t>(std::int64_t(srcX) + srcWidth, columns);
    const std::int64_t y2 = std::min<std::int64_t>(y0 + srcHeight, rows);
    // A rectangle partly outside is trimmed (srcX -5 with width 20 leaves columns 0 to 14); one
    // wholly outside is an error.
    if (x2 <= x1 || y2 <= y1) throw EZedoduvoError("Invalid HDIB");
    left = int(x1), top = int(y1), columns = int(x2 - x1), rows = int(y2 - y1);
  }
  return Cut(image, left, top, columns, rows);
}

TPxImageSamples GraphicSamples(const TDibGraphic& image) { return Cut(image, 0, 0, image.Width(), image.Height()); }

// Draws one cell of 100 by 100 units, matching the box and steps in SetPatternColor. No colour is
// set, because the pattern is an uncoloured one. Unlisted styles get the diagonal cross.
std::string HatchPatternContent(int style) {
  switch (style) {
    case 0: return "1 w 0 50 m 100 50 l S ";
    case 1: return "1 w 0 0 m 0 100 l S ";
    case 2: return "1 w 0 0 m 100 100 l S ";
    case 3: return "1 w 100 0 m 0 100 l S ";
    case 4: return "1 w 0 50 m 100 50 l 50 0 m 50 100 l S";
    case kSolidPatternStyle: return "0 0 101 101 re f ";
    default: return "1 w 0 0 m 100 100 l 1 w 100 0 m 0 100 l S ";
  }
}

std::string HatchPatternMatrix(int style, double scale) {
  if (style == 0) return "[0.3 0.0 0.0 0.3 0.0 0.0]";
  const std::string s = FormatPDFNumber(scale);
  // The zero offsets tie the tiles to the page's origin, not to the shape filled, so neighbouring
  // shapes share one grid.
  return "[" + s + " 0.0 0.0 " + s + " 0.0 0.0]";
}

// --- Document device -------------------------------------------------------------

int TPxPDFDevice::DrawImage(const TPxStretchBits& bitmap, double x, double y, double width, double height, bool crop) {
  // A name from command 512 lets a repeated picture be drawn from its first copy without looking
  // at the bitmap again. Names are compared in upper case, and the number is returned even when
  // the size is too small to draw.
  if (!pendingImageName_.empty()) {
    const std::string name = UpperCase(pendingImageName_);
    for (const auto& [stored, number] : namedImages_) {
      if (stored != name) continue;
      pendingImageName_.clear();
      if (std::abs(width) >= 0.01 && std::abs(height) >= 0.01) PlaceImage(number, height, width, y, x);
      return number;
    }
  }
  if (std::abs(width) < 0.01 || std::abs(height) < 0.01) return 0;
  // DibSamples would refuse such a header as well, but here it is dropped without a message.
  if (bitmap.info.size() >= 4 && Field32(bitmap.info, 0) > 1024) return 0;
  TPxPDFImage* image = nullptr;
  try {
    // With this usage the table holds indices into a device context's palette instead of colours,
    // so the samples cannot be worked out from the block alone.
    if (bitmap.usage == kDibPalColours) throw EZedoduvoError("Invalid HDIB");
    const TPxImageSamples samples =
        DibSamples(bitmap.info, bitmap.bits, crop, bitmap.srcX, bitmap.srcY, bitmap.srcWidth, bitmap.srcHeight);
    image = &AddDIBImage(samples);
  } catch (const Exception&) {
    // A broken STRETCHBLT (usage 777) only leaves its picture out.
    if (bitmap.usage != kStretchBltUsage) ReportMessage(2);
    return 0;
  }
  // PlaceImage takes height before width and y before x, the reverse of this method's own order.
  PlaceImage(image->XObjectNumber, height, width, y, x);
  if (!pendingImageName_.empty()) {
    // Recorded only once the image is stored, so a failed picture never claims the name. Two names
    // may share a number when their samples are equal.
    namedImages_.emplace_back(UpperCase(pendingImageName_), image->XObjectNumber);
    pendingImageName_.clear();
  }
  return image->XObjectNumber;
}

TPxPDFImage& TPxPDFDevice::AddDIBImage(const TPxImageSamples& samples) {
  // The cap turns the top setting of 100 into 90 for pictures that come as DIBs; 75 and below stay
  // as they are. AddBitmapImage has no such cap.
  const int quality = JPEGQuality == wpNoJPEG ? 0 : std::min(kJpegQualities[JPEGQuality], 90);
  return StoreImage(samples, quality, true);
}

TPxPDFImage& TPxPDFDevice::AddBitmapImage(const TDibGraphic& graphic, int kind) {
  const TPxImageSamples samples = GraphicSamples(graphic);
  // Pictures of at most 8 by 8 pixels, and those of kind 1, stay lossless whatever the quality
  // setting.
  const bool small = samples.width <= 8 && samples.height <= 8;
  const int quality = JPEGQuality == wpNoJPEG || small || kind == 1 ? 0 : kJpegQualities[JPEGQuality];
  return StoreImage(samples, quality, PDFAMode == wpPDFAOff);
}

TPxPDFImage* TPxPDFDevice::AddBitmapImage(const TMetafile& graphic, int kind) {
  // Callers must expect null: for an empty metafile, for a device with no renderer, and when
  // rendering throws.
  if (graphic.Width() <= 0 || graphic.Height() <= 0 || !MetafileRenderer) return nullptr;
  TDibGraphic image;
  try {
    image.NewImage(graphic.Width(), graphic.Height(), difTrueColor);
    // A metafile need not paint every pixel, so what it leaves out shows as white paper.
    image.Fill(0xFFFFFF);
    MetafileRenderer(graphic.Data(), image, Rect{0, 0, graphic.Width(), graphic.Height()});
  } catch (const Exception&) {
    // A picture too large to draw.
    ReportMessage(2, "RGB: Cannot allocate Memory");
    return nullptr;
  }
  return &AddBitmapImage(image, kind);
}

// Must run after the JPEG or Flate step, since it wraps the finished bytes as text. With any other
// method the data stays binary.
void TPxPDFDevice::EncodeImageText(TPxPDFImage& image) {
  if (EncodeStreamMethod == wpASCII85Encode)
    image.ASCII85Encode();
  else if (EncodeStreamMethod == wpASCIIHexEncode)
    image.ASCIIHexEncode();
}

// Recovers the samples of an image already written by undoing encryption, text encoding and Flate
// in that order. Failure gives nullopt, which equals no string, so the caller simply stores a new
// image.
std::optional<std::string> TPxPDFDevice::StoredSamples(const TPxPDFImage& image) {
  std::string bytes = ReadOutput(image.DataOffset, image.StoredLength);
  // The stored bytes are passed through the cipher a second time to get the plain ones back, which
  // relies on a cipher that is its own inverse.
  EncryptBytes(image, bytes);
  try {
    if (image.Shape.ends_with("/ASCII85Decode/FlateDecode"))
      bytes = ASCII85DecodeBytes(bytes);
    else if (image.Shape.ends_with("/ASCIIHexDecode/FlateDecode"))
      bytes = HexDecodeBytes(bytes);
    // One byte over the samples' size is enough to tell a longer image.
    return InflateBytes(bytes, image.SampleBytes + 1);
  } catch (const Exception&) {
    return std::nullopt;
  }
}

TPxPDFImage& TPxPDFDevice::StoreImage(const TPxImageSamples& samples, int jpegQuality, bool maskAllowed) {
  auto image = std::make_unique<TPxPDFImage>(*this);
  const std::string w = std::to_string(samples.width), h = std::to_string(samples.height);
  // The shape is both dictionary text and part of the comparison key, so whatever changes how the
  // samples are shown has to be in it before the search.
  std::string shape = "/Width " + w + "\n/Height " + h + "\n";
  if (samples.monochrome) {
    shape += "/BitsPerComponent 1/ColorSpace/DeviceGray\n";
    // The mask [1 1] leaves samples of value 1, which are white in DeviceGray, unpainted.
    // maskAllowed governs this one-bit case alone.
    if (Modes.Has(wpAllowTransparentBit) && maskAllowed && (TransparentMode || Modes.Has(wpWhiteBrushIsTransparent)))
      shape += "/Mask [1 1]\n";
  } else {
    shape += "/BitsPerComponent 8\n/ColorSpace/DeviceRGB\n";
    if (TransparentMode) {
      const int r = GetRValue(TransparentColour), g = GetGValue(TransparentColour), b = GetBValue(TransparentColour);
      // Each component is a lowest and highest value, here equal, so only the exact colour drops
      // out: 255, 0, 255 gives [255 255 0 0 255 255].
      shape += "/Mask [" + std::to_string(r) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
               std::to_string(g) + " " + std::to_string(b) + " " + std::to_string(b) + "]\n";
    }
  }
  const bool jpeg = !samples.monochrome && jpegQuality > 0 && !samples.bytes.empty();
  image->SampleBytes = samples.bytes.size();
  // A quick key: 300 by 200 gives 19661000. The exact width and height are compared through Shape
  // as well.
  image->SizeKey = std::uint64_t(samples.width) * 65536 + std::uint64_t(samples.height);
  image->Digest = Md5(std::span(reinterpret_cast<const std::uint8_t*>(samples.bytes.data()), samples.bytes.size()));
  // Reads the new image through a reference when called, so its Shape and FlateLevel must be set
  // before the first call.
  auto sameKeys = [&](const TPxPDFImage& earlier) {
    return earlier.SampleBytes == image->SampleBytes && earlier.SizeKey == image->SizeKey &&
           earlier.Digest == image->Digest && earlier.Shape == image->Shape && earlier.FlateLevel == image->FlateLevel;
  };
  image->StartStream();
  if (jpeg) {
    TJpegGraphic picture;
    picture.NewImage(samples.width, samples.height, difTrueColor);
    const auto* in = reinterpret_cast<const std::uint8_t*>(samples.bytes.data());
    for (int y = 0; y < samples.height; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      // The samples are red first; scan lines take blue first.
      for (int x = 0; x < samples.width; ++x, in += 3)
        row[3 * x] = in[2], row[3 * x + 1] = in[1], row[3 * x + 2] = in[0];
    }
    picture.Quality = std::uint8_t(jpegQuality);
    TStringStream out;
    picture.SaveToStream(out);
    image->Append(out.DataString());
    image->MarkDCT();
    EncodeImageText(*image);
    // Filters is complete only after the text encoding, so the shape is finished here.
    image->Shape = shape + image->Filters;
  } else {
    // Flate whatever the compression setting. Compressing is the costly
    // step, so an earlier image is looked for first: the same samples
    // stored the same way give the same bytes, and its stored bytes are
    // decoded to see that its samples are these (equal digests are no proof).
    image->FlateLevel = CompressStreamMethod == wpCompressFastFlate ? 1 : 9;
    // Foretells the filters that the encoding below will record, because the search runs before
    // it. If the two differed, later images would not match this one.
    const std::string filters = EncodeStreamMethod == wpASCII85Encode    ? "/ASCII85Decode/FlateDecode"
                                : EncodeStreamMethod == wpASCIIHexEncode ? "/ASCIIHexDecode/FlateDecode"
                                                                         : "/FlateDecode";
    image->Shape = shape + filters;
    // The cheap keys are tested first, so the output is read back and inflated only for a likely
    // match. On a match the new image is discarded unwritten.
    for (TPxPDFImage* earlier : images_)
      if (sameKeys(*earlier) && StoredSamples(*earlier) == samples.bytes) return *earlier;
    image->Append(samples.bytes);
    image->FlateEncode(image->FlateLevel);
    EncodeImageText(*image);
    image->Shape = shape + image->Filters;
  }
  image->RawInput = true;  // in its final form now

  const std::string& data = image->Data().DataString();
  // JPEG is lossy, so the samples cannot be recovered for comparison. The picture is encoded first
  // and its final bytes are compared instead.
  if (jpeg) {
    for (TPxPDFImage* earlier : images_) {
      if (!sameKeys(*earlier) || earlier->StoredLength != std::int64_t(data.size())) continue;
      // Equal digests are not proof: the stored bytes must be these.
      std::string stored = ReadOutput(earlier->DataOffset, earlier->StoredLength);
      EncryptBytes(*earlier, stored);
      if (stored == data) return *earlier;
    }
  }
  // Taken before AddXObject raises the count. PlaceImage builds the same wpt name from this
  // number.
  const int number = int(resources_->XObjects().size()) + 1;
  image->DictText = "\n/Type/XObject\n/Subtype/Image\n/Name/wpt" + std::to_string(number) + "\n" + shape;
  // Later searches read this many bytes back from DataOffset, so writing and encryption must not
  // change the length.
  image->StoredLength = std::int64_t(data.size());
  image->WriteStream();
  image->XObjectNumber = number;
  // Ownership moves to the resources; images_ keeps plain pointers for the searches and relies on
  // the resources to keep the objects alive.
  TPxPDFImage* stored = image.get();
  resources_->AddXObject(std::move(image));
  images_.push_back(stored);
  return *stored;
}

// Stores data that is already JPEG or fax encoded, or raw samples of kinds 8 to 10, which are
// deflated here. These images do not join images_, so they are never reused for equal data. An
// unknown kind gives -1.
int TPxPDFDevice::AddImageData(int kind, int width, int height, std::span<const std::uint8_t> data) {
  static constexpr const char* kSpaces[] = {"/DeviceRGB", "/DeviceCMYK", "/DeviceGray"};
  auto image = std::make_unique<TPxPDFImage>(*this);
  std::string dict = "/Width " + std::to_string(width) + "\n/Height " + std::to_string(height) + "\n";
  image->StartStream();
  image->Append(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (kind == 2 || kind == 6 || kind == 7) {
    // Kind 2 takes entry 0 (RGB), kind 6 entry 1 (CMYK) and kind 7 entry 2 (gray).
    dict += "/BitsPerComponent 8\n/ColorSpace" + std::string(kSpaces[kind == 2 ? 0 : kind - 5]) + "\n";
    image->MarkDCT();
  } else if (kind >= 8 && kind <= 10) {
    dict += "/BitsPerComponent 8\n/ColorSpace" + std::string(kSpaces[kind - 8]) + "\n";
    image->FlateEncode(CompressStreamMethod == wpCompressFastFlate ? 1 : 9);
  } else if (kind >= 3 && kind <= 5) {
    // Kinds 3, 4 and 5 give K values of -1, 0 and 1: Group 4, one-dimensional Group 3 and mixed
    // Group 3.
    dict += "/BitsPerComponent 1\n/ColorSpace/DeviceGray\n/DecodeParms <</K " + std::to_string(kind - 4) +
            " /Columns " + std::to_string(width) + " /Rows " + std::to_string(height) + ">>\n";
    image->MarkCCITTFax();
  } else {
    ReportMessage(2, "Unknow data format");
    return -1;
  }
  const int number = int(resources_->XObjects().size()) + 1;
  const std::string name = pendingResourceName_.empty() ? "wpt" + std::to_string(number) : pendingResourceName_;
  pendingResourceName_.clear();
  image->ResourceName = name;
  image->DictText = "\n/Type/XObject\n/Subtype/Image\n/Name/" + name + "\n" + dict;
  image->WriteStream();
  image->XObjectNumber = number;
  resources_->AddXObject(std::move(image));
  return number;
}

void TPxPDFDevice::PlaceImage(int number, double height, double width, double y, double x) {
  // A number of 0 is valid only with a pending name, as command 2001 uses it. Sizes are tested by
  // magnitude because a negative one is kept and mirrors the picture.
  if ((number <= 0 && pendingResourceName_.empty()) || std::abs(width) < 0.01 || std::abs(height) < 0.01) return;
  if (!EnsureOutput()) return;
  if (thumbnail_) {
    const double logicalY = DCStack().YAxisUp() ? -y : y;
    const Point a = DCStack().DeviceToPage(x, logicalY), b = DCStack().DeviceToPage(x + width, logicalY + height);
    ThumbnailBox(a.x, a.y, b.x, b.y, 12632256);
  }
  // Written as the page's numbers are written, and beside a path that is
  // being written (no operator may stand inside one).
  TPxPDFDeviceWorkBuffer b(128);
  b.SetDivisor(WorkBuffer().Divisor());
  // The q and Q pair confines the matrix to this image; without it all later drawing would be
  // scaled too.
  b.AppendText("q ");
  b.AppendScaled(width);
  b.AppendText("0 0 ");
  b.AppendScaled(height);
  b.AppendScaled(x);
  // An image fills the unit square from its lower left corner and PDF counts upwards: with an
  // origin of 800, y 100 and height 50 it starts at 650.
  b.AppendScaled(YOrigin() - y - height);
  if (!pendingResourceName_.empty()) {
    b.AppendText("cm /" + pendingResourceName_ + " Do Q\n");
    pendingResourceName_.clear();
  } else {
    b.AppendText("cm /wpt" + std::to_string(number) + " Do Q\n");
  }
  AppendBesidePath(std::string(b.Text()));
}

void TPxPDFDevice::SetPatternColor(int hatch, COLORREF colour) {
  std::string name = "winbrush" + std::to_string(hatch);
  if (hatch == kSolidPatternStyle) {
    // A solid pattern brush has a pattern of its own for every colour.
    auto known = std::find(solidPatternColours_.begin(), solidPatternColours_.end(), colour);
    if (known == solidPatternColours_.end()) known = solidPatternColours_.insert(known, colour);
    // The colour's position plus one ends the name, so the third colour ends in 3. Colours are
    // only appended here, so a name keeps its colour.
    name += std::to_string(known - solidPatternColours_.begin() + 1);
  }
  // Built once per name, so the scale in force at the first use stays for later ones.
  if (!resources_->FindPattern(name)) {
    // The cell's scale follows the lines of the drawing, a quarter of its
    // mean scale; the horizontal hatch keeps one scale at every zoom.
    const TPxMatrix& m = DCStack().CurrentMatrix();
    // Magnitudes are used because a flipped y axis makes m.d negative: a = 1 and d = -1 give 0.25,
    // where a plain sum would give 0.
    const double scale = (std::abs(m.a) + std::abs(m.d)) / 2 / 4;
    // The solid cell reaches one unit into its neighbours, so that no
    // seam shows between the tiles.
    const std::string box = hatch == kSolidPatternStyle ? "[0 0 101 101]" : "[0 0 100 100]";
    auto pattern = std::make_unique<TPxPDFPatternStream>(*this);
    pattern->ResourceName = name;
    // PaintType 2 means the cell carries no colour; it comes with the scn operator each time the
    // brush is set.
    pattern->DictText = "/Type/Pattern/PatternType 1/Resources << >>/TilingType 1/PaintType 2/BBox " + box +
                        "/XStep 100/YStep 100/Matrix " + HatchPatternMatrix(hatch, scale) + "\n";
    pattern->StartStream();
    pattern->Append(HatchPatternContent(hatch));
    pattern->WriteStream();
    resources_->AddPattern(std::move(pattern));
  }
  // The colour space has to be selected first, as scn reads its operands by the current space.
  WorkBuffer().AppendText("/Brush cs ");
  WorkBuffer().AppendColour(colour, slots_[kFillSlot], kFillColour, " /" + name + " scn ");
}

void TPxPDFDevice::AddICCColorSpace(const std::string& name, int components) {
  if (resources_->HasColourSpace(name)) return;
  auto space = std::make_unique<TPxPDFColorSpaceStream>(*this);
  space->ResourceName = name;
  space->N = components;
  space->DictText = "/Alternate/DeviceRGB/N " + std::to_string(components);
  space->StartStream();
  const std::span<const std::uint8_t> profile = SrgbProfile();
  space->Append(std::string_view(reinterpret_cast<const char*>(profile.data()), profile.size()));
  space->WriteStream();
  // WriteOutputIntents refers to this space, so it has to be added before the output intents are
  // asked for.
  srgbSpace_ = &resources_->AddColourSpace(std::move(space));
}

std::string TPxPDFDevice::WriteOutputIntents() {
  if (PDFAMode == wpPDFAOff || !srgbSpace_) return {};
  // The object is written on the first call; later calls return the same reference.
  if (!outputIntents_) {
    outputIntents_ = std::make_unique<TPxPDFOutputIntents>(
        *this,
        "[<</Info(sRGB IEC61966-2.1)/S/GTS_PDFA1/OutputConditionIdentifier(Custom)/OutputCondition()"
        "/DestOutputProfile " +
            srgbSpace_->GetReference() + "/Type/OutputIntent/RegistryName()>>]");
    outputIntents_->WriteObject();
  }
  return outputIntents_->GetReference();
}

void TPxPDFDevice::FillRect(int x, int y, int width, int height, COLORREF colour) {
  TPxGenericPSDevice::FillRect(x, y, width, height, colour);
  if (!thumbnail_) return;
  // The sums are made in double, so large coordinates cannot overflow int.
  const Point a = DCStack().DeviceToPage(x, y), b = DCStack().DeviceToPage(double(x) + width, double(y) + height);
  ThumbnailBox(a.x, a.y, b.x, b.y, colour);
}

void TPxPDFDevice::ThumbnailTextBox(double x, double y, COLORREF colour, double height, double width) {
  if (!thumbnail_) return;
  // The text runs down from its start, whichever way the y axis points.
  const double bottom = DCStack().YAxisUp() ? y - height : y + height;
  const Point a = DCStack().DeviceToPage(x, y), b = DCStack().DeviceToPage(x + width, bottom);
  ThumbnailBox(a.x, a.y, b.x, b.y, colour);
}

void TPxPDFDevice::StartThumbnail(int rotation) {
  thumbnail_.reset();
  // Both 1 and 90 mean a quarter turn; any other value except 270, 180 included, leaves the
  // thumbnail upright.
  thumbnailTurn_ = rotation == 1 || rotation == 90 ? 90 : rotation == 270 ? 270 : 0;
  // The old thumbnail is already gone, so the other methods see none. The size test also keeps the
  // divisions by page size away from zero.
  if (!CreateThumbnails || pageWidth_ < 1 || pageHeight_ < 1) return;
  // Drawn upright; a turned page's image is turned at the end.
  const double ratio = std::min(pageHeight_ / pageWidth_, 100.0);
  thumbnail_ = std::make_unique<TDibGraphic>();
  // A page of 595 by 842 points gives 66 by 93 pixels. The capped ratio limits a very tall page to
  // 6600 rows.
  thumbnail_->NewImage(66, std::max(1, RoundToInt(66 * ratio)), difTrueColor);
  thumbnail_->Fill(0xFFFFFF);
}

// Callers must have checked that a thumbnail exists. The corners may come in either order.
void TPxPDFDevice::ThumbnailBox(double left, double top, double right, double bottom, COLORREF colour) {
  // Page points (y from the top) to thumbnail pixels.
  const int w = thumbnail_->Width(), h = thumbnail_->Height();
  const double sx = w / pageWidth_, sy = h / pageHeight_;
  // Clamped while still a double, since converting an out-of-range value to int is undefined.
  auto clamp = [](double v, int max) { return int(std::clamp(v, 0.0, double(max))); };
  // The right and bottom edges are exclusive. At 0.1 pixel per point, 100 to 200 covers pixels 10
  // to 19, while 100 to 101 covers none.
  const int x1 = clamp(std::min(left, right) * sx, w), x2 = clamp(std::max(left, right) * sx + 0.5, w);
  const int y1 = clamp(std::min(top, bottom) * sy, h), y2 = clamp(std::max(top, bottom) * sy + 0.5, h);
  // A COLORREF keeps red in its lowest byte, a TRgbValue in bits 16 to 23.
  const TRgbValue rgb = TRgbValue(GetRValue(colour)) << 16 | TRgbValue(GetGValue(colour)) << 8 | GetBValue(colour);
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) thumbnail_->SetPixel(x, y, rgb);
}

void TPxPDFDevice::ThumbnailMetafile(std::span<const std::uint8_t> emf, const Rect& frame) {
  if (!thumbnail_ || !MetafileRenderer) return;
  // The frame in 0.01 mm from the page's corner, in thumbnail pixels.
  const double sx = thumbnail_->Width() / pageWidth_ * 72 / 2540, sy = thumbnail_->Height() / pageHeight_ * 72 / 2540;
  const Rect dest{RoundToInt(frame.left * sx), RoundToInt(frame.top * sy), RoundToInt(frame.right * sx),
                  RoundToInt(frame.bottom * sy)};
  try {
    MetafileRenderer(emf, *thumbnail_, dest);
  } catch (const Exception&) {
    // The page itself was played; its thumbnail keeps what it had.
  }
}

void TPxPDFDevice::EndThumbnail() {
  if (!thumbnail_ || !currentPage_) return;
  if (thumbnailTurn_ == 0) {
    currentPage_->Thumb = &AddBitmapImage(*thumbnail_, 0);
  } else {
    // As the page is shown: turned clockwise by 90 or 270 degrees.
    const int w = thumbnail_->Width(), h = thumbnail_->Height();
    TDibGraphic turned;
    turned.NewImage(h, w, difTrueColor);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TRgbValue rgb = thumbnail_->GetPixel(x, y);
        // For 90 degrees the top left pixel goes to the top right corner, for 270 to the bottom
        // left.
        if (thumbnailTurn_ == 90)
          turned.SetPixel(h - 1 - y, x, rgb);
        else
          turned.SetPixel(y, w - 1 - x, rgb);
      }
    currentPage_->Thumb = &AddBitmapImage(turned, 0);
  }
  // Wiped rather than released, so marks made after this start on a blank picture until
  // StartThumbnail replaces it.
  thumbnail_->Fill(0xFFFFFF);
}

// Returns whether the code is an image command. 512 and 522 only remember a name for a later
// image; 2001 draws a stored one at once.
bool TPxPDFDevice::ImageCommand(const Rect& rect, int code, const std::string& text) {
  switch (code) {
    case 512: pendingImageName_ = text; return true;
    case 522: pendingResourceName_ = text; return true;
    case 2001:
      if (text.empty()) return true;
      BeginDrawing();
      pendingResourceName_ = text;
      PlaceImage(0, double(rect.bottom) - rect.top, double(rect.right) - rect.left, rect.top, rect.left);
      // PlaceImage returns early for a tiny size without using up the name, which would then stick
      // to the next image.
      pendingResourceName_.clear();
      return true;
    default: return false;
  }
}

void TPxPDFDevice::StoreImageData(const Rect& rect, std::span<const std::uint8_t> data) {
  // The kind, width and height stand in the rectangle; the image is only
  // stored, under a name that command 2001 draws.
  pendingResourceName_ = "QuorvelJIF_" + std::to_string(rect.left);
  if (rect.right <= 0 || rect.bottom <= 0 || data.empty()) {
    pendingResourceName_.clear();
    ReportMessage(2);
    return;
  }
  // Top is the kind, right the width and bottom the height. An unknown kind returns before the
  // name is used up, hence the clearing below.
  AddImageData(rect.top, rect.right, rect.bottom, data);
  pendingResourceName_.clear();
}

}  // namespace plenor
