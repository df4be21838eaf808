// Feeds arbitrary bytes to the PCX reader: it must either load an image or
// raise one of the system's exceptions, never crash, leak or run away.

#include <cstddef>
#include <cstdint>
#include <string>

#include "images/image_limits.h"
#include "images/pcx_graphic.h"
#include "platform/rtl/streams.h"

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
  plenor::TMemoryStream stream;
  stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  plenor::TPcxGraphic image;
  try {
    image.LoadFromStream(stream);
  } catch (const plenor::Exception&) {
  }
  return 0;
}
