#include "platform/gdi/emf_player.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <variant>
#include <vector>

#include "platform/gdi/gdi_error.h"
#include "platform/gdi_core/emf_format.h"
#include "platform/gdi_core/emf_walker.h"

namespace plenor {

using namespace emf;

namespace {

// Keeps the metafile's own mapping state (modes, extents, origins, world
// transform and their saved copies) as a device context on the reference
// device; it draws nothing.
class MappingState : public DeviceContext {
 public:
  MappingState(int width, int height, double dpiX, double dpiY)
      : width_(width), height_(height), dpiX_(int(std::lround(dpiX))), dpiY_(int(std::lround(dpiY))) {
    SetGraphicsMode(GM_ADVANCED);
  }
  int GetDeviceCaps(int index) const override {
    switch (index) {
      case HORZRES: return width_;
      case VERTRES: return height_;
      case LOGPIXELSX: return dpiX_;
      case LOGPIXELSY: return dpiY_;
      default: return 0;
    }
  }

 protected:
  void RenderFill(const PathData&, const XForm&, int, const LogBrush&, bool) override {}
  void RenderStroke(const PathData&, const XForm&, const LogPen&) override {}
  void RenderGlyphs(const GlyphRun&, const XForm&) override {}
  void RenderImage(const DibPixels&, const Rect&, const Rect&, const XForm&, std::uint32_t) override {}
  void RenderPixel(int, int, COLORREF) override {}

 private:
  int width_, height_, dpiX_, dpiY_;
};

using Object = std::variant<std::monostate, LogPen, LogBrush, LogFont>;

// The platform takes coordinates of 27 bits; a record with larger ones draws
// nothing, and sums of two coordinates cannot overflow.
bool InRange(std::initializer_list<std::int32_t> values) {
  constexpr std::int32_t kLimit = 1 << 27;
  return std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v >= -kLimit && v <= kLimit; });
}

Object StockObject(std::uint32_t index) {
  switch (index) {
    case WHITE_BRUSH: return LogBrush{BS_SOLID, RGB(255, 255, 255), 0};
    case LTGRAY_BRUSH: return LogBrush{BS_SOLID, RGB(192, 192, 192), 0};
    case GRAY_BRUSH: return LogBrush{BS_SOLID, RGB(128, 128, 128), 0};
    case DKGRAY_BRUSH: return LogBrush{BS_SOLID, RGB(64, 64, 64), 0};
    case BLACK_BRUSH: return LogBrush{BS_SOLID, RGB(0, 0, 0), 0};
    case NULL_BRUSH: return LogBrush{BS_NULL, 0, 0};
    case DC_BRUSH: return LogBrush{};
    case WHITE_PEN: return LogPen{PS_SOLID, 0, RGB(255, 255, 255)};
    case BLACK_PEN:
    case DC_PEN: return LogPen{};
    case NULL_PEN: return LogPen{PS_NULL, 0, 0};
    default:
      if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT && index != 15) return LogFont{};
      return {};
  }
}

class Player {
 public:
  Player(DeviceContext& target, std::span<const std::uint8_t> data, const EmfHeader& header, const Rect& dest)
      : target_(target), data_(data), header_(header), objects_(std::size_t(header.handles) + 1) {
    // Reference pixels -> 0.01 mm -> destination pixels.
    const double umX = header.micrometers.cx > 0 ? header.micrometers.cx : header.millimeters.cx * 1000.0;
    const double umY = header.micrometers.cy > 0 ? header.micrometers.cy : header.millimeters.cy * 1000.0;
    const double kx = umX / 10.0 / header.device.cx, ky = umY / 10.0 / header.device.cy;
    Rect frame = header.frame;
    if (frame.IsEmpty() && header.bounds.right >= header.bounds.left)
      frame = {int(std::lround(header.bounds.left * kx)), int(std::lround(header.bounds.top * ky)),
               int(std::lround((header.bounds.right + 1.0) * kx)), int(std::lround((header.bounds.bottom + 1.0) * ky))};
    // The header's rectangles are outside input: their sizes may not fit 32 bits.
    const double frameWidth = double(frame.right) - frame.left, frameHeight = double(frame.bottom) - frame.top;
    const double sx = frameWidth != 0 ? dest.Width() / frameWidth : 1;
    const double sy = frameHeight != 0 ? dest.Height() / frameHeight : 1;
    play_.eM11 = float(kx * sx);
    play_.eM22 = float(ky * sy);
    play_.eDx = float(dest.left - frame.left * sx);
    play_.eDy = float(dest.top - frame.top * sy);
    mapping_ = std::make_unique<MappingState>(header.device.cx, header.device.cy, 25400.0 * header.device.cx / umX,
                     25400.0 * header.device.cy / umY);
  }

  EmfPlayResult Run() {
    const int level = target_.SaveDC();
    struct Restore {
      DeviceContext& dc;
      int level;
      ~Restore() { dc.RestoreDC(level); }
    } restore{target_, level};
    target_.AbortPath();
    target_.SetMapMode(MM_TEXT);
    target_.SetWindowOrg(0, 0);
    target_.SetViewportOrg(0, 0);
    target_.SetGraphicsMode(GM_ADVANCED);
    target_.SelectPen(LogPen{});
    target_.SelectBrush(LogBrush{});
    target_.SelectFont(LogFont{});
    target_.SetROP2(R2_COPYPEN);
    target_.SetBkMode(OPAQUE);
    target_.SetBkColor(RGB(255, 255, 255));
    target_.SetTextColor(RGB(0, 0, 0));
    target_.SetTextAlign(TA_LEFT | TA_TOP);
    target_.SetPolyFillMode(ALTERNATE);
    target_.SetBrushOrg(0, 0);
    ApplyMapping();

    EmfPlayResult result;
    EmfWalker walker(data_, header_);
    EmfRecord record;
    while (walker.Next(record))
      if (!Dispatch(record.type, record.data) || record.data.bad) ++result.skipped;
    result.played = walker.Walked();
    if (walker.Broken()) {
      result.complete = false;
      result.problem = walker.Problem();
    }
    return result;
  }

 private:
  void ApplyMapping() { target_.SetWorldTransform(CombineTransform(mapping_->LogicalToDevice(), play_)); }

  void Select(std::uint32_t index) {
    Object object;
    if (index & kStockBit)
      object = StockObject(index & ~kStockBit);
    else if (index < objects_.size())
      object = objects_[index];
    if (auto* pen = std::get_if<LogPen>(&object)) target_.SelectPen(*pen);
    if (auto* brush = std::get_if<LogBrush>(&object)) target_.SelectBrush(*brush);
    if (auto* font = std::get_if<LogFont>(&object)) target_.SelectFont(*font);
  }

  void Store(std::uint32_t index, Object object) {
    if (index > 0 && index < objects_.size()) objects_[index] = std::move(object);
  }

  // Points of a poly record: 32-bit or 16-bit pairs at `at`.
  static std::vector<Point> Points(const Reader& r, std::size_t at, std::uint32_t count, bool small) {
    std::vector<Point> points;
    const std::size_t each = small ? 4 : 8;
    if (!r.Has(at, std::size_t(count) * each)) {
      r.U32(r.Size());  // marks the record bad
      return points;
    }
    points.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t p = at + i * each;
      if (small)
        points.push_back({std::int16_t(r.U16(p)), std::int16_t(r.U16(p + 2))});
      else
        points.push_back(r.PointL(p));
    }
    return points;
  }

  bool Poly(std::uint32_t type, const Reader& r, bool small) {
    const std::vector<Point> pts = Points(r, 28, r.U32(24), small);
    if (r.bad || pts.empty()) return false;
    switch (type) {
      case EMR_POLYBEZIER: return target_.PolyBezier(pts);
      case EMR_POLYGON: return target_.Polygon(pts);
      case EMR_POLYLINE: return target_.Polyline(pts);
      case EMR_POLYBEZIERTO: return target_.PolyBezierTo(pts);
      case EMR_POLYLINETO: return target_.PolylineTo(pts);
      default: return false;
    }
  }

  bool PolyPoly(bool polygons, const Reader& r, bool small) {
    const std::uint32_t n = r.U32(24), total = r.U32(28);
    if (!r.Has(32, std::size_t(n) * 4)) return false;
    std::vector<int> counts;
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      counts.push_back(int(std::min<std::uint32_t>(r.U32(32 + i * 4), 0x7FFFFFFF)));
      sum += std::size_t(counts.back());
    }
    if (sum != total) return false;
    const std::vector<Point> pts = Points(r, 32 + std::size_t(n) * 4, total, small);
    if (r.bad) return false;
    if (polygons) return target_.PolyPolygon(pts, counts);
    std::size_t at = 0;
    for (int c : counts) {
      target_.Polyline(std::span<const Point>(pts).subspan(at, std::size_t(c)));
      at += std::size_t(c);
    }
    return true;
  }

  bool Text(const Reader& r) {
    const Point ref = r.PointL(36);
    const std::uint32_t chars = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
    const Rect rect = r.RectL(56);
    if (chars > r.Size()) return false;
    const auto text = r.Sub(offString, std::size_t(chars) * 2);
    if (r.bad) return false;
    std::u16string s(chars, u'\0');
    for (std::uint32_t i = 0; i < chars; ++i) s[i] = char16_t(text[2 * i] | text[2 * i + 1] << 8);
    std::vector<int> dx;
    if (offDx) {
      const std::size_t n = std::size_t(chars) * ((options & ETO_PDY) ? 2 : 1);
      const auto raw = r.Sub(offDx, n * 4);
      if (r.bad) return false;
      const Reader d(raw);
      for (std::size_t i = 0; i < n; ++i) dx.push_back(d.I32(i * 4));
    }
    const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    return target_.ExtTextOutW(ref.x, ref.y, options, hasRect ? &rect : nullptr, s, dx);
  }

  bool Bitmap(const Reader& r) {
    const std::uint32_t offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
    const auto bmi = r.Sub(offBmi, cbBmi);
    const auto bits = r.Sub(offBits, cbBits);
    const std::int32_t xDest = r.I32(24), yDest = r.I32(28), xSrc = r.I32(32), ySrc = r.I32(36);
    const std::int32_t cxSrc = r.I32(40), cySrc = r.I32(44), cxDest = r.I32(72), cyDest = r.I32(76);
    if (r.bad || cbBmi < 40 || !InRange({xDest, yDest, xSrc, ySrc, cxSrc, cySrc, cxDest, cyDest})) return false;
    const Reader b(bmi);
    BitmapInfo info;
    BitmapInfoHeader& h = info.header;
    h.biSize = b.U32(0);
    h.biWidth = b.I32(4);
    h.biHeight = b.I32(8);
    h.biPlanes = b.U16(12);
    h.biBitCount = b.U16(14);
    h.biCompression = b.U32(16);
    h.biSizeImage = b.U32(20);
    h.biXPelsPerMeter = b.I32(24);
    h.biYPelsPerMeter = b.I32(28);
    h.biClrUsed = b.U32(32);
    h.biClrImportant = b.U32(36);
    if (h.biSize < 40 || h.biSize > cbBmi) return false;
    std::size_t at = h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
      for (auto& m : info.masks) m = b.U32(at), at += 4;
    } else {
      for (; at + 4 <= cbBmi && info.colors.size() < 256; at += 4)
        info.colors.push_back({b.U8(at), b.U8(at + 1), b.U8(at + 2), 0});
    }
    try {
      return target_.StretchDIBits(xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc, bits, info, r.U32(64),
                                   r.U32(68)) > 0;
    } catch (const EGdiError&) {
      return false;  // a broken bitmap leaves the picture out
    }
  }

  bool BitBlt(const Reader& r) {
    if (r.U32(88) != 0) return false;  // bitmap sources are not played
    if (!InRange({r.I32(24), r.I32(28), r.I32(32), r.I32(36)})) return false;
    const Rect dest{r.I32(24), r.I32(28), r.I32(24) + r.I32(32), r.I32(28) + r.I32(36)};
    switch (r.U32(40)) {
      case PATCOPY: return target_.FillRect(dest, target_.CurrentBrush());
      case BLACKNESS: return target_.FillRect(dest, LogBrush{BS_SOLID, 0, 0});
      case WHITENESS: return target_.FillRect(dest, LogBrush{BS_SOLID, RGB(255, 255, 255), 0});
      default: return false;
    }
  }

  bool ClipRegion(const Reader& r) {
    const std::uint32_t size = r.U32(8);
    const int mode = r.I32(12);
    if (size == 0) return target_.ExtSelectClipRgn(nullptr, mode) != RGN_ERROR;
    const std::uint32_t headerSize = r.U32(16), count = r.U32(24);
    if (headerSize < 32 || count > r.Size() / 16 || !r.Has(16 + std::size_t(headerSize), std::size_t(count) * 16))
      return false;
    // Region rectangles are reference pixels: mapped to the target's.
    PathData path;
    for (std::uint32_t i = 0; i < count; ++i) {
      const Rect q = r.RectL(16 + headerSize + i * 16);
      const PointF a = Apply(play_, {double(q.left), double(q.top)});
      const PointF b = Apply(play_, {double(q.right), double(q.bottom)});
      path.AddPolygon({a, {b.x, a.y}, b, {a.x, b.y}});
    }
    const Region region = Region::FromPath(path, WINDING);
    return target_.ExtSelectClipRgn(&region, mode) != RGN_ERROR;
  }

  bool Dispatch(std::uint32_t type, const Reader& r) {
    if (const std::optional<PointRecord> points = PointRecordOf(type))
      return points->figures ? PolyPoly(points->type == EMR_POLYPOLYGON, r, points->small)
                             : Poly(points->type, r, points->small);
    switch (type) {
      case EMR_SETWINDOWEXTEX: mapping_->SetWindowExt(r.I32(8), r.I32(12)); return Mapped();
      case EMR_SETWINDOWORGEX: mapping_->SetWindowOrg(r.I32(8), r.I32(12)); return Mapped();
      case EMR_SETVIEWPORTEXTEX: mapping_->SetViewportExt(r.I32(8), r.I32(12)); return Mapped();
      case EMR_SETVIEWPORTORGEX: mapping_->SetViewportOrg(r.I32(8), r.I32(12)); return Mapped();
      case EMR_SETMAPMODE: mapping_->SetMapMode(r.I32(8)); return Mapped();
      case EMR_SETWORLDTRANSFORM:
        mapping_->SetWorldTransform({r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)});
        return Mapped();
      case EMR_MODIFYWORLDTRANSFORM:
        mapping_->ModifyWorldTransform({r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)},
                                       r.I32(32));
        return Mapped();
      case EMR_SETBRUSHORGEX: target_.SetBrushOrg(r.I32(8), r.I32(12)); return true;
      case EMR_SETPIXELV: return target_.SetPixel(r.I32(8), r.I32(12), r.U32(16));
      case EMR_SETBKMODE: return target_.SetBkMode(r.I32(8)) != 0;
      case EMR_SETPOLYFILLMODE: return target_.SetPolyFillMode(r.I32(8)) != 0;
      case EMR_SETROP2: return target_.SetROP2(r.I32(8)) != 0;
      case EMR_SETTEXTALIGN: target_.SetTextAlign(r.U32(8)); return true;
      case EMR_SETTEXTCOLOR: target_.SetTextColor(r.U32(8)); return true;
      case EMR_SETBKCOLOR: target_.SetBkColor(r.U32(8)); return true;
      case EMR_MOVETOEX: return target_.MoveToEx(r.I32(8), r.I32(12));
      case EMR_LINETO: return target_.LineTo(r.I32(8), r.I32(12));
      case EMR_EXCLUDECLIPRECT:
        return target_.ExcludeClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20)) != RGN_ERROR;
      case EMR_INTERSECTCLIPRECT:
        return target_.IntersectClipRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20)) != RGN_ERROR;
      case EMR_SAVEDC:
        target_.SaveDC();
        mapping_->SaveDC();
        ++depth_;
        return true;
      case EMR_RESTOREDC: {
        const int level = r.I32(8);
        // Only the metafile's own saves can be restored.
        const int pops = level < 0 ? -level : (level >= 1 && level <= depth_ ? depth_ - level + 1 : 0);
        if (pops < 1 || pops > depth_) return false;
        target_.RestoreDC(-pops);
        mapping_->RestoreDC(-pops);
        depth_ -= pops;
        return Mapped();
      }
      case EMR_SELECTOBJECT: Select(r.U32(8)); return true;
      case EMR_CREATEPEN: Store(r.U32(8), LogPen{r.U32(12), r.I32(16), r.U32(24) & 0xFFFFFF}); return true;
      case EMR_EXTCREATEPEN: {
        LogPen pen{r.U32(28), r.I32(32), r.U32(40) & 0xFFFFFF};
        if (r.U32(36) == BS_NULL) pen.style = PS_NULL;
        Store(r.U32(8), pen);
        return true;
      }
      case EMR_CREATEBRUSHINDIRECT: Store(r.U32(8), LogBrush{r.U32(12), r.U32(16) & 0xFFFFFF, r.I32(20)}); return true;
      case EMR_EXTCREATEFONTINDIRECTW: {
        LogFont f;
        f.lfHeight = r.I32(12), f.lfWidth = r.I32(16), f.lfEscapement = r.I32(20), f.lfOrientation = r.I32(24);
        f.lfWeight = r.I32(28);
        f.lfItalic = r.U8(32), f.lfUnderline = r.U8(33), f.lfStrikeOut = r.U8(34), f.lfCharSet = r.U8(35);
        f.lfOutPrecision = r.U8(36), f.lfClipPrecision = r.U8(37), f.lfQuality = r.U8(38);
        f.lfPitchAndFamily = r.U8(39);
        for (std::size_t i = 0; i + 1 < LF_FACESIZE; ++i) {
          const char16_t c = r.U16(40 + i * 2);
          if (!c) break;
          f.lfFaceName.push_back(c);
        }
        if (r.bad) return false;
        Store(r.U32(8), f);
        return true;
      }
      case EMR_DELETEOBJECT: Store(r.U32(8), {}); return true;
      case EMR_ELLIPSE: return target_.Ellipse(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      case EMR_RECTANGLE: return target_.Rectangle(r.I32(8), r.I32(12), r.I32(16), r.I32(20));
      case EMR_ROUNDRECT:
        return target_.RoundRect(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28));
      case EMR_BEGINPATH: return target_.BeginPath();
      case EMR_ENDPATH: return target_.EndPath();
      case EMR_CLOSEFIGURE: return target_.CloseFigure();
      case EMR_FILLPATH: return target_.FillPath();
      case EMR_STROKEANDFILLPATH: return target_.StrokeAndFillPath();
      case EMR_STROKEPATH: return target_.StrokePath();
      case EMR_SELECTCLIPPATH: return target_.SelectClipPath(r.I32(8));
      case EMR_ABORTPATH: return target_.AbortPath();
      case EMR_GDICOMMENT: return true;
      case EMR_EXTSELECTCLIPRGN: return ClipRegion(r);
      case EMR_BITBLT: return BitBlt(r);
      case EMR_STRETCHDIBITS: return Bitmap(r);
      case EMR_EXTTEXTOUTW: return Text(r);
      default: return false;
    }
  }

  bool Mapped() {
    ApplyMapping();
    return true;
  }

  DeviceContext& target_;
  std::span<const std::uint8_t> data_;
  EmfHeader header_;
  std::vector<Object> objects_;
  std::unique_ptr<MappingState> mapping_;
  XForm play_;
  int depth_ = 0;
};

}  // namespace

EmfPlayResult PlayEnhMetaFile(DeviceContext& target, std::span<const std::uint8_t> data, const Rect& dest) {
  const std::optional<EmfHeader> read = ReadEmfHeader(data);
  // Sizes and resolutions are taken from the reference device.
  if (!read || read->device.cx < 1 || read->device.cy < 1 || (read->millimeters.cx < 1 && read->micrometers.cx < 1) ||
      (read->millimeters.cy < 1 && read->micrometers.cy < 1))
    throw EGdiError(kNotAnEnhancedMetafile);
  const EmfHeader& header = *read;
  if (dest.Width() == 0 || dest.Height() == 0) return {};
  return Player(target, data, header, dest).Run();
}

}  // namespace plenor
