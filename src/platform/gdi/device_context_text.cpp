#include <cmath>
#include <numbers>

#include "platform/gdi/device_context.h"

namespace plenor {

namespace {

PointF Add(PointF a, PointF d, double k) { return {a.x + d.x * k, a.y + d.y * k}; }

}  // namespace

bool DeviceContext::ExtTextOutW(int x, int y, std::uint32_t options, const Rect* rect, std::u16string_view text,
                                std::span<const int> dx) {
  const bool pairs = (options & ETO_PDY) != 0;
  if (!dx.empty() && dx.size() < text.size() * (pairs ? 2 : 1)) return false;
  if (state_.pathOpen) return true;
  const RealizedFont& font = Font();
  const TextMetric& tm = font.Metrics();
  const XForm toDevice = LogicalToDevice();

  // Directions on the logical plane: d along the baseline, n towards the
  // descent; the escapement turns them counter-clockwise as seen on the
  // device whichever way the logical y axis points.
  const double ySign = (double(toDevice.eM11) * toDevice.eM22 - double(toDevice.eM12) * toDevice.eM21) < 0 ? -1 : 1;
  const double angle = state_.font.lfEscapement / 10.0;
  const double a = angle * std::numbers::pi / 180.0;
  const PointF d{std::cos(a), -ySign * std::sin(a)};
  const PointF n{std::sin(a), ySign * std::cos(a)};

  // Advances of every character and their sum.
  std::vector<PointF> steps(text.size());
  double total = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    double along = 0, across = 0;
    if (dx.empty()) {
      along = font.CharAdvance(text[i]);
    } else if (pairs) {
      along = dx[2 * i];
      across = dx[2 * i + 1];
    } else {
      along = dx[i];
    }
    steps[i] = {d.x * along + n.x * across * ySign, d.y * along + n.y * across * ySign};
    total += along;
  }

  const bool updateCp = (state_.textAlign & TA_UPDATECP) != 0;
  const PointF ref = updateCp ? PointF{double(state_.position.x), double(state_.position.y)}
                              : PointF{double(x), double(y)};
  double shift = 0;
  switch (state_.textAlign & TA_HMASK) {
    case TA_RIGHT: shift = -total; break;
    case TA_CENTER: shift = -std::trunc(total / 2); break;
    default: break;
  }
  double drop = 0;
  switch (state_.textAlign & TA_VMASK) {
    case TA_BASELINE: drop = 0; break;
    case TA_BOTTOM: drop = -tm.tmDescent; break;
    default: drop = tm.tmAscent; break;
  }
  const PointF start = Add(Add(ref, d, shift), n, drop);

  if (updateCp) {
    const std::uint32_t h = state_.textAlign & TA_HMASK;
    if (h == TA_LEFT) state_.position = {std::int32_t(std::lround(ref.x + d.x * total)),
                                         std::int32_t(std::lround(ref.y + d.y * total))};
    else if (h == TA_RIGHT) state_.position = {std::int32_t(std::lround(ref.x - d.x * total)),
                                               std::int32_t(std::lround(ref.y - d.y * total))};
  }

  // Background: the given rectangle, else the text cell when opaque.
  const LogBrush background{BS_SOLID, state_.bkColor, 0};
  if (rect && (options & ETO_OPAQUE)) {
    FillRect(*rect, background);
  } else if (state_.bkMode == OPAQUE && !text.empty()) {
    const PointF top = Add(start, n, -tm.tmAscent);
    PathData cell;
    cell.AddPolygon({top, Add(top, d, total), Add(Add(top, d, total), n, tm.tmHeight), Add(top, n, tm.tmHeight)});
    RenderFill(cell.Transformed(toDevice), XForm{}, ALTERNATE, background, false);
  }
  if (text.empty()) return true;

  std::optional<Region> savedClip;
  const bool clipped = rect && (options & ETO_CLIPPED);
  if (clipped) {
    savedClip = state_.clip;
    IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom);
  }

  GlyphRun run;
  run.font = &font;
  run.angle = angle;
  run.color = state_.textColor;
  run.glyphs.reserve(text.size());
  run.origins.reserve(text.size());
  PointF pen = start;
  for (std::size_t i = 0; i < text.size(); ++i) {
    run.glyphs.push_back((options & ETO_GLYPH_INDEX) ? text[i] : font.Face().GlyphIndex(text[i]));
    run.origins.push_back(pen);
    pen = {pen.x + steps[i].x, pen.y + steps[i].y};
  }
  RenderGlyphs(run, toDevice);

  // Underline and strike-out as bars along the baseline.
  const FaceDesignMetrics& m = font.Face().Metrics();
  auto bar = [&](double offset, double thickness) {
    const double t = std::max(1.0, std::round(thickness));
    const PointF a0 = Add(start, n, std::round(offset));
    PathData shape;
    shape.AddPolygon({a0, Add(a0, d, total), Add(Add(a0, d, total), n, t), Add(a0, n, t)});
    RenderFill(shape.Transformed(toDevice), XForm{}, ALTERNATE, LogBrush{BS_SOLID, state_.textColor, 0}, false);
  };
  if (state_.font.lfUnderline)
    bar(-m.underlinePosition * font.ScaleY(), m.underlineThickness * font.ScaleY());
  if (state_.font.lfStrikeOut)
    bar(-m.strikeoutPosition * font.ScaleY(), m.strikeoutSize * font.ScaleY());

  if (clipped) state_.clip = std::move(savedClip);
  return true;
}

}  // namespace plenor
