#include "images/icon_graphic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/image_limits.h"
#include "images/little_endian.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {


[[noreturn]] void Invalid() { throw EZedoduvoError("Invalid icon file"); }

struct Entry {
  int width = 0, height = 0, bits = 0;
  uint32_t size = 0, offset = 0;
};

// Bits of a pixel from a bottom-up DIB row set.
uint32_t PixelBits(const uint8_t* rows, int64_t rowSize, int height, int x, int y, int bits) {
  const uint8_t* row = rows + (height - 1 - y) * rowSize;
  switch (bits) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
      return (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    case 8:
      return row[x];
    case 24:
      return static_cast<uint32_t>(row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16);
    default:
      return U32(row + 4 * static_cast<int64_t>(x));  // B, G, R, A
  }
}

}  // namespace

const TClassInfo& TIconGraphic::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TIconGraphic>("TIconGraphic", &TDibGraphic::StaticClassInfo()).Build();
  return *info;
}

bool TIconGraphic::IsValidFormat(TStream& stream) {
  uint8_t head[22] = {};
  int64_t count = stream.Read(head, sizeof head);
  if (count > 0) stream.Seek(-count, TSeekOrigin::soCurrent);
  if (count < 22) return false;
  auto sizeOk = [](int v) { return v == 16 || v == 32 || v == 64; };
  return U16(head + 2) < 2 && U16(head + 4) != 0 && sizeOk(head[6]) && sizeOk(head[7]);
}

void TIconGraphic::LoadImageFromStream(TStream& stream, int) {
  StartProgress();
  const int64_t start = stream.Position();
  const int64_t available = stream.Size() - start;
  uint8_t dir[6];
  if (stream.Read(dir, 6) != 6 || U16(dir) != 0 || U16(dir + 2) > 2) Invalid();
  const int count = U16(dir + 4);
  if (count == 0 || 6 + 16LL * count > available) Invalid();
  std::vector<uint8_t> table(static_cast<size_t>(16) * count);
  stream.ReadBuffer(table.data(), static_cast<int64_t>(table.size()));

  // The entry nearest the standard size, the deepest colour on a tie.
  Entry best;
  int bestDistance = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = table.data() + 16 * i;
    Entry entry;
    entry.width = e[0] ? e[0] : 256;
    entry.height = e[1] ? e[1] : 256;
    entry.bits = U16(e + 6);
    entry.size = U32(e + 8);
    entry.offset = U32(e + 12);
    int distance = std::abs(entry.width - kStandardIconSize) + std::abs(entry.height - kStandardIconSize);
    if (i == 0 || distance < bestDistance || (distance == bestDistance && entry.bits > best.bits)) {
      best = entry;
      bestDistance = distance;
    }
  }
  if (best.size < 40 || best.offset > available || best.size > available - best.offset) Invalid();
  std::vector<uint8_t> data(best.size);
  stream.SetPosition(start + best.offset);
  stream.ReadBuffer(data.data(), best.size);
  if (std::memcmp(data.data(), "\x89PNG", 4) == 0) {
    throw EZedoduvoError("PNG compressed icon images are not supported");
  }

  // The entry's own header: a DIB whose height covers colour and mask rows.
  const uint8_t* h = data.data();
  const uint32_t headerSize = U32(h);
  const int32_t width = static_cast<int32_t>(U32(h + 4));
  const int32_t doubleHeight = static_cast<int32_t>(U32(h + 8));
  const int bits = U16(h + 14);
  const uint32_t compression = U32(h + 16);
  if (headerSize < 40 || headerSize > best.size || width < 1 || doubleHeight < 2 || compression != 0) Invalid();
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) Invalid();
  const int height = doubleHeight / 2;
  CheckImageSize(width, height, 24);
  uint32_t colours = bits <= 8 ? U32(h + 32) : 0;
  if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
  const int64_t xorRow = DibScanLineSize(width, bits);
  const int64_t andRow = DibScanLineSize(width, 1);
  const int64_t tableAt = headerSize;
  const int64_t xorAt = tableAt + 4LL * colours;
  const int64_t andAt = xorAt + xorRow * height;
  if (andAt > static_cast<int64_t>(best.size)) Invalid();
  // Some writers leave out the mask of 32-bit entries.
  const bool hasMask = andAt + andRow * height <= static_cast<int64_t>(best.size);
  Progress(95, 100);

  NewImage(width, height, difTrueColor, nullptr, 0, 0);
  Fill(IconBackground);
  const uint8_t* colourTable = data.data() + tableAt;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = ScanLine(y);
    for (int x = 0; x < width; ++x) {
      uint8_t* px = row + 3 * x;
      const uint32_t v = PixelBits(data.data() + xorAt, xorRow, height, x, y, bits);
      uint32_t bgr = v & 0xFFFFFF;
      if (bits <= 8) bgr = v < colours ? U32(colourTable + 4 * static_cast<int64_t>(v)) & 0xFFFFFF : 0;
      if (bits == 32) {
        const uint32_t alpha = v >> 24;
        for (int c = 0; c < 3; ++c) {
          const uint32_t fg = (bgr >> (8 * c)) & 0xFF;
          px[c] = static_cast<uint8_t>((fg * alpha + px[c] * (255 - alpha) + 127) / 255);
        }
        continue;
      }
      const bool keep = hasMask && PixelBits(data.data() + andAt, andRow, height, x, y, 1) != 0;
      for (int c = 0; c < 3; ++c) {
        const uint8_t fg = static_cast<uint8_t>(bgr >> (8 * c));
        px[c] = static_cast<uint8_t>((keep ? px[c] : 0) ^ fg);
      }
    }
  }
  EndProgress();
}

void TIconGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw EZedoduvoError("Graphic is empty");
  StartProgress();
  constexpr int n = kStandardIconSize;
  const int64_t xorRow = DibScanLineSize(n, 24), andRow = DibScanLineSize(n, 1);
  const uint32_t imageSize = static_cast<uint32_t>(40 + xorRow * n + andRow * n);
  std::vector<uint8_t> file(6 + 16 + imageSize, 0);
  uint8_t* p = file.data();
  Put16(p + 2, 1);  // icon
  Put16(p + 4, 1);
  p[6] = n, p[7] = n;
  Put16(p + 10, 1);
  Put16(p + 12, 24);
  Put32(p + 14, imageSize);
  Put32(p + 18, 22);
  uint8_t* h = p + 22;
  Put32(h, 40);
  Put32(h + 4, n);
  Put32(h + 8, 2 * n);
  Put16(h + 12, 1);
  Put16(h + 14, 24);
  Put32(h + 20, static_cast<uint32_t>(xorRow * n + andRow * n));
  Progress(10, 100);
  // Colour rows bottom-up; the mask stays 0, so every pixel is opaque.
  uint8_t* colour = h + 40;
  const int w = std::min(Width(), n), rows = std::min(Height(), n);
  for (int y = 0; y < rows; ++y) {
    uint8_t* dst = colour + (n - 1 - y) * xorRow;
    for (int x = 0; x < w; ++x) {
      const TRgbValue rgb = GetPixel(x, y);
      dst[3 * x] = static_cast<uint8_t>(rgb);
      dst[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
      dst[3 * x + 2] = static_cast<uint8_t>(rgb >> 16);
    }
  }
  stream.WriteBuffer(file.data(), static_cast<int64_t>(file.size()));
  EndProgress();
}

}  // namespace plenor
