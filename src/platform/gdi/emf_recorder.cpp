#include "platform/gdi/emf_recorder.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi_error.h"
#include "platform/gdi_core/emf_format.h"

namespace plenor {

using namespace emf;

namespace {

constexpr std::uint32_t Stock(std::uint32_t index) { return kStockBit | index; }

Rect Normalized(int l, int t, int r, int b) { return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// The header and colour table of a DIB as written to a stretch-DIB record:
// always a 40-byte header; bit fields and 16-bit pixels become 24-bit rows.
struct PackedDib {
  std::vector<std::uint8_t> info;
  std::vector<std::uint8_t> bits;
};

void WriteInfoHeader(Writer& w, const BitmapInfoHeader& h, std::uint32_t bitCount, std::uint32_t colors,
                     std::uint32_t imageSize) {
  w.U32(40);
  w.I32(h.biWidth);
  w.I32(h.biHeight);
  w.U16(1);
  w.U16(std::uint16_t(bitCount));
  w.U32(BI_RGB);
  w.U32(imageSize);
  w.I32(h.biXPelsPerMeter);
  w.I32(h.biYPelsPerMeter);
  w.U32(colors);
  w.U32(0);
}

PackedDib PackDib(const BitmapInfo& info, std::span<const std::uint8_t> bits) {
  const BitmapInfoHeader& h = info.header;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  PackedDib out;
  Writer w(out.info);
  const int bpp = h.biBitCount;
  if (h.biCompression == BI_RGB && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) {
    const std::size_t size = DibStride(h.biWidth, bpp) * std::size_t(height);
    const std::uint32_t colors = bpp <= 8 ? std::uint32_t(info.colors.size()) : 0;
    WriteInfoHeader(w, h, std::uint32_t(bpp), colors, std::uint32_t(size));
    for (std::uint32_t i = 0; i < colors; ++i) {
      const RgbQuad& q = info.colors[i];
      w.U8(q.rgbBlue), w.U8(q.rgbGreen), w.U8(q.rgbRed), w.U8(0);
    }
    out.bits.assign(bits.begin(), bits.begin() + std::ptrdiff_t(std::min(size, bits.size())));
    return out;
  }
  // Other layouts are decoded and written again as 24-bit rows in the
  // same row order.
  const DibPixels pixels = DecodeDib(info, bits);
  const std::size_t stride = DibStride(pixels.width, 24);
  WriteInfoHeader(w, h, 24, 0, std::uint32_t(stride * std::size_t(pixels.height)));
  out.bits.assign(stride * std::size_t(pixels.height), 0);
  for (int row = 0; row < pixels.height; ++row) {
    const int y = h.biHeight < 0 ? row : pixels.height - 1 - row;
    std::uint8_t* p = out.bits.data() + stride * std::size_t(row);
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint32_t c = pixels.At(x, y);
      *p++ = std::uint8_t(c), *p++ = std::uint8_t(c >> 8), *p++ = std::uint8_t(c >> 16);
    }
  }
  return out;
}

}  // namespace

// --- Recording scope ---------------------------------------------------------

class EmfRecorder::Scope {
 public:
  explicit Scope(EmfRecorder& r) : r_(r), outer(r.nested_ == 0) {
    if (outer && r.finished_) throw EGdiError("The metafile recording has ended");
    ++r.nested_;
    if (outer) r.pendingSet_ = false;
  }
  ~Scope() { --r_.nested_; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  EmfRecorder& r_;

 public:
  const bool outer;
};

EmfRecorder::Selection EmfRecorder::StockSelection() {
  Selection s;
  s.pen = Stock(BLACK_PEN);
  s.brush = Stock(WHITE_BRUSH);
  s.font = Stock(SYSTEM_FONT);
  return s;
}

EmfRecorder::EmfRecorder(const Rect& frame, const EmfReference& reference) : reference_(reference), frame_(frame) {
  if (reference.dpi < 1 || reference.width < 1 || reference.height < 1)
    throw EGdiError("Bad metafile reference device");
  selected_ = StockSelection();
  WriteHeader();
}

void EmfRecorder::WriteHeader() {
  const EmfReference& reference = reference_;
  Writer w(bytes_);
  w.U32(EMR_HEADER);
  w.U32(kHeaderSize);
  w.RectL({});  // bounds, frame, sizes and counts are completed by Finish
  w.RectL({});
  w.U32(kSignature);
  w.U32(kVersion);
  w.U32(0);
  w.U32(0);
  w.U16(0);
  w.U16(0);
  w.U32(0);  // no description
  w.U32(0);
  w.U32(0);  // no palette
  w.I32(reference.width);
  w.I32(reference.height);
  w.I32(int(std::lround(reference.width * 25.4 / reference.dpi)));
  w.I32(int(std::lround(reference.height * 25.4 / reference.dpi)));
  w.U32(0);  // no pixel format
  w.U32(0);
  w.U32(0);  // not OpenGL
  w.I32(int(std::lround(reference.width * 25400.0 / reference.dpi)));
  w.I32(int(std::lround(reference.height * 25400.0 / reference.dpi)));
  records_ = 1;
}

std::vector<std::uint8_t> EmfRecorder::NextRecording(const Rect& frame) {
  if (nested_) throw EGdiError("A metafile recording cannot end inside a drawing call");
  Finish();
  std::vector<std::uint8_t> done = std::move(bytes_);
  bytes_.clear();
  frame_ = frame;
  finished_ = false;
  recordStart_ = 0;
  records_ = 0;
  handleUsed_.assign(1, true);
  pendingSet_ = false;
  bounds_ = {0, 0, -1, -1};
  boundsSet_ = false;
  // The objects of the old recording are gone: the new one starts with the
  // stock objects and makes the selected ones again when they are used.
  selected_ = StockSelection();
  for (Selection& saved : savedSelections_) saved = StockSelection();
  earlierLevels_ = savedSelections_.size();
  stale_ = 0;
  WriteHeader();
  RecordState(false);
  return done;
}

void EmfRecorder::RecordState(bool all) {
  if (all || GetROP2() != R2_COPYPEN) Simple(EMR_SETROP2, {GetROP2()});
  if (all || GetBkMode() != OPAQUE) Simple(EMR_SETBKMODE, {GetBkMode()});
  if (all || GetBkColor() != RGB(255, 255, 255)) Simple(EMR_SETBKCOLOR, {std::int32_t(GetBkColor() & 0xFFFFFF)});
  if (all || GetTextColor() != RGB(0, 0, 0)) Simple(EMR_SETTEXTCOLOR, {std::int32_t(GetTextColor() & 0xFFFFFF)});
  if (all || GetTextAlign() != (TA_LEFT | TA_TOP)) Simple(EMR_SETTEXTALIGN, {std::int32_t(GetTextAlign())});
  if (all || GetPolyFillMode() != ALTERNATE) Simple(EMR_SETPOLYFILLMODE, {GetPolyFillMode()});
  if (all || GetBrushOrg() != Point{}) Simple(EMR_SETBRUSHORGEX, {GetBrushOrg().x, GetBrushOrg().y});
  if (all || GetMapMode() != MM_TEXT) Simple(EMR_SETMAPMODE, {GetMapMode()});
  if (GetMapMode() == MM_ISOTROPIC || GetMapMode() == MM_ANISOTROPIC) {
    Simple(EMR_SETWINDOWEXTEX, {GetWindowExt().cx, GetWindowExt().cy});
    Simple(EMR_SETVIEWPORTEXTEX, {GetViewportExt().cx, GetViewportExt().cy});
  }
  if (all || GetWindowOrg() != Point{}) Simple(EMR_SETWINDOWORGEX, {GetWindowOrg().x, GetWindowOrg().y});
  if (all || GetViewportOrg() != Point{}) Simple(EMR_SETVIEWPORTORGEX, {GetViewportOrg().x, GetViewportOrg().y});
  if (const XForm m = GetWorldTransform(); all || !m.IsIdentity()) {
    Begin(EMR_SETWORLDTRANSFORM);
    Writer w(bytes_);
    for (float v : {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy}) w.F32(v);
    End();
  }
  if (const auto& clip = ClipRegion(); clip && clip->Kind() == COMPLEXREGION)
    ClipPathOfRegion(*clip, RGN_COPY);
  else if (clip || all)
    ExtSelectClipRgnRecord(clip ? &*clip : nullptr, RGN_COPY);
  if (all || GetCurrentPosition() != Point{}) Simple(EMR_MOVETOEX, {GetCurrentPosition().x, GetCurrentPosition().y});
}

EmfRecorder::~EmfRecorder() = default;

int EmfRecorder::GetDeviceCaps(int index) const {
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return int(std::lround(reference_.width * 25.4 / reference_.dpi));
    case VERTSIZE: return int(std::lround(reference_.height * 25.4 / reference_.dpi));
    case HORZRES:
    case PHYSICALWIDTH: return reference_.width;
    case VERTRES:
    case PHYSICALHEIGHT: return reference_.height;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return reference_.dpi;
    default: return 0;
  }
}

// --- Records -------------------------------------------------------------------

void EmfRecorder::Begin(std::uint32_t type) {
  recordStart_ = bytes_.size();
  Writer w(bytes_);
  w.U32(type);
  w.U32(0);
}

void EmfRecorder::End() {
  Writer w(bytes_);
  w.Pad4();
  w.PatchU32(recordStart_ + 4, std::uint32_t(bytes_.size() - recordStart_));
  ++records_;
}

void EmfRecorder::Simple(std::uint32_t type, std::initializer_list<std::int32_t> values) {
  Begin(type);
  Writer w(bytes_);
  for (auto v : values) w.I32(v);
  End();
}

void EmfRecorder::Bounded(std::uint32_t type, std::span<const Point> points) {
  Begin(type);
  Writer w(bytes_);
  w.RectL(PendingBounds());
  w.U32(std::uint32_t(points.size()));
  for (const Point& p : points) w.PointL(p);
  End();
}

void EmfRecorder::BoxRecord(std::uint32_t type, int l, int t, int r, int b) { Simple(type, {l, t, r, b}); }

const std::vector<std::uint8_t>& EmfRecorder::Finish() {
  if (finished_) return bytes_;
  Simple(EMR_EOF, {0, 16, 20});
  finished_ = true;
  Writer w(bytes_);
  const Rect b = boundsSet_ ? bounds_ : Rect{0, 0, -1, -1};
  for (int i = 0; i < 4; ++i) w.PatchU32(8 + std::size_t(i) * 4, std::uint32_t((&b.left)[i]));
  Rect frame = frame_;
  if (frame.IsEmpty()) {
    // The frame of what was drawn, in 0.01 mm.
    const double k = 2540.0 / reference_.dpi;
    frame = boundsSet_ ? Rect{int(std::lround(b.left * k)), int(std::lround(b.top * k)),
                              int(std::lround((b.right + 1) * k)), int(std::lround((b.bottom + 1) * k))}
                       : Rect{};
  }
  for (int i = 0; i < 4; ++i) w.PatchU32(24 + std::size_t(i) * 4, std::uint32_t((&frame.left)[i]));
  w.PatchU32(48, std::uint32_t(bytes_.size()));
  w.PatchU32(52, records_);
  const std::uint32_t handles = std::uint32_t(handleUsed_.size());
  bytes_[56] = std::uint8_t(handles), bytes_[57] = std::uint8_t(handles >> 8);
  return bytes_;
}

bool EmfRecorder::GdiComment(std::span<const std::uint8_t> data) {
  Scope s(*this);
  if (data.size() > 0x7FFF0000u) return false;
  Begin(EMR_GDICOMMENT);
  Writer w(bytes_);
  w.U32(std::uint32_t(data.size()));
  w.Bytes(data);
  End();
  return true;
}

// --- Objects ---------------------------------------------------------------------

std::uint32_t EmfRecorder::NewHandle() {
  for (std::size_t i = 1; i < handleUsed_.size(); ++i)
    if (!handleUsed_[i]) {
      handleUsed_[i] = true;
      return std::uint32_t(i);
    }
  if (handleUsed_.size() >= 0xFFFF) throw EGdiError("Too many objects in a metafile");
  handleUsed_.push_back(true);
  return std::uint32_t(handleUsed_.size() - 1);
}

// Deletes the objects that neither the context nor a saved state selects.
void EmfRecorder::Collect() {
  std::vector<bool> referenced(handleUsed_.size(), false);
  auto mark = [&](const Selection& s) {
    for (std::uint32_t h : {s.pen, s.brush, s.font})
      if (!(h & kStockBit) && h < referenced.size()) referenced[h] = true;
  };
  mark(selected_);
  for (const Selection& s : savedSelections_) mark(s);
  for (std::size_t i = 1; i < handleUsed_.size(); ++i)
    if (handleUsed_[i] && !referenced[i]) {
      Simple(EMR_DELETEOBJECT, {std::int32_t(i)});
      handleUsed_[i] = false;
    }
}

void EmfRecorder::WritePen(std::uint32_t handle, const LogPen& pen) {
  if ((pen.style & ~PS_STYLE_MASK) == 0) {
    Simple(EMR_CREATEPEN, {std::int32_t(handle), std::int32_t(pen.style), pen.width, 0, std::int32_t(pen.color)});
    return;
  }
  // Geometric pens with their own ends and joins.
  Simple(EMR_EXTCREATEPEN, {std::int32_t(handle), 0, 0, 0, 0, std::int32_t(pen.style), pen.width,
                            std::int32_t(BS_SOLID), std::int32_t(pen.color), 0, 0});
}

void EmfRecorder::WriteBrush(std::uint32_t handle, const LogBrush& brush) {
  Simple(EMR_CREATEBRUSHINDIRECT,
         {std::int32_t(handle), std::int32_t(brush.style), std::int32_t(brush.color), brush.hatch});
}

void EmfRecorder::WriteFont(std::uint32_t handle, const LogFont& f) {
  Begin(EMR_EXTCREATEFONTINDIRECTW);
  Writer w(bytes_);
  w.U32(handle);
  w.I32(f.lfHeight), w.I32(f.lfWidth), w.I32(f.lfEscapement), w.I32(f.lfOrientation), w.I32(f.lfWeight);
  for (std::uint8_t b : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                         f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
    w.U8(b);
  for (std::size_t i = 0; i < LF_FACESIZE; ++i)
    w.U16(i + 1 < LF_FACESIZE && i < f.lfFaceName.size() ? std::uint16_t(f.lfFaceName[i]) : 0);
  End();
}

// Creates and selects what the next drawing call uses and the recorded
// context does not hold yet.
void EmfRecorder::Sync(int what) {
  bool changed = false;
  if (what & kPen) {
    const LogPen& pen = CurrentPen();
    if ((stale_ & kPen) || !(pen == selected_.penValue)) {
      stale_ &= ~kPen;
      std::uint32_t h = Stock(NULL_PEN);
      if (pen.Style() != PS_NULL) {
        if (pen == LogPen{}) {
          h = Stock(BLACK_PEN);
        } else {
          h = NewHandle();
          WritePen(h, pen);
        }
      }
      Simple(EMR_SELECTOBJECT, {std::int32_t(h)});
      selected_.pen = h, selected_.penValue = pen, changed = true;
    }
  }
  if (what & kBrush) {
    const LogBrush& brush = CurrentBrush();
    if ((stale_ & kBrush) || !(brush == selected_.brushValue)) {
      stale_ &= ~kBrush;
      std::uint32_t h = Stock(NULL_BRUSH);
      if (brush.style != BS_NULL) {
        if (brush == LogBrush{}) {
          h = Stock(WHITE_BRUSH);
        } else {
          h = NewHandle();
          WriteBrush(h, brush);
        }
      }
      Simple(EMR_SELECTOBJECT, {std::int32_t(h)});
      selected_.brush = h, selected_.brushValue = brush, changed = true;
    }
  }
  if (what & kFont) {
    const LogFont& font = CurrentFont();
    if ((stale_ & kFont) || !selected_.fontValue || !(*selected_.fontValue == font)) {
      stale_ &= ~kFont;
      const std::uint32_t h = NewHandle();
      WriteFont(h, font);
      Simple(EMR_SELECTOBJECT, {std::int32_t(h)});
      selected_.font = h, selected_.fontValue = font, changed = true;
    }
  }
  if (changed) Collect();
}

// --- Bounds ----------------------------------------------------------------------

void EmfRecorder::Extend(double x, double y) {
  if (!pendingSet_) {
    px0_ = px1_ = x, py0_ = py1_ = y;
    pendingSet_ = true;
    return;
  }
  px0_ = std::min(px0_, x), px1_ = std::max(px1_, x);
  py0_ = std::min(py0_, y), py1_ = std::max(py1_, y);
}

void EmfRecorder::ExtendPath(const PathData& path, const XForm& toDevice, double grow) {
  for (const PointF& p : path.Points()) {
    const PointF d = Apply(toDevice, p);
    Extend(d.x - grow, d.y - grow);
    Extend(d.x + grow, d.y + grow);
  }
}

Rect EmfRecorder::PendingBounds() const {
  if (!pendingSet_) return {0, 0, -1, -1};
  Rect r{int(std::floor(px0_)), int(std::floor(py0_)), int(std::ceil(px1_)) - 1, int(std::ceil(py1_)) - 1};
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  if (const auto& clip = ClipRegion()) {
    const Rect c = clip->Box();
    r = {std::max(r.left, c.left), std::max(r.top, c.top), std::min(r.right, c.right - 1),
         std::min(r.bottom, c.bottom - 1)};
    if (r.right < r.left || r.bottom < r.top) return {0, 0, -1, -1};
  }
  return r;
}

void EmfRecorder::RenderFill(const PathData& path, const XForm& toDevice, int, const LogBrush&, bool) {
  ExtendPath(path, toDevice, 0);
  const Rect r = PendingBounds();
  if (r.right < r.left) return;
  if (!boundsSet_) {
    bounds_ = r;
    boundsSet_ = true;
  } else {
    bounds_ = {std::min(bounds_.left, r.left), std::min(bounds_.top, r.top), std::max(bounds_.right, r.right),
               std::max(bounds_.bottom, r.bottom)};
  }
}

void EmfRecorder::RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) {
  if (pen.IsCosmetic()) {
    // One pixel right and below each point.
    for (const PointF& p : path.Points()) {
      const PointF d = Apply(toDevice, p);
      Extend(std::round(d.x), std::round(d.y));
      Extend(std::round(d.x) + 1, std::round(d.y) + 1);
    }
  } else {
    const double scale =
        std::sqrt(std::abs(double(toDevice.eM11) * toDevice.eM22 - double(toDevice.eM12) * toDevice.eM21));
    ExtendPath(path, toDevice, pen.width * scale / 2 + 1);
  }
  RenderFill(PathData{}, XForm{}, ALTERNATE, LogBrush{}, false);
}

void EmfRecorder::RenderGlyphs(const GlyphRun& run, const XForm& toDevice) {
  if (!run.font || run.origins.empty()) return;
  const TextMetric& tm = run.font->Metrics();
  const double reach = std::max(tm.tmHeight, tm.tmMaxCharWidth);
  if (toDevice.eM12 == 0 && toDevice.eM21 == 0) {
    // Without turn or shear each axis maps on its own and keeps its order:
    // the outermost origins give the same bounds as all of them.
    double x0 = run.origins.front().x, x1 = x0, y0 = run.origins.front().y, y1 = y0;
    for (const PointF& o : run.origins) {
      x0 = std::min(x0, o.x), x1 = std::max(x1, o.x);
      y0 = std::min(y0, o.y), y1 = std::max(y1, o.y);
    }
    for (PointF p : {PointF{x0 - reach, y0 - reach}, PointF{x1 + reach, y1 + reach}}) {
      const PointF d = Apply(toDevice, p);
      Extend(d.x, d.y);
    }
    RenderFill(PathData{}, XForm{}, ALTERNATE, LogBrush{}, false);
    return;
  }
  for (const PointF& o : run.origins)
    for (PointF p : {PointF{o.x - reach, o.y - reach}, PointF{o.x + reach, o.y + reach}}) {
      const PointF d = Apply(toDevice, p);
      Extend(d.x, d.y);
    }
  RenderFill(PathData{}, XForm{}, ALTERNATE, LogBrush{}, false);
}

void EmfRecorder::RenderImage(const DibPixels&, const Rect&, const Rect& dest, const XForm& toDevice,
                              std::uint32_t) {
  PathData box;
  box.AddPolygon({{double(dest.left), double(dest.top)}, {double(dest.right), double(dest.top)},
                  {double(dest.right), double(dest.bottom)}, {double(dest.left), double(dest.bottom)}});
  RenderFill(box, toDevice, ALTERNATE, LogBrush{}, false);
}

void EmfRecorder::RenderPixel(int x, int y, COLORREF) {
  Extend(x, y);
  Extend(x + 1, y + 1);
  RenderFill(PathData{}, XForm{}, ALTERNATE, LogBrush{}, false);
}

// --- State -------------------------------------------------------------------------

int EmfRecorder::SaveDC() {
  Scope s(*this);
  const int depth = DeviceContext::SaveDC();
  if (s.outer) {
    Simple(EMR_SAVEDC, {});
    savedSelections_.push_back(selected_);
  }
  return depth;
}

bool EmfRecorder::RestoreDC(int level) {
  Scope s(*this);
  const int depth = int(savedSelections_.size());
  const int target = level < 0 ? depth + level + 1 : level;
  if (!DeviceContext::RestoreDC(level)) return false;
  if (s.outer) {
    // Players pop one state per record whatever level it names; a level
    // saved before this recording began is not in it, so the state it
    // brings back is written out instead.
    const int earlier = int(earlierLevels_);
    for (int i = std::max(target, earlier + 1); i <= depth; ++i) Simple(EMR_RESTOREDC, {-1});
    selected_ = savedSelections_[std::size_t(target - 1)];
    savedSelections_.resize(std::size_t(target - 1));
    if (target <= earlier) {
      // The player lets go of this recording's objects; the restored ones
      // are made again when they are used.
      earlierLevels_ = savedSelections_.size();
      selected_ = StockSelection();
      for (std::uint32_t h : {selected_.pen, selected_.brush, selected_.font})
        Simple(EMR_SELECTOBJECT, {std::int32_t(h)});
      stale_ = kPen | kBrush | kFont;
      RecordState(true);
    }
    Collect();
  }
  return true;
}

int EmfRecorder::SetROP2(int mode) {
  Scope s(*this);
  const int previous = DeviceContext::SetROP2(mode);
  if (s.outer && previous) Simple(EMR_SETROP2, {mode});
  return previous;
}

int EmfRecorder::SetBkMode(int mode) {
  Scope s(*this);
  const int previous = DeviceContext::SetBkMode(mode);
  if (s.outer && previous) Simple(EMR_SETBKMODE, {mode});
  return previous;
}

COLORREF EmfRecorder::SetBkColor(COLORREF color) {
  Scope s(*this);
  const COLORREF previous = DeviceContext::SetBkColor(color);
  if (s.outer) Simple(EMR_SETBKCOLOR, {std::int32_t(color & 0xFFFFFF)});
  return previous;
}

COLORREF EmfRecorder::SetTextColor(COLORREF color) {
  Scope s(*this);
  const COLORREF previous = DeviceContext::SetTextColor(color);
  if (s.outer) Simple(EMR_SETTEXTCOLOR, {std::int32_t(color & 0xFFFFFF)});
  return previous;
}

std::uint32_t EmfRecorder::SetTextAlign(std::uint32_t align) {
  Scope s(*this);
  const std::uint32_t previous = DeviceContext::SetTextAlign(align);
  if (s.outer) Simple(EMR_SETTEXTALIGN, {std::int32_t(align)});
  return previous;
}

int EmfRecorder::SetPolyFillMode(int mode) {
  Scope s(*this);
  const int previous = DeviceContext::SetPolyFillMode(mode);
  if (s.outer && previous) Simple(EMR_SETPOLYFILLMODE, {mode});
  return previous;
}

Point EmfRecorder::SetBrushOrg(int x, int y) {
  Scope s(*this);
  const Point previous = DeviceContext::SetBrushOrg(x, y);
  if (s.outer) Simple(EMR_SETBRUSHORGEX, {x, y});
  return previous;
}

int EmfRecorder::SetMapMode(int mode) {
  Scope s(*this);
  const int previous = DeviceContext::SetMapMode(mode);
  if (s.outer && previous) Simple(EMR_SETMAPMODE, {mode});
  return previous;
}

bool EmfRecorder::SetWorldTransform(const XForm& m) {
  Scope s(*this);
  if (!DeviceContext::SetWorldTransform(m)) return false;
  if (s.outer) {
    Begin(EMR_SETWORLDTRANSFORM);
    Writer w(bytes_);
    for (float v : {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy}) w.F32(v);
    End();
  }
  return true;
}

bool EmfRecorder::ModifyWorldTransform(const XForm& m, int mode) {
  Scope s(*this);
  if (!DeviceContext::ModifyWorldTransform(m, mode)) return false;
  if (s.outer) {
    Begin(EMR_MODIFYWORLDTRANSFORM);
    Writer w(bytes_);
    for (float v : {m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy}) w.F32(v);
    w.U32(std::uint32_t(mode));
    End();
  }
  return true;
}

Point EmfRecorder::SetWindowOrg(int x, int y) {
  Scope s(*this);
  const Point previous = DeviceContext::SetWindowOrg(x, y);
  if (s.outer) Simple(EMR_SETWINDOWORGEX, {x, y});
  return previous;
}

Point EmfRecorder::SetViewportOrg(int x, int y) {
  Scope s(*this);
  const Point previous = DeviceContext::SetViewportOrg(x, y);
  if (s.outer) Simple(EMR_SETVIEWPORTORGEX, {x, y});
  return previous;
}

Size EmfRecorder::SetWindowExt(int cx, int cy) {
  Scope s(*this);
  const Size previous = DeviceContext::SetWindowExt(cx, cy);
  const bool scalable = GetMapMode() == MM_ISOTROPIC || GetMapMode() == MM_ANISOTROPIC;
  if (s.outer && scalable && cx != 0 && cy != 0) Simple(EMR_SETWINDOWEXTEX, {cx, cy});
  return previous;
}

Size EmfRecorder::SetViewportExt(int cx, int cy) {
  Scope s(*this);
  const Size previous = DeviceContext::SetViewportExt(cx, cy);
  const bool scalable = GetMapMode() == MM_ISOTROPIC || GetMapMode() == MM_ANISOTROPIC;
  if (s.outer && scalable && cx != 0 && cy != 0) Simple(EMR_SETVIEWPORTEXTEX, {cx, cy});
  return previous;
}

template <class F>
void EmfRecorder::InDeviceUnits(F draw) {
  if (LogicalToDevice().IsIdentity()) {
    draw();
    return;
  }
  const int mode = GetMapMode();
  const XForm world = GetWorldTransform();
  const bool turned = GetGraphicsMode() == GM_ADVANCED && !world.IsIdentity();
  SetMapMode(MM_ANISOTROPIC);
  const Size windowExt = SetWindowExt(1, 1);
  const Size viewportExt = SetViewportExt(1, 1);
  const Point windowOrg = SetWindowOrg(0, 0);
  const Point viewportOrg = SetViewportOrg(0, 0);
  if (turned) ModifyWorldTransform(XForm{}, MWT_IDENTITY);
  draw();
  if (turned) SetWorldTransform(world);
  SetMapMode(mode);
  if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
    SetWindowExt(windowExt.cx, windowExt.cy);
    SetViewportExt(viewportExt.cx, viewportExt.cy);
  }
  SetWindowOrg(windowOrg.x, windowOrg.y);
  SetViewportOrg(viewportOrg.x, viewportOrg.y);
}

// --- Lines and shapes ----------------------------------------------------------------

bool EmfRecorder::MoveToEx(int x, int y, Point* previous) {
  Scope s(*this);
  const bool ok = DeviceContext::MoveToEx(x, y, previous);
  if (s.outer && ok) Simple(EMR_MOVETOEX, {x, y});
  return ok;
}

bool EmfRecorder::LineTo(int x, int y) {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::LineTo(x, y);
  if (s.outer && ok) Simple(EMR_LINETO, {x, y});
  return ok;
}

bool EmfRecorder::Polyline(std::span<const Point> points) {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::Polyline(points);
  if (s.outer && ok) Bounded(EMR_POLYLINE, points);
  return ok;
}

bool EmfRecorder::PolylineTo(std::span<const Point> points) {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::PolylineTo(points);
  if (s.outer && ok && !points.empty()) Bounded(EMR_POLYLINETO, points);
  return ok;
}

bool EmfRecorder::PolyBezier(std::span<const Point> points) {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::PolyBezier(points);
  if (s.outer && ok) Bounded(EMR_POLYBEZIER, points);
  return ok;
}

bool EmfRecorder::PolyBezierTo(std::span<const Point> points) {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::PolyBezierTo(points);
  if (s.outer && ok) Bounded(EMR_POLYBEZIERTO, points);
  return ok;
}

bool EmfRecorder::Polygon(std::span<const Point> points) {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::Polygon(points);
  if (s.outer && ok) Bounded(EMR_POLYGON, points);
  return ok;
}

bool EmfRecorder::PolyPolygon(std::span<const Point> points, std::span<const int> counts) {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::PolyPolygon(points, counts);
  if (s.outer && ok) {
    std::size_t total = 0;
    for (int n : counts) total += std::size_t(n);
    Begin(EMR_POLYPOLYGON);
    Writer w(bytes_);
    w.RectL(PendingBounds());
    w.U32(std::uint32_t(counts.size()));
    w.U32(std::uint32_t(total));
    for (int n : counts) w.U32(std::uint32_t(n));
    for (std::size_t i = 0; i < total; ++i) w.PointL(points[i]);
    End();
  }
  return ok;
}

bool EmfRecorder::Rectangle(int left, int top, int right, int bottom) {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::Rectangle(left, top, right, bottom);
  if (s.outer && ok) BoxRecord(EMR_RECTANGLE, left, top, right, bottom);
  return ok;
}

bool EmfRecorder::Ellipse(int left, int top, int right, int bottom) {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::Ellipse(left, top, right, bottom);
  if (s.outer && ok) BoxRecord(EMR_ELLIPSE, left, top, right, bottom);
  return ok;
}

bool EmfRecorder::RoundRect(int left, int top, int right, int bottom, int width, int height) {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::RoundRect(left, top, right, bottom, width, height);
  if (s.outer && ok) Simple(EMR_ROUNDRECT, {left, top, right, bottom, width, height});
  return ok;
}

// A pattern fill of the selected brush (which the PDF writer paints in the
// brush colour); another brush is selected for the call only.
bool EmfRecorder::FillRect(const Rect& rect, const LogBrush& brush) {
  Scope s(*this);
  const bool ok = DeviceContext::FillRect(rect, brush);
  if (!s.outer || brush.style == BS_NULL || rect.Width() == 0 || rect.Height() == 0) return ok;
  const Rect r = Normalized(rect.left, rect.top, rect.right, rect.bottom);
  std::uint32_t temporary = 0;
  if (!(brush == selected_.brushValue)) {
    temporary = NewHandle();
    WriteBrush(temporary, brush);
    Simple(EMR_SELECTOBJECT, {std::int32_t(temporary)});
  }
  Begin(EMR_BITBLT);
  Writer w(bytes_);
  w.RectL(PendingBounds());
  w.I32(r.left), w.I32(r.top), w.I32(r.Width()), w.I32(r.Height());
  w.U32(PATCOPY);
  w.I32(0), w.I32(0);
  for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) w.F32(v);
  for (int i = 0; i < 6; ++i) w.U32(0);  // background colour, usage, no source bitmap
  End();
  if (temporary) {
    Simple(EMR_SELECTOBJECT, {std::int32_t(selected_.brush)});
    Simple(EMR_DELETEOBJECT, {std::int32_t(temporary)});
    handleUsed_[temporary] = false;
  }
  return ok;
}

// Region fills are written as rectangle fills in device pixels: the PDF
// writer ignores region records.
bool EmfRecorder::FillRgn(const Region& region, const LogBrush& brush) {
  if (nested_) return DeviceContext::FillRgn(region, brush);
  if (finished_) throw EGdiError("The metafile recording has ended");
  if (brush.style == BS_NULL || region.IsEmpty()) return true;
  InDeviceUnits([&] {
    for (const Rect& r : region.Rects()) FillRect(r, brush);
  });
  return true;
}

bool EmfRecorder::SetPixel(int x, int y, COLORREF color) {
  Scope s(*this);
  const bool ok = DeviceContext::SetPixel(x, y, color);
  if (s.outer && ok) Simple(EMR_SETPIXELV, {x, y, std::int32_t(color & 0xFFFFFF)});
  return ok;
}

// --- Paths ----------------------------------------------------------------------------

bool EmfRecorder::BeginPath() {
  Scope s(*this);
  const bool ok = DeviceContext::BeginPath();
  if (s.outer && ok) Simple(EMR_BEGINPATH, {});
  return ok;
}

bool EmfRecorder::EndPath() {
  Scope s(*this);
  const bool ok = DeviceContext::EndPath();
  if (s.outer && ok) Simple(EMR_ENDPATH, {});
  return ok;
}

bool EmfRecorder::AbortPath() {
  Scope s(*this);
  const bool ok = DeviceContext::AbortPath();
  if (s.outer && ok) Simple(EMR_ABORTPATH, {});
  return ok;
}

bool EmfRecorder::CloseFigure() {
  Scope s(*this);
  const bool ok = DeviceContext::CloseFigure();
  if (s.outer && ok) Simple(EMR_CLOSEFIGURE, {});
  return ok;
}

bool EmfRecorder::FillPath() {
  Scope s(*this);
  if (s.outer) Sync(kBrush);
  const bool ok = DeviceContext::FillPath();
  if (s.outer && ok) BoxRecord(EMR_FILLPATH, PendingBounds().left, PendingBounds().top, PendingBounds().right,
                               PendingBounds().bottom);
  return ok;
}

bool EmfRecorder::StrokePath() {
  Scope s(*this);
  if (s.outer) Sync(kPen);
  const bool ok = DeviceContext::StrokePath();
  if (s.outer && ok) BoxRecord(EMR_STROKEPATH, PendingBounds().left, PendingBounds().top, PendingBounds().right,
                               PendingBounds().bottom);
  return ok;
}

bool EmfRecorder::StrokeAndFillPath() {
  Scope s(*this);
  if (s.outer) Sync(kPen | kBrush);
  const bool ok = DeviceContext::StrokeAndFillPath();
  if (s.outer && ok)
    BoxRecord(EMR_STROKEANDFILLPATH, PendingBounds().left, PendingBounds().top, PendingBounds().right,
              PendingBounds().bottom);
  return ok;
}

bool EmfRecorder::SelectClipPath(int mode) {
  Scope s(*this);
  if (mode < RGN_AND || mode > RGN_COPY) return false;
  const bool ok = DeviceContext::SelectClipPath(mode);
  if (s.outer && ok) Simple(EMR_SELECTCLIPPATH, {mode});
  return ok;
}

// --- Clipping ----------------------------------------------------------------------------

void EmfRecorder::ExtSelectClipRgnRecord(const Region* region, int mode) {
  Begin(EMR_EXTSELECTCLIPRGN);
  Writer w(bytes_);
  if (!region) {
    w.U32(0);
    w.U32(std::uint32_t(mode));
    End();
    return;
  }
  const std::vector<Rect> rects = region->Rects();
  w.U32(std::uint32_t(32 + 16 * rects.size()));
  w.U32(std::uint32_t(mode));
  w.U32(32);  // region data header
  w.U32(1);
  w.U32(std::uint32_t(rects.size()));
  w.U32(std::uint32_t(16 * rects.size()));
  w.RectL(region->IsEmpty() ? Rect{} : region->Box());
  for (const Rect& r : rects) w.RectL(r);
  End();
}

// A complex region becomes a clip path of its rectangles in device pixels:
// the PDF writer turns clip paths, not region records, into exact clips.
void EmfRecorder::ClipPathOfRegion(const Region& region, int mode) {
  InDeviceUnits([&] {
    const std::vector<Rect> rects = region.Rects();
    Simple(EMR_BEGINPATH, {});
    Begin(EMR_POLYPOLYGON);
    Writer w(bytes_);
    w.RectL(region.Box());
    w.U32(std::uint32_t(rects.size()));
    w.U32(std::uint32_t(rects.size() * 4));
    for (std::size_t i = 0; i < rects.size(); ++i) w.U32(4);
    for (const Rect& r : rects) {
      w.PointL({r.left, r.top}), w.PointL({r.right, r.top});
      w.PointL({r.right, r.bottom}), w.PointL({r.left, r.bottom});
    }
    End();
    Simple(EMR_ENDPATH, {});
    Simple(EMR_SELECTCLIPPATH, {mode});
  });
}

int EmfRecorder::ExtSelectClipRgn(const Region* region, int mode) {
  if (nested_) return DeviceContext::ExtSelectClipRgn(region, mode);
  if (finished_) throw EGdiError("The metafile recording has ended");
  if (mode < RGN_AND || mode > RGN_COPY || (!region && mode != RGN_COPY)) return RGN_ERROR;
  // Page writers intersect rectangle clips; other combinations and complex
  // shapes need a clip path.
  const bool simple = !region || (region->Kind() != COMPLEXREGION && (mode == RGN_AND || mode == RGN_COPY));
  if (!simple && !PathOpen())
    ClipPathOfRegion(*region, mode);
  else
    ExtSelectClipRgnRecord(region, mode);
  Scope s(*this);
  return DeviceContext::ExtSelectClipRgn(region, mode);
}

int EmfRecorder::IntersectClipRect(int left, int top, int right, int bottom) {
  Scope s(*this);
  const int kind = DeviceContext::IntersectClipRect(left, top, right, bottom);
  if (s.outer && kind != RGN_ERROR) Simple(EMR_INTERSECTCLIPRECT, {left, top, right, bottom});
  return kind;
}

// Written as an excluding clip path: the PDF writer ignores the exclusion
// record.
int EmfRecorder::ExcludeClipRect(int left, int top, int right, int bottom) {
  Scope s(*this);
  const int kind = DeviceContext::ExcludeClipRect(left, top, right, bottom);
  if (!s.outer || kind == RGN_ERROR) return kind;
  if (PathOpen()) {
    Simple(EMR_EXCLUDECLIPRECT, {left, top, right, bottom});
    return kind;
  }
  Simple(EMR_BEGINPATH, {});
  const Point box[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  pendingSet_ = false;
  Bounded(EMR_POLYGON, box);
  Simple(EMR_ENDPATH, {});
  Simple(EMR_SELECTCLIPPATH, {RGN_DIFF});
  return kind;
}

// --- Text and bitmaps -------------------------------------------------------------------

bool EmfRecorder::ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect, std::u16string_view text,
                              std::span<const int> dx) {
  Scope s(*this);
  if (!s.outer) return DeviceContext::ExtTextOutW(x, y, options, rect, text, dx);
  const bool pairs = (options & ETO_PDY) != 0;
  if (!dx.empty() && dx.size() < text.size() * (pairs ? 2 : 1)) return false;
  Sync(kFont);
  // Every character gets its advance, so that players place it as here.
  std::vector<int> advances;
  if (dx.empty()) {
    const RealizedFont& font = Font();
    advances.reserve(text.size());
    for (char16_t c : text)
      advances.push_back((options & ETO_GLYPH_INDEX) ? font.GlyphAdvance(c) : font.CharAdvance(c));
    options &= ~ETO_PDY;
  } else {
    advances.assign(dx.begin(), dx.begin() + std::ptrdiff_t(text.size() * (pairs ? 2 : 1)));
  }
  const bool ok = DeviceContext::ExtTextOutW(x, y, options, rect, text, advances);
  if (!ok) return false;
  const std::uint32_t offString = 76;
  const std::uint32_t stringBytes = std::uint32_t((text.size() * 2 + 3) / 4 * 4);
  Begin(EMR_EXTTEXTOUTW);
  Writer w(bytes_);
  w.RectL(PendingBounds());
  w.U32(std::uint32_t(GetGraphicsMode()));
  w.F32(0), w.F32(0);
  w.PointL({x, y});
  w.U32(std::uint32_t(text.size()));
  w.U32(offString);
  w.U32(options);
  w.RectL(rect ? *rect : Rect{});
  w.U32(offString + stringBytes);
  w.U16s(text);
  w.Pad4();
  w.I32s(advances);
  End();
  return true;
}

int EmfRecorder::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                               std::span<const std::uint8_t> bits, const BitmapInfo& info, std::uint32_t usage,
                               std::uint32_t rop) {
  Scope s(*this);
  const int rows = DeviceContext::StretchDIBits(xDest, yDest, wDest, hDest, xSrc, ySrc, wSrc, hSrc, bits, info,
                                                usage, rop);
  if (!s.outer || rows == 0) return rows;
  const PackedDib dib = PackDib(info, bits);
  const std::uint32_t offBmi = 80;
  const std::uint32_t offBits = offBmi + std::uint32_t(dib.info.size());
  Begin(EMR_STRETCHDIBITS);
  Writer w(bytes_);
  w.RectL(PendingBounds());
  w.I32(xDest), w.I32(yDest), w.I32(xSrc), w.I32(ySrc), w.I32(wSrc), w.I32(hSrc);
  w.U32(offBmi);
  w.U32(std::uint32_t(dib.info.size()));
  w.U32(offBits);
  w.U32(std::uint32_t(dib.bits.size()));
  w.U32(DIB_RGB_COLORS);
  w.U32(rop);
  w.I32(wDest), w.I32(hDest);
  w.Bytes(dib.info);
  w.Bytes(dib.bits);
  End();
  return rows;
}

}  // namespace plenor
