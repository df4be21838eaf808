#include "images/graphic_registry.h"
#include "images/jpeg_graphic.h"

namespace plenor {

void RegisterStandardGraphicFormats() {
  // Order matters: the first registration of an extension wins.
  RegisterJpegGraphicFormats();
}

}  // namespace plenor
