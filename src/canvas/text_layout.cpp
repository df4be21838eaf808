// The text engine of canvas items: frames, clipping and turning of text
// cells, and the layout of their text (wrapping, vertical alignment, whole
// lines only, per-character advances).
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "canvas/diagram_control.h"
#include "canvas/text_wrap.h"
#include "platform/gdi/raster_device.h"
#include "platform/gdi/region.h"

namespace plenor {

namespace {

// Measures strings with the font at its nominal size.
class Sizer {
 public:
  explicit Sizer(const TFont& font) : device_(1, 1) { Select(font); }
  void Select(const TFont& font) { device_.SelectFont(font.Handle()); }
  double Width(std::u16string_view s) { return s.empty() ? 0 : device_.GetTextExtentPoint32W(s).cx; }
  int Height() { return device_.GetTextMetrics().tmHeight; }

 private:
  RasterDevice device_;
};

// Splits one line into pieces no wider than maxWidth where possible.
std::vector<std::u16string> WrapLine(const std::u16string& line, int maxWidth, const TTextWidth& width) {
  std::vector<std::u16string> pieces;
  if (line.empty()) {
    pieces.push_back(line);
    return pieces;
  }
  std::u16string rest = line;
  while (!rest.empty()) {
    std::u16string cur = rest;
    rest.clear();
    while (width(cur) > maxWidth) {
      const size_t blank = cur.rfind(u' ');
      const std::u16string tail = rest.empty() ? std::u16string() : u" " + rest;
      if (blank != std::u16string::npos && blank >= 1) {
        rest = cur.substr(blank + 1) + tail;
        cur.erase(blank);
        continue;
      }
      size_t k = cur.size() - 1;
      while (k >= 1 && width(std::u16string_view(cur).substr(0, k)) > maxWidth) --k;
      // A character wider than the cell goes on a line of its own and
      // wrapping carries on with the rest.
      if (k < 1) k = 1;
      if (k >= cur.size()) break;
      rest = cur.substr(k) + tail;
      cur.erase(k);
    }
    pieces.push_back(cur);
  }
  return pieces;
}

}  // namespace

void AssignTargetFont(TFont& target, const TFont& font, const TqmDiagram* diagram, DeviceContext& dc) {
  target.Assign(font);
  const unsigned char mode = diagram ? diagram->PaintMode() : (unsigned char)pmScreen;
  const int ppi = diagram && (mode == pmBitmap || mode == pmMetafile) ? diagram->ScreenDPI() : dc.FontPixelsPerInch();
  if (ppi != font.PixelsPerInch()) {
    target.SetPixelsPerInch(ppi);
    target.SetSize(font.Size());
  }
}

std::vector<std::u16string> SplitTextLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'\r' || ch == u'\n') {
      lines.push_back(cur);
      cur.clear();
      if (ch == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      cur += ch;
    }
  }
  if (!text.empty()) lines.push_back(cur);
  return lines;
}

std::vector<std::u16string> WrapTextLines(const std::vector<std::u16string>& lines, int maxWidth,
                                          const TTextWidth& width) {
  std::vector<std::u16string> wrapped;
  for (const auto& line : lines) {
    std::vector<std::u16string> pieces = WrapLine(line, maxWidth, width);
    wrapped.insert(wrapped.end(), std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
  }
  return wrapped;
}

void TDiagramControl::DrawTextCells(TCanvas& canvas) {
  if (!diagram_) return;
  const TBrushStyle old = canvas.Brush().Style();
  canvas.Brush().SetStyle(bsClear);
  try {
    for (int i = 0; i < textCells_.Count(); ++i) {
      TTextCell* cell = textCells_.Items(i);
      if (diagram_->IsEditing() && diagram_->EditingCell() == cell) continue;
      DrawTextCell(canvas, *cell);
    }
  } catch (...) {
    canvas.Brush().SetStyle(old);
    throw;
  }
  canvas.Brush().SetStyle(old);
}

void TDiagramControl::DrawTextCell(TCanvas& canvas, TTextCell& cell) {
  if (!diagram_) return;
  const TRect r = diagram_->DiagramToClientRect(TransformCellRect(cell.GetRect()));
  const TRect s = GetSurroundRect();
  const TPoint c =
      diagram_->DiagramToClient(TDoublePoint{double((s.left + s.right) / 2), double((s.top + s.bottom) / 2)});
  drawer_.DestRect = r;
  drawer_.UseCustomCentre = true;
  drawer_.CustomCentre = c;
  drawer_.SetAngle(cell.Angle());
  drawer_.Canvas = &canvas;

  double a = 0;
  TRect t = r;
  if (cell.RotateFont())
    a = cell.Angle();
  else
    t = drawer_.RotatedRectShift(r);

  TRect textRect = t;
  const TTextCellFrame& frame = cell.CellFrame();
  TRect f = t;
  if (frame.AutoFrame()) {
    MeasureCellText(canvas, cell.Font(), t, cell.Text(), cell.Alignment(), cell.VertAlign(), cell.WordWrap(), a, c.x,
                    c.y, f);
    const int m = frame.AutoFrameMargin();
    f = {f.left - m, f.top - m, f.right + m, f.bottom + m};
  }
  if (frame.Visible()) {
    TPen savedPen;
    savedPen.Assign(canvas.Pen());
    TBrush savedBrush;
    savedBrush.Assign(canvas.Brush());
    if (!frame.Transparent()) {
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(frame.Color());
      canvas.Pen().Assign(frame.Pen());
      drawer_.Rectangle(f.left, f.top, f.right, f.bottom);
    }
    canvas.Brush().Assign(frame.Brush());
    canvas.Pen().Assign(frame.Pen());
    drawer_.Rectangle(f.left, f.top, f.right, f.bottom);
    canvas.Pen().Assign(savedPen);
    canvas.Brush().Assign(savedBrush);
  }

  if (margin_ > 0) t = {t.left + margin_, t.top + margin_, t.right - margin_, t.bottom - margin_};
  DeviceContext& dc = canvas.Handle();
  bool clipped = false;
  if (cell.Clip()) {
    dc.SaveDC();
    clipped = true;
    if (a == 0) {
      const Region rgn = Region::FromRect({textRect.left, textRect.top, textRect.right, textRect.bottom});
      dc.ExtSelectClipRgn(&rgn, RGN_AND);
    } else {
      TPointArray pts = drawer_.RotatePoints({{textRect.left, textRect.top},
                                              {textRect.right, textRect.top},
                                              {textRect.right, textRect.bottom},
                                              {textRect.left, textRect.bottom}});
      pts.push_back(pts.front());
      const Region rgn = Region::FromPolygon(pts, ALTERNATE);
      dc.ExtSelectClipRgn(&rgn, RGN_AND);
    }
  }
  try {
    DrawText(canvas, cell.Font(), t, cell.Text(), cell.Alignment(), cell.VertAlign(), cell.WordWrap(), a, c.x, c.y);
  } catch (...) {
    if (clipped) dc.RestoreDC(-1);
    drawer_.Canvas = nullptr;
    throw;
  }
  if (clipped) dc.RestoreDC(-1);
  drawer_.Canvas = nullptr;
}

void TDiagramControl::DrawCellText(TCanvas& canvas, TFont& font, const TRect& rectIn, const std::u16string& text,
                                   TAlignment alignment, TVertAlign vertAlign, bool wordWrap, double angle, double cx,
                                   double cy, bool draw, TRect& textRect) {
  const TRect rect = NormalizedRect(rectIn.left, rectIn.top, rectIn.right, rectIn.bottom);
  TqmDiagram* d = diagram_;
  const unsigned char mode = d ? d->PaintMode() : (unsigned char)pmScreen;
  Sizer sizer(font);
  const double lh = (d ? d->ScaleByZoom(double(sizer.Height())) : double(sizer.Height())) * lineSpacing_;

  DeviceContext& dc = canvas.Handle();
  TFont target;
  AssignTargetFont(target, font, d, dc);
  std::vector<std::u16string> lines = SplitTextLines(text);

  double w = 1;
  if (mode == pmMetafile) {
    TFont big;
    big.Assign(font);
    big.SetSize(300);
    sizer.Select(big);
    const std::u16string ws(76, u'W');
    dc.SaveDC();
    dc.SelectFont(target.Handle());
    const double onTarget = dc.GetTextExtentPoint32W(ws).cx;
    dc.RestoreDC(-1);
    const double onBitmap = sizer.Width(ws);
    w = onBitmap > 0 ? onTarget / onBitmap : 1;
  }
  if (d && d->CurrentScale() != 1) target.SetSize(d->ScaleByZoom(target.Size()));

  if (wordWrap) {
    const TRect back = d ? d->ClientToDiagramRect(rect) : rect;
    const double spacing = characterSpacing_;
    lines = WrapTextLines(lines, back.right - back.left, [&sizer, w, spacing](std::u16string_view s) {
      return (long long)Rnd(sizer.Width(s) * w + double(s.size()) * spacing);
    });
  }

  const float h = float(double(lines.size()) * lh);
  float y;
  switch (vertAlign) {
    case vaBottom: y = float(rect.bottom - h); break;
    case vaCenter: y = float((rect.bottom - rect.top - h) / 2 + rect.top); break;
    default: y = float(rect.top); break;
  }
  textRect = {rect.left, Rnd(y), rect.right, Rnd(y)};
  textRect.bottom = textRect.top;

  dc.SaveDC();
  try {
    LogFont lf = target.Handle();
    const bool rotated = angle != 0;
    if (rotated) {
      double a = -angle;
      while (a < 0) a += 360;
      while (a > 360) a -= 360;
      lf.lfEscapement = lf.lfOrientation = Rnd(a * 10);
      drawer_.SetAngle(angle);
      drawer_.DestRect = rect;
      drawer_.UseCustomCentre = true;
      drawer_.CustomCentre = {Rnd(cx), Rnd(cy)};
    }
    dc.SelectFont(lf);
    // A rotated face that is not TrueType draws upright instead.
    const bool turn = rotated && (dc.GetTextMetrics().tmPitchAndFamily & TMPF_TRUETYPE) != 0;
    if (rotated && !turn) dc.SelectFont(target.Handle());
    dc.SetTextColor(ColorToRGB(font.Color()));
    dc.SetBkMode(TRANSPARENT);
    int x;
    switch (alignment) {
      case taRightJustify:
        x = rect.right;
        dc.SetTextAlign(TA_RIGHT | TA_TOP);
        break;
      case taCenter:
        x = rect.left + (rect.right - rect.left) / 2;
        dc.SetTextAlign(TA_CENTER | TA_TOP);
        break;
      default:
        x = rect.left;
        dc.SetTextAlign(TA_LEFT | TA_TOP);
        break;
    }
    for (std::u16string& line : lines) {
      if (double(y) + lh > rect.bottom) break;
      if (filterUnprintable_)
        for (char16_t& ch : line)
          if (ch < 31) ch = u' ';
      TPoint p{x, Rnd(y)};
      if (turn) p = drawer_.RotatePoint(p);
      if (draw) {
        std::vector<int> advances(line.size());
        double carry = 0, prev = 0;
        // The width of each prefix, summed character by character in one
        // pass (a text's extent is the sum of its characters' advances).
        long long prefix = 0;
        for (size_t i = 0; i < line.size(); ++i) {
          prefix = std::min<long long>(prefix + (long long)sizer.Width(std::u16string_view(line).substr(i, 1)),
                                       std::numeric_limits<std::int32_t>::max());
          double pi = double(prefix);
          pi = (d ? d->ScaleByZoom(pi) : pi) * w;
          const double fi = (pi - prev) + characterSpacing_;
          prev = pi;
          const double ti = std::trunc(fi);
          carry += fi - ti;
          int adv = int(ti);
          if (carry > 1.0) {
            ++adv;
            carry -= std::trunc(carry);
          }
          advances[i] = adv;
        }
        dc.ExtTextOutW(p.x, p.y, 0, nullptr, line, advances);
      }
      y = float(double(y) + lh);
      textRect.bottom = Rnd(y);
    }
  } catch (...) {
    dc.RestoreDC(-1);
    throw;
  }
  dc.RestoreDC(-1);
}

}  // namespace plenor
