// Feeds arbitrary bytes to the JPEG reader.

#include "image_reader_fuzz.h"
#include "images/jpeg_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plenor::fuzz::LoadImageFile<plenor::TJpegGraphic>(data, size);
}
