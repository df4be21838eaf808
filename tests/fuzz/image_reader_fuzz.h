#pragma once
// Shared body of the image reader fuzz targets: arbitrary bytes go to one
// image class's reader, which must either load an image or raise one of the
// system's exceptions, never crash, leak or run away.

#include <cstddef>
#include <cstdint>

#include "images/image_limits.h"
#include "platform/rtl/streams.h"

namespace plenor::fuzz {

// Small limits keep each run fast under the sanitizers.
inline void UseSmallImageLimits() {
  static const bool limited = [] {
    TImageLimits limits;
    limits.MaxPixels = 4'000'000;
    limits.MaxBytes = 16LL << 20;
    SetImageLimits(limits);
    return true;
  }();
  (void)limited;
}

template <class Graphic>
int LoadImageFile(const uint8_t* data, size_t size) {
  UseSmallImageLimits();
  TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  Graphic image;
  try {
    image.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}

}  // namespace plenor::fuzz
