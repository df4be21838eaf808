/*
 * Builds vector outlines from straight lines and cubic Beziers, held as a list of operations and a
 * separate list of points. The shape builders go through the same move, line, curve and close
 * steps, while appending and transforming work on the two lists directly, so both must stay in
 * step.
 */
#include "platform/gdi/path_data.h"

#include <cmath>

namespace plenor {

namespace {
// Control-point distance of a quarter circle drawn as one cubic Bezier.
constexpr double kKappa = 0.5522847498307936;
}  // namespace

void PathData::AddPolygon(const std::vector<PointF>& points) {
  if (points.empty()) return;
  AddPolyline(points);
  Close();
}

// Leaves the figure open; a single point yields just a move.
void PathData::AddPolyline(const std::vector<PointF>& points) {
  if (points.empty()) return;
  MoveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) LineTo(points[i]);
}

void PathData::AddEllipse(double l, double t, double r, double b) {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  const double rx = (r - l) / 2, ry = (b - t) / 2;
  const double kx = rx * kKappa, ky = ry * kKappa;
  MoveTo({r, cy});
  CubicTo({r, cy + ky}, {cx + kx, b}, {cx, b});
  CubicTo({cx - kx, b}, {l, cy + ky}, {l, cy});
  CubicTo({l, cy - ky}, {cx - kx, t}, {cx, t});
  CubicTo({cx + kx, t}, {r, cy - ky}, {r, cy});
  Close();
}

// `w` and `h` are full corner diameters, halved and capped at half the box: w = 40 on a box 30
// wide gives rx = 15. A zero radius or an inverted box falls back to a plain polygon.
void PathData::AddRoundRect(double l, double t, double r, double b, double w, double h) {
  double rx = std::min(std::abs(w) / 2, (r - l) / 2);
  double ry = std::min(std::abs(h) / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    AddPolygon({{l, t}, {r, t}, {r, b}, {l, b}});
    return;
  }
  const double kx = rx * kKappa, ky = ry * kKappa;
  MoveTo({r, t + ry});
  LineTo({r, b - ry});
  CubicTo({r, b - ry + ky}, {r - rx + kx, b}, {r - rx, b});
  LineTo({l + rx, b});
  CubicTo({l + rx - kx, b}, {l, b - ry + ky}, {l, b - ry});
  LineTo({l, t + ry});
  CubicTo({l, t + ry - ky}, {l + rx - kx, t}, {l + rx, t});
  LineTo({r - rx, t});
  CubicTo({r - rx + kx, t}, {r, t + ry - ky}, {r, t + ry});
  Close();
}

void PathData::Append(const PathData& other) {
  ops_.insert(ops_.end(), other.ops_.begin(), other.ops_.end());
  points_.insert(points_.end(), other.points_.begin(), other.points_.end());
}

PathData PathData::Transformed(const XForm& m) const {
  PathData out = *this;
  // Moving control points suffices, since an affine map of a Bezier is the Bezier of its mapped
  // points.
  for (auto& p : out.points_) p = Apply(m, p);
  return out;
}

}  // namespace plenor
