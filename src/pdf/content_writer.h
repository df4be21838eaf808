#pragma once
// TPxGenericPSDevice: the page-content writer. It implements the drawing
// operations of TPxGenericDevice by writing PDF page-content operators into
// its work buffer, which goes into the stream that StartOutput was given
// when EndOutput is called.
//
// Coordinates are written in the metafile's logical units under the current
// matrix ("cm"); every y passes FlipY. Each "q" the writer writes has its
// "Q" at EndOutput, Reset or PopGraphicState, so the stream stays balanced.
// Colour, line and dash operators are written only where they change and
// never inside a path: a path built in a bracket is moved behind the state
// operators its painting needs.
//
// Comment records carry colour slots and the commands of callers that draw
// on the PDF writer's canvas; other comments are ignored. Text goes into
// text objects through the font hooks that the document device fills in
// (content_text.cpp); text no PDF font can show is drawn as glyph outlines.
// Bitmaps go to the document device's DrawImage with their placement.

#include <compare>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_settings.h"

#include "pdf/generic_device.h"
#include "pdf/work_buffer.h"
#include "platform/fonts/realized_font.h"
#include "platform/rtl/streams.h"

namespace plenor {

class TPxGenericPSDevice : public TPxGenericDevice {
 public:
  TPxGenericPSDevice();
  ~TPxGenericPSDevice() override;

  // Opens the output into `stream` (raises Exception when it is open):
  // clears the buffer, pushes a graphic-state record and writes "q".
  void StartOutput(TStream& stream);
  // Finishes pending paths, writes "Q" for every open record and the
  // buffer into the stream; raises Exception "Output is not open!" when it
  // is not open.
  void EndOutput();
  // Whether output is open; the document device opens a content stream on
  // demand here.
  virtual bool EnsureOutput();
  bool OutputOpen() const { return outputOpen_; }
  TPxPDFDeviceWorkBuffer& WorkBuffer() { return buffer_; }

  void Reset() override;
  void FlushPending() override;
  void BeginDrawing() override;
  // Writes the fill and stroke state (colours, line width, cap, join,
  // dash) where it differs from what the top graphic-state record holds.
  virtual void WriteDrawState(bool stroke, bool fill);
  void PushGraphicState() override;
  void PopGraphicState() override;
  int SaveDC() override;
  int RestoreDC(int level) override;

  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void SetPixel(int x, int y, COLORREF colour) override;
  void Polyline(std::span<const Point> points, bool continued, bool start, bool paint) override;
  void Polygon(std::span<const Point> points) override;
  void PolyBezier(std::span<const Point> points, bool continued) override;
  void Rectangle(const Rect& box) override;
  void RoundRect(const Rect& box, int cornerWidth, int cornerHeight) override;
  void Ellipse(const Rect& box, bool fill) override;
  void Arc(const Rect& box, Point start, Point end, bool arcTo) override;
  void Pie(const Rect& box, Point start, Point end) override;
  void Chord(const Rect& box, Point start, Point end) override;
  void AngleArc(int x, int y, double radius, double startDegrees, double sweepDegrees) override;
  void PolyDraw(std::span<const Point> points, std::span<const std::uint8_t> types) override;
  void CloseFigure() override;
  void BeginPath(int mode) override;
  void StrokeFillPath(bool stroke, bool fill) override;
  void SelectClipPath(int mode) override;
  void SetClipRects(int mode, const Rect& bounds, std::span<const Rect> rects, bool region) override;
  void FillRect(int x, int y, int width, int height, COLORREF colour) override;
  void FillRectF(COLORREF colour, double x, double y, double width, double height) override;
  void PatBlt(int x, int y, int width, int height, std::uint32_t rop) override;
  void StretchBits(const TPxStretchBits& bitmap) override;
  void TextOut(const TPxTextOut& text) override;
  // A colour slot (28 bytes, magic 291100) or a command record (magic
  // 120269: code, rectangle, payload length, payload); anything else is
  // ignored, as is a record whose payload reaches beyond the data.
  void Comment(std::span<const std::uint8_t> data) override;
  // The commands of comment records: codes below 3000 with their text and
  // a rectangle in page units, codes from 3000 with their data and the
  // rectangle as it stands. Nothing is done here.
  virtual void TextCommand(const Rect& rect, int code, const std::string& text);
  virtual void DataCommand(const Rect& rect, int code, std::span<const std::uint8_t> data);
  // Text that is found, not seen: in the document's first font at a size
  // of 0.0001 and in white, at the current text position (in a text object
  // of its own before the path of an open bracket). The next text selects
  // its font and colour again.
  void InvisibleText(const std::string& text);

  // Draws text as filled glyph outlines of the DC's font (glyph numbers in
  // glyph mode); the clip rectangle and options are not used.
  void GlyphPathText(int x, int y, bool glyphMode, const std::vector<int>& advances, const std::string& text8,
                     const std::u16string& text16, bool wide);

  // --- Text settings (comment commands and the document's options). ---
  std::string FallbackFontName = "Arial";  // 8-bit runs of mixed text
  int ExactPositioningOverride = -1;       // -1 none, else 0 or 1
  int ForcedCharset = 0;                   // 0 none
  TPxPDFCidFontMode CidMode = wpCIDOff;
  bool CreateAutoLinks = false;

  // --- Font hooks of the document device. The content writer's own
  // versions answer as a font of fixed widths would. Sizes and widths are
  // in logical units unless said otherwise. ---
  // Writes the font selection and text state for the DC's font at `size`
  // into `buffer`; without a buffer only prepares the font.
  virtual void SelectFont(TPxPDFDeviceWorkBuffer* buffer, double size);
  // Average width in thousandths of the size.
  virtual int FontAvgWidth() { return 10; }
  virtual void FontAscent(double size, double& ascent, double& height);
  virtual double TextWidth8(std::string_view text, double size);
  virtual double TextWidth16(std::u16string_view text, double size);
  virtual bool FontIsBase14() { return false; }
  // Whether the current PDF font has an italic face of its own.
  virtual bool FontIsItalic() { return false; }
  // Whether the current PDF font is a CID font.
  virtual bool FontIsCID() { return false; }
  // The advance of every character in thousandths of the size (scaled per
  // mille); false when the font cannot say.
  virtual bool CharPositions8(std::string_view text, int scalePerMille, std::vector<double>& widths);
  virtual bool CharPositions16(std::u16string_view text, int scalePerMille, std::vector<double>& widths);
  // The text in the current font's encoding, "?" for characters it lacks.
  virtual std::string WideToBytes(std::u16string_view text);
  // Registers a character and its glyph; answers the code to write and
  // sets the width (thousandths) the font gives it.
  virtual int MapGlyph(char16_t c, int glyph, int& width);
  virtual void MarkGlyphs8(std::string_view) {}
  virtual void MarkGlyphs16(std::u16string_view) {}
  // A link over a box in page units to a web address or (kind 1) a named
  // place of the document.
  virtual void AddLink(const Rect&, const std::string&, int) {}
  // Marks a text on the page's thumbnail: its start (logical units), the
  // text colour, its height and width (logical units).
  virtual void ThumbnailTextBox(double, double, COLORREF, double, double) {}
  // A glyph lookup that failed ("error %d (%d)"); the output goes on. The
  // content writer's own version writes it to the message sink.
  virtual void GlyphLookupFailed(const std::string& text) { Message(text); }

 protected:
  // The document device's pattern colour for hatched and pattern brushes.
  virtual void SetPatternColor(int hatch, COLORREF colour);
  // Writes the current matrix when the transform changed.
  void WriteMatrix();
  // Paints the path written so far: stroke, fill, or clip only.
  void PaintStep(bool stroke, bool fill, bool clip);
  // Ends a path that was written and not painted: a pending clip is
  // completed, any other path discarded.
  void FinishPendingPath();
  // Appends operators that may not stand inside a path (marked content,
  // XObjects): while a bracket is open they go before its path.
  void AppendBesidePath(const std::string& text);

  // Colour slots for text, stroke and fill colours.
  static constexpr int kTextSlot = 0, kStrokeSlot = 1, kFillSlot = 2;
  TPxColourSlot slots_[3];
  // 4 while the document device has a clip pending; 0 otherwise.
  int pendingPaintKind_ = 0;

 private:
  void EndText();
  void BeginText(std::int64_t x, std::int64_t y);
  // One run of TextOut (the routine calls itself for pieces of a text).
  void TextRun(const TPxTextOut& text);
  // The drift from the record's places that a glyph of a CID run may
  // carry without a correction of its own, in thousandths of the size fs
  // (scale: the run's horizontal scale, 0 for none).
  double CidDriftTolerance(double fs, double scale);
  void DrawTextLine(double x1, double y1, double x2, double y2, double size);
  // The font service's font for the DC's face, weight, italic and
  // character set at a height and width, realised once per document.
  const RealizedFont& ScreenFont(std::int32_t height, std::int32_t width);
  // The outline commands of the text at the pen in 1/1000 em; the pen's
  // end as result. Without `place` the points are written as they are and
  // the outlines filled; with it (six numbers of a matrix) each point is
  // written through that matrix and the path is left open.
  int OutlineString(const std::vector<int>& advances, const std::u16string& text, bool glyphMode, double scale,
                    const double* place);
  void WriteDash(std::uint8_t style, double width, bool continued);
  // The rectangle around every point of any page, in the numbers of the
  // matrix in force, with "re".
  void AppendPageCover();
  void State(bool stroke, bool fill);
  void Paint(bool stroke, bool fill);
  void Point2(std::int64_t x, std::int64_t y);
  void PointScaled(const PointF& p);
  void PointRounded(const PointF& p);
  // The curves of arc points (first point, then three per curve), each
  // followed by "c"; the points rounded to whole units or scaled.
  void Curves(const std::vector<PointF>& points, bool rounded);
  // Opens a filled rectangle: "q" and the fill colour; false when the
  // colour is white and white is transparent.
  bool BeginFill(COLORREF colour);
  // The arc of the box from the radial through `start` to the one through
  // `end` in the DC's direction, in output space; empty when it fails.
  std::vector<PointF> ArcOfBox(const Rect& box, Point start, Point end);

  // Keeps the path of an open bracket aside while other operators are
  // written, and puts it back behind them.
  class PathAside;

  TPxPDFDeviceWorkBuffer buffer_;
  TStream* output_ = nullptr;
  bool outputOpen_ = false;
  int state_ = 0;  // 0 nothing open, 1 text object, 2 path and graphics state
  bool pathPending_ = false;
  bool needMove_ = true;
  Point current_;
  Point subpathStart_;
  bool subpathKnown_ = false;
  bool suppressState_ = false;
  bool dashActive_ = false;
  bool exclusion_ = false;
  bool pathMarked_ = false;  // the buffer's mark stands where the bracket's path began
  // Text.
  std::int64_t lastTdX_ = 0, lastTdY_ = 0;
  bool perCharacter_ = false;
  bool splitRun_ = false;
  bool exactBySet_ = false;  // exact positioning in force for the run being written
  struct ScreenFontKey {
    std::string face;
    std::int32_t weight, height, width;
    std::uint8_t italic, charSet;
    auto operator<=>(const ScreenFontKey&) const = default;
  };
  std::map<ScreenFontKey, RealizedFont> screenFonts_;
};

}  // namespace plenor
