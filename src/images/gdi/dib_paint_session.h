#pragma once
// The image's canvas: drawing into an image with the ordinary canvas
// operations.
//
// A session copies the image onto a raster device of the image's size and
// resolution and offers a canvas on it. Commit puts the device's pixels
// back into the image: true colour as they are, the palette formats
// through the nearest entry of the image's palette. The destructor commits
// what was drawn since the last Commit. The image must outlive the session;
// when it was renewed meanwhile (another size or format), nothing is put
// back.

#include <memory>

#include "images/dib_graphic.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/raster_device.h"

namespace plenor {

class TDibPaintSession {
 public:
  // Raises EZedoduvoError "Graphic is empty" for an empty image, EGdiError
  // for a side beyond the raster device's limit.
  explicit TDibPaintSession(TDibGraphic& image);
  ~TDibPaintSession();
  TDibPaintSession(const TDibPaintSession&) = delete;
  TDibPaintSession& operator=(const TDibPaintSession&) = delete;

  TCanvas& Canvas() { return *canvas_; }
  void Commit();

 private:
  TDibGraphic& image_;
  int width_;
  int height_;
  uint8_t format_;
  std::unique_ptr<RasterDevice> device_;
  std::unique_ptr<TCanvas> canvas_;
};

}  // namespace plenor
