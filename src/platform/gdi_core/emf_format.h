#pragma once
// Enhanced-metafile record numbers, stock objects and the little-endian
// byte helpers shared by the metafile recorder, the drawing layer's player
// and the PDF writer's player. The numbers are those of the public EMF
// format.

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/gdi_core/gdi_types.h"

namespace plenor::emf {

enum : std::uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPPERFLAGS = 16,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETCOLORADJUSTMENT = 23,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_SETMETARGN = 28,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_SETPALETTEENTRIES = 50,
  EMR_RESIZEPALETTE = 51,
  EMR_REALIZEPALETTE = 52,
  EMR_EXTFLOODFILL = 53,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_POLYDRAW = 56,
  EMR_SETARCDIRECTION = 57,
  EMR_SETMITERLIMIT = 58,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_FLATTENPATH = 65,
  EMR_WIDENPATH = 66,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_GDICOMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_PAINTRGN = 74,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_PLGBLT = 79,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_TRANSPARENTBLT = 116,
  EMR_GRADIENTFILL = 118,
  EMR_SETTEXTJUSTIFICATION = 120
};

inline constexpr std::uint32_t kSignature = 0x464D4520;  // " EMF"
inline constexpr std::uint32_t kVersion = 0x10000;
inline constexpr std::uint32_t kHeaderSize = 108;  // with both header extensions
inline constexpr std::uint32_t kStockBit = 0x80000000;
enum : std::uint32_t {
  WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
  WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17,
  DC_BRUSH = 18, DC_PEN = 19
};
inline constexpr std::uint32_t PATCOPY = 0x00F00021;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

// A record drawn from a list of points, by the 32-bit form of its type
// (EMR_POLYBEZIER to EMR_POLYPOLYGON): the 16-bit forms differ from those
// only in the size of their points.
struct PointRecord {
  std::uint32_t type;  // the 32-bit form's number
  bool small;          // 16-bit points
  bool figures;        // EMR_POLYPOLYLINE, EMR_POLYPOLYGON: a point count per figure first
};
// What `type` is as a point record; nullopt for any other record.
constexpr std::optional<PointRecord> PointRecordOf(std::uint32_t type) {
  bool small = false;
  if (type >= EMR_POLYBEZIER16 && type <= EMR_POLYPOLYGON16) {
    type -= EMR_POLYBEZIER16 - EMR_POLYBEZIER;
    small = true;
  }
  if (type < EMR_POLYBEZIER || type > EMR_POLYPOLYGON) return std::nullopt;
  return PointRecord{type, small, type >= EMR_POLYPOLYLINE};
}

// Appends little-endian values to a byte buffer.
class Writer {
 public:
  explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(std::uint8_t(v >> (8 * i)));
  }
  void I32(std::int32_t v) { U32(std::uint32_t(v)); }
  void U16(std::uint16_t v) {
    out_.push_back(std::uint8_t(v));
    out_.push_back(std::uint8_t(v >> 8));
  }
  void U8(std::uint8_t v) { out_.push_back(v); }
  // Many values at once: the room is made once, not per byte.
  void U16s(std::u16string_view values) {
    std::uint8_t* p = Grow(values.size() * 2);
    for (char16_t v : values) *p++ = std::uint8_t(v), *p++ = std::uint8_t(v >> 8);
  }
  void I32s(std::span<const int> values) {
    std::uint8_t* p = Grow(values.size() * 4);
    for (int v : values)
      for (int i = 0; i < 4; ++i) *p++ = std::uint8_t(std::uint32_t(v) >> (8 * i));
  }
  void F32(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void RectL(const Rect& r) {
    I32(r.left), I32(r.top), I32(r.right), I32(r.bottom);
  }
  void PointL(Point p) { I32(p.x), I32(p.y); }
  void Bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void Pad4() {
    while (out_.size() % 4) out_.push_back(0);
  }
  std::size_t Size() const { return out_.size(); }
  void PatchU32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  }

 private:
  std::uint8_t* Grow(std::size_t n) {
    const std::size_t at = out_.size();
    out_.resize(at + n);
    return out_.data() + at;
  }

  std::vector<std::uint8_t>& out_;
};

// Reads little-endian values from a record; every read is checked against
// the record's size, and a read past it answers 0 and sets `bad`.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> data) : data_(data) {}
  bool Has(std::size_t offset, std::size_t size) const {
    return offset <= data_.size() && size <= data_.size() - offset;
  }
  std::uint32_t U32(std::size_t at) const {
    if (!Has(at, 4)) return Bad();
    return std::uint32_t(data_[at]) | std::uint32_t(data_[at + 1]) << 8 | std::uint32_t(data_[at + 2]) << 16 |
           std::uint32_t(data_[at + 3]) << 24;
  }
  std::int32_t I32(std::size_t at) const { return std::int32_t(U32(at)); }
  std::uint16_t U16(std::size_t at) const {
    if (!Has(at, 2)) return std::uint16_t(Bad());
    return std::uint16_t(data_[at] | data_[at + 1] << 8);
  }
  std::uint8_t U8(std::size_t at) const {
    if (!Has(at, 1)) return std::uint8_t(Bad());
    return data_[at];
  }
  float F32(std::size_t at) const {
    const std::uint32_t bits = U32(at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  Rect RectL(std::size_t at) const { return {I32(at), I32(at + 4), I32(at + 8), I32(at + 12)}; }
  Point PointL(std::size_t at) const { return {I32(at), I32(at + 4)}; }
  std::span<const std::uint8_t> Sub(std::size_t at, std::size_t size) const {
    if (!Has(at, size)) {
      Bad();
      return {};
    }
    return data_.subspan(at, size);
  }
  std::size_t Size() const { return data_.size(); }
  mutable bool bad = false;

 private:
  std::uint32_t Bad() const {
    bad = true;
    return 0;
  }
  std::span<const std::uint8_t> data_;
};

}  // namespace plenor::emf
