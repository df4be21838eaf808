#include "canvas/diagram_background.h"

#include <cmath>

#include "canvas/diagram.h"
#include "images/gdi/image_gdi.h"
#include "platform/classes/idents.h"

namespace plenor {

namespace {

// Bound on the copies of one paint, so that a small picture at a small zoom
// cannot stall the window.
constexpr std::int64_t kMaxTiles = 4000000;
}  // namespace

const TIdentTable& BackImageStyleIdents() {
  static const TIdentTable table = TIdentTable::Enumeration({"biTile", "biFixed"});
  return table;
}

const TClassInfo& TDiagramBackground::StaticClassInfo() {
  using B = TDiagramBackground;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<B>("TDiagramBackground", &TPersistent::StaticClassInfo())
          .Persistent("Picture", [](B& b) { return &b.Picture(); }, "TPicture")
          .Enum("PictureMode", PictureModeIdents(), &B::PictureMode,
                [](B& b, int64_t v) {
                  if (v >= pmStretch && v <= pmTile) b.SetPictureMode(TPictureMode(v));
                },
                "TPictureMode")
          .Default(pmStretch)
          .Bool("Scroll", &B::Scroll, &B::SetScroll)
          .Default(1)
          .Enum("Style", BackImageStyleIdents(), &B::Style,
                [](B& b, int64_t v) {
                  if (v == biTile || v == biFixed) b.SetStyle(TBackImageStyle(v));
                },
                "TBackImageStyle")
          .Default(biTile)
          .Bool("Visible", &B::Visible, &B::SetVisible)
          .Default(0)
          .Persistent("Gradient", [](B& b) { return &b.Gradient(); }, "TDiagramGradient")
          .Bool("PrintGradient", &B::PrintGradient, &B::SetPrintGradient)
          .Default(0)
          .Build();
  return *info;
}

TDiagramBackground::TDiagramBackground(TqmDiagram* diagram) : diagram_(diagram), gradient_(nullptr, diagram) {}

void TDiagramBackground::Redraw() {
  if (diagram_) diagram_->Redraw();
}

void TDiagramBackground::SetPictureMode(TPictureMode v) { if (Change(pictureMode_, v)) Redraw(); }
void TDiagramBackground::SetStyle(TBackImageStyle v) { if (Change(style_, v)) Redraw(); }
void TDiagramBackground::SetScroll(bool v) { if (Change(scroll_, v)) Redraw(); }
void TDiagramBackground::SetVisible(bool v) { if (Change(visible_, v)) Redraw(); }

void TDiagramBackground::SetPicture(const TPicture& v) {
  if (&v != &picture_) picture_.Assign(v);
  Redraw();
}

void TDiagramBackground::ClearPicture() {
  picture_.SetGraphic(nullptr);
  Redraw();
}

void TDiagramBackground::Assign(const TPersistent& source) {
  if (const auto* o = dynamic_cast<const TDiagramBackground*>(&source)) {
    if (o == this) return;
    picture_.Assign(o->picture_);
    pictureMode_ = o->pictureMode_;
    style_ = o->style_;
    gradient_.Assign(o->gradient_);
    Redraw();
    return;
  }
  TPersistent::Assign(source);
}

void TDiagramBackground::DrawCopy(TCanvas& canvas, const TRect& r) const {
  const TGraphic* graphic = picture_.Graphic();
  if (!graphic) return;
  const unsigned char mode = diagram_->PaintMode();
  if (mode == pmPrinter || mode == pmPrinterPage)
    DrawGraphicToDevice(canvas, graphic, r);
  else
    DrawGraphic(canvas, r, *graphic);
}

TRect TDiagramBackground::Placed(const TRect& r) const {
  if (scroll_ || diagram_->PaintMode() != pmScreen) return r;
  const TPoint o = diagram_->DiagramOrigin();
  return OffsetRectXY(r, diagram_->LeftRuler.VisibleSize() - o.x, diagram_->TopRuler.VisibleSize() - o.y);
}

void TDiagramBackground::Paint(TCanvas& canvas) {
  if (!diagram_) return;
  const unsigned char mode = diagram_->PaintMode();
  const TRect area = DiagramPaintArea(*diagram_, canvas);

  if (gradient_.Visible() && (mode == pmScreen || mode == pmBitmap || printGradient_))
    gradient_.Paint(canvas, area, 0);

  const TGraphic* graphic = picture_.Graphic();
  if (!graphic || graphic->Empty()) return;
  const int pw = graphic->Width(), ph = graphic->Height();

  if (style_ == biFixed) {
    TRect r{0, 0, pw, ph};
    if (pictureMode_ != pmTile) {
      const double d = diagram_->ScreenDPI();
      r = {Rnd(diagram_->LeftMargin * d), Rnd(diagram_->TopMargin * d),
           Rnd((diagram_->PageWidth() - diagram_->RightMargin) * d),
           Rnd((diagram_->PageHeight() - diagram_->BottomMargin) * d)};
    }
    DrawCopy(canvas, Placed(diagram_->DiagramToClientRect(r)));
    return;
  }

  if (pw <= 0 || ph <= 0) return;
  const TRect first = Placed(diagram_->DiagramToClientRect({0, 0, pw, ph}));
  const std::int64_t tw = std::int64_t(first.right) - first.left, th = std::int64_t(first.bottom) - first.top;
  // Tiles under a client pixel would have to be drawn over and over.
  if (tw < 1 || th < 1) return;
  // Tiles that end before the paint area are not drawn; the rest run while
  // their corner lies within it.
  auto firstIndex = [](std::int64_t start, std::int64_t size, std::int64_t from) {
    return start + size > from ? std::int64_t(0) : (from - start) / size;
  };
  const std::int64_t i0 = firstIndex(first.left, tw, area.left), j0 = firstIndex(first.top, th, area.top);
  const std::int64_t left0 = first.left + i0 * tw, top0 = first.top + j0 * th;
  if (left0 > area.right || top0 > area.bottom) return;
  const std::int64_t columns = (area.right - left0) / tw + 1, rows = (area.bottom - top0) / th + 1;
  if (columns * rows > kMaxTiles) return;
  for (std::int64_t j = 0; j < rows; ++j)
    for (std::int64_t i = 0; i < columns; ++i) {
      const std::int64_t l = left0 + i * tw, t = top0 + j * th;
      DrawCopy(canvas, {int(l), int(t), int(l + tw), int(t + th)});
    }
}

}  // namespace plenor
