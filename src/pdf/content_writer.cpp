/*
 * Turns drawing calls into PDF content operators, gathered in buffer_ and flushed to the stream by
 * EndOutput and Reset. state_ tells what is open: 0 nothing, 1 a text object, 2 drawing;
 * BeginDrawing ends text and any left-over path and brings the matrix up to date before new
 * operators are written. graphicStates_ mirrors the q and Q operators and records what each level
 * has in force, so that WriteMatrix and WriteDrawState can leave out what is already set. A path
 * inside a bracket (pathDepth_ above 0) stays marked in buffer_ until PaintStep writes the state
 * operators ahead of it and paints it or clips to it.
 */
#include "pdf/content_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pdf/nonzero_outline.h"
#include "platform/rtl/exception.h"

namespace plenor {

namespace {

double RoundTo(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // In the default rounding mode nearbyint takes ties to the even neighbour: 0.125 at 2 decimals
  // gives 12.5, then 12, so 0.12.
  return std::nearbyint(v * scale) / scale;
}

}  // namespace

// While it lives, the path written since an open bracket began stands
// aside, so that the operators written meanwhile come before it: no other
// operator may stand inside a path.
class TPxGenericPSDevice::PathAside {
 public:
  explicit PathAside(TPxGenericPSDevice& d) : d_(d) {
    // Without an open bracket whose path is marked in the buffer nothing is moved, and the
    // destructor then does nothing either.
    aside_ = d.pathDepth_ > 0 && d.pathMarked_ && d.buffer_.MarkState() == 1;
    if (!aside_) return;
    d.buffer_.Mark(2);
    // The copy has to be taken before Mark(3), which drops the path from the buffer; from then on
    // held_ alone keeps it.
    held_ = d.buffer_.HeldText();
    d.buffer_.Mark(3);
  }
  ~PathAside() {
    if (!aside_) return;
    // A new mark goes in before the path comes back, so that PaintStep can still lift the whole
    // path and write state operators ahead of it.
    d_.buffer_.Mark(1);
    d_.buffer_.AppendText(held_);
  }
  PathAside(const PathAside&) = delete;
  PathAside& operator=(const PathAside&) = delete;

 private:
  TPxGenericPSDevice& d_;
  bool aside_;
  std::string held_;
};

TPxGenericPSDevice::TPxGenericPSDevice() : buffer_(2000, &Modes) {}

TPxGenericPSDevice::~TPxGenericPSDevice() = default;

// --- Output -------------------------------------------------------------------------

void TPxGenericPSDevice::StartOutput(TStream& stream) {
  if (outputOpen_) throw Exception("Output is already open!");
  // Only the address is kept: the stream must live until EndOutput has flushed the buffer to it.
  output_ = &stream;
  outputOpen_ = true;
  buffer_.Clear();
  buffer_.SetDivisor(numberDivisor_);
  state_ = 0;
  // A new stream has neither font nor matrix set, so both are due for writing.
  fontChanged_ = transformChanged_ = true;
  pendingPaintKind_ = 0;
  pathPending_ = pathMarked_ = false;
  // An entry of graphicStates_ stands for one q in the stream. EndOutput and Reset write one Q per
  // entry, so the push and the operator must stay together.
  graphicStates_.push_back(graphicStates_.empty() ? TPxGraphicState{} : graphicStates_.back());
  buffer_.AppendText("q ");
}

void TPxGenericPSDevice::EndOutput() {
  if (!outputOpen_) throw Exception("Output is not open!");
  // A bracket still open ends with the output: its path is discarded.
  pathDepth_ = pathMode_ = 0;
  // The bracket counters are cleared before this call because it does nothing while a bracket is
  // open. Path and text object must both be ended before the Q operators below, which may stand in
  // neither.
  FinishPendingPath();
  FlushPending();
  for (; !graphicStates_.empty(); graphicStates_.pop_back()) buffer_.AppendText("Q ");
  buffer_.FlushTo(*output_);
  buffer_.Clear();
  outputOpen_ = false;
  output_ = nullptr;
}

bool TPxGenericPSDevice::EnsureOutput() { return outputOpen_; }

// In the middle of an output this closes path, text and levels as EndOutput does but keeps the
// stream, then opens one level with default state so that drawing can go on. The old levels are
// closed before the base class resets the DC, and the new matrix is written by the next
// BeginDrawing.
void TPxGenericPSDevice::Reset() {
  pathDepth_ = pathMode_ = 0;
  if (outputOpen_) {
    FinishPendingPath();
    FlushPending();
    for (; !graphicStates_.empty(); graphicStates_.pop_back()) buffer_.AppendText("Q ");
    buffer_.FlushTo(*output_);
    buffer_.Clear();
  }
  dashActive_ = false;
  pathPending_ = pathMarked_ = false;
  for (TPxColourSlot& slot : slots_) slot = {};
  TPxGenericDevice::Reset();
  if (outputOpen_) {
    graphicStates_.push_back({});
    buffer_.AppendText("q ");
    transformChanged_ = true;
  }
}

// Ends whichever of path or text object state_ names and makes the next BeginDrawing check the
// matrix again. The path of an open bracket is not ended here, so EndOutput and Reset clear
// pathDepth_ first.
void TPxGenericPSDevice::FlushPending() {
  if (state_ == 2) {
    FinishPendingPath();
    state_ = 0;
  } else if (state_ == 1) {
    EndText();
  }
  transformChanged_ = true;
}

void TPxGenericPSDevice::EndText() {
  if (state_ != 1) return;
  buffer_.AppendText("ET ");
  state_ = 0;
}

// Runs before path, rectangle or image operators. The order matters: text ends first, since path
// operators and cm may not stand between BT and ET, and a left-over path ends before the matrix is
// written, since cm may not stand inside a path.
void TPxGenericPSDevice::BeginDrawing() {
  if (!outputOpen_) EnsureOutput();
  EndText();
  if (pathDepth_ == 0) FinishPendingPath();
  if (state_ == 0) state_ = 2;
  // A matrix cannot change inside a path: it waits for the bracket's end.
  if (transformChanged_ && pathDepth_ == 0) WriteMatrix();
}

void TPxGenericPSDevice::PushGraphicState() {
  if (!outputOpen_) EnsureOutput();
  EndText();
  FinishPendingPath();
  if (state_ == 0) state_ = 2;
  PathAside aside(*this);
  buffer_.AppendText("q ");
  // q saves the whole graphics state, so the new level starts as a copy of the one below it; later
  // changes touch the copy alone and vanish with its Q.
  graphicStates_.push_back(graphicStates_.empty() ? TPxGraphicState{} : graphicStates_.back());
}

void TPxGenericPSDevice::PopGraphicState() {
  EndText();
  // The state restored has no path open: an open bracket's path ends here.
  if (pathDepth_ > 0) pathDepth_ = pathMode_ = 0;
  FinishPendingPath();
  // Keeps a Q from being written when no recorded q is left to match it.
  if (!graphicStates_.empty()) {
    buffer_.AppendText("Q ");
    graphicStates_.pop_back();
  }
  // Q brings back the outer level's matrix, which may differ from the DC's current one; the next
  // BeginDrawing outside a bracket compares the two.
  transformChanged_ = true;
}

int TPxGenericPSDevice::SaveDC() {
  const int level = TPxGenericDevice::SaveDC();
  PushGraphicState();
  return level;
}

int TPxGenericPSDevice::RestoreDC(int level) {
  const int popped = TPxGenericDevice::RestoreDC(level);
  // The base class tells how many levels were left, and one restore may leave several: three
  // levels popped call for three Q operators.
  for (int i = 0; i < popped; ++i) PopGraphicState();
  return popped;
}

// --- Matrix ---------------------------------------------------------------------

void TPxGenericPSDevice::WriteMatrix() {
  // Leads the stream from the matrix recorded in the top graphic state to that of the DC. cm
  // multiplies onto the matrix in force and cannot replace it, so each branch below writes a
  // factor relative to a known matrix: a shift from the old one, the target after a return to the
  // first one, or the old one's inverse followed by the target.
  FinishPendingPath();
  const TPxMatrix& m = dcStack_->CurrentMatrix();
  // The scale grows by k, so lengths must shrink by it: with k at 10 a length of 30 goes out as 3
  // and covers the same distance. A rotated or sheared matrix, or rotated text, uses 1.
  const int k = m.b != 0 || m.c != 0 || textRotated_ ? 1 : numberDivisor_;
  buffer_.SetDivisor(k);
  // The scale from its unrounded value, to 6 decimals: 4 decimals of a
  // small scale shift far points by whole points.
  const double a = m.a + dcStack_->RemainderA(), d = m.d + dcStack_->RemainderD();
  const float target[6] = {float(RoundTo(k * a, 6)),
                           float(RoundTo(-m.b, 4)),
                           float(RoundTo(-m.c, 4)),
                           float(RoundTo(k * d, 6)),
                           float(RoundTo(dcStack_->PageOrigin().x + m.e, 3)),
                           float(RoundTo(-m.f, 4))};
  TPxGraphicState none;
  TPxGraphicState* top = TopGraphicState();
  const float* g = top ? top->matrix : none.matrix;
  transformChanged_ = false;
  if (std::memcmp(target, g, sizeof target) == 0) return;
  float stored[6];
  std::memcpy(stored, target, sizeof target);
  const double det = double(g[0]) * g[3] - double(g[2]) * g[1];
  if (std::memcmp(target, g, 4 * sizeof(float)) == 0 && g[1] == 0 && g[2] == 0 && g[0] != 0 && g[3] != 0) {
    // Only the origin moved: a translation (the scale compared exactly, as
    // a scale change of a thousandth moves far points by whole points).
    buffer_.AppendText("1 0 0 1 ");
    // The shift is applied before the old scale, so it is divided by that scale: with a scale of
    // 0.5 and an origin going from 10 to 30, the number written is (30 - 10) / 0.5 = 40.
    const double d[2] = {(double(target[4]) - g[4]) / g[0], (double(target[5]) - g[5]) / g[3]};
    buffer_.AppendNumbers(d, 5);
  } else if (Modes.Has(wpDontStackWorldModifications) || std::abs(det) < 1e-12) {
    // Back to the stream's first matrix through every open level.
    const std::size_t levels = graphicStates_.size();
    // The Q operators also undo colours, pen and font, so the records restart from defaults, and
    // as many q operators follow to keep later pops matched. A determinant near zero leads here
    // too, because such a matrix has no usable inverse for the last branch.
    for (std::size_t i = 0; i < levels; ++i) buffer_.AppendText("Q ");
    graphicStates_.clear();
    for (std::size_t i = 0; i < levels; ++i) {
      graphicStates_.push_back(graphicStates_.empty() ? TPxGraphicState{} : graphicStates_.back());
      buffer_.AppendText("q ");
    }
    const double d[6] = {target[0], target[1], target[2], target[3], target[4], target[5]};
    buffer_.AppendNumbers(d, 5);
  } else {
    const double o = g[3] / det, p = -g[1] / det, q = -g[2] / det, r1 = g[0] / det;
    // Takes the old matrix back to the identity. For 2 0 0 2 10 20 the determinant is 4, which
    // gives 0.5 0 0 0.5 -5 -10; the target then follows as a second cm. An old matrix that is
    // already the identity needs no such step.
    const double inverse[6] = {o, p, q, r1, -o * g[4] - q * g[5], -p * g[4] - r1 * g[5]};
    if (!(o == 1 && p == 0 && q == 0 && r1 == 1 && inverse[4] == 0 && inverse[5] == 0)) {
      buffer_.AppendNumbers(inverse, 9);
      buffer_.AppendText(" cm ");
    }
    const double d[6] = {target[0], target[1], target[2], target[3], target[4], target[5]};
    buffer_.AppendNumbers(d, 6);
  }
  buffer_.AppendText(" cm ");
  // The rounded target is recorded, so a DC matrix that rounds to the same six numbers writes
  // nothing next time.
  if (TPxGraphicState* now = TopGraphicState()) std::memcpy(now->matrix, stored, sizeof stored);
  needMove_ = true;
}

// --- Pen and brush state --------------------------------------------------------------

void TPxGenericPSDevice::SetPatternColor(int, COLORREF) {}

// Compares the DC's pen and brush with the record of the top level, writes what differs and
// updates the record. A rewrite flag forces its half even when the caller did not ask for it:
// InvisibleText sets rewriteFill because it changes the fill colour without recording that.
void TPxGenericPSDevice::WriteDrawState(bool stroke, bool fill) {
  TPxGraphicState* g = TopGraphicState();
  if (!g) return;
  const TPxDCStackEntry& t = dcStack_->Top();
  if (fill || g->rewriteFill) {
    const int pattern = t.brushStyle == BS_PATTERN ? 1 : t.brushStyle == BS_HATCHED ? t.brushHatch + 1 : 0;
    if (g->rewriteFill || t.brushColour != g->fillColour || pattern != g->fillPattern) {
      // A pattern in force is left, by a call with zeros, before the new colour or pattern is
      // taken.
      if (g->fillPattern != 0) SetPatternColor(0, 0);
      if (t.brushStyle == BS_PATTERN || t.brushStyle == BS_HATCHED)
        SetPatternColor(t.brushHatch, t.brushColour);
      else
        buffer_.AppendColour(t.brushColour, slots_[kFillSlot], kFillColour);
      g->fillColour = t.brushColour;
      g->fillPattern = pattern;
      g->rewriteFill = false;
    }
  }
  if (stroke || g->rewriteStroke) {
    const bool force = g->rewriteStroke;
    if (force || t.penColour != g->strokeColour) {
      buffer_.AppendColour(t.penColour, slots_[kStrokeSlot], kStrokeColour);
      g->strokeColour = t.penColour;
    }
    // Width 0 stays 0, which PDF draws as the thinnest line the device can make; 1 becomes 0.5,
    // and a negative width counts by its size, -3 as 3.
    const double width = t.penWidth == 0 ? 0 : t.penWidth == 1 ? 0.5 : std::abs(double(t.penWidth));
    // With a divisor other than 1 an equal width is no reason to skip: WriteMatrix may have
    // switched between that divisor and 1 since the last write, and the same width then needs
    // another number.
    if (force || width != g->lineWidth || numberDivisor_ != 1) {
      buffer_.AppendScaled(width);
      buffer_.AppendText("w ");
      g->lineWidth = width;
    }
    if (pendingPaintKind_ == 0) {
      if (force || t.penCap != g->lineCap) {
        // The pen's caps are numbered differently from PDF's: 0 gives round (1 J), 1 square (2 J),
        // and 2 or more butt (0 J).
        static constexpr const char* kCaps[] = {"1 J ", "2 J ", "0 J "};
        buffer_.AppendText(kCaps[std::min<int>(t.penCap, 2)]);
        g->lineCap = t.penCap;
      }
      if (force || t.penJoin != g->lineJoin) {
        if (t.penJoin == kJoinMiter) {
          buffer_.AppendFloat(3, true, t.miterLimit);
          buffer_.AppendText(" M 0 j ");
        } else {
          buffer_.AppendText(t.penJoin == kJoinBevel ? "2 j " : "1 j ");
        }
        g->lineJoin = t.penJoin;
      }
    }
    // A dash in force is written again even if the style is the same, because its lengths depend
    // on the pen width and the matrix.
    if (t.penStyle != g->dashStyle || dashActive_) WriteDash(t.penStyle, width, false);
    g->rewriteStroke = false;
  }
}

void TPxGenericPSDevice::WriteDash(std::uint8_t style, double width, bool continued) {
  TPxGraphicState* g = TopGraphicState();
  if (!g) return;
  const TPxMatrix& m = dcStack_->CurrentMatrix();
  const double m1 = std::max(std::abs(m.a), std::abs(m.b)), m2 = std::max(std::abs(m.d), std::abs(m.c));
  const double h = 1 / std::max(std::min(m1, m2), 1e-9);
  // Ten device units in logical units.
  const double x = double(dcStack_->InverseMap(10, 10).x) - dcStack_->InverseMap(0, 0).x;
  // With a scale of 0.5 both ways h is 2; if ten device units are ten logical units, x is 10 and u
  // is 0.2. A PS_DASH pen of width 0, not continued, then has t = 2 and the dash 2 on, 3 off.
  const double u = std::abs(h * x / 10) / 10;
  const double t = width < 1 ? (continued ? u : h) : width;
  std::vector<double> dash;
  switch (style) {
    case PS_DASH: dash = {10 * u, 10 * u + t / 2}; break;
    case PS_DOT: dash = {t / 2, 2 * t}; break;
    case PS_DASHDOT: dash = {10 * u, 4 * u + t / 2, u, 4 * u + t / 2}; break;
    case PS_DASHDOTDOT: dash = {7 * u, 10 * u + t / 2, 1, 10 * u + t / 2, 1, 10 * u + t / 2}; break;
    // A null pen draws no line, so only the style is recorded and the dash in the stream stays as
    // it is.
    case PS_NULL: g->dashStyle = style; return;
    default:
      buffer_.AppendText("[] 0 d ");
      dashActive_ = false;
      g->dashStyle = style;
      return;
  }
  // Dash lengths are logical units, in the numbers of the matrix in force.
  for (double& v : dash) v /= buffer_.Divisor() > 1 ? buffer_.Divisor() : 1;
  buffer_.AppendText("[");
  buffer_.AppendNumbers(dash, 3);
  buffer_.AppendText("] 0 d ");
  dashActive_ = true;
  g->dashStyle = style;
}

// --- Painting ----------------------------------------------------------------------

void TPxGenericPSDevice::State(bool stroke, bool fill) {
  // Colour and line operators may not come between a path and its painting operator, so inside a
  // bracket they wait until PaintStep can put them ahead of the path.
  if (pathDepth_ == 0) WriteDrawState(stroke, fill);
}

void TPxGenericPSDevice::Paint(bool stroke, bool fill) {
  pathPending_ = true;
  if (pathDepth_ > 0) return;
  // The path is already in the buffer, its state written earlier through State; state operators
  // written now would land between the path and its painting operator.
  suppressState_ = true;
  PaintStep(stroke, fill, false);
  suppressState_ = false;
}

void TPxGenericPSDevice::PaintStep(bool stroke, bool fill, bool clip) {
  const TPxDCStackEntry& t = dcStack_->Top();
  // The order of these tests counts: a fill turned into a stroke here is still dropped if the pen
  // is null. When neither remains, a pending path ends with n.
  if (fill && Modes.Has(wpNeverFill)) fill = false, stroke = true;
  if (fill && t.brushColour == 0xFFFFFF && Modes.Has(wpWhiteBrushIsTransparent)) fill = false;
  if (fill && t.brushStyle == BS_NULL) fill = false;
  if (stroke && t.penStyle == PS_NULL) stroke = false;
  // The path of a bracket moves behind the state operators of its paint.
  const bool cut = pathMarked_ && buffer_.MarkState() == 1;
  pathMarked_ = false;
  // Lifts the marked path so that WriteDrawState writes ahead of it. Below, Mark(0) puts it back,
  // or Mark(3) drops it in favour of the outline.
  if (cut) buffer_.Mark(2);
  // Ending a path or clipping needs no colour or line state.
  if (!suppressState_ && (stroke || fill)) WriteDrawState(stroke, fill);
  // Excluding a path filled under the winding rule: its outline takes its
  // place, so that the even-odd rule of the exclusion leaves out exactly
  // the filled area.
  std::optional<std::vector<std::vector<PointF>>> outline;
  if (cut && clip && exclusion_ && t.winding) {
    outline = NonzeroOutline(buffer_.HeldText());
    if (!outline) Message("Exclusion clip of a large winding path taken under the alternate rule");
  }
  if (outline) {
    buffer_.Mark(3);
    for (const std::vector<PointF>& figure : *outline) {
      for (std::size_t i = 0; i < figure.size(); ++i) {
        buffer_.AppendFloat(3, false, figure[i].x);
        buffer_.AppendFloat(3, false, figure[i].y);
        buffer_.AppendText(i == 0 ? "m " : "l ");
      }
      buffer_.AppendText("h ");
    }
  } else if (cut) {
    buffer_.Mark(0);
  }
  if (clip) {
    if (exclusion_) {
      // Everything but the path: the page cover added to it under the
      // even-odd rule.
      AppendPageCover();
      buffer_.AppendText("W* ");
    } else {
      buffer_.AppendText(t.winding ? "W " : "W* ");
    }
    // W only takes effect with the painting operator after it, so a clip without stroke or fill
    // must still reach the n below.
    pathPending_ = true;
  }
  if (stroke && fill)
    buffer_.AppendText(t.winding ? "b " : "b* ");
  else if (stroke)
    buffer_.AppendText("S ");
  else if (fill)
    buffer_.AppendText(t.winding ? "f " : "f* ");
  else if (pathPending_)
    buffer_.AppendText("n ");
  pendingPaintKind_ = 0;
  pathPending_ = false;
  needMove_ = true;
}

void TPxGenericPSDevice::FinishPendingPath() {
  if (!pathPending_ || pathDepth_ > 0) return;
  // Neither strokes nor fills: the path ends with n, after becoming the clip if the pending kind
  // is 4.
  PaintStep(false, false, pendingPaintKind_ == 4);
}

void TPxGenericPSDevice::AppendPageCover() {
  // A square of 200 inches about the page origin holds any page.
  constexpr double kReach = 14400;
  const TPxGraphicState none;
  const TPxGraphicState* top = TopGraphicState();
  const float* g = top ? top->matrix : none.matrix;
  const double det = double(g[0]) * g[3] - double(g[2]) * g[1];
  double x0 = -10000, y0 = -10000, x1 = 10000, y1 = 10000;
  // The corners of the square go through the inverse of the recorded matrix, since re takes user
  // coordinates. With a scale of 0.5 and no shift, 14400 becomes 0.5 * 14400 / 0.25 = 28800, and
  // the cover is -28800 -28800 57600 57600. All four corners are needed because under rotation any
  // of them may be the outermost. A matrix without an inverse gets the fixed box instead.
  if (std::abs(det) >= 1e-12) {
    x0 = y0 = HUGE_VAL, x1 = y1 = -HUGE_VAL;
    for (double px : {-kReach, kReach}) {
      for (double py : {-kReach, kReach}) {
        const double x = (g[3] * (px - g[4]) - g[2] * (py - g[5])) / det;
        const double y = (g[0] * (py - g[5]) - g[1] * (px - g[4])) / det;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
    }
  }
  const double rect[4] = {x0, y0, x1 - x0, y1 - y0};
  for (double v : rect) buffer_.AppendFloat(3, false, v);
  buffer_.AppendText("re ");
}

// Both need a path written, its bracket closed and the path not yet
// painted.
void TPxGenericPSDevice::StrokeFillPath(bool stroke, bool fill) {
  // suppressState_ is off here, unlike in Paint, so PaintStep writes colours and line state and
  // moves the bracket's marked path behind them.
  if (state_ == 2 && pathPending_ && pathDepth_ == 0) PaintStep(stroke, fill, false);
  pendingPaintKind_ = 0;
}

void TPxGenericPSDevice::SelectClipPath(int mode) {
  if (state_ != 2 || !pathPending_ || pathDepth_ > 0) return;
  // Set for this one PaintStep and cleared right after, so that later clips are not taken as
  // exclusions.
  exclusion_ = mode == RGN_DIFF;
  PaintStep(false, false, true);
  exclusion_ = false;
}

void TPxGenericPSDevice::SetClipRects(int mode, const Rect& bounds, std::span<const Rect> rects, bool region) {
  if (!Modes.Has(wpClipRectSupport) || mode <= 0) return;
  BeginDrawing();
  PathAside aside(*this);
  // A rectangle in output space, both sizes positive.
  auto box = [&](double x0, double y0, double x1, double y1) {
    const double top = FlipYF(y0), bottom = FlipYF(y1);
    // The smaller coordinate goes first because turning y over may swap top and bottom: x from 10
    // to 30 and flipped y from -20 to -50 give 10, -50, 20, 30. Fractions are cut off towards
    // zero.
    buffer_.AppendInt(std::int64_t(std::min(x0, x1)));
    buffer_.AppendInt(std::int64_t(std::min(top, bottom)));
    buffer_.AppendInt(std::int64_t(std::abs(x1 - x0)));
    buffer_.AppendInt(std::int64_t(std::abs(bottom - top)));
    buffer_.AppendText("re ");
  };
  if (!region) {
    box(bounds.left, bounds.top, bounds.right, bounds.bottom);
  } else {
    // Region rectangles are in the metafile's device units.
    const TPxMatrix& unit = dcStack_->UnitMatrix();
    const bool straight = unit.b == 0 && unit.c == 0;
    // A region with fewer than two rectangles is described by its bounds alone.
    const std::span<const Rect> list = rects.size() > 1 ? rects : std::span<const Rect>(&bounds, 1);
    for (const Rect& r : list) {
      const Point corners[4] = {dcStack_->InverseMap(r.left, r.top), dcStack_->InverseMap(r.right, r.top),
                                dcStack_->InverseMap(r.right, r.bottom), dcStack_->InverseMap(r.left, r.bottom)};
      if (straight) {
        // Without rotation or shear two opposite corners fix the rectangle. Otherwise the four
        // mapped corners are joined as a closed figure, since re only makes rectangles along the
        // axes.
        box(corners[0].x, corners[0].y, corners[2].x, corners[2].y);
        continue;
      }
      for (int i = 0; i < 4; ++i) {
        Point2(corners[i].x, corners[i].y);
        buffer_.AppendText(i == 0 ? "m " : "l ");
      }
      buffer_.AppendText("h ");
    }
  }
  if (mode == RGN_DIFF) {
    // The rectangles do not overlap: the page cover with them under the
    // alternate rule leaves them out.
    AppendPageCover();
    buffer_.AppendText("W* n ");
  } else {
    // Under the nonzero rule several rectangles clip to their union. n ends the path without
    // painting, so no current point is left and needMove_ is set.
    buffer_.AppendText("W n ");
  }
  needMove_ = true;
}

// --- Filled rectangles ------------------------------------------------------------

bool TPxGenericPSDevice::BeginFill(COLORREF colour) {
  // On true a q has been written and the caller must write the matching Q, which keeps the fill
  // colour out of the recorded state. On false nothing was written and no Q is due.
  if (colour == 0xFFFFFF && Modes.Has(wpWhiteBrushIsTransparent)) return false;
  BeginDrawing();
  buffer_.AppendText("q ");
  const TPxDCStackEntry& t = dcStack_->Top();
  if (t.brushStyle == BS_HATCHED)
    SetPatternColor(t.brushHatch, colour);
  else
    buffer_.AppendColour(colour, slots_[kFillSlot], kFillColour);
  return true;
}

void TPxGenericPSDevice::FillRect(int x, int y, int width, int height, COLORREF colour) {
  PathAside aside(*this);
  if (!BeginFill(colour)) return;
  Point2(x, y);
  buffer_.AppendInt(width);
  // The height takes its sign from the axis direction, to agree with the y that Point2 turns over.
  // It is widened first because negating the smallest int would overflow.
  buffer_.AppendInt(dcStack_->YAxisUp() ? std::int64_t(height) : -std::int64_t(height));
  buffer_.AppendText("re f Q ");
}

void TPxGenericPSDevice::FillRectF(COLORREF colour, double x, double y, double width, double height) {
  PathAside aside(*this);
  if (!BeginFill(colour)) return;
  buffer_.AppendScaled(x);
  buffer_.AppendScaled(FlipYF(y));
  buffer_.AppendScaled(width);
  buffer_.AppendScaled(dcStack_->YAxisUp() ? height : -height);
  buffer_.AppendText("re f Q ");
}

void TPxGenericPSDevice::PatBlt(int x, int y, int width, int height, std::uint32_t rop) {
  BeginDrawing();
  const TPxDCStackEntry& t = dcStack_->Top();
  COLORREF colour;
  switch (rop) {
    case 0x00000042: colour = 0x000000; break;  // BLACKNESS
    case 0x00FF0062: colour = 0xFFFFFF; break;  // WHITENESS
    case SRCCOPY: colour = 0x000000; break;
    case 0x00F00021:  // PATCOPY
      // A hollow brush paints nothing.
      if (Modes.Has(wpNoBITBLTFillRect) || t.brushStyle == BS_NULL) return;
      colour = t.brushColour;
      break;
    default: return;
  }
  // With divided extents the coordinates count tenths: an x of 25 means 2.5, which needs the
  // fractional version.
  if (dcStack_->DividedExtents())
    FillRectF(colour, x / 10.0, y / 10.0, width / 10.0, height / 10.0);
  else
    FillRect(x, y, width, height, colour);
}

// --- Bitmaps; comment commands --------------------------------------------------

void TPxGenericPSDevice::StretchBits(const TPxStretchBits& bitmap) {
  constexpr std::uint32_t kSrcAnd = 0x008800C6, kMergePaint = 0x00BB0226, kSrcPaint = 0x00EE0086;
  BeginDrawing();
  // Operations that combine the bitmap with the page leave out the colour
  // that changes nothing there: white for AND and MERGEPAINT, black for OR.
  if (bitmap.transparent) {
    TransparentMode = true;
    // For a transparent bitmap the low 24 bits of rop carry the colour to leave out, not a raster
    // operation.
    TransparentColour = bitmap.rop & 0xFFFFFF;
  } else if (bitmap.rop == kSrcAnd || bitmap.rop == kMergePaint || bitmap.rop == kSrcPaint) {
    TransparentMode = true;
    TransparentColour = bitmap.rop == kSrcPaint ? 0x000000 : 0xFFFFFF;
  }
  // The destructor ends transparency even if DrawImage throws, so the mode cannot pass on to the
  // next image.
  struct EndTransparency {
    TPxGenericDevice& device;
    ~EndTransparency() { device.TransparentMode = false; }
  } end{*this};
  const double y = dcStack_->YAxisUp() ? -double(bitmap.destY) : double(bitmap.destY);
  DrawImage(bitmap, bitmap.destX, y, bitmap.destWidth, bitmap.destHeight, !Modes.Has(wpDontCropBitmaps));
}

// Reads a record with a header of seven 32-bit numbers: code, magic, two corners and payload
// length. A record of exactly 28 bytes with the colour magic fills a colour slot instead; one that
// is too short, has another magic or claims more payload than it holds is ignored.
void TPxGenericPSDevice::Comment(std::span<const std::uint8_t> data) {
  constexpr std::int32_t kColourSlotMagic = 291100, kCommandMagic = 120269;
  if (data.size() < 28) return;
  auto field = [&](std::size_t offset) {
    std::int32_t v;
    // Copied byte by byte, since the data need not be aligned for a 32-bit read.
    std::memcpy(&v, data.data() + offset, 4);
    return v;
  };
  if (data.size() == 28 && field(4) == kColourSlotMagic) {
    // Slots count from 1 and may be given as negative: -2 fills slots_[1]. Widening before abs
    // keeps the smallest 32-bit number from overflowing.
    const std::int64_t slot = std::abs(std::int64_t(field(0)));
    if (slot >= 1 && slot <= 3 && field(8) < 4) std::memcpy(&slots_[slot - 1], data.data(), 28);
    return;
  }
  if (field(4) != kCommandMagic) return;
  const std::int32_t length = field(24);
  // The size was found to be at least 28 above, so the subtraction cannot wrap round.
  if (length < 0 || std::uint64_t(length) > data.size() - 28) return;
  const int code = field(0);
  std::int32_t x1 = field(8), y1 = field(12), x2 = field(16), y2 = field(20);
  if (DCStack().YAxisUp()) {
    y1 = std::int32_t(-std::int64_t(y1));
    y2 = std::int32_t(-std::int64_t(y2));
  }
  Rect rect{x1, y1, x2, y2};
  // Codes below 2000 give device coordinates, mapped to the page here; from 2000 on the corners
  // are passed as they are, apart from the y sign. From 3000 on the payload is bytes, below that
  // text.
  if (code < 2000) {
    const Point a = DCStack().DeviceToPage(x1, y1), b = DCStack().DeviceToPage(x2, y2);
    rect = {a.x, a.y, b.x, b.y};
  }
  const auto payload = data.subspan(28, std::size_t(length));
  if (code >= 3000) {
    DataCommand(rect, code, payload);
  } else {
    std::string text(payload.begin(), payload.end());
    // One closing zero byte is dropped; further ones stay in the text.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    TextCommand(rect, code, text);
  }
}

void TPxGenericPSDevice::TextCommand(const Rect&, int, const std::string&) {}

// With a bracket open, the text lands before its path and the path stays whole; otherwise this is
// a plain append.
void TPxGenericPSDevice::AppendBesidePath(const std::string& text) {
  PathAside aside(*this);
  buffer_.AppendText(text);
}

void TPxGenericPSDevice::InvisibleText(const std::string& text) {
  if (!outputOpen_ && !EnsureOutput()) return;
  // The document's fonts start with the DC's font when there is none yet.
  SelectFont(nullptr, 0);
  auto write = [&] {
    buffer_.AppendText("/F1 0.0001 Tf 1 g 0 0 Td (");
    buffer_.AppendEscaped(text);
    buffer_.AppendText(")Tj\n");
  };
  // Inside a bracket the text needs a BT and ET of its own, placed before the path. Outside, it
  // joins the open text object or starts one, which stays open for later text.
  if (pathDepth_ > 0) {
    PathAside aside(*this);
    buffer_.AppendText("BT ");
    write();
    buffer_.AppendText("ET ");
  } else {
    if (state_ != 1) BeginText(0, 0);
    write();
  }
  // Font and fill colour were changed behind the records' back, so both are forced out before
  // their next use.
  if (TPxGraphicState* g = TopGraphicState()) g->rewriteFont = g->rewriteFill = true;
}

void TPxGenericPSDevice::DataCommand(const Rect&, int, std::span<const std::uint8_t>) {}

// --- Helpers ---------------------------------------------------------------------

void TPxGenericPSDevice::Point2(std::int64_t x, std::int64_t y) {
  buffer_.AppendInt(x);
  buffer_.AppendInt(FlipY(y));
}

// Unlike Point2 this does not turn y over, so the point must already have the output's direction;
// the same holds for PointRounded.
void TPxGenericPSDevice::PointScaled(const PointF& p) {
  buffer_.AppendScaled(p.x);
  buffer_.AppendScaled(p.y);
}

void TPxGenericPSDevice::PointRounded(const PointF& p) {
  buffer_.AppendInt(RoundToInt(p.x));
  buffer_.AppendInt(RoundToInt(p.y));
}

}  // namespace plenor
