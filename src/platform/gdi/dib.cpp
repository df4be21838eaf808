#include "platform/gdi/dib.h"

#include <bit>
#include <string>

namespace plenor {

namespace {

constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

std::uint32_t FromQuad(const RgbQuad& q) {
  return 0xFF000000u | std::uint32_t(q.rgbRed) << 16 | std::uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
}

// A channel taken out by a bit mask, scaled to 8 bits.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  std::uint32_t v = (value & mask) >> shift;
  if (bits >= 8) return v >> (bits - 8);
  return (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1);
}

}  // namespace

std::size_t DibStride(int width, int bitCount) {
  return ((std::size_t(width) * std::size_t(bitCount) + 31) / 32) * 4;
}

DibPixels DecodeDib(const BitmapInfo& info, std::span<const std::uint8_t> bits) {
  const BitmapInfoHeader& h = info.header;
  const int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    throw EGdiError("Unsupported bitmap depth " + std::to_string(bpp));
  const bool bitfields = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(bitfields && (bpp == 16 || bpp == 32)))
    throw EGdiError("Unsupported bitmap compression " + std::to_string(h.biCompression));
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN)
    throw EGdiError("Bad bitmap size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight));
  const bool topDown = h.biHeight < 0;
  const int width = h.biWidth;
  const int height = topDown ? -h.biHeight : h.biHeight;
  if (std::int64_t(width) * height > kMaxPixels) throw EGdiError("Bitmap too large");
  const std::size_t stride = DibStride(width, bpp);
  if (bits.size() / stride < std::size_t(height))
    throw EGdiError("Bitmap bits too short: " + std::to_string(bits.size()) + " bytes for " +
                    std::to_string(stride * std::size_t(height)));

  DibPixels out;
  out.width = width;
  out.height = height;
  out.pixels.resize(std::size_t(width) * std::size_t(height));
  std::uint32_t masks[3] = {info.masks[0], info.masks[1], info.masks[2]};
  if (!bitfields) {
    if (bpp == 16) {
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
      masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
  }
  // Indices beyond the colour table are drawn black.
  auto palette = [&](std::uint32_t index) {
    return index < info.colors.size() ? FromQuad(info.colors[index]) : 0xFF000000u;
  };
  for (int row = 0; row < height; ++row) {
    const std::uint8_t* src = bits.data() + stride * std::size_t(topDown ? row : height - 1 - row);
    std::uint32_t* dst = out.pixels.data() + std::size_t(row) * std::size_t(width);
    for (int x = 0; x < width; ++x) {
      std::uint32_t v = 0;
      switch (bpp) {
        case 1: v = palette((src[x >> 3] >> (7 - (x & 7))) & 1); break;
        case 4: v = palette((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F); break;
        case 8: v = palette(src[x]); break;
        case 16: {
          const std::uint32_t w = std::uint32_t(src[2 * x]) | std::uint32_t(src[2 * x + 1]) << 8;
          v = 0xFF000000u | Channel(w, masks[0]) << 16 | Channel(w, masks[1]) << 8 | Channel(w, masks[2]);
          break;
        }
        case 24:
          v = 0xFF000000u | std::uint32_t(src[3 * x + 2]) << 16 | std::uint32_t(src[3 * x + 1]) << 8 | src[3 * x];
          break;
        case 32: {
          const std::uint32_t w = std::uint32_t(src[4 * x]) | std::uint32_t(src[4 * x + 1]) << 8 |
                                  std::uint32_t(src[4 * x + 2]) << 16 | std::uint32_t(src[4 * x + 3]) << 24;
          v = 0xFF000000u | Channel(w, masks[0]) << 16 | Channel(w, masks[1]) << 8 | Channel(w, masks[2]);
          break;
        }
      }
      dst[x] = v;
    }
  }
  return out;
}

}  // namespace plenor
