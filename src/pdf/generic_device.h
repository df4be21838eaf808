#pragma once
// TPxGenericDevice: the abstract base of the PDF writer's device chain
// (player -> page-content writer -> document device). It walks a page's
// enhanced metafile itself (PlayMetafile, in metafile_player.cpp), keeps the
// GDI state that the records build up (object table, DC state stack,
// mapping and world transform) and turns every drawing record into a call
// of one of its virtual drawing operations. It writes nothing itself.
//
// Ownership: the device owns its object table, its DC stack and its stack
// of graphic-state records (what the output side last wrote at each open
// "q"). Messages (records skipped as broken, the overrun notice) go to the
// message sink, by default the standard error stream.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pdf/dc_stack.h"
#include "pdf/dev_modes.h"
#include "pdf/gdi_objects.h"
#include "platform/gdi_core/gdi_types.h"
#include "platform/rtl/date_time.h"

namespace plenor {

// What the output side last wrote at one open "q": colours, line state,
// font and matrix, and whether each part must be written again.
struct TPxGraphicState {
  COLORREF fillColour = 0;
  int fillPattern = 0;  // 0 none, 1 pattern brush, hatch + 1 for a hatched brush
  COLORREF strokeColour = 0;
  double lineWidth = 0;
  std::uint8_t lineCap = 0;
  std::uint8_t lineJoin = 0;
  std::uint8_t dashStyle = 0;
  std::string fontName = "Arial";
  double fontSize = 10;
  double charSpacing = 0, wordSpacing = 0, textScale = 0;  // Tc, Tw and Tz (0: 100)
  int textRender = 0;                                      // Tr: 0 fill, 2 fill and stroke (simulated bold)
  float matrix[6] = {1, 0, 0, 1, 0, 0};
  bool rewriteStroke = true;
  bool rewriteFill = true;
  bool rewriteFont = true;
};

// A bitmap record's placement and data as the player hands it on.
struct TPxStretchBits {
  int destX = 0, destY = 0, destWidth = 0, destHeight = 0;
  int srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
  std::span<const std::uint8_t> info;  // bitmap header and colour table
  std::span<const std::uint8_t> bits;
  std::uint32_t usage = 0;
  std::uint32_t rop = 0;
  bool transparent = false;  // the transparent colour stands in place of rop
};

// A text record as the player hands it on: exactly one of the texts.
struct TPxTextOut {
  int x = 0, y = 0;
  std::vector<int> advances;  // one per character (pairs with ETO_PDY); may be empty
  std::string text8;
  std::u16string text16;
  bool wide = false;
  Rect clip;
  std::uint32_t options = 0;
};

class TPxGenericDevice {
 public:
  TPxGenericDevice();
  virtual ~TPxGenericDevice();
  TPxGenericDevice(const TPxGenericDevice&) = delete;
  TPxGenericDevice& operator=(const TPxGenericDevice&) = delete;

  // --- Settings. ---
  int XResolution = 72;  // dots per inch of the device's own units
  int YResolution = 72;
  TPxDevModes Modes;
  TDateTime DocumentStartTime = 0;  // shown in the overrun notice
  bool Abort = false;               // stops the record walk
  std::function<void(const std::string&)> MessageSink;
  // Set by the content writer for the duration of one DrawImage call: the
  // image's pixels of the transparent colour are left out.
  bool TransparentMode = false;
  COLORREF TransparentColour = 0;

  // --- Playing. ---
  // Number divisor 1, DC stack cleared, object table back to its stock
  // objects, graphic-state records dropped, units per inch and base matrix
  // from the device resolution.
  virtual void Reset();
  // Plays an enhanced metafile placed at the target rectangle (device
  // units; a width of 0 keeps the metafile's own frame) at the given
  // resolution (below 1: the metafile's own). Measure only returns
  // BeginPlay's answer without playing a record. Raises Exception "This is
  // not an enhanced metafile" for other data. A record that overruns the
  // data ends the walk (what came before stays drawn) and sets
  // MetafileProblem(); records whose fields do not fit them are skipped
  // with a warning. The device's units, base matrix and offsets are as
  // before afterwards, also when an exception passes.
  bool PlayMetafile(std::span<const std::uint8_t> data, int targetX, int targetY, int targetWidth, int targetHeight,
                    bool measureOnly, double xResolution, double yResolution);
  // The document side may open a page for the frame here and answer true.
  virtual bool BeginPlay(int frameWidth, int frameHeight, int unitsX, int unitsY);
  virtual void EndPlay(bool begun);
  virtual void FlushPending();
  // Makes the image of a bitmap record and paints it into the destination
  // (logical units; y as output space counts it); answers its number,
  // below 1 when nothing was made.
  virtual int DrawImage(const TPxStretchBits& bitmap, double x, double y, double width, double height, bool crop);

  // --- Drawing operations (logical units). ---
  virtual void PolyBezier(std::span<const Point> points, bool continued) = 0;
  virtual void Polygon(std::span<const Point> points) = 0;
  virtual void Polyline(std::span<const Point> points, bool continued, bool start, bool paint) = 0;
  virtual void SetPixel(int x, int y, COLORREF colour) = 0;
  virtual void MoveTo(int x, int y) = 0;
  // Pushes the DC state; answers its level.
  virtual int SaveDC();
  // Pops the states that `level` names (negative: that many; positive: back
  // to that saved level); a level beyond the saved states changes nothing.
  // Answers the number of states popped.
  virtual int RestoreDC(int level);
  // The number of states RestoreDC (level) pops; 0 when the level names no
  // saved state.
  int StatesToRestore(int level);
  virtual void PopGraphicState() = 0;
  virtual void PushGraphicState() = 0;
  virtual void BeginDrawing() = 0;
  virtual void AngleArc(int x, int y, double radius, double startDegrees, double sweepDegrees) = 0;
  virtual void Ellipse(const Rect& box, bool fill) = 0;
  virtual void Rectangle(const Rect& box) = 0;
  virtual void FillRect(int x, int y, int width, int height, COLORREF colour) = 0;
  virtual void FillRectF(COLORREF colour, double x, double y, double width, double height) = 0;
  virtual void RoundRect(const Rect& box, int cornerWidth, int cornerHeight) = 0;
  virtual void Arc(const Rect& box, Point start, Point end, bool arcTo) = 0;
  virtual void Chord(const Rect& box, Point start, Point end) = 0;
  virtual void Pie(const Rect& box, Point start, Point end) = 0;
  virtual void LineTo(int x, int y) = 0;
  virtual void PolyDraw(std::span<const Point> points, std::span<const std::uint8_t> types) = 0;
  // Opens a path bracket (brackets nest).
  virtual void BeginPath(int mode);
  // Closes the innermost bracket; answers whether one is still open.
  virtual bool EndPath();
  virtual void StrokeFillPath(bool stroke, bool fill) = 0;
  virtual void CloseFigure();
  virtual void SelectClipPath(int mode) = 0;
  // A clip of a rectangle in logical units (`region` false), or of a
  // region's rectangles (more than one) or bounds in the metafile's device
  // units.
  virtual void SetClipRects(int mode, const Rect& bounds, std::span<const Rect> rects, bool region) = 0;
  virtual void Comment(std::span<const std::uint8_t> data) = 0;
  virtual void PatBlt(int x, int y, int width, int height, std::uint32_t rop) = 0;
  virtual void StretchBits(const TPxStretchBits& bitmap) = 0;
  virtual void TextOut(const TPxTextOut& text) = 0;

  // --- State records (Part of the player; also called directly). ---
  Size SetWindowExt(int x, int y);
  Point SetWindowOrg(int x, int y);
  Size SetViewportExt(int x, int y);
  Point SetViewportOrg(int x, int y);
  // False (and no change) for a zero denominator or a result that does not
  // fit 32 bits.
  bool ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom);
  bool ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom);
  int SetMapMode(int mode);
  void SetWorldTransform(const TPxMatrix& m);
  void ModifyWorldTransform(const TPxMatrix& m, int mode);
  int SelectObject(int index);
  int CreatePen(std::uint32_t style, std::int32_t width, COLORREF colour);
  int CreateBrush(std::uint32_t style, COLORREF colour, std::int32_t hatch);
  int CreatePalette(std::vector<std::uint32_t> entries);
  int CreateFont(const TPxLogFont& font);
  void DeleteObject(int index);
  int SetBkMode(int mode);
  std::uint32_t SetTextAlign(std::uint32_t flags);
  COLORREF SetTextColor(COLORREF colour);
  COLORREF SetBkColor(COLORREF colour);
  int SelectPalette(int index);
  int SetPolyFillMode(int mode);
  int SetROP2(int mode);
  void SetArcDirection(int direction);
  void SetMiterLimit(double limit);
  Point SetBrushOrg(int x, int y);
  void SetTextJustification(int breakExtra, int breakCount);

  // --- Coordinates. ---
  // A logical y in output space (y origin added or subtracted by the
  // mapping mode's y direction) and back.
  std::int64_t FlipY(std::int64_t y) const;
  double FlipYF(double y) const;
  double UnflipY(double y) const;

  TPxDCStack& DCStack() { return *dcStack_; }
  TPxGenericDeviceObjects& Objects() { return *objects_; }
  int NumberDivisor() const { return numberDivisor_; }
  int YOrigin() const { return yOrigin_; }
  int YOffset() const { return yOffset_; }
  bool MetafileProblem() const { return metafileProblem_; }
  bool TransformChanged() const { return transformChanged_; }
  bool FontChanged() const { return fontChanged_; }
  bool TextRotated() const { return textRotated_; }
  double TextAngle() const { return textAngle_; }
  int PathDepth() const { return pathDepth_; }
  int GraphicStateDepth() const { return int(graphicStates_.size()); }
  // Set by the document device while it draws into a form object.
  void SetDrawingFormObject(bool on) { drawingFormObject_ = on; }

 protected:
  // Marks the top entry's matrix for recomputation.
  void Dirty();
  // Writes a message through the sink.
  void Message(const std::string& text);
  TPxGraphicState* TopGraphicState() { return graphicStates_.empty() ? nullptr : &graphicStates_.back(); }

  std::vector<TPxGraphicState> graphicStates_;
  int breakExtra_ = 0, breakCount_ = 0;
  bool fontChanged_ = true;
  bool transformChanged_ = true;
  double textAngle_ = 0;
  bool textRotated_ = false;
  std::unique_ptr<TPxGenericDeviceObjects> objects_;
  std::unique_ptr<TPxDCStack> dcStack_;
  bool metafileProblem_ = false;
  int pathMode_ = 0, pathDepth_ = 0;
  int yOrigin_ = 0, yOffset_ = 0;
  int numberDivisor_ = 1;
  bool drawingFormObject_ = false;

 private:
  friend class TPxDCStack;
  friend class TPxMetafilePlayer;
};

}  // namespace plenor
