#pragma once
// The raster back end: a device context that draws into an image in memory
// (QImage + QPainter, antialiasing off), pixel for pixel as the platform's
// raster devices do.
//
// The device owns its image; the image is white when the device is made.
// Its capabilities default to a 96-dpi display of the image's size and can
// be set to stand for a printer page (resolution, physical size, offset).
// Runs headless (QT_QPA_PLATFORM=offscreen or no QGuiApplication at all).

#include <memory>

#include <QImage>

#include "platform/gdi/device_context.h"

class QPainter;
class QPainterPath;

namespace plenor {

struct RasterCaps {
  int width = 0;             // HORZRES, pixels
  int height = 0;            // VERTRES
  int dpiX = 96;             // LOGPIXELSX
  int dpiY = 96;             // LOGPIXELSY
  int physicalWidth = 0;     // PHYSICALWIDTH; 0: the width
  int physicalHeight = 0;    // PHYSICALHEIGHT; 0: the height
  int offsetX = 0;           // PHYSICALOFFSETX
  int offsetY = 0;           // PHYSICALOFFSETY
  int technology = DT_RASDISPLAY;
};

class RasterDevice : public DeviceContext {
 public:
  // Throws EGdiError for sizes below 1 or too large to allocate.
  RasterDevice(int width, int height, int dpi = 96);
  explicit RasterDevice(const RasterCaps& caps);
  ~RasterDevice() override;

  int GetDeviceCaps(int index) const override;
  // The pixel at a device point; CLR_INVALID outside the image.
  COLORREF Pixel(int x, int y) const { return DevicePixel(x, y); }
  // Fills the whole image, ignoring clip and modes.
  void Clear(COLORREF color);
  const QImage& Image() const { return image_; }

 protected:
  void RenderFill(const PathData& path, const XForm& toDevice, int fillMode, const LogBrush& brush,
                  bool useMix) override;
  void RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) override;
  void RenderGlyphs(const GlyphRun& run, const XForm& toDevice) override;
  void RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                   std::uint32_t rop) override;
  void RenderPixel(int x, int y, COLORREF color) override;
  COLORREF DevicePixel(int x, int y) const override;

 private:
  void PrepareClip();
  void StrokeCosmetic(const QPainterPath& device, COLORREF color, std::uint32_t style);
  // Sets the composition for the mix mode; false when nothing is drawn.
  bool ApplyMix(COLORREF& color);

  RasterCaps caps_;
  QImage image_;
  uchar* bits_ = nullptr;  // the image's pixels, taken before painting starts
  std::unique_ptr<QPainter> painter_;
  struct FontCache;
  std::unique_ptr<FontCache> fonts_;
};

}  // namespace plenor
