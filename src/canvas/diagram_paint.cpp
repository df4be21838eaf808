// Painting and printing of the diagram: one paint routine for the window,
// printer pages, bitmaps and metafiles, driven by the paint mode.
#include <cmath>
#include <numbers>
#include <tuple>

#include "canvas/diagram.h"
#include "canvas/diagram_memo.h"
#include "platform/classes/graphic.h"
#include "platform/printers/printer.h"
#include "platform/rtl/scope_exit.h"

namespace plenor {

namespace {

// The view state one paint changes, put back when the paint ends however it
// ends, so that a failing item or handler cannot leave the diagram zoomed or
// converting for another device.
auto KeepPaintState(unsigned char& mode, TPoint& origin, double& zoom, double& ratioX, double& ratioY,
                    double& printScale) {
  using Saved = std::tuple<unsigned char, TPoint, double, double, double, double>;
  auto state = std::tie(mode, origin, zoom, ratioX, ratioY, printScale);
  return TScopeExit{[state, saved = Saved(state)]() mutable { state = saved; }};
}

// Keeps the canvas pen as it was.
auto KeepPen(TCanvas& canvas) {
  TPen saved;
  saved.Assign(canvas.Pen());
  return TScopeExit{[&canvas, saved] { canvas.Pen().Assign(saved); }};
}

// Rectangles meet when they overlap or only touch.
bool RectsMeet(const TRect& a, const TRect& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

void Stroke(TCanvas& canvas, std::initializer_list<TPoint> points) {
  auto p = points.begin();
  canvas.MoveTo(p->x, p->y);
  for (++p; p != points.end(); ++p) canvas.LineTo(p->x, p->y);
}

}  // namespace

// A job for the process's current printer: its name, resolution, paper,
// orientation and copies as its device mode says, and the job options that
// carry the device mode to the queue.
PrinterSetup CurrentPrinterSetup() {
  TPrinter& printer = Printer();
  std::string device, driver, port;
  TDevModeHandle devMode;
  printer.GetPrinter(device, driver, port, devMode);
  const TPrinterMetrics m = printer.Metrics();
  PrinterSetup setup;
  setup.printer = device;
  setup.dpi = m.XDpi;
  if (m.HasPhysicalSize && m.XDpi > 0 && m.YDpi > 0) {
    setup.paperWidth = int(std::lround(m.PhysicalWidth * 254.0 / m.XDpi));
    setup.paperLength = int(std::lround(m.PhysicalHeight * 254.0 / m.YDpi));
  }
  if (devMode && devMode->Copies() > 0) setup.copies = devMode->Copies();
  if (devMode && devMode->Orientation() == DMORIENT_LANDSCAPE) {
    // The metrics tell the paper as it lies; the setup wants it upright.
    if (m.HasPhysicalSize) std::swap(setup.paperWidth, setup.paperLength);
    setup.landscape = true;
  }
  setup.jobOptions = printer.JobOptions();
  return setup;
}

void TqmDiagram::Paint(TCanvas& canvas) {
  painting_ = true;
  TScopeExit painted{[this] { painting_ = false; }};
  DeviceContext& dc = canvas.Handle();
  canvas.Brush().SetStyle(bsSolid);
  TRect paintRect;
  switch (paintMode_) {
    case pmPrinter:
    case pmPrinterPage: paintRect = {0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)}; break;
    case pmBitmap:
    case pmMetafile:
      paintRect = canvas.ClipRect();
      canvas.Brush().SetColor(clWhite);
      canvas.FillRect(paintRect);
      break;
    default:
      paintRect = canvas.ClipRect();
      canvas.Brush().SetColor(Color);
      canvas.FillRect(paintRect);
      break;
  }
  if (OnBeforePaint) OnBeforePaint(this, canvas);
  if (Background.Visible()) Background.Paint(canvas);

  const bool screen = paintMode_ == pmScreen;
  if (screen && DrawPageBorder) PaintPageBorder(canvas);
  if (screen && SnapGrid.Visible()) SnapGrid.Paint(canvas);

  // Items may join or leave while others paint; walk a copy.
  const std::vector<TDiagramControl*> items = dControls_;
  auto paintItems = [&](int pass) {
    for (TDiagramControl* c : items) {
      if (!c->IsVisibleOnDiagram()) continue;
      const bool line = dynamic_cast<TCustomDiagramLine*>(c) != nullptr;
      if ((pass == 1 && !line) || (pass == 2 && line)) continue;
      const TRect s = DiagramToClientRect(c->GetSurroundRect());
      const TRect r = NormalizedRect(s.left, s.top, s.right, s.bottom);
      if (RectsMeet(r, paintRect)) c->PaintControl(canvas, r);
    }
  };
  if (PaintLinesFirst) {
    paintItems(1);
    paintItems(2);
  } else {
    paintItems(0);
  }
  for (TDiagramControl* c : items)
    if (c->IsVisibleOnDiagram()) c->DrawLinkPoints(canvas, true);

  if (screen) {
    if (drawBounds_) {
      const std::vector<TCustomDiagramBlock*> blocks = blocks_;
      for (TCustomDiagramBlock* b : blocks)
        if (b->IsVisibleOnDiagram()) DrawBlockBounds(canvas, b);
    }
    canvas.Pen().SetWidth(1);
    for (TDiagramControl* c : items)
      if (c->Selected() && c->IsVisibleOnDiagram()) c->DrawHandles(canvas);
    PaintRulers(canvas, paintRect);
  }
  if (OnAfterPaint) OnAfterPaint(this, canvas);
}

void TqmDiagram::PaintPageBorder(TCanvas& canvas) {
  auto pen = KeepPen(canvas);
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(clBlack);
  canvas.Pen().SetStyle(psSolid);
  const double d = ScreenDPI();
  const TRect r = DiagramToClientRect({0, 0, Rnd(d * pageWidth_), Rnd(d * pageHeight_)});
  canvas.Pen().SetWidth(4);
  Stroke(canvas, {{r.right + 1, r.top + 4}, {r.right + 1, r.bottom + 1}, {r.left + 4, r.bottom + 1}});
  canvas.Pen().SetWidth(1);
  canvas.Rectangle(r);
  if (LeftMargin > 0 || TopMargin > 0 || RightMargin > 0 || BottomMargin > 0) {
    const TRect m =
        DiagramToClientRect({Rnd(d * LeftMargin), Rnd(d * TopMargin), Rnd(d * (double(pageWidth_) - RightMargin)),
                             Rnd(d * (double(pageHeight_) - BottomMargin))});
    canvas.Pen().SetStyle(psDot);
    Stroke(canvas, {{m.left, m.top}, {m.right, m.top}, {m.right, m.bottom}, {m.left, m.bottom}, {m.left, m.top}});
  }
}

void TqmDiagram::PaintRulers(TCanvas& canvas, const TRect& paintRect) {
  const int leftSize = LeftRuler.Size(), topSize = TopRuler.Size();
  if (TopRuler.Visible())
    TopRuler.Paint(canvas, {LeftRuler.VisibleSize(), 0, paintRect.right, topSize}, HorzScrollBar.Position());
  if (LeftRuler.Visible())
    LeftRuler.Paint(canvas, {0, TopRuler.VisibleSize(), leftSize, paintRect.bottom}, VertScrollBar.Position());
  if (!TopRuler.Visible() || !LeftRuler.Visible()) return;
  auto pen = KeepPen(canvas);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(TopRuler.Color());
  canvas.FillRect({0, 0, leftSize, topSize});
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Pen().SetColor(TopRuler.TickColor());
  canvas.MoveTo(leftSize, 0);
  canvas.LineTo(leftSize, topSize);
  canvas.Pen().SetColor(LeftRuler.TickColor());
  canvas.LineTo(-1, topSize);
}

void TqmDiagram::MarkRulersRect(TCanvas& canvas, const TRect& r, TPenMode penMode) {
  for (TDiagramRuler* ruler : {&TopRuler, &LeftRuler}) {
    if (!ruler->Visible()) continue;
    ruler->DrawMarkLine(canvas, {r.left, r.top}, penMode);
    ruler->DrawMarkLine(canvas, {r.right, r.bottom}, penMode);
  }
}

void TqmDiagram::PaintWindow(DeviceContext& dc) {
  TCanvas canvas(dc);
  // No right-to-left reading: the text flags stay plain.
  canvas.TextFlags = 0;
  PaintDiagram(canvas, pmScreen, {0, 0});
  // The fresh picture holds no pointer marker: the next one is drawn
  // without erasing one first.
  TopRuler.SetMarkerPosition(TCustomRuler::kNoMarker);
  LeftRuler.SetMarkerPosition(TCustomRuler::kNoMarker);
  if (IsEditing()) memo_->UpdateBounds();
}

void TqmDiagram::PaintDiagram(TCanvas& canvas, unsigned char mode, TPoint origin) {
  auto state = KeepPaintState(paintMode_, paintOrigin_, zoom_, printerRatioX_, printerRatioY_, printScale_);
  paintMode_ = mode;
  paintOrigin_ = origin;
  if (mode == pmPrinter || mode == pmPrinterPage) UpdatePrinterRatio();
  Paint(canvas);
}

void TqmDiagram::PaintToCanvas(TCanvas& canvas, TPoint origin, unsigned char mode, double scale) {
  auto state = KeepPaintState(paintMode_, paintOrigin_, zoom_, printerRatioX_, printerRatioY_, printScale_);
  printScale_ = 1.0;
  paintOrigin_ = origin;
  // A scale that is no number or not above 0 would place everything nowhere.
  zoom_ = std::isfinite(scale) && scale > 0 ? scale : 1.0;
  paintMode_ = mode;
  printerRatioX_ = printerRatioY_ = 1.0;
  Paint(canvas);
}

void TqmDiagram::UpdatePrinterRatio() {
  const double screen = ScreenDPI();
  int x, y;
  if (printDevice_) {
    x = printDevice_->GetDeviceCaps(LOGPIXELSX);
    y = printDevice_->GetDeviceCaps(LOGPIXELSY);
  } else {
    const TPrinterMetrics m = Printer().Metrics();
    x = m.XDpi;
    y = m.YDpi;
  }
  printerRatioX_ = x > 0 ? x / screen : 1.0;
  printerRatioY_ = y > 0 ? y / screen : 1.0;
}

int TqmDiagram::DPI() {
  if (printing_ && printDevice_) return printDevice_->GetDeviceCaps(LOGPIXELSX);
  return ScreenDPI();
}

void TqmDiagram::SetPrintDevice(PrinterDevice* device) {
  if (printing_) throw EPrinter("Printing in progress");
  printDevice_ = device;
  if (device != ownPrintDevice_.get()) ownPrintDevice_.reset();
}

void TqmDiagram::BeginPrint(const std::string& title) {
  if (printing_) throw EPrinter("Printing in progress");
  if (!printDevice_) {
    ownPrintDevice_ = std::make_unique<PrinterDevice>(CurrentPrinterSetup());
    printDevice_ = ownPrintDevice_.get();
  }
  printScale_ = 1.0;
  if (!printDevice_->BeginDoc(title)) {
    const std::string& reason = printDevice_->LastError();
    throw EPrinter(reason.empty() ? "Printer \"" + printDevice_->Setup().printer + "\" cannot start a job" : reason);
  }
  printing_ = true;
}

void TqmDiagram::PrintPage() {
  if (!printing_ || !printDevice_ || !printDevice_->Printing()) throw EPrinter("Printer is not currently printing");
  PrinterDevice& printer = *printDevice_;
  if (!printer.StartPage()) {
    // After a page that could not be printed the job has failed: say why.
    const std::string& reason = printer.LastError();
    throw EPrinter(reason.empty() ? "Printer \"" + printer.Setup().printer + "\" cannot start a page" : reason);
  }
  const TPoint origin{printer.GetDeviceCaps(PHYSICALOFFSETX), printer.GetDeviceCaps(PHYSICALOFFSETY)};
  const int saved = printer.SaveDC();
  struct PageEnd {
    PrinterDevice& printer;
    int saved;
    ~PageEnd() {
      printer.RestoreDC(saved);
      printer.EndPage();
    }
  } pageEnd{printer, saved};
  const Region page = Region::FromRect({0, 0, printer.GetDeviceCaps(HORZRES), printer.GetDeviceCaps(VERTRES)});
  printer.SelectClipRgn(&page);
  TCanvas canvas(printer);
  PaintDiagram(canvas, pmPrinterPage, origin);
}

void TqmDiagram::EndPrint() {
  if (!printing_) return;
  printing_ = false;
  if (printDevice_ && !printDevice_->EndDoc()) {
    const std::string& reason = printDevice_->LastError();
    throw EPrinter(reason.empty() ? "Printer \"" + printDevice_->Setup().printer + "\" could not finish the job"
                                  : reason);
  }
}

void TqmDiagram::AbortPrint() {
  if (!printing_) return;
  printing_ = false;
  if (printDevice_) printDevice_->Abort();
}

void TqmDiagram::SetDrawBounds(bool v) {
  if (v == drawBounds_) return;
  drawBounds_ = v;
  Redraw();
}

void TqmDiagram::DrawBlockBounds(TCanvas& canvas, TCustomDiagramBlock* block) {
  if (!block) return;
  TRect r = DiagramToClientRect(block->BoundsRect());
  if (r.right > 0) --r.right;
  if (r.bottom > 0) --r.bottom;
  auto pen = KeepPen(canvas);
  if (block->Angle() == 0) {
    DrawCornerMarks(canvas, r);
    return;
  }
  DeviceContext& dc = canvas.Handle();
  const int oldMode = dc.SetGraphicsMode(GM_ADVANCED);
  const XForm oldTransform = dc.GetWorldTransform();
  TScopeExit restore{[&dc, oldTransform, mode = oldMode ? oldMode : GM_COMPATIBLE] {
    dc.SetWorldTransform(oldTransform);
    dc.SetGraphicsMode(mode);
  }};
  const int w = r.right - r.left, h = r.bottom - r.top;
  const double a = block->Angle() * std::numbers::pi / 180;
  XForm x;
  x.eM11 = float(std::cos(a));
  x.eM12 = float(std::sin(a));
  x.eM21 = float(-std::sin(a));
  x.eM22 = float(std::cos(a));
  x.eDx = float(r.left + w / 2);
  x.eDy = float(r.top + h / 2);
  dc.SetWorldTransform(x);
  DrawCornerMarks(canvas, {-(w / 2), -(h / 2), w - w / 2, h - h / 2});
}

void TqmDiagram::DrawCornerMarks(TCanvas& canvas, const TRect& r) {
  canvas.Pen().SetColor(clGray);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetWidth(1);
  canvas.Brush().SetStyle(bsClear);
  const int l = r.left, t = r.top, rt = r.right, b = r.bottom;
  Stroke(canvas, {{l, t + 4}, {l, t}, {l + 5, t}});
  Stroke(canvas, {{rt - 4, t}, {rt + 1, t}, {rt + 1, t + 5}});
  Stroke(canvas, {{rt + 1, b - 4}, {rt + 1, b + 1}, {rt - 5, b + 1}});
  Stroke(canvas, {{l + 4, b + 1}, {l, b + 1}, {l, b - 5}});
}

void TqmDiagram::SetClipRegion(TCanvas& canvas, const Region& region) {
  DeviceContext& dc = canvas.Handle();
  dc.SelectClipRgn(nullptr);
  dc.SelectClipRgn(&region);
}

void TqmDiagram::ClearClipRegion(TCanvas& canvas) { canvas.Handle().SelectClipRgn(nullptr); }

bool TqmDiagram::PictureIsEmpty(const TPicture& picture) {
  const TGraphic* g = picture.Graphic();
  return !g || (g->Width() == 0 && g->Height() == 0);
}

}  // namespace plenor
