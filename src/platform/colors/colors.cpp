#include "platform/colors/colors.h"

#include <iterator>

namespace plenor {
namespace {

constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

// Classic Windows scheme, by system colour index.
constexpr std::uint32_t kSystemRgb[] = {
    Rgb(212, 208, 200), Rgb(58, 110, 165),  Rgb(10, 36, 106),   Rgb(128, 128, 128), Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(10, 36, 106),   Rgb(255, 255, 255),
    Rgb(212, 208, 200), Rgb(128, 128, 128), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(212, 208, 200),
    Rgb(255, 255, 255), Rgb(64, 64, 64),    Rgb(212, 208, 200), Rgb(0, 0, 0),       Rgb(255, 255, 225),
    Rgb(181, 181, 181), Rgb(0, 0, 128),     Rgb(166, 202, 240), Rgb(192, 192, 192), Rgb(49, 106, 197),
    Rgb(236, 233, 216),
};

}  // namespace

std::uint32_t ColorToRGB(TColor color) {
  auto c = static_cast<std::uint32_t>(color);
  std::uint32_t high = c >> 24;
  if (high == 0x80 || high == 0xFF) {
    std::uint32_t index = c & 0xFF;
    return index < std::size(kSystemRgb) ? kSystemRgb[index] : 0;
  }
  if (color == clNone || color == clDefault) return 0;
  return c & 0xFFFFFF;
}

}  // namespace plenor
