#pragma once
// Settings objects that canvas items own and stream as class properties:
// TDiagramPersistent, which redraws the item owning it when it changes; the
// gradient fill TDiagramGradient (every block has one, and so has the
// diagram background) with its band painting; and the block drop shadow
// TBlockShadow (the block draws it).
//
// Ownership: the owning item and the owning diagram are references (either
// may be nil); the gradient owns its drawer. Setters store only when the
// value differs and then run Changed. Nothing here raises.

#include <cstdint>

#include "canvas/diagram_utils.h"
#include "platform/classes/persistent.h"
#include "platform/gdi/canvas.h"

namespace plenor {

class TDiagramControl;
class TqmDiagram;

// A settings object owned by a canvas item.
class TDiagramPersistent : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  explicit TDiagramPersistent(TDiagramControl* item = nullptr) : item_(item) {}
  TDiagramControl* Item() const { return item_; }
  void SetItem(TDiagramControl* item) { item_ = item; }
  // Redraws the owning item (Invalidate) when there is one.
  virtual void Changed();

 private:
  TDiagramControl* item_;
};

enum TGradientDirection {
  grTopBottom, grBottomTop, grLeftRight, grRightLeft, grLeftTop, grRightTop, grLeftBottom, grRightBottom,
  grInOut, grOutIn, grHorzInOut, grHorzOutIn, grVertInOut, grVertOutIn
};
// The names of TGradientDirection, in order.
const TIdentTable& GradientDirectionIdents();

class TDiagramGradient : public TDiagramPersistent {
  PLENOR_CLASS_INFO
 public:
  // One of the two owners is nil: a block's gradient has its item, the
  // background's gradient its diagram.
  explicit TDiagramGradient(TDiagramControl* item = nullptr, TqmDiagram* diagram = nullptr);

  TGradientDirection Direction() const { return direction_; }
  void SetDirection(TGradientDirection v);
  TColor StartColor() const { return startColor_; }
  void SetStartColor(TColor v);
  TColor EndColor() const { return endColor_; }
  void SetEndColor(TColor v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TBlockDrawer& Drawer() { return drawer_; }
  TqmDiagram* Diagram() const { return diagram_; }
  void SetDiagram(TqmDiagram* diagram) { diagram_ = diagram; }

  // The owning diagram redraws when there is one, else the owning item.
  void Changed() override;
  // Only from another gradient, through the four setters; any other source
  // is ignored.
  void Assign(const TPersistent& source) override;
  // Fills rect with the colour bands, turned by angle (degrees) about the
  // rectangle's centre. Leaves the canvas pen clear and the brush in the
  // last colour. A rectangle under 2 pixels in both directions draws
  // nothing.
  void Paint(TCanvas& canvas, const TRect& rect, double angle);

 private:
  TGradientDirection direction_ = grTopBottom;
  TColor startColor_ = clWhite;
  TColor endColor_ = clBlack;
  TBlockDrawer drawer_;
  bool visible_ = false;
  TqmDiagram* diagram_;
};

class TBlockShadow : public TDiagramPersistent {
  PLENOR_CLASS_INFO
 public:
  explicit TBlockShadow(TDiagramControl* item = nullptr) : TDiagramPersistent(item) {}

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  int HOffset() const { return hOffset_; }
  void SetHOffset(int v);
  int VOffset() const { return vOffset_; }
  void SetVOffset(int v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);

  // From another shadow: all four values, then Changed; any other source:
  // the platform's rule.
  void Assign(const TPersistent& source) override;

 private:
  bool visible_ = false;
  int hOffset_ = 2;
  int vOffset_ = 2;
  TColor color_ = clGray;
};

}  // namespace plenor
