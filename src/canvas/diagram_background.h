#pragma once
// TDiagramBackground: what a diagram paints under its items when the
// background is Visible: a gradient (on printers and the PDF writer's
// canvas only with PrintGradient) and a picture, tiled from the canvas
// origin or fixed in the page's margin rectangle. With Scroll off the
// picture stays put on screen while the diagram scrolls; printed and
// exported it always lies on the page.
//
// Ownership: the background owns its picture and its gradient; the diagram
// is a reference. Setters store only when the value differs and redraw the
// diagram. Nothing here raises.

#include "canvas/diagram_gradient.h"
#include "canvas/picture_device.h"
#include "platform/classes/graphic.h"
#include "platform/classes/persistent.h"
#include "platform/gdi/canvas.h"

namespace plenor {

class TqmDiagram;

enum TBackImageStyle { biTile, biFixed };
// The names of TBackImageStyle, in order.
const TIdentTable& BackImageStyleIdents();

class TDiagramBackground : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  explicit TDiagramBackground(TqmDiagram* diagram = nullptr);

  TqmDiagram* Diagram() const { return diagram_; }
  // Placement of a fixed picture.
  TPictureMode PictureMode() const { return pictureMode_; }
  void SetPictureMode(TPictureMode v);
  TPicture& Picture() { return picture_; }
  const TPicture& Picture() const { return picture_; }
  // Copies the picture and redraws.
  void SetPicture(const TPicture& v);
  // Empties the picture and redraws.
  void ClearPicture();
  TBackImageStyle Style() const { return style_; }
  void SetStyle(TBackImageStyle v);
  bool Scroll() const { return scroll_; }
  void SetScroll(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TDiagramGradient& Gradient() { return gradient_; }
  const TDiagramGradient& Gradient() const { return gradient_; }
  void SetGradient(const TDiagramGradient& v) { gradient_.Assign(v); }
  bool PrintGradient() const { return printGradient_; }
  void SetPrintGradient(bool v) { printGradient_ = v; }

  // From another background: the picture, PictureMode, Style and the
  // gradient, then the diagram redraws (not Scroll, Visible, PrintGradient).
  void Assign(const TPersistent& source) override;
  // Paints over the diagram's paint area in the present paint mode.
  void Paint(TCanvas& canvas);

 private:
  void Redraw();
  void DrawCopy(TCanvas& canvas, const TRect& r) const;
  // A client rectangle moved to the drawing area's corner when the picture
  // stays put on screen.
  TRect Placed(const TRect& clientRect) const;

  TqmDiagram* diagram_;
  TPictureMode pictureMode_ = pmStretch;
  TPicture picture_;
  TBackImageStyle style_ = biTile;
  bool scroll_ = true;
  bool visible_ = false;
  TDiagramGradient gradient_;
  bool printGradient_ = false;
};

}  // namespace plenor
