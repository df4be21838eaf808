// Feeds arbitrary bytes to the packed DIB reader: it must either load an
// image or raise one of the system's exceptions, never crash or leak.

#include <cstddef>
#include <cstdint>

#include "images/dib_blocks.h"
#include "images/image_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool limited = [] {
    // Small limits keep each run fast under the sanitizers.
    plenor::TImageLimits limits;
    limits.MaxPixels = 4'000'000;
    limits.MaxBytes = 16LL << 20;
    plenor::SetImageLimits(limits);
    return true;
  }();
  (void)limited;
  plenor::TDibBlock block(data, data + size);
  plenor::TDibGraphic image;
  try {
    plenor::LoadFromDibHandle(image, block);
  } catch (const plenor::Exception&) {
  }
  return 0;
}
