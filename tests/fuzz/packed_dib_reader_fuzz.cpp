// Feeds arbitrary bytes to the packed DIB reader: it must either load an
// image or raise one of the system's exceptions, never crash or leak.

#include "image_reader_fuzz.h"
#include "images/dib_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plenor::fuzz::UseSmallImageLimits();
  plenor::TDibBlock block(data, data + size);
  plenor::TDibGraphic image;
  try {
    plenor::LoadFromDibHandle(image, block);
  } catch (const plenor::Exception&) {
  }
  return 0;
}
