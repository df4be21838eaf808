// Feeds arbitrary bytes to the ICO reader.

#include "image_reader_fuzz.h"
#include "images/icon_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plenor::fuzz::LoadImageFile<plenor::TIconGraphic>(data, size);
}
