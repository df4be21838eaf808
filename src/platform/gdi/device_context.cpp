/*
 * Keeps the drawing state of a device context and turns GDI-style calls into device-level
 * rendering. Shapes and lines are built as PathData in logical coordinates; FillAndStroke and
 * StrokeLogical then either record them into the open path or pass them to RenderFill and
 * RenderStroke. Pen, brush, font, modes, mapping, clip and path all sit in state_, so SaveDC and
 * RestoreDC copy them together. Path and clip are held in device pixels, so a later change of
 * mapping does not move them. A path must pass BeginPath and EndPath before it can be filled,
 * stroked or made a clip.
 */
#include "platform/gdi/device_context.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace plenor {

namespace {

PointF ToF(Point p) { return {double(p.x), double(p.y)}; }

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
Point Round(PointF p) { return {std::int32_t(std::lround(p.x)), std::int32_t(std::lround(p.y))}; }

bool AxisAligned(const XForm& m) { return m.eM12 == 0 && m.eM21 == 0; }

// Logical units per inch of the fixed mapping modes.
double UnitsPerInch(int mapMode) {
  // Modes without a fixed scale give 0, and callers test for a result above 0 to tell the two
  // kinds apart.
  switch (mapMode) {
    case MM_LOMETRIC: return 254;
    case MM_HIMETRIC: return 2540;
    case MM_LOENGLISH: return 100;
    case MM_HIENGLISH: return 1000;
    case MM_TWIPS: return 1440;
    default: return 0;
  }
}

// The bounds of a path's points.
void Bounds(const PathData& p, double& x0, double& y0, double& x1, double& y1) {
  // The limits start inverted so that the first point replaces them. A path without points leaves
  // them so, and the widths computed from them are negative.
  x0 = y0 = 1e300;
  x1 = y1 = -1e300;
  for (const auto& pt : p.Points()) {
    x0 = std::min(x0, pt.x);
    y0 = std::min(y0, pt.y);
    x1 = std::max(x1, pt.x);
    y1 = std::max(y1, pt.y);
  }
}

}  // namespace

DeviceContext::DeviceContext() = default;
DeviceContext::~DeviceContext() = default;

Rect DeviceContext::DeviceBounds() const { return {0, 0, GetDeviceCaps(HORZRES), GetDeviceCaps(VERTRES)}; }

// --- State stack ---------------------------------------------------------

int DeviceContext::SaveDC() {
  // The depth after the push is the level that RestoreDC takes to come back to this state.
  saved_.push_back(state_);
  return int(saved_.size());
}

bool DeviceContext::RestoreDC(int level) {
  const int depth = int(saved_.size());
  // Negative levels count back from the newest save: at depth 3, -1 gives 3 and -3 gives 1. Level
  // 0 and anything beyond the stack are refused.
  const int target = level < 0 ? depth + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  state_ = saved_[std::size_t(target - 1)];
  // The restored level and all newer ones are dropped, so each save can be restored only once. The
  // copy above must come first, as this destroys its source.
  saved_.resize(std::size_t(target - 1));
  return true;
}

// --- Objects -------------------------------------------------------------

LogPen DeviceContext::SelectPen(const LogPen& pen) { return std::exchange(state_.pen, pen); }
// The previous object is returned by value, so a caller can select it again later; no handle has
// to be freed.
LogBrush DeviceContext::SelectBrush(const LogBrush& brush) { return std::exchange(state_.brush, brush); }
LogFont DeviceContext::SelectFont(const LogFont& font) { return std::exchange(state_.font, font); }

const RealizedFont& DeviceContext::Font() {
  // The font is realized on first use and again only when the selected LogFont differs. Comparing
  // here also catches a font brought back by RestoreDC. The returned reference refers to the
  // cached object, so it should not be kept across a font change.
  if (!realized_ || !(realized_->Log() == state_.font)) realized_.emplace(state_.font, FontPixelsPerInch());
  return *realized_;
}

// --- Modes -----------------------------------------------------------------

int DeviceContext::SetROP2(int mode) {
  // No valid mix mode is 0, so 0 can report a refused value and leave the state untouched.
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(state_.rop2, mode);
}
int DeviceContext::SetBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(state_.bkMode, mode);
}
// Only the three colour bytes are kept; the top byte of a COLORREF is cleared.
COLORREF DeviceContext::SetBkColor(COLORREF color) { return std::exchange(state_.bkColor, color & 0xFFFFFF); }
COLORREF DeviceContext::SetTextColor(COLORREF color) { return std::exchange(state_.textColor, color & 0xFFFFFF); }
std::uint32_t DeviceContext::SetTextAlign(std::uint32_t align) { return std::exchange(state_.textAlign, align); }
int DeviceContext::SetPolyFillMode(int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return std::exchange(state_.polyFillMode, mode);
}
Point DeviceContext::SetBrushOrg(int x, int y) { return std::exchange(state_.brushOrg, Point{x, y}); }

// --- Coordinates -------------------------------------------------------------

int DeviceContext::SetMapMode(int mode) {
  if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  const int previous = std::exchange(state_.mapMode, mode);
  // The fixed modes take their scale from the mode itself, so the extents go back to 1 by 1. The
  // isotropic and anisotropic modes start from the extents already there.
  if (mode == MM_TEXT || UnitsPerInch(mode) > 0) {
    state_.windowExt = {1, 1};
    state_.viewportExt = {1, 1};
  } else if (mode == MM_ISOTROPIC) {
    ApplyIsotropic();
  }
  return previous;
}

int DeviceContext::SetGraphicsMode(int mode) {
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
  // The compatible mode cannot come back while a world transform is set.
  if (mode == GM_COMPATIBLE && !state_.world.IsIdentity()) return 0;
  return std::exchange(state_.graphicsMode, mode);
}

bool DeviceContext::SetWorldTransform(const XForm& xform) {
  if (state_.graphicsMode != GM_ADVANCED) return false;
  XForm inverse;
  // The inverse is thrown away: it is computed only to refuse a matrix that cannot be undone,
  // since DPtoLP and GetClipBox need to map back.
  if (!Invert(xform, inverse)) return false;
  state_.world = xform;
  return true;
}

bool DeviceContext::ModifyWorldTransform(const XForm& xform, int mode) {
  if (state_.graphicsMode != GM_ADVANCED) return false;
  switch (mode) {
    case MWT_IDENTITY: state_.world = XForm{}; return true;
    // A left multiply applies xform before the current world transform, a right multiply after it.
    // Both go through SetWorldTransform, so a product without an inverse is refused and the old
    // transform stays.
    case MWT_LEFTMULTIPLY: return SetWorldTransform(CombineTransform(xform, state_.world));
    case MWT_RIGHTMULTIPLY: return SetWorldTransform(CombineTransform(state_.world, xform));
    default: return false;
  }
}

Point DeviceContext::SetWindowOrg(int x, int y) { return std::exchange(state_.windowOrg, Point{x, y}); }
Point DeviceContext::SetViewportOrg(int x, int y) { return std::exchange(state_.viewportOrg, Point{x, y}); }

Size DeviceContext::SetWindowExt(int cx, int cy) {
  const Size previous = state_.windowExt;
  // Other modes ignore the call but still answer the current extents. Zero is refused because
  // LogicalToDevice and ApplyIsotropic divide by the window extents.
  if ((state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
    state_.windowExt = {cx, cy};
    if (state_.mapMode == MM_ISOTROPIC) ApplyIsotropic();
  }
  return previous;
}

// In the isotropic mode the window extents should be set first. From 1 by 1, a window of 100 by 50
// and then a viewport of 200 by 50 gives 100 by 50, a scale of 1; in the reverse order the
// viewport shrinks to 50 by 50 and then to 50 by 25, a scale of 0.5.
Size DeviceContext::SetViewportExt(int cx, int cy) {
  const Size previous = state_.viewportExt;
  if ((state_.mapMode == MM_ISOTROPIC || state_.mapMode == MM_ANISOTROPIC) && cx != 0 && cy != 0) {
    state_.viewportExt = {cx, cy};
    if (state_.mapMode == MM_ISOTROPIC) ApplyIsotropic();
  }
  return previous;
}

void DeviceContext::ApplyIsotropic() {
  // Equal scales on both axes: the larger one is reduced.
  Size& v = state_.viewportExt;
  const Size& w = state_.windowExt;
  // With a window of 100 by 100 and a viewport of 200 by 50 the scales are 2 and 0.5, so the
  // viewport width becomes 50. The sign is kept because it gives the axis direction, and the
  // extent never falls below 1 so that the scale cannot become zero.
  const double sx = std::abs(double(v.cx) / w.cx), sy = std::abs(double(v.cy) / w.cy);
  if (sx < sy)
    v.cy = (v.cy < 0 ? -1 : 1) * std::max(1, int(std::lround(sx * std::abs(w.cy))));
  else if (sy < sx)
    v.cx = (v.cx < 0 ? -1 : 1) * std::max(1, int(std::lround(sy * std::abs(w.cx))));
}

// Built anew from the state on each call, so changes of origin, extent or mode need no cache to be
// reset.
XForm DeviceContext::LogicalToDevice() const {
  double sx = 1, sy = 1;
  if (const double upi = UnitsPerInch(state_.mapMode); upi > 0) {
    sx = GetDeviceCaps(LOGPIXELSX) / upi;
    // In the fixed modes y grows upwards, hence the minus. In MM_LOENGLISH at 96 pixels per inch,
    // 100 units down from the origin are y = -100 and land on pixel 96.
    sy = -GetDeviceCaps(LOGPIXELSY) / upi;
  } else if (state_.mapMode != MM_TEXT) {
    sx = double(state_.viewportExt.cx) / state_.windowExt.cx;
    sy = double(state_.viewportExt.cy) / state_.windowExt.cy;
  }
  XForm page;
  page.eM11 = float(sx);
  page.eM22 = float(sy);
  // The offset places the window origin exactly on the viewport origin, whatever the scale.
  page.eDx = float(state_.viewportOrg.x - state_.windowOrg.x * sx);
  page.eDy = float(state_.viewportOrg.y - state_.windowOrg.y * sy);
  // The world transform comes first and the page mapping second; in the compatible mode it is left
  // out.
  if (state_.graphicsMode == GM_ADVANCED) return CombineTransform(state_.world, page);
  return page;
}

Point DeviceContext::LPtoDP(Point p) const { return Round(Apply(LogicalToDevice(), ToF(p))); }

Point DeviceContext::DPtoLP(Point p) const {
  XForm inverse;
  // Without an inverse the point is returned unchanged.
  if (!Invert(LogicalToDevice(), inverse)) return p;
  return Round(Apply(inverse, ToF(p)));
}

// --- Drawing helpers -------------------------------------------------------

void DeviceContext::AddToPath(const PathData& logical) { state_.path.Append(logical.Transformed(LogicalToDevice())); }

// Fills `fill` with the brush and strokes `outline` with the pen, the
// figures given in logical coordinates.
void DeviceContext::FillAndStroke(const PathData& fill, const PathData& outline, int boxShape) {
  const XForm toDevice = LogicalToDevice();
  // An open path records the fill figure alone and paints nothing, so pen and brush matter only
  // when the path is used.
  if (state_.pathOpen) {
    AddToPath(fill);
    return;
  }
  PathData device = fill.Transformed(toDevice);
  // Box shapes leave out their right and bottom edges in the compatible
  // mode: the figure is pulled in by one device pixel there.
  if (boxShape && state_.graphicsMode == GM_COMPATIBLE && AxisAligned(toDevice)) {
    double x0, y0, x1, y1;
    Bounds(device, x0, y0, x1, y1);
    // The scale keeps the left and top edges in place and moves the others by one pixel: for 10 to
    // 20 the factor is 0.9 and the offset 1, so 10 stays 10 and 20 becomes 19.
    XForm shrink;
    if (x1 - x0 > 0) shrink.eM11 = float((x1 - x0 - 1) / (x1 - x0));
    if (y1 - y0 > 0) shrink.eM22 = float((y1 - y0 - 1) / (y1 - y0));
    shrink.eDx = float(x0 - x0 * shrink.eM11);
    shrink.eDy = float(y0 - y0 * shrink.eM22);
    device = device.Transformed(shrink);
    if (boxShape == kRectShape && state_.brush.style != BS_NULL && state_.pen.Style() != PS_NULL &&
        state_.pen.IsCosmetic()) {
      // The brush fills inside the one-pixel border only, so that mix modes
      // touch every pixel once.
      XForm inset;
      // Moves the left and top edges in by one and keeps the right and bottom ones. A box shrunk
      // to 10 to 19 has w = 9 and is filled from 11 to 19, that is pixels 11 to 18, leaving 10 and
      // 19 to the pen. If w or h is 1 or less there is no interior, and only the border is drawn.
      const double w = x1 - x0 - 1, h = y1 - y0 - 1;  // the shrunk box
      if (w > 1) inset.eM11 = float((w - 1) / w);
      if (h > 1) inset.eM22 = float((h - 1) / h);
      inset.eDx = float(x0 + 1 - x0 * inset.eM11);
      inset.eDy = float(y0 + 1 - y0 * inset.eM22);
      if (w > 1 && h > 1) RenderFill(device.Transformed(inset), XForm{}, state_.polyFillMode, state_.brush, true);
      RenderStroke(device, XForm{}, state_.pen);
      return;
    }
  }
  // The brush goes first so that the pen's line lies on top of the fill's edge.
  if (state_.brush.style != BS_NULL) RenderFill(device, XForm{}, state_.polyFillMode, state_.brush, true);
  if (state_.pen.Style() == PS_NULL) return;
  // A cosmetic pen is stroked on device coordinates with an identity transform, so its width is
  // not scaled. A geometric pen gets the logical outline and the transform, so its width scales
  // with the figure.
  if (state_.pen.IsCosmetic()) {
    RenderStroke(boxShape ? device : outline.Transformed(toDevice), XForm{}, state_.pen);
  } else {
    RenderStroke(outline, toDevice, state_.pen);
  }
}

bool DeviceContext::StrokeLogical(const PathData& logical) {
  if (state_.pathOpen) {
    AddToPath(logical);
    return true;
  }
  // A null pen is a success that draws nothing, not a failure.
  if (state_.pen.Style() == PS_NULL) return true;
  const XForm toDevice = LogicalToDevice();
  if (state_.pen.IsCosmetic())
    RenderStroke(logical.Transformed(toDevice), XForm{}, state_.pen);
  else
    RenderStroke(logical, toDevice, state_.pen);
  return true;
}

// --- Lines and shapes --------------------------------------------------------

bool DeviceContext::MoveToEx(int x, int y, Point* previous) {
  // The old position must be handed out before it is overwritten.
  if (previous) *previous = state_.position;
  state_.position = {x, y};
  // In an open path each move begins a new figure at the transformed point.
  if (state_.pathOpen) state_.path.MoveTo(Apply(LogicalToDevice(), ToF(state_.position)));
  return true;
}

bool DeviceContext::LineTo(int x, int y) {
  const Point to{x, y};
  return PolylineTo(std::span<const Point>(&to, 1));
}

bool DeviceContext::PolylineTo(std::span<const Point> points) {
  if (points.empty()) return true;
  if (state_.pathOpen) {
    const XForm toDevice = LogicalToDevice();
    // After BeginPath or a closed figure the path has no point to continue from, so a figure is
    // started at the current position.
    if (state_.path.IsEmpty() || state_.path.Ops().back() == PathData::Op::Close)
      state_.path.MoveTo(Apply(toDevice, ToF(state_.position)));
    for (const auto& p : points) state_.path.LineTo(Apply(toDevice, ToF(p)));
    state_.position = points.back();
    return true;
  }
  PathData line;
  line.MoveTo(ToF(state_.position));
  for (const auto& p : points) line.LineTo(ToF(p));
  // The position moves on even if the pen is null and nothing is stroked.
  state_.position = points.back();
  return StrokeLogical(line);
}

bool DeviceContext::Polyline(std::span<const Point> points) {
  // Unlike PolylineTo, this neither starts from the current position nor changes it.
  if (points.size() < 2) return false;
  PathData line;
  line.MoveTo(ToF(points[0]));
  for (std::size_t i = 1; i < points.size(); ++i) line.LineTo(ToF(points[i]));
  return StrokeLogical(line);
}

bool DeviceContext::PolyBezier(std::span<const Point> points) {
  // One start point and three more for each curve are needed, so 4, 7 or 10 points pass and 5 or 6
  // fail.
  if (points.size() < 4 || (points.size() - 1) % 3 != 0) return false;
  PathData curve;
  curve.MoveTo(ToF(points[0]));
  for (std::size_t i = 1; i + 2 < points.size(); i += 3)
    curve.CubicTo(ToF(points[i]), ToF(points[i + 1]), ToF(points[i + 2]));
  return StrokeLogical(curve);
}

bool DeviceContext::PolyBezierTo(std::span<const Point> points) {
  if (points.empty() || points.size() % 3 != 0) return false;
  std::vector<Point> all;
  // The current position becomes the start point, turning 3n points into the 3n + 1 that
  // PolyBezier expects. It must be read before it is replaced by the last point.
  all.push_back(state_.position);
  all.insert(all.end(), points.begin(), points.end());
  state_.position = points.back();
  return PolyBezier(all);
}

bool DeviceContext::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return false;
  const int count = int(points.size());
  return PolyPolygon(points, std::span<const int>(&count, 1));
}

bool DeviceContext::PolyPolygon(std::span<const Point> points, std::span<const int> counts) {
  PathData shape;
  std::size_t at = 0;
  for (int n : counts) {
    // A count below 2, negative ones included, is caught before the cast. Since at never passes
    // the number of points, the subtraction cannot wrap. One bad count rejects the whole call
    // before anything is drawn.
    if (n < 2 || std::size_t(n) > points.size() - at) return false;
    shape.MoveTo(ToF(points[at]));
    for (int i = 1; i < n; ++i) shape.LineTo(ToF(points[at + std::size_t(i)]));
    shape.Close();
    at += std::size_t(n);
  }
  // All polygons share one path, so the fill mode decides about overlaps: with ALTERNATE an inner
  // polygon becomes a hole.
  FillAndStroke(shape, shape, kNoBox);
  return true;
}

bool DeviceContext::Rectangle(int left, int top, int right, int bottom) {
  const double l = std::min(left, right), r = std::max(left, right);
  const double t = std::min(top, bottom), b = std::max(top, bottom);
  PathData shape;
  shape.AddPolygon({{l, t}, {r, t}, {r, b}, {l, b}});
  if (state_.pen.Style() == PS_INSIDEFRAME && !state_.pen.IsCosmetic()) {
    // The line is centred on its outline, so moving that in by half the width keeps the frame
    // inside the box. A pen of width 6 on 0 to 100 runs along 3 to 97 and covers 0 to 6 and 94 to
    // 100. The brush still fills the full box.
    const double h = state_.pen.width / 2.0;
    PathData inner;
    inner.AddPolygon({{l + h, t + h}, {r - h, t + h}, {r - h, b - h}, {l + h, b - h}});
    FillAndStroke(shape, inner, kRectShape);
  } else {
    FillAndStroke(shape, shape, kRectShape);
  }
  return true;
}

bool DeviceContext::Ellipse(int left, int top, int right, int bottom) {
  PathData shape;
  shape.AddEllipse(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  // As a curved box this gets the one-pixel pull-in of the compatible mode, but not the separate
  // inner fill that rectangles have.
  FillAndStroke(shape, shape, kCurvedBox);
  return true;
}

bool DeviceContext::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  PathData shape;
  shape.AddRoundRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom),
                     width, height);
  FillAndStroke(shape, shape, kCurvedBox);
  return true;
}

bool DeviceContext::FillRect(const Rect& rect, const LogBrush& brush) {
  if (brush.style == BS_NULL) return true;
  const double l = std::min(rect.left, rect.right), r = std::max(rect.left, rect.right);
  const double t = std::min(rect.top, rect.bottom), b = std::max(rect.top, rect.bottom);
  // A box without width or height covers nothing, which counts as success.
  if (l == r || t == b) return true;
  PathData shape;
  shape.AddPolygon({{l, t}, {r, t}, {r, b}, {l, b}});
  RenderFill(shape.Transformed(LogicalToDevice()), XForm{}, ALTERNATE, brush, false);
  return true;
}

bool DeviceContext::FillRgn(const Region& region, const LogBrush& brush) {
  if (brush.style == BS_NULL || region.IsEmpty()) return true;
  PathData shape;
  for (const Rect& r : region.Rects())
    shape.AddPolygon({{double(r.left), double(r.top)}, {double(r.right), double(r.top)},
                      {double(r.right), double(r.bottom)}, {double(r.left), double(r.bottom)}});
  // The boxes share one path and run the same way round, so WINDING keeps any overlap filled.
  RenderFill(shape, XForm{}, WINDING, brush, true);
  return true;
}

bool DeviceContext::SetPixel(int x, int y, COLORREF color) {
  const Point d = LPtoDP({x, y});
  // The clip is held in device pixels, so the test uses the transformed point.
  if (state_.clip && !state_.clip->Contains(d.x, d.y)) return false;
  RenderPixel(d.x, d.y, color & 0xFFFFFF);
  return true;
}

COLORREF DeviceContext::GetPixel(int x, int y) const {
  const Point d = LPtoDP({x, y});
  return DevicePixel(d.x, d.y);
}

COLORREF DeviceContext::DevicePixel(int, int) const { return CLR_INVALID; }

// --- Paths -------------------------------------------------------------------

bool DeviceContext::BeginPath() {
  // Starting over discards an earlier path, whether it was still open or already finished.
  state_.path.Clear();
  state_.pathOpen = true;
  state_.pathReady = false;
  return true;
}

bool DeviceContext::EndPath() {
  // Only a path ended here becomes ready; the calls that use a path refuse one that is still open.
  if (!state_.pathOpen) return false;
  state_.pathOpen = false;
  state_.pathReady = true;
  return true;
}

bool DeviceContext::AbortPath() {
  state_.path.Clear();
  state_.pathOpen = state_.pathReady = false;
  return true;
}

bool DeviceContext::CloseFigure() {
  if (!state_.pathOpen || state_.path.IsEmpty()) return false;
  state_.path.Close();
  return true;
}

bool DeviceContext::FillPath() {
  if (!state_.pathReady) return false;
  if (state_.brush.style != BS_NULL) RenderFill(state_.path, XForm{}, state_.polyFillMode, state_.brush, true);
  // Using a path consumes it, so a second FillPath fails until a new path is made.
  return AbortPath();
}

bool DeviceContext::StrokePath() {
  if (!state_.pathReady) return false;
  if (state_.pen.Style() != PS_NULL) {
    LogPen pen = state_.pen;
    if (!pen.IsCosmetic()) {
      // The path is in device pixels: the pen's width follows the transform.
      const XForm m = LogicalToDevice();
      // The square root of the determinant is the mean scale of the two axes: a width of 3 under
      // scales of 2 and 8 gives 3 * 4 = 12. The result is at least 1.
      pen.width = std::max(1, int(std::lround(pen.width * std::sqrt(std::abs(double(m.eM11) * m.eM22 -
                                                                             double(m.eM12) * m.eM21)))));
    }
    RenderStroke(state_.path, XForm{}, pen);
  }
  return AbortPath();
}

bool DeviceContext::StrokeAndFillPath() {
  if (!state_.pathReady) return false;
  const PathData path = state_.path;
  if (state_.brush.style != BS_NULL) RenderFill(path, XForm{}, state_.polyFillMode, state_.brush, true);
  state_.pathReady = true;
  state_.path = path;
  // StrokePath tests pathReady and reads state_.path, so both must be set here; it also discards
  // the path at the end.
  return StrokePath();
}

bool DeviceContext::SelectClipPath(int mode) {
  if (!state_.pathReady) return false;
  // The region must be built before AbortPath clears the points. The path is used up even if the
  // mode is then refused.
  const Region region = Region::FromPath(state_.path, state_.polyFillMode, DeviceBounds());
  AbortPath();
  return ExtSelectClipRgn(&region, mode) != RGN_ERROR;
}

// --- Clipping ----------------------------------------------------------------

int DeviceContext::SetClip(std::optional<Region> clip) {
  state_.clip = std::move(clip);
  // No clip reports SIMPLEREGION, as the whole device is a single rectangle.
  return state_.clip ? state_.clip->Kind() : SIMPLEREGION;
}

int DeviceContext::SelectClipRgn(const Region* region) { return ExtSelectClipRgn(region, RGN_COPY); }

int DeviceContext::ExtSelectClipRgn(const Region* region, int mode) {
  if (mode < RGN_AND || mode > RGN_COPY) return RGN_ERROR;
  // A null region is accepted only with RGN_COPY, where it removes the clip.
  if (mode == RGN_COPY) return SetClip(region ? std::optional<Region>(*region) : std::nullopt);
  if (!region) return RGN_ERROR;
  // No clip means the whole device.
  const Region current = state_.clip ? *state_.clip : Region::FromRect(DeviceBounds());
  return SetClip(Region::Combine(current, *region, mode));
}

int DeviceContext::IntersectClipRect(int left, int top, int right, int bottom) {
  PathData box;
  box.AddPolygon({{double(left), double(top)}, {double(right), double(top)}, {double(right), double(bottom)},
                  {double(left), double(bottom)}});
  // Going through a path lets a rotated or sheared mapping clip to the true shape of the
  // rectangle, not just its bounding box.
  const Region r = Region::FromPath(box.Transformed(LogicalToDevice()), ALTERNATE, DeviceBounds());
  return ExtSelectClipRgn(&r, RGN_AND);
}

int DeviceContext::ExcludeClipRect(int left, int top, int right, int bottom) {
  PathData box;
  box.AddPolygon({{double(left), double(top)}, {double(right), double(top)}, {double(right), double(bottom)},
                  {double(left), double(bottom)}});
  const Region r = Region::FromPath(box.Transformed(LogicalToDevice()), ALTERNATE, DeviceBounds());
  // Without a clip the rectangle is cut out of the whole device, because ExtSelectClipRgn starts
  // from the device bounds.
  return ExtSelectClipRgn(&r, RGN_DIFF);
}

Rect DeviceContext::GetClipBox() const {
  const Rect d = state_.clip ? state_.clip->Box() : DeviceBounds();
  XForm inverse;
  if (!Invert(LogicalToDevice(), inverse)) return d;
  // All four corners are mapped, because a rotation can put an extreme at any of them and an
  // upward y axis swaps top and bottom. In MM_LOENGLISH at 96 pixels per inch, device rows 0 to 96
  // give top -100 and bottom 0.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (PointF p : {PointF{double(d.left), double(d.top)}, PointF{double(d.right), double(d.top)},
                   PointF{double(d.right), double(d.bottom)}, PointF{double(d.left), double(d.bottom)}}) {
    const PointF q = Apply(inverse, p);
    x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
  }
  return {std::int32_t(std::lround(x0)), std::int32_t(std::lround(y0)), std::int32_t(std::lround(x1)),
          std::int32_t(std::lround(y1))};
}

// --- Text measurement --------------------------------------------------------

Size DeviceContext::GetTextExtentPoint32W(std::u16string_view text) {
  const auto e = Font().TextExtent(text);
  return {e.cx, e.cy};
}

std::vector<int> DeviceContext::GetCharWidth32W(char16_t first, char16_t last) {
  std::vector<int> widths;
  if (last < first) return widths;
  const RealizedFont& font = Font();
  widths.reserve(std::size_t(last - first) + 1);
  // The counter is wider than char16_t so that the loop ends when last is 0xFFFF; a 16-bit counter
  // would wrap to 0.
  for (char32_t c = first; c <= last; ++c) widths.push_back(font.CharAdvance(char16_t(c)));
  return widths;
}

std::vector<std::uint16_t> DeviceContext::GetGlyphIndicesW(std::u16string_view text, std::uint32_t flags) {
  return Font().GlyphIndices(text, flags);
}

GlyphOutline DeviceContext::GetGlyphOutline(std::uint16_t glyph, GlyphMetrics* metrics) {
  return Font().Outline(glyph, metrics);
}

// --- Bitmaps -------------------------------------------------------------------

int DeviceContext::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc,
                                 int hSrc, std::span<const std::uint8_t> bits, const BitmapInfo& info,
                                 std::uint32_t usage, std::uint32_t rop) {
  // Negative destination sizes pass, but the source size must be positive.
  if (usage != DIB_RGB_COLORS || wDest == 0 || hDest == 0 || wSrc <= 0 || hSrc <= 0) return 0;
  const DibPixels image = DecodeDib(info, bits);
  // Source rows count from the bottom of a bottom-up bitmap.
  const bool bottomUp = info.header.biHeight > 0;
  // The decoded rows count from the top, so a bottom-up source is flipped: in an image of height
  // 100, ySrc 10 and hSrc 20 select rows 70 to 90.
  Rect src{xSrc, bottomUp ? image.height - (ySrc + hSrc) : ySrc, 0, 0};
  src.right = src.left + wSrc;
  src.bottom = src.top + hSrc;
  if (src.left < 0 || src.top < 0 || src.right > image.width || src.bottom > image.height) {
    // Only the part inside the bitmap is drawn, into the matching part of
    // the destination.
    const Rect inside{std::max(src.left, 0), std::max(src.top, 0), std::min(src.right, image.width),
                      std::min(src.bottom, image.height)};
    if (inside.IsEmpty()) return 0;
    // The scale comes from the requested sizes, before trimming. With a source from -10 to 30
    // drawn 80 wide at 0, the factor is 2, so the visible 30 columns go to x = 20 with a width of
    // 60.
    const double fx = double(wDest) / wSrc, fy = double(hDest) / hSrc;
    const int nx = xDest + int(std::lround((inside.left - src.left) * fx));
    const int ny = yDest + int(std::lround((inside.top - src.top) * fy));
    wDest = int(std::lround(inside.Width() * fx));
    hDest = int(std::lround(inside.Height() * fy));
    xDest = nx, yDest = ny;
    src = inside;
    if (wDest == 0 || hDest == 0) return 0;
  }
  // Images are not recorded in a path, so nothing is drawn while one is open.
  if (state_.pathOpen) return 0;
  RenderImage(image, src, Rect{xDest, yDest, xDest + wDest, yDest + hDest}, LogicalToDevice(), rop);
  return hSrc;
}

}  // namespace plenor
