// Feeds arbitrary bytes to the PCX reader.

#include "image_reader_fuzz.h"
#include "images/pcx_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plenor::fuzz::LoadImageFile<plenor::TPcxGraphic>(data, size);
}
