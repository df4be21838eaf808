// Feeds arbitrary bytes to the TIFF reader.

#include "image_reader_fuzz.h"
#include "images/tiff_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plenor::fuzz::LoadImageFile<plenor::TTiffGraphic>(data, size);
}
