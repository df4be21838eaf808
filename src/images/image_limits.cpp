#include "images/image_limits.h"

#include <string>

#include "images/dib_graphic.h"

namespace plenor {

namespace {
TImageLimits& Limits() {
  static TImageLimits limits;
  return limits;
}
}  // namespace

const TImageLimits& ImageLimits() { return Limits(); }
void SetImageLimits(const TImageLimits& limits) { Limits() = limits; }

bool ImageSizeAllowed(int64_t width, int64_t height, int bitsPerPixel) {
  const TImageLimits& l = Limits();
  if (width < 1 || height < 1) return false;
  if (width > l.MaxWidth || height > l.MaxHeight) return false;
  if (width > INT32_MAX / 32 || height > INT32_MAX) return false;
  if (width * height > l.MaxPixels) return false;
  return DibScanLineSize(width, bitsPerPixel) * height <= l.MaxBytes;
}

void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel) {
  if (ImageSizeAllowed(width, height, bitsPerPixel)) return;
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) throw EOutOfResources("Invalid image size " + size);
  throw EOutOfResources("Image size " + size + " exceeds the allowed limits");
}

}  // namespace plenor
