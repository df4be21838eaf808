#include "images/bitmap_graphic.h"
#include "images/graphic_registry.h"
#include "images/jpeg_graphic.h"
#include "images/pcx_graphic.h"
#include "images/tiff_graphic.h"

namespace plenor {

void RegisterStandardGraphicFormats() {
  // Order matters: the first registration of an extension wins.
  RegisterJpegGraphicFormats();
  RegisterTiffGraphicFormats();
  RegisterPcxGraphicFormats();
  RegisterBitmapGraphicFormats();
}

}  // namespace plenor
