#pragma once
// Size limits for images read from untrusted files. Every image allocation
// (NewImage) and every decoder checks a declared size against them in 64-bit
// arithmetic before allocating anything.

#include <cstdint>

namespace plenor {

struct TImageLimits {
  int64_t MaxWidth = 65535;
  int64_t MaxHeight = 65535;
  int64_t MaxPixels = 200'000'000;     // about 2.5 times an A3 page at 1200 dpi
  int64_t MaxBytes = 768LL << 20;      // pixel memory of one image
};

// The process's limits (main thread; tests lower them).
const TImageLimits& ImageLimits();
void SetImageLimits(const TImageLimits& limits);

// True when an image of width x height at bitsPerPixel fits the limits.
// Sizes below 1 never fit.
bool ImageSizeAllowed(int64_t width, int64_t height, int bitsPerPixel);
// Raises EOutOfResources "Image size <w> x <h> exceeds the allowed limits"
// (or "Invalid image size <w> x <h>" below 1) unless the size is allowed.
void CheckImageSize(int64_t width, int64_t height, int bitsPerPixel);

// Scan-line size in bytes of a 4-byte padded row.
inline int64_t DibScanLineSize(int64_t width, int bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

}  // namespace plenor
