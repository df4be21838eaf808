#pragma once
// The metafile recorder: a device context that records every drawing call
// as enhanced-metafile (EMF) records, for the PDF writer and for preview.
//
// Recording refers to a fixed virtual device (600 dpi, an A4 page by
// default), so the bytes do not depend on the printers of the machine.
// Mapping state is written as records, never baked into coordinates; pens,
// brushes and fonts are created and selected when a drawing call first
// needs them and deleted when nothing refers to them any more; text is
// written as wide-text records with one advance per character; pictures as
// stretch-DIB records with a 40-byte bitmap header; complex clips as clip
// paths. Finish() ends the recording and hands out the bytes; drawing after
// that raises EGdiError. Bad arguments answer false as on any device.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gdi/device_context.h"

namespace plenor {

// The reference device the recording refers to.
struct EmfReference {
  int dpi = 600;
  int width = 4961;   // pixels: 210 mm at 600 dpi
  int height = 7016;  // 297 mm
};

class EmfRecorder : public DeviceContext {
 public:
  // `frame` is the picture's frame in 0.01 mm; an empty one becomes the
  // bounds of what was drawn. Throws EGdiError for a reference device
  // without size or resolution.
  explicit EmfRecorder(const Rect& frame = {}, const EmfReference& reference = {});
  ~EmfRecorder() override;

  int GetDeviceCaps(int index) const override;
  const EmfReference& Reference() const { return reference_; }

  // Writes the end record, completes the header and answers the metafile.
  // Further calls answer the same bytes.
  const std::vector<std::uint8_t>& Finish();
  bool Finished() const { return finished_; }
  // Records written so far, the header included.
  std::uint32_t RecordCount() const { return records_; }
  // A comment record with the caller's data (the PDF writer's commands).
  bool GdiComment(std::span<const std::uint8_t> data);
  // Ends the recording and answers its metafile; a new recording with
  // `frame` starts at once, whose first records set the context's current
  // state (modes, colours, mapping, clip, position), so that a context
  // recorded in parts (the pages of a job) draws each part as a whole.
  std::vector<std::uint8_t> NextRecording(const Rect& frame);

  int SaveDC() override;
  bool RestoreDC(int level) override;
  int SetROP2(int mode) override;
  int SetBkMode(int mode) override;
  COLORREF SetBkColor(COLORREF color) override;
  COLORREF SetTextColor(COLORREF color) override;
  std::uint32_t SetTextAlign(std::uint32_t align) override;
  int SetPolyFillMode(int mode) override;
  Point SetBrushOrg(int x, int y) override;
  int SetMapMode(int mode) override;
  bool SetWorldTransform(const XForm& xform) override;
  bool ModifyWorldTransform(const XForm& xform, int mode) override;
  Point SetWindowOrg(int x, int y) override;
  Size SetWindowExt(int cx, int cy) override;
  Point SetViewportOrg(int x, int y) override;
  Size SetViewportExt(int cx, int cy) override;

  bool MoveToEx(int x, int y, Point* previous = nullptr) override;
  bool LineTo(int x, int y) override;
  bool Polyline(std::span<const Point> points) override;
  bool PolylineTo(std::span<const Point> points) override;
  bool PolyBezier(std::span<const Point> points) override;
  bool PolyBezierTo(std::span<const Point> points) override;
  bool Polygon(std::span<const Point> points) override;
  bool PolyPolygon(std::span<const Point> points, std::span<const int> counts) override;
  bool Rectangle(int left, int top, int right, int bottom) override;
  bool Ellipse(int left, int top, int right, int bottom) override;
  bool RoundRect(int left, int top, int right, int bottom, int width, int height) override;
  bool FillRect(const Rect& rect, const LogBrush& brush) override;
  bool FillRgn(const Region& region, const LogBrush& brush) override;
  bool SetPixel(int x, int y, COLORREF color) override;

  bool BeginPath() override;
  bool EndPath() override;
  bool AbortPath() override;
  bool CloseFigure() override;
  bool FillPath() override;
  bool StrokePath() override;
  bool StrokeAndFillPath() override;
  bool SelectClipPath(int mode) override;

  int ExtSelectClipRgn(const Region* region, int mode) override;
  int IntersectClipRect(int left, int top, int right, int bottom) override;
  int ExcludeClipRect(int left, int top, int right, int bottom) override;

  bool ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect, std::u16string_view text,
                   std::span<const int> dx = {}) override;
  int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                    std::span<const std::uint8_t> bits, const BitmapInfo& info, std::uint32_t usage = DIB_RGB_COLORS,
                    std::uint32_t rop = SRCCOPY) override;

 protected:
  // The recorder keeps no pixels: these only collect the bounds.
  void RenderFill(const PathData& path, const XForm& toDevice, int fillMode, const LogBrush& brush,
                  bool useMix) override;
  void RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) override;
  void RenderGlyphs(const GlyphRun& run, const XForm& toDevice) override;
  void RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                   std::uint32_t rop) override;
  void RenderPixel(int x, int y, COLORREF color) override;

 private:
  // Handles of the objects selected in the recorded context.
  struct Selection {
    std::uint32_t pen = 0, brush = 0, font = 0;
    LogPen penValue;
    LogBrush brushValue;
    std::optional<LogFont> fontValue;  // none: the stock font
  };
  // Marks the outermost recorded call; calls made from inside record nothing.
  class Scope;
  static constexpr int kPen = 1, kBrush = 2, kFont = 4;

  void WriteHeader();
  static Selection StockSelection();
  // Records the context's state (all of it, or where it differs from a
  // fresh context's).
  void RecordState(bool all);
  void Begin(std::uint32_t type);
  void End();
  void Simple(std::uint32_t type, std::initializer_list<std::int32_t> values);
  void Bounded(std::uint32_t type, std::span<const Point> points);
  void BoxRecord(std::uint32_t type, int l, int t, int r, int b);
  void Sync(int what);
  std::uint32_t NewHandle();
  void Collect();
  void WritePen(std::uint32_t handle, const LogPen& pen);
  void WriteBrush(std::uint32_t handle, const LogBrush& brush);
  void WriteFont(std::uint32_t handle, const LogFont& font);
  void Extend(double x, double y);
  void ExtendPath(const PathData& path, const XForm& toDevice, double grow);
  Rect PendingBounds() const;
  // Runs `draw` with logical units equal to the reference device's pixels.
  template <class F>
  void InDeviceUnits(F draw);
  void ClipPathOfRegion(const Region& region, int mode);
  void ExtSelectClipRgnRecord(const Region* region, int mode);

  EmfReference reference_;
  Rect frame_;
  std::vector<std::uint8_t> bytes_;
  std::size_t recordStart_ = 0;
  std::uint32_t records_ = 0;
  bool finished_ = false;
  int nested_ = 0;

  Selection selected_;
  std::vector<Selection> savedSelections_;
  // Saved levels that an earlier recording made: restoring one of them
  // cannot be recorded as such, so the state is written again.
  std::size_t earlierLevels_ = 0;
  int stale_ = 0;                       // objects (kPen, kBrush, kFont) to create again on next use
  std::vector<bool> handleUsed_{true};  // index 0 is reserved

  // Bounds of the current call and of the whole recording (device pixels).
  double px0_ = 0, py0_ = 0, px1_ = -1, py1_ = -1;
  bool pendingSet_ = false;
  Rect bounds_{0, 0, -1, -1};
  bool boundsSet_ = false;
};

}  // namespace plenor
