#pragma once
// The view settings a diagram keeps for its coordinates: the two rulers'
// unit settings, the snap grid and the two scroll bars. Only the state that
// conversions, snapping, zoom and scrolling read lives here; ruler and grid
// painting belong with the diagram's painting.

#include "platform/gdi/canvas.h"

namespace plenor {

class TqmDiagram;


enum TRulerUnits { unMili, unCenti, unInch, unPixel, unCustom };

class TDiagramRuler {
 public:
  bool Visible = false;
  int Size = 16;
  TRulerUnits Units = unCenti;
  double UnitsPerInch = 0;
  int Zoom = 100;  // told by the diagram
  // The thickness that takes space from the client area.
  int VisibleSize() const { return Visible ? Size : 0; }
};

class TSnapGrid {
 public:
  bool Active = false;
  bool Visible = false;
  double SizeX = 8;
  double SizeY = 8;
};

enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollBarStyle { ssRegular, ssFlat, ssHotTrack };
enum TScrollCode {
  scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll
};

// One of the diagram's two scroll bars. Created and owned by the diagram;
// positions are clamped to the computed range, never refused.
class TDiagramScrollBar {
 public:
  TDiagramScrollBar(TqmDiagram* diagram, TScrollBarKind kind) : diagram_(diagram), kind_(kind) {}

  TScrollBarKind Kind() const { return kind_; }
  int Position() const { return position_; }
  void SetPosition(int value);
  int Range() const { return range_; }
  void SetRange(int value);
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value < 1 ? 1 : value; }
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  int PageIncrement() const { return pageIncrement_; }
  void SetPageIncrement(int value) { pageIncrement_ = value < 0 ? 0 : value; }
  int ComputedRange() const { return computedRange_; }
  // The bar is shown when it is visible and something scrolls.
  bool Shown() const { return visible_ && computedRange_ > 0; }
  bool NeedsBar() const { return ControlSize(false, false) < range_; }
  int ControlSize(bool controlSB, bool assumeSB) const;
  void Update(bool controlSB, bool assumeSB);
  // A scroll message of the window's own bar.
  void ScrollMessage(TScrollCode code, int thumbPosition);
  // Copies Visible, Range, Position and Increment.
  void Assign(const TDiagramScrollBar& other);

  bool Tracking = false;
  bool Smooth = false;
  int Margin = 0;
  int Delay = 10;
  int LineDiv = 4;
  int PageDiv = 12;
  TColor Color = clBtnHighlight;
  bool ParentColor = true;
  int Size = 0;
  TScrollBarStyle Style = ssRegular;
  int ThumbSize = 0;

 private:
  TqmDiagram* diagram_;
  TScrollBarKind kind_;
  int increment_ = 8;
  int position_ = 0;
  int range_ = 0;
  int pageIncrement_ = 80;
  bool visible_ = true;
  int computedRange_ = 0;
};


}  // namespace plenor
