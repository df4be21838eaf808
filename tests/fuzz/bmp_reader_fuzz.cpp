// Feeds arbitrary bytes to the BMP reader.

#include "image_reader_fuzz.h"
#include "images/bitmap_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plenor::fuzz::LoadImageFile<plenor::TBitmapGraphic>(data, size);
}
