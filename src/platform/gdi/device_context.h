#pragma once
// The device interface of the drawing layer: a device context with the
// platform's GDI semantics.
//
// DeviceContext keeps the whole device-context state (the objects selected
// into it, modes, colours, mapping and world transform, current position,
// clip region, open path) with its SaveDC/RestoreDC stack, and implements
// every drawing call by turning it into logical geometry that it hands to
// its back end through the protected Render* operations. Three back ends
// derive from it: the raster device (an image in memory), the printer
// device and the metafile recorder; the recorder overrides the public
// drawing calls to record them as they are made, the others only render.
//
// Pens, brushes and fonts are values selected into the context (the
// previous one is returned); regions are values too. Calls with bad
// arguments answer false (or 0) as the platform does and draw nothing;
// bitmaps whose sizes do not match their bits raise EGdiError.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/fonts/log_font.h"
#include "platform/fonts/realized_font.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/path_data.h"
#include "platform/gdi/region.h"
#include "platform/gdi_core/gdi_types.h"

namespace plenor {

// A run of glyphs ready to render, in logical coordinates: each glyph's
// origin lies on the baseline.
struct GlyphRun {
  const RealizedFont* font = nullptr;
  std::vector<std::uint16_t> glyphs;
  std::vector<PointF> origins;
  double angle = 0;  // escapement in degrees, counter-clockwise as seen on the device
  COLORREF color = 0;
};

class DeviceContext {
 public:
  DeviceContext();
  virtual ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  // --- Capabilities (HORZRES, LOGPIXELSX, PHYSICALOFFSETX, ...). ---
  virtual int GetDeviceCaps(int index) const = 0;
  // Resolution used for point sizes of fonts on this device.
  int FontPixelsPerInch() const { return GetDeviceCaps(LOGPIXELSY); }

  // --- State stack. ---
  // Pushes the state; answers the new depth (1 for the first save).
  virtual int SaveDC();
  // Negative: relative to the top (-1 the last save); positive: that
  // absolute level. False (and no change) for a level that does not exist.
  virtual bool RestoreDC(int level);

  // --- Objects. ---
  virtual LogPen SelectPen(const LogPen& pen);
  virtual LogBrush SelectBrush(const LogBrush& brush);
  virtual LogFont SelectFont(const LogFont& font);
  const LogPen& CurrentPen() const { return state_.pen; }
  const LogBrush& CurrentBrush() const { return state_.brush; }
  const LogFont& CurrentFont() const { return state_.font; }
  // The selected font realized on its face (resolved on first use).
  const RealizedFont& Font();

  // --- Modes and colours; each answers the previous value. ---
  virtual int SetROP2(int mode);  // 0 for a mode out of range
  int GetROP2() const { return state_.rop2; }
  virtual int SetBkMode(int mode);
  int GetBkMode() const { return state_.bkMode; }
  virtual COLORREF SetBkColor(COLORREF color);
  COLORREF GetBkColor() const { return state_.bkColor; }
  virtual COLORREF SetTextColor(COLORREF color);
  COLORREF GetTextColor() const { return state_.textColor; }
  virtual std::uint32_t SetTextAlign(std::uint32_t align);
  std::uint32_t GetTextAlign() const { return state_.textAlign; }
  virtual int SetPolyFillMode(int mode);
  int GetPolyFillMode() const { return state_.polyFillMode; }
  virtual Point SetBrushOrg(int x, int y);
  Point GetBrushOrg() const { return state_.brushOrg; }

  // --- Coordinates. ---
  virtual int SetMapMode(int mode);
  int GetMapMode() const { return state_.mapMode; }
  virtual int SetGraphicsMode(int mode);  // 0 on failure
  int GetGraphicsMode() const { return state_.graphicsMode; }
  virtual bool SetWorldTransform(const XForm& xform);
  virtual bool ModifyWorldTransform(const XForm& xform, int mode);
  XForm GetWorldTransform() const { return state_.world; }
  virtual Point SetWindowOrg(int x, int y);
  virtual Size SetWindowExt(int cx, int cy);
  virtual Point SetViewportOrg(int x, int y);
  virtual Size SetViewportExt(int cx, int cy);
  Point GetWindowOrg() const { return state_.windowOrg; }
  Size GetWindowExt() const { return state_.windowExt; }
  Point GetViewportOrg() const { return state_.viewportOrg; }
  Size GetViewportExt() const { return state_.viewportExt; }
  // Logical -> device: world transform, then window/viewport mapping.
  XForm LogicalToDevice() const;
  Point LPtoDP(Point p) const;
  Point DPtoLP(Point p) const;

  // --- Lines and shapes (logical coordinates). ---
  virtual bool MoveToEx(int x, int y, Point* previous = nullptr);
  Point GetCurrentPosition() const { return state_.position; }
  virtual bool LineTo(int x, int y);
  virtual bool Polyline(std::span<const Point> points);
  virtual bool PolylineTo(std::span<const Point> points);
  virtual bool PolyBezier(std::span<const Point> points);
  virtual bool PolyBezierTo(std::span<const Point> points);
  virtual bool Polygon(std::span<const Point> points);
  virtual bool PolyPolygon(std::span<const Point> points, std::span<const int> counts);
  virtual bool Rectangle(int left, int top, int right, int bottom);
  virtual bool Ellipse(int left, int top, int right, int bottom);
  virtual bool RoundRect(int left, int top, int right, int bottom, int width, int height);
  // Fills with a brush; not affected by the mix mode.
  virtual bool FillRect(const Rect& rect, const LogBrush& brush);
  virtual bool FillRgn(const Region& region, const LogBrush& brush);
  virtual bool SetPixel(int x, int y, COLORREF color);
  // The colour at a logical point; CLR_INVALID where the device cannot
  // answer (outside it, or a device that keeps no pixels).
  virtual COLORREF GetPixel(int x, int y) const;

  // --- Paths. ---
  virtual bool BeginPath();
  virtual bool EndPath();
  virtual bool AbortPath();
  virtual bool CloseFigure();
  virtual bool FillPath();
  virtual bool StrokePath();
  virtual bool StrokeAndFillPath();
  // Combines the closed path (device pixels) with the clip region; the path
  // is used up.
  virtual bool SelectClipPath(int mode);
  bool PathOpen() const { return state_.pathOpen; }

  // --- Clipping (regions in device coordinates). ---
  // nullptr removes the clip. Answers the region kind, RGN_ERROR on failure.
  virtual int SelectClipRgn(const Region* region);
  virtual int ExtSelectClipRgn(const Region* region, int mode);
  virtual int IntersectClipRect(int left, int top, int right, int bottom);
  virtual int ExcludeClipRect(int left, int top, int right, int bottom);
  // The clip in device coordinates; none when drawing is not clipped.
  const std::optional<Region>& ClipRegion() const { return state_.clip; }
  // GetClipBox: the clip's bounds (or the device) in logical coordinates.
  Rect GetClipBox() const;

  // --- Text. ---
  TextMetric GetTextMetrics() { return Font().Metrics(); }
  OutlineTextMetric GetOutlineTextMetrics() { return Font().OutlineMetrics(); }
  // Advances of the characters first..last; empty when last < first.
  std::vector<int> GetCharWidth32W(char16_t first, char16_t last);
  Size GetTextExtentPoint32W(std::u16string_view text);
  std::vector<std::uint16_t> GetGlyphIndicesW(std::u16string_view text, std::uint32_t flags = 0);
  GlyphOutline GetGlyphOutline(std::uint16_t glyph, GlyphMetrics* metrics = nullptr);
  std::vector<std::uint8_t> GetFontData(std::uint32_t table = 0) { return Font().FontData(table); }
  // Positioned text: `dx`, when not empty, gives the advance after each
  // character (one per UTF-16 code unit; ETO_PDY: pairs of x and y). The
  // reference point and alignment follow SetTextAlign; `rect` is filled
  // with the background colour for ETO_OPAQUE and clips for ETO_CLIPPED.
  virtual bool ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect, std::u16string_view text,
                           std::span<const int> dx = {});
  bool TextOutW(int x, int y, std::u16string_view text) { return ExtTextOutW(x, y, 0, nullptr, text); }

  // --- Bitmaps. ---
  // Draws the source rectangle of a DIB into the destination rectangle
  // (logical). Source coordinates count rows from the bottom as the
  // platform does. Answers the number of rows drawn; 0 when nothing is
  // drawn; raises EGdiError for a bitmap whose sizes do not match its bits.
  virtual int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                            std::span<const std::uint8_t> bits, const BitmapInfo& info,
                            std::uint32_t usage = DIB_RGB_COLORS, std::uint32_t rop = SRCCOPY);

 protected:
  // Back-end operations. Geometry is given in the coordinates that
  // `toDevice` maps to device pixels; the clip is ClipRegion().
  // Fills a closed path with a brush; `useMix` applies the mix mode.
  virtual void RenderFill(const PathData& path, const XForm& toDevice, int fillMode, const LogBrush& brush,
                          bool useMix) = 0;
  // Strokes a path with a pen (never PS_NULL), under the mix mode.
  virtual void RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) = 0;
  virtual void RenderGlyphs(const GlyphRun& run, const XForm& toDevice) = 0;
  // Draws `src` (pixel rectangle of the image, top-down) into the
  // parallelogram that `toDevice` makes of `dest`.
  virtual void RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                           std::uint32_t rop) = 0;
  virtual void RenderPixel(int x, int y, COLORREF color) = 0;
  // The colour of a device pixel, CLR_INVALID when unknown.
  virtual COLORREF DevicePixel(int x, int y) const;

  // The device's own area for GetClipBox (device pixels).
  virtual Rect DeviceBounds() const;

 private:
  struct State {
    LogPen pen;
    LogBrush brush;
    LogFont font;
    int rop2 = R2_COPYPEN;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    std::uint32_t textAlign = TA_LEFT | TA_TOP;
    int polyFillMode = ALTERNATE;
    Point brushOrg;
    int mapMode = MM_TEXT;
    int graphicsMode = GM_COMPATIBLE;
    XForm world;
    Point windowOrg, viewportOrg;
    Size windowExt{1, 1}, viewportExt{1, 1};
    Point position;
    std::optional<Region> clip;
    bool pathOpen = false;
    bool pathReady = false;
    PathData path;  // device coordinates
  };

  // Figures that FillAndStroke treats as boxes (right and bottom edge left out).
  static constexpr int kNoBox = 0, kRectShape = 1, kCurvedBox = 2;
  void FillAndStroke(const PathData& fill, const PathData& outline, int boxShape);
  void AddToPath(const PathData& logical);
  bool StrokeLogical(const PathData& logical);
  void ApplyIsotropic();
  int SetClip(std::optional<Region> clip);

  State state_;
  std::vector<State> saved_;
  std::optional<RealizedFont> realized_;
};

}  // namespace plenor
