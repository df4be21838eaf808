// Arbitrary bytes as an enhanced metafile, played onto a small raster
// device. A header that is no metafile header raises the device error;
// anything after it is drawn or reported as a broken record. Crashes,
// unbounded allocation and hangs are faults.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/gdi_error.h"
#include "platform/gdi/raster_device.h"

// fontconfig keeps its process-wide default configuration, which finding a
// font creates, until exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plenor::RasterDevice device(64, 48);
  try {
    plenor::PlayEnhMetaFile(device, std::span<const std::uint8_t>(data, size), plenor::Rect{2, 2, 62, 46});
  } catch (const plenor::EGdiError&) {
  }
  return 0;
}
