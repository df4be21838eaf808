// Feeds arbitrary bytes to the JPEG reader: it must either load an image or
// raise one of the system's exceptions, never crash, leak or run away.

#include <cstddef>
#include <cstdint>
#include <string>

#include "images/image_limits.h"
#include "images/jpeg_graphic.h"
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
  plenor::TStringStream stream(std::string(reinterpret_cast<const char*>(data), size));
  plenor::TJpegGraphic image;
  try {
    image.LoadFromStream(stream);
  } catch (const plenor::Exception&) {
  }
  return 0;
}
