#include "platform/gdi/region.h"

#include <QPainterPath>
#include <QPolygon>
#include <QRegion>

#include <utility>

#include "platform/gdi/qt_convert.h"
#include "platform/gdi/region_qt.h"

namespace plenor {

namespace {
Region Make(QRegion r) {
  Region out;
  const_cast<Region::Impl&>(out.impl()).region = std::move(r);
  return out;
}
QRect ToQRect(const Rect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

// Cuts a closed figure at a rectangle, one side after the other
// (Sutherland-Hodgman); inside the rectangle its alternate and winding
// filling stay the same.
QPolygonF CutAt(const QPolygonF& figure, const QRectF& window) {
  const double limits[4] = {window.left(), window.right(), window.top(), window.bottom()};
  QPolygonF out = figure;
  for (int side = 0; side < 4 && !out.isEmpty(); ++side) {
    const QPolygonF in = std::exchange(out, QPolygonF());
    const bool vertical = side < 2;
    const double limit = limits[side];
    auto inside = [&](const QPointF& p) {
      const double v = vertical ? p.x() : p.y();
      return side % 2 == 0 ? v >= limit : v <= limit;
    };
    auto cross = [&](const QPointF& a, const QPointF& b) {
      const double t = vertical ? (limit - a.x()) / (b.x() - a.x()) : (limit - a.y()) / (b.y() - a.y());
      return vertical ? QPointF(limit, a.y() + t * (b.y() - a.y())) : QPointF(a.x() + t * (b.x() - a.x()), limit);
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
      const QPointF& from = in[i == 0 ? in.size() - 1 : i - 1];
      const QPointF& to = in[i];
      if (inside(to) != inside(from)) out << cross(from, to);
      if (inside(to)) out << to;
    }
  }
  return out;
}
}  // namespace

QPainterPath ToQPath(const PathData& path, int fillMode) {
  QPainterPath q;
  q.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  const auto& pts = path.Points();
  std::size_t i = 0;
  for (auto op : path.Ops()) {
    switch (op) {
      case PathData::Op::Move: q.moveTo(pts[i].x, pts[i].y); i += 1; break;
      case PathData::Op::Line: q.lineTo(pts[i].x, pts[i].y); i += 1; break;
      case PathData::Op::Cubic:
        q.cubicTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, pts[i + 2].x, pts[i + 2].y);
        i += 3;
        break;
      case PathData::Op::Close: q.closeSubpath(); break;
    }
  }
  return q;
}

Region::Region() : impl_(std::make_unique<Impl>()) {}
Region::~Region() = default;
Region::Region(const Region& o) : impl_(std::make_unique<Impl>(*o.impl_)) {}
Region& Region::operator=(const Region& o) {
  if (this != &o) *impl_ = *o.impl_;
  return *this;
}
Region::Region(Region&& o) noexcept : impl_(std::make_unique<Impl>()) { std::swap(impl_, o.impl_); }
Region& Region::operator=(Region&& o) noexcept {
  std::swap(impl_, o.impl_);
  return *this;
}

Region Region::FromRect(const Rect& r) {
  Rect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
         std::max(r.top, r.bottom)};
  if (n.IsEmpty()) return Region();
  return Make(QRegion(ToQRect(n)));
}

Region Region::FromEllipse(const Rect& box) {
  Rect n{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
         std::max(box.top, box.bottom)};
  if (n.IsEmpty()) return Region();
  return Make(QRegion(ToQRect(n), QRegion::Ellipse));
}

Region Region::FromRoundRect(const Rect& box, int ellipseWidth, int ellipseHeight) {
  PathData p;
  p.AddRoundRect(std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
                 std::max(box.top, box.bottom), ellipseWidth, ellipseHeight);
  return FromPath(p, ALTERNATE);
}

Region Region::FromPolygon(const std::vector<Point>& points, int fillMode) {
  if (points.size() < 3) return Region();
  QPolygon poly;
  poly.reserve(qsizetype(points.size()));
  for (const auto& p : points) poly << QPoint(p.x, p.y);
  return Make(QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

Region Region::FromPath(const PathData& path, int fillMode, const Rect& within) {
  const QPainterPath q = ToQPath(path, fillMode);
  const QRectF window = QRectF(ToQRect(within)).adjusted(-2, -2, 2, 2);
  QRegion result;
  // Each flattened figure in integer device coordinates; alternate filling
  // lets overlapping figures cancel, winding filling unites them.
  for (QPolygonF figure : q.toSubpathPolygons()) {
    if (!window.contains(figure.boundingRect())) figure = CutAt(figure, window);
    if (figure.size() < 3) continue;
    const QRegion part(figure.toPolygon(), fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    result = fillMode == WINDING ? result.united(part) : result.xored(part);
  }
  return Make(result);
}

Region Region::Combine(const Region& a, const Region& b, int mode) {
  const QRegion& x = a.impl_->region;
  const QRegion& y = b.impl_->region;
  switch (mode) {
    case RGN_AND: return Make(x.intersected(y));
    case RGN_OR: return Make(x.united(y));
    case RGN_XOR: return Make(x.xored(y));
    case RGN_DIFF: return Make(x.subtracted(y));
    case RGN_COPY: return a;
    default: return a;
  }
}

bool Region::IsEmpty() const { return impl_->region.isEmpty(); }

int Region::Kind() const {
  if (impl_->region.isEmpty()) return NULLREGION;
  return impl_->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

Rect Region::Box() const {
  if (impl_->region.isEmpty()) return {};
  const QRect b = impl_->region.boundingRect();
  return {b.left(), b.top(), b.right() + 1, b.bottom() + 1};
}

bool Region::Contains(int x, int y) const { return impl_->region.contains(QPoint(x, y)); }

void Region::Offset(int dx, int dy) { impl_->region.translate(dx, dy); }

std::vector<Rect> Region::Rects() const {
  std::vector<Rect> out;
  for (const QRect& r : impl_->region) out.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  return out;
}

bool Region::operator==(const Region& other) const { return impl_->region == other.impl_->region; }

}  // namespace plenor
