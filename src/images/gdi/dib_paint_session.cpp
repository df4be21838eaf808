#include "images/gdi/dib_paint_session.h"

#include "images/gdi/image_gdi.h"

namespace plenor {

namespace {

int DeviceDpi(int dpi) { return dpi > 0 ? dpi : kScreenDpi; }

}  // namespace

TDibPaintSession::TDibPaintSession(TDibGraphic& image)
    : image_(image), width_(image.Width()), height_(image.Height()), format_(image.Format()) {
  if (image.IsEmpty()) throw EZedoduvoError("Graphic is empty");
  RasterCaps caps;
  caps.width = width_;
  caps.height = height_;
  caps.dpiX = DeviceDpi(image.GetXDpi());
  caps.dpiY = DeviceDpi(image.GetYDpi());
  device_ = std::make_unique<RasterDevice>(caps);
  Dib dib;
  GraphicToDib(image, dib);
  device_->StretchDIBits(0, 0, width_, height_, 0, 0, width_, height_, dib.bits, dib.info);
  canvas_ = std::make_unique<TCanvas>(*device_);
}

TDibPaintSession::~TDibPaintSession() { Commit(); }

void TDibPaintSession::Commit() {
  if (image_.IsEmpty() || image_.Width() != width_ || image_.Height() != height_ || image_.Format() != format_)
    return;
  const QImage& pixels = device_->Image();
  for (int y = 0; y < height_; ++y) {
    const auto* src = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    for (int x = 0; x < width_; ++x) image_.SetPixel(x, y, src[x] & 0xFFFFFF);
  }
}

}  // namespace plenor
