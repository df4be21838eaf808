/*
 * Plays an enhanced metafile on a device. PlayMetafile derives units, base matrix and offsets from
 * the header and the target, calls BeginPlay and then has a TPxMetafilePlayer walk the records.
 * Walk gives each record to Play, which checks its size and turns it into device calls, directly
 * or through helpers such as Bitmap and Text; a returned text is the reason for skipping the
 * record and goes to Warn. The player keeps the table from metafile handles to device objects, and
 * may open an extra graphic state around a clip that a later region clip must lift.
 */
#include "pdf/metafile_player.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pdf/generic_device.h"
#include "platform/rtl/exception.h"

namespace plenor {

using namespace emf;

namespace {

// The smallest size of each record type the player reads, from the public
// EMF format: its fixed fields, without the variable parts.
std::uint32_t MinimumSize(std::uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
    // Header of 8 bytes, bounds of 16 and a count of 4; the points behind them are checked by
    // ReadPoints.
    case EMR_POLYDRAW: return 28;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16: return 32;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTEXTEX:
    case EMR_SETVIEWPORTORGEX:
    case EMR_SETBRUSHORGEX:
    case EMR_MOVETOEX:
    case EMR_LINETO:
    case EMR_SETTEXTJUSTIFICATION:
    case EMR_EXTSELECTCLIPRGN: return 16;
    case EMR_SETPIXELV: return 20;
    case EMR_CREATEDIBPATTERNBRUSHPT: return 32;
    case EMR_SETMAPMODE:
    case EMR_SETBKMODE:
    case EMR_SETPOLYFILLMODE:
    case EMR_SETROP2:
    case EMR_SETTEXTALIGN:
    case EMR_SETTEXTCOLOR:
    case EMR_SETBKCOLOR:
    case EMR_RESTOREDC:
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE:
    case EMR_SETARCDIRECTION:
    case EMR_SETMITERLIMIT:
    case EMR_SELECTCLIPPATH:
    case EMR_GDICOMMENT: return 12;
    case EMR_INTERSECTCLIPRECT:
    case EMR_SCALEVIEWPORTEXTEX:
    case EMR_SCALEWINDOWEXTEX:
    case EMR_ELLIPSE:
    case EMR_RECTANGLE:
    case EMR_CREATEBRUSHINDIRECT: return 24;
    case EMR_SETWORLDTRANSFORM:
    case EMR_ROUNDRECT: return 32;
    case EMR_MODIFYWORLDTRANSFORM: return 36;
    case EMR_CREATEPEN:
    case EMR_ANGLEARC: return 28;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
    case EMR_ARCTO: return 40;
    case EMR_CREATEPALETTE: return 16;
    case EMR_BITBLT: return 100;
    case EMR_STRETCHBLT:
    case EMR_TRANSPARENTBLT: return 108;
    case EMR_STRETCHDIBITS: return 80;
    case EMR_EXTCREATEFONTINDIRECTW: return 104;
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: return 76;
    case EMR_EXTCREATEPEN: return 52;
    default: return 8;
  }
}

// Floats come straight from the record's bits and may be NaN or infinite, which would spread
// through later matrix arithmetic.
bool Finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// `count` points of 8 bytes (or 4 with `small`) at `at`; false when they
// do not fit the record.
bool ReadPoints(const Reader& r, std::size_t at, std::uint32_t count, bool small, std::vector<Point>& out) {
  const std::size_t each = small ? 4 : 8;
  // The division bounds the count before it is multiplied or used to size the vector: a record of
  // 100 bytes can hold at most 12 points of 8 bytes.
  if (count > r.Size() / each || !r.Has(at, std::size_t(count) * each)) return false;
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t p = at + std::size_t(i) * each;
    // Small coordinates are signed, so 0xFFFF must become -1 and not 65535.
    out[i] = small ? Point{std::int16_t(r.U16(p)), std::int16_t(r.U16(p + 2))} : r.PointL(p);
  }
  return true;
}

TPxMatrix MatrixAt(const Reader& r, std::size_t at) {
  return {r.F32(at), r.F32(at + 4), r.F32(at + 8), r.F32(at + 12), r.F32(at + 16), r.F32(at + 20)};
}

}  // namespace

// The handle table has one slot more than the header's count, so that count itself is still a
// valid index. A slot that no record has filled yields object 0, not -1.
TPxMetafilePlayer::TPxMetafilePlayer(TPxGenericDevice& device, std::span<const std::uint8_t> data,
                                     const EmfHeader& header)
    : device_(device),
      data_(data),
      header_(header),
      walker_(data, header),
      handles_(std::size_t(header.handles) + 1, 0) {}

void TPxMetafilePlayer::Walk() {
  EmfRecord record;
  while (!device_.Abort && walker_.Next(record)) {
    // ClipLookahead uses this number as index into its table, so it must be set before Play.
    current_ = record.number;
    const std::string why = Play(record);
    if (!why.empty()) Warn(record, why);
  }
  // Broken data ends the loop but not the page: Walk returns normally, and PlayMetafile still
  // flushes and calls EndPlay.
  if (walker_.Broken()) {
    device_.metafileProblem_ = true;
    device_.Message("PDF engine detected problem in EMF data [rec " + std::to_string(walker_.Walked()) + "] " +
                    DateToStr(device_.DocumentStartTime) + " " + TimeToStr(device_.DocumentStartTime));
  }
}

// Gives kWarningLimit full messages, then one closing notice, then stays silent while the counter
// goes on.
void TPxMetafilePlayer::Warn(const EmfRecord& record, const std::string& why) {
  ++warnings_;
  if (warnings_ > kWarningLimit + 1) return;
  if (warnings_ == kWarningLimit + 1) {
    device_.Message("Further broken metafile records on this page are skipped without notice");
    return;
  }
  device_.Message("Metafile record " + std::to_string(record.number) + " (type " + std::to_string(record.type) +
                  ", at byte " + std::to_string(record.offset) + ") skipped: " + why);
}

// Turns a handle from a record into a device object number. Stock handles bypass the table, with
// the number cut to 1000 before it is looked up; a handle past the table gives -1, which the
// callers report.
int TPxMetafilePlayer::Object(std::uint32_t index) const {
  if (index & kStockBit) return device_.objects_->Stock(int(std::min<std::uint32_t>(index & ~kStockBit, 1000)));
  return index < handles_.size() ? handles_[index] : -1;
}

bool TPxMetafilePlayer::StoreHandle(std::uint32_t handle, int object) {
  // Handle 0 stands for the metafile itself in the EMF format, so no object may take it. A slot
  // already in use is overwritten.
  if (handle == 0 || handle >= handles_.size()) return false;
  handles_[handle] = object;
  return true;
}

// Opens a graphic state before a clip is written if a region clip follows at the same save depth.
// A PDF clip can only shrink within a graphic state, so the later region needs a state to pop back
// to. While one such push is pending, no second one is made.
void TPxMetafilePlayer::ClipLookahead() {
  if (pushPending_) return;
  if (!regionAheadMade_) {
    // One pass over the records: the depth of saved states before and
    // after each; then backwards, the start depths at which a region clip
    // lies ahead before the depth falls below them.
    struct Depths {
      std::uint32_t type;
      std::int64_t before, after;
    };
    // Entry 0 stands for the header, so that the position in the list matches the record number
    // kept in current_.
    std::vector<Depths> depths(1, {EMR_HEADER, 0, 0});
    EmfWalker all(data_, header_);
    EmfRecord r;
    std::int64_t depth = 0;
    while (all.Next(r)) {
      Depths d{r.type, depth, depth};
      if (r.type == EMR_SAVEDC) d.after = depth + 1;
      if (r.type == EMR_RESTOREDC) {
        // A negative level pops that many states, so -2 takes the depth from 3 to 1. A level of 0
        // or above, or a record too short to hold one, counts as a single pop in this pass.
        const std::int32_t level = r.data.U32(4) >= 12 ? r.data.I32(8) : -1;
        d.after = depth + (level < 0 ? level : -1);
      }
      depth = d.after;
      depths.push_back(d);
    }
    regionAhead_.assign(depths.size(), false);
    std::set<std::int64_t> found;
    for (std::size_t j = depths.size() - 1; j >= 1; --j) {
      // Looked up before the record's own depth is added, so a region clip sees just those behind
      // it. With a rectangle clip and then a region clip, both at depth 0, the rectangle's entry
      // becomes true.
      regionAhead_[j] = found.count(depths[j].after) > 0;
      if (depths[j].type == EMR_EXTSELECTCLIPRGN)
        found.insert(depths[j].before);
      else if (depths[j].after < depths[j].before)
        found.erase(found.upper_bound(depths[j].after), found.upper_bound(depths[j].before));
    }
    regionAheadMade_ = true;
  }
  if (current_ < regionAhead_.size() && regionAhead_[current_]) {
    pushPending_ = true;
    // The save level is noted because the push may be popped only while no deeper saved state lies
    // on top of it; ClipRegion and the restore record compare against it.
    pushLevel_ = device_.dcStack_->Level();
    device_.PushGraphicState();
  }
}

// Drops the clips written since the push. The caller must have seen pushPending_ set, or a state
// that belongs to someone else would go; clearing it lets the next clip look ahead again.
void TPxMetafilePlayer::PopPendingPush() {
  device_.PopGraphicState();
  pushPending_ = false;
}

std::string TPxMetafilePlayer::Poly(std::uint32_t type, const Reader& r, bool small) {
  std::vector<Point> points;
  if (!ReadPoints(r, 28, r.U32(24), small, points)) return "its point count reaches beyond the record";
  // A record without points is valid but draws nothing, so the device operations do not get an
  // empty list from here.
  if (points.empty()) return {};
  TPxGenericDevice& d = device_;
  switch (type) {
    case EMR_POLYBEZIER: d.PolyBezier(points, false); break;
    case EMR_POLYGON: d.Polygon(points); break;
    case EMR_POLYLINE: d.Polyline(points, false, true, true); break;
    case EMR_POLYBEZIERTO: d.PolyBezier(points, true); break;
    case EMR_POLYLINETO: d.Polyline(points, true, true, true); break;
  }
  return {};
}

std::string TPxMetafilePlayer::PolyPoly(std::uint32_t type, const Reader& r, bool small) {
  const std::uint32_t figures = r.U32(24), total = r.U32(28);
  // Checked before the counts are allocated, so a false figure count cannot ask for a huge vector.
  if (figures > r.Size() / 4 || !r.Has(32, std::size_t(figures) * 4))
    return "its figure count reaches beyond the record";
  std::vector<std::uint32_t> counts(figures);
  // Summed in 64 bits so that a wrapped total cannot match: two figures of 0x80000000 points give
  // 2^32, not 0. The equality with the total keeps the slices taken below inside the point list.
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < figures; ++i) sum += counts[i] = r.U32(32 + std::size_t(i) * 4);
  if (sum != total) return "its figure sizes do not add up to its point count";
  std::vector<Point> points;
  if (!ReadPoints(r, 32 + std::size_t(figures) * 4, total, small, points))
    return "its point count reaches beyond the record";
  TPxGenericDevice& d = device_;
  const bool polygons = type == EMR_POLYPOLYGON;
  // The bracket gathers the figures into one path, to be painted together at the end. Lines use
  // mode 1, polygons mode 2, or mode 3 when the pen style is PS_NULL or above.
  d.BeginPath(polygons ? (d.dcStack_->Top().penStyle >= PS_NULL ? 3 : 2) : 1);
  std::size_t at = 0;
  for (std::uint32_t n : counts) {
    const std::span<const Point> figure(points.data() + at, n);
    at += n;
    if (figure.empty()) continue;
    if (polygons)
      d.Polygon(figure);
    else
      d.Polyline(figure, false, true, true);
  }
  // When EndPath answers true, the record stands inside a path the metafile opened itself;
  // painting is then left to the record that ends that path.
  if (!d.EndPath()) d.StrokeFillPath(true, polygons);
  return {};
}

std::string TPxMetafilePlayer::ClipRegion(const Reader& r) {
  TPxGenericDevice& d = device_;
  if (!d.Modes.Has(wpClipRectSupport)) return {};
  // A pending state holds an earlier clip that this record is to replace, so it is popped first,
  // but only at the level where it was pushed. This comes before the test for size 0, so an empty
  // region record lifts the earlier clip too.
  if (pushPending_ && d.dcStack_->Level() == pushLevel_) PopPendingPush();
  const std::uint32_t size = r.U32(8);
  const int mode = r.I32(12);
  if (size == 0) return {};
  if (!r.Has(16, size) || size < 32) return "its region data reaches beyond the record";
  const std::uint32_t headerSize = r.U32(16), count = r.U32(24);
  // Dividing avoids overflow in the product: 64 bytes of region data with a header of 32 leave
  // room for 2 rectangles of 16 bytes.
  if (headerSize < 32 || headerSize > size || count > (size - headerSize) / 16)
    return "its rectangle count reaches beyond the region data";
  const Rect bounds = r.RectL(32);
  std::vector<Rect> rects(count);
  for (std::uint32_t i = 0; i < count; ++i) rects[i] = r.RectL(16 + headerSize + std::size_t(i) * 16);
  // Must precede SetClipRects, because the new clip has to lie inside the pushed state to be
  // removable later.
  ClipLookahead();
  d.SetClipRects(mode, bounds, rects, true);
  return {};
}

std::string TPxMetafilePlayer::Bitmap(std::uint32_t type, const Reader& r) {
  TPxGenericDevice& d = device_;
  TPxStretchBits b;
  std::uint32_t offBmi, cbBmi, offBits, cbBits;
  // This record type keeps its destination size at the very end (72 and 76), unlike the other
  // transfers, which have it next to the destination position.
  if (type == EMR_STRETCHDIBITS) {
    b.destX = r.I32(24), b.destY = r.I32(28), b.srcX = r.I32(32), b.srcY = r.I32(36);
    b.srcWidth = r.I32(40), b.srcHeight = r.I32(44);
    offBmi = r.U32(48), cbBmi = r.U32(52), offBits = r.U32(56), cbBits = r.U32(60);
    b.usage = r.U32(64), b.rop = r.U32(68), b.destWidth = r.I32(72), b.destHeight = r.I32(76);
  } else {
    b.destX = r.I32(24), b.destY = r.I32(28), b.destWidth = r.I32(32), b.destHeight = r.I32(36);
    b.rop = r.U32(40), b.srcX = r.I32(44), b.srcY = r.I32(48), b.usage = r.U32(80);
    offBmi = r.U32(84), cbBmi = r.U32(88), offBits = r.U32(92), cbBits = r.U32(96);
    b.srcWidth = r.I32(100), b.srcHeight = r.I32(104);
    b.transparent = type == EMR_TRANSPARENTBLT;
  }
  // A transfer with source bits paints the bitmap (a BITBLT, too, as a
  // stretch to its own size); without them it is a fill.
  const bool transfer = type == EMR_STRETCHBLT || type == EMR_BITBLT;
  if (transfer && (cbBits == 0 || cbBmi == 0)) {
    d.PatBlt(b.destX, b.destY, b.destWidth, b.destHeight, b.rop);
    return {};
  }
  // 40 bytes are the size of a BITMAPINFOHEADER; with less, the width and height read from it
  // below would not be there.
  if (!r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits) || cbBmi < 40) return "its bitmap reaches beyond the record";
  b.info = r.Sub(offBmi, cbBmi);
  b.bits = r.Sub(offBits, cbBits);
  if (transfer) {
    // The whole bitmap, as its header gives it.
    const Reader header(b.info);
    // The record's source rectangle is dropped for these transfers. The height stays signed, as a
    // bitmap header gives a negative one for rows stored top down.
    b.srcX = b.srcY = 0;
    b.srcWidth = header.I32(4), b.srcHeight = header.I32(8);
    b.usage = 777;
  }
  d.StretchBits(b);
  return {};
}

std::string TPxMetafilePlayer::Text(std::uint32_t type, const Reader& r) {
  TPxTextOut t;
  t.x = r.I32(36), t.y = r.I32(40);
  // Both offsets count from the start of the record, not from the text fields.
  const std::uint32_t chars = r.U32(44), offString = r.U32(48), offDx = r.U32(72);
  t.options = r.U32(52);
  t.clip = r.RectL(56);
  t.wide = type == EMR_EXTTEXTOUTW;
  const std::size_t unit = t.wide ? 2 : 1;
  // Comparing the character count with the record size first keeps the product with the unit
  // small.
  if (chars > r.Size() || !r.Has(offString, chars * unit)) return "its text reaches beyond the record";
  const auto bytes = r.Sub(offString, chars * unit);
  if (t.wide) {
    t.text16.resize(chars);
    for (std::uint32_t i = 0; i < chars; ++i) t.text16[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  } else {
    t.text8.assign(bytes.begin(), bytes.end());
  }
  // An offset of 0 means that the record has no advances, and the list stays empty. With ETO_PDY
  // each character has an x and a y advance, so 5 characters need 10 values, or 40 bytes.
  if (offDx != 0) {
    const std::size_t n = std::size_t(chars) * ((t.options & ETO_PDY) ? 2 : 1);
    if (!r.Has(offDx, n * 4)) return "its advances reach beyond the record";
    const auto dx = r.Sub(offDx, n * 4);
    t.advances.resize(n);
    for (std::size_t i = 0; i < n; ++i)
      t.advances[i] = std::int32_t(std::uint32_t(dx[4 * i]) | std::uint32_t(dx[4 * i + 1]) << 8 |
                                   std::uint32_t(dx[4 * i + 2]) << 16 | std::uint32_t(dx[4 * i + 3]) << 24);
  }
  device_.TextOut(t);
  return {};
}

std::string TPxMetafilePlayer::Font(const Reader& r) {
  TPxLogFont f;
  f.height = r.I32(12), f.width = r.I32(16), f.escapement = r.I32(20), f.orientation = r.I32(24);
  f.weight = r.I32(28);
  f.italic = r.U8(32), f.underline = r.U8(33), f.strikeOut = r.U8(34), f.charSet = r.U8(35);
  f.outPrecision = r.U8(36), f.clipPrecision = r.U8(37), f.quality = r.U8(38), f.pitchAndFamily = r.U8(39);
  for (std::size_t i = 0; i < 16; ++i) f.faceName[i] = char16_t(r.U16(40 + i * 2));
  const std::uint32_t handle = r.U32(8);
  // Tested before CreateFont, so a refused record makes no font on the device.
  if (handle == 0 || handle >= handles_.size()) return "its handle lies outside the handle table";
  StoreHandle(handle, device_.CreateFont(f));
  return {};
}

// Plays one record and answers why it was skipped, or an empty text when it was played or has no
// effect here. Play does not throw for bad fields, so one bad record costs no more than itself.
std::string TPxMetafilePlayer::Play(const EmfRecord& record) {
  const std::uint32_t type = record.type;
  const Reader& r = record.data;
  // The cases below read fixed fields at set offsets without testing the size again; counts and
  // offsets found inside a record need their own checks.
  if (r.Size() < MinimumSize(type)) return "shorter than its fields";
  TPxGenericDevice& d = device_;
  constexpr const char* kOutside = "its handle lies outside the handle table";
  constexpr const char* kNotFinite = "a number in it is not finite";
  // Point records are sorted out first, so that 16-bit and 32-bit forms share Poly and PolyPoly.
  if (const std::optional<PointRecord> points = PointRecordOf(type))
    return points->figures ? PolyPoly(points->type, r, points->small) : Poly(points->type, r, points->small);
  switch (type) {
    case EMR_SETWINDOWEXTEX: d.SetWindowExt(r.I32(8), r.I32(12)); return {};
    case EMR_SETWINDOWORGEX: d.SetWindowOrg(r.I32(8), r.I32(12)); return {};
    case EMR_SETVIEWPORTEXTEX: d.SetViewportExt(r.I32(8), r.I32(12)); return {};
    case EMR_SETVIEWPORTORGEX: d.SetViewportOrg(r.I32(8), r.I32(12)); return {};
    case EMR_SETBRUSHORGEX: d.SetBrushOrg(r.I32(8), r.I32(12)); return {};
    case EMR_SETPIXELV: d.SetPixel(r.I32(8), r.I32(12), r.U32(16)); return {};
    case EMR_SETMAPMODE: {
      const int mode = r.I32(8);
      // The mapping modes are numbered without gaps from MM_TEXT (1) to MM_ANISOTROPIC (8), so a
      // range test is enough.
      if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return "its mapping mode is unknown";
      d.SetMapMode(mode);
      return {};
    }
    case EMR_SETBKMODE: d.SetBkMode(r.I32(8)); return {};
    case EMR_SETPOLYFILLMODE: d.SetPolyFillMode(r.I32(8)); return {};
    case EMR_SETROP2: d.SetROP2(r.I32(8)); return {};
    case EMR_SETTEXTALIGN: d.SetTextAlign(r.U32(8)); return {};
    case EMR_SETTEXTCOLOR: d.SetTextColor(r.U32(8)); return {};
    case EMR_SETBKCOLOR: d.SetBkColor(r.U32(8)); return {};
    case EMR_MOVETOEX: d.MoveTo(r.I32(8), r.I32(12)); return {};
    case EMR_INTERSECTCLIPRECT: {
      if (!d.Modes.Has(wpClipRectSupport)) return {};
      ClipLookahead();
      const Rect clip = r.RectL(8);
      // The rectangle of "no clip".
      if (clip.left < 0 && clip.top <= 0 && clip.right >= 32000) return {};
      d.SetClipRects(RGN_AND, clip, {}, false);
      return {};
    }
    case EMR_SCALEVIEWPORTEXTEX:
      if (!d.ScaleViewportExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20))) return "its scale cannot be applied";
      return {};
    case EMR_SCALEWINDOWEXTEX:
      if (!d.ScaleWindowExt(r.I32(8), r.I32(12), r.I32(16), r.I32(20))) return "its scale cannot be applied";
      return {};
    case EMR_SAVEDC: d.SaveDC(); return {};
    case EMR_RESTOREDC: {
      const int level = r.I32(8), pops = d.StatesToRestore(level);
      // The pending push was opened inside the states about to go, so it must be popped before
      // them. Pushed at level 2 with level 3 current, a restore of -1 ends at 2 and keeps it,
      // while -2 ends at 1 and pops it first.
      if (pushPending_ && pops > 0 && d.dcStack_->Level() - pops < pushLevel_) PopPendingPush();
      if (d.RestoreDC(level) == 0) return "its level names no saved state";
      return {};
    }
    case EMR_SETWORLDTRANSFORM: {
      const TPxMatrix m = MatrixAt(r, 8);
      if (!Finite({m.a, m.b, m.c, m.d, m.e, m.f})) return kNotFinite;
      d.SetWorldTransform(m);
      return {};
    }
    case EMR_MODIFYWORLDTRANSFORM: {
      const TPxMatrix m = MatrixAt(r, 8);
      if (!Finite({m.a, m.b, m.c, m.d, m.e, m.f})) return kNotFinite;
      d.ModifyWorldTransform(m, r.I32(32));
      return {};
    }
    case EMR_SELECTOBJECT: {
      const int object = Object(r.U32(8));
      if (object < 0) return kOutside;
      d.SelectObject(object);
      return {};
    }
    case EMR_CREATEPEN:
      // The width is stored as a point, of which the x at byte 16 is taken and the y at 20 is not
      // read.
      if (!StoreHandle(r.U32(8), d.CreatePen(r.U32(12), r.I32(16), r.U32(24)))) return kOutside;
      return {};
    case EMR_EXTCREATEPEN:
      // Four bitmap offsets and sizes stand before the pen's style at 28; its brush style at 36
      // and hatch at 44 are not read.
      if (!StoreHandle(r.U32(8), d.CreatePen(r.U32(28), r.I32(32), r.U32(40)))) return kOutside;
      return {};
    case EMR_CREATEBRUSHINDIRECT:
      if (!StoreHandle(r.U32(8), d.CreateBrush(r.U32(12), r.U32(16), r.I32(20)))) return kOutside;
      return {};
    case EMR_CREATEPALETTE: {
      // The 16-bit count follows a 16-bit version field at 12. It is at most 65535, so the
      // multiplication cannot overflow.
      const std::uint32_t count = r.U16(14);
      if (!r.Has(16, std::size_t(count) * 4)) return "its entry count reaches beyond the record";
      std::vector<std::uint32_t> entries(count);
      for (std::uint32_t i = 0; i < count; ++i) entries[i] = r.U32(16 + std::size_t(i) * 4);
      if (!StoreHandle(r.U32(8), d.CreatePalette(std::move(entries)))) return kOutside;
      return {};
    }
    case EMR_EXTCREATEFONTINDIRECTW: return Font(r);
    case EMR_DELETEOBJECT: {
      const int object = Object(r.U32(8));
      if (object < 0) return kOutside;
      d.DeleteObject(object);
      return {};
    }
    case EMR_SELECTPALETTE: {
      const int object = Object(r.U32(8));
      if (object < 0) return kOutside;
      d.SelectPalette(object);
      return {};
    }
    case EMR_ANGLEARC: {
      const double start = r.F32(20), sweep = r.F32(24);
      if (!Finite({start, sweep})) return kNotFinite;
      d.AngleArc(r.I32(8), r.I32(12), double(r.U32(16)), start, sweep);
      return {};
    }
    case EMR_ELLIPSE: d.Ellipse(r.RectL(8), true); return {};
    case EMR_RECTANGLE: d.Rectangle(r.RectL(8)); return {};
    case EMR_ROUNDRECT: d.RoundRect(r.RectL(8), r.I32(24), r.I32(28)); return {};
    case EMR_ARC: {
      const Point start = r.PointL(24), end = r.PointL(32);
      // Start and end both at the origin ask for the whole outline, drawn as an ellipse without
      // fill.
      if (start == Point{} && end == Point{})
        d.Ellipse(r.RectL(8), false);
      else
        d.Arc(r.RectL(8), start, end, false);
      return {};
    }
    case EMR_ARCTO: d.Arc(r.RectL(8), r.PointL(24), r.PointL(32), true); return {};
    case EMR_CHORD: d.Chord(r.RectL(8), r.PointL(24), r.PointL(32)); return {};
    case EMR_PIE: d.Pie(r.RectL(8), r.PointL(24), r.PointL(32)); return {};
    case EMR_LINETO: d.LineTo(r.I32(8), r.I32(12)); return {};
    case EMR_POLYDRAW: {
      const std::uint32_t count = r.U32(24);
      std::vector<Point> points;
      // One type byte per point follows the points: with 3 points the types begin at 28 + 24 = 52.
      // ReadPoints runs first and bounds the count for the second test.
      if (!ReadPoints(r, 28, count, false, points) || !r.Has(28 + std::size_t(count) * 8, count))
        return "its point count reaches beyond the record";
      const auto types = r.Sub(28 + std::size_t(count) * 8, count);
      if (count > 0) d.PolyDraw(points, types);
      return {};
    }
    case EMR_SETARCDIRECTION: d.SetArcDirection(r.I32(8)); return {};
    case EMR_SETMITERLIMIT: {
      const double limit = r.F32(8);
      if (!Finite({limit})) return kNotFinite;
      d.SetMiterLimit(limit);
      return {};
    }
    case EMR_BEGINPATH: d.BeginPath(3); return {};
    case EMR_ENDPATH: d.EndPath(); return {};
    case EMR_CLOSEFIGURE: d.CloseFigure(); return {};
    case EMR_FILLPATH: d.StrokeFillPath(false, true); return {};
    case EMR_STROKEANDFILLPATH: d.StrokeFillPath(true, true); return {};
    case EMR_STROKEPATH: d.StrokeFillPath(true, false); return {};
    case EMR_SELECTCLIPPATH: d.SelectClipPath(r.I32(8)); return {};
    case EMR_ABORTPATH:
      // EndPath answers true while an outer bracket is open, so the loop closes them all, and
      // nothing is painted.
      while (d.EndPath()) {
      }
      return {};
    case EMR_GDICOMMENT: {
      const std::uint32_t size = r.U32(8);
      if (!r.Has(12, size)) return "its data reaches beyond the record";
      d.Comment(r.Sub(12, size));
      return {};
    }
    case EMR_EXTSELECTCLIPRGN: return ClipRegion(r);
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
    case EMR_STRETCHDIBITS:
    case EMR_TRANSPARENTBLT: return Bitmap(type, r);
    case EMR_EXTTEXTOUTA:
    case EMR_EXTTEXTOUTW: return Text(type, r);
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      // The brush fills with a hatch; its bitmap is not painted anywhere.
      const std::uint32_t offBmi = r.U32(16), cbBmi = r.U32(20), offBits = r.U32(24), cbBits = r.U32(28);
      // The bitmap is still checked although it is not used, so that a damaged record is reported
      // like other damaged ones.
      if (cbBmi < 40 || !r.Has(offBmi, cbBmi) || !r.Has(offBits, cbBits)) return "its bitmap reaches beyond the record";
      if (!StoreHandle(r.U32(8), d.CreateBrush(kImagePatternBrush, 0, 0))) return kOutside;
      return {};
    }
    case EMR_SETTEXTJUSTIFICATION: d.SetTextJustification(r.I32(8), r.I32(12)); return {};
    default:
      // Records without effect on the page: palettes, mapper flags, stretch
      // mode, colour adjustment, meta region, exclusion and offset of clip
      // regions, flood fill, flattening and widening, region painting,
      // masked and parallelogram transfers, gradients.
      return {};
  }
}

// --- PlayMetafile -----------------------------------------------------------------

namespace {

// A resolution worth computing with: finite and between 1 and a million.
bool UsableResolution(double v) { return std::isfinite(v) && v >= 1 && v <= 1e6; }

}  // namespace

bool TPxGenericDevice::PlayMetafile(std::span<const std::uint8_t> data, int targetX, int targetY, int targetWidth,
                                    int targetHeight, bool measureOnly, double xResolution, double yResolution) {
  TPxDCStack& s = *dcStack_;
  // Put back whatever happens below.
  struct Restore {
    TPxGenericDevice& d;
    int unitsX, unitsY, deviceX, deviceY;
    TPxMatrix base;
    Point offsets;
    int xRes, yRes;
    Point pageOrigin;
    // Runs on each way out: the exception below, the return after measuring and the normal end.
    // The top entry's matrix was computed under the metafile's units, so it is marked for
    // recomputation.
    ~Restore() {
      TPxDCStack& s = *d.dcStack_;
      s.SetUnitsPerInch(unitsX, unitsY);
      s.SetDeviceResolution(deviceX, deviceY);
      s.SetBaseMatrix(base);
      s.SetFrameOffset(offsets);
      s.SetPageOrigin(pageOrigin);
      d.XResolution = xRes;
      d.YResolution = yRes;
      d.transformChanged_ = true;
      if (!s.Empty()) s.Top().matrixDirty = true;
    }
  } restore{*this,          s.UnitsPerInchX(), s.UnitsPerInchY(), s.DeviceResolutionX(), s.DeviceResolutionY(),
            s.BaseMatrix(), s.FrameOffset(),   XResolution,       YResolution,           s.PageOrigin()};

  const std::optional<EmfHeader> read = ReadEmfHeader(data);
  // Thrown before any device setting has been changed.
  if (!read) throw Exception(kNotAnEnhancedMetafile);
  const EmfHeader& h = *read;

  // The frame in logical units.
  std::int64_t left = h.bounds.left, top = h.bounds.top, right = h.bounds.right, bottom = h.bounds.bottom;
  double xRes = 96, yRes = 96;
  // At least 1, since both are divisors below.
  const int ownX = std::max(XResolution, 1), ownY = std::max(YResolution, 1);
  if (h.bounds.right != 0 && h.frame.right != 0) {
    // Pixels over inches: 1920 pixels on 508 millimetres (20 inches) make 96 dots per inch. A
    // missing size gives 0, which the usability test turns into 96 for both directions.
    const double headerX = h.millimeters.cx > 0 ? h.device.cx / (h.millimeters.cx / 25.4) : 0;
    const double headerY = h.millimeters.cy > 0 ? h.device.cy / (h.millimeters.cy / 25.4) : 0;
    xRes = xResolution >= 1 ? xResolution : headerX;
    yRes = yResolution >= 1 ? yResolution : headerY;
    if (!UsableResolution(xRes) || !UsableResolution(yRes)) {
      Message("Metafile resolution not usable: 96 dots per inch taken");
      xRes = yRes = 96;
    }
    // Units are whole numbers while xRes keeps its fraction. The scale `res / units` evens this
    // out in the matrix: 72 / 96.4 × 96.4 / 96 = 0.75.
    const int unitsX = RoundToInt(xRes), unitsY = RoundToInt(yRes);
    s.SetUnitsPerInch(unitsX, unitsY);
    s.SetDeviceResolution(unitsX, unitsY);
    double frameWidth = std::abs(double(h.frame.right) - h.frame.left);
    double frameHeight = std::abs(double(h.frame.bottom) - h.frame.top);
    // Zero sizes make the axis function ignore the target's size and take the metafile's own
    // frame.
    if (Modes.Has(wpMetaIsDOTNETEMF)) frameWidth = frameHeight = 0;
    // One direction: the frame's ends in logical units and the scale, from
    // the target when it has a size, else from the metafile's own frame.
    auto axis = [](int target, int targetSize, double frameSize, int own, int units, double res, int frameFrom,
                   int frameTo, std::int64_t& from, std::int64_t& to) {
      // The frame is in hundredths of a millimetre, 2540 to the inch. A target of 144 at 72 per
      // inch is 2 inches: at 96 units the end lies 192 behind the start, and a frame of 2540 is
      // scaled by 5080 / 2540 = 2.
      if (targetSize > 0 && frameSize != 0) {
        from = RoundToInt(double(target) / own * units);
        to = RoundToInt(double(targetSize) / own * units) + from;
        return RoundToInt(targetSize * 2540.0 / own) / frameSize;
      }
      from = RoundToInt(frameFrom / 2540.0 * units);
      to = RoundToInt(frameTo / 2540.0 * units);
      return res / units;
    };
    const double xScale =
        axis(targetX, targetWidth, frameWidth, ownX, unitsX, xRes, h.frame.left, h.frame.right, left, right);
    const double yScale =
        axis(targetY, targetHeight, frameHeight, ownY, unitsY, yRes, h.frame.top, h.frame.bottom, top, bottom);
    // Maps logical units to points, 72 to the inch: at 96 dots per inch and scale 2 a unit becomes
    // 1.5 points.
    s.SetBaseMatrix({72 / xRes * xScale, 0, 0, 72 / yRes * yScale, targetX * 72 / xRes, targetY * 72 / yRes});
  } else {
    // Without both physical sizes the resolution stays at 96.
    if (h.millimeters.cx != 0 && h.millimeters.cy != 0) {
      xRes = RoundToInt(h.device.cx / (h.millimeters.cx / 25.4));
      yRes = RoundToInt(h.device.cy / (h.millimeters.cy / 25.4));
      if (!UsableResolution(xRes) || !UsableResolution(yRes)) {
        Message("Metafile resolution not usable: 96 dots per inch taken");
        xRes = yRes = 96;
      }
    }
    s.SetBaseMatrix(
        {72 / xRes, 0, 0, 72 / yRes, targetX * double(XResolution) / xRes, targetY * double(YResolution) / yRes});
    s.SetUnitsPerInch(RoundToInt(xRes), RoundToInt(yRes));
    s.SetDeviceResolution(RoundToInt(xRes), RoundToInt(yRes));
  }
  const int unitsX = s.UnitsPerInchX(), unitsY = s.UnitsPerInchY();
  // Shifts the frame's top left corner to the origin: a frame starting at 254 (a tenth of an inch)
  // gives -9.6 at 96 units, rounded to -10.
  s.SetFrameOffset(
      {RoundToInt(-double(h.frame.left) * unitsX / 2540), RoundToInt(-double(h.frame.top) * unitsY / 2540)});
  // Follows the choice of units, which it takes as the viewport's size.
  SetViewportExt(unitsX, unitsY);

  // The ends were computed in 64 bits, so their difference may not fit the int that BeginPlay
  // takes.
  auto clamped = [](std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
  const bool result = BeginPlay(clamped(right - left), clamped(bottom - top), unitsX, unitsY);
  // Read after BeginPlay, so that a page opened there can set its origin first.
  const Point origin = s.PageOrigin();
  // The frame offset is turned into points. It is subtracted in y because PDF's y axis points up:
  // an offset of -96 at 96 units moves the origin by -72 in x and +72 in y.
  s.SetPageOrigin({clamped(origin.x + std::int64_t(RoundToInt(s.FrameOffset().x * 72.0 / unitsX))),
                   clamped(origin.y - std::int64_t(RoundToInt(s.FrameOffset().y * 72.0 / unitsY)))});
  if (measureOnly) return result;

  TPxMetafilePlayer player(*this, data, h);
  player.Walk();
  // Held-back output has to go out before EndPlay, which gets BeginPlay's answer to know whether a
  // page was opened for this frame.
  FlushPending();
  EndPlay(result);
  return result;
}

}  // namespace plenor
