#pragma once
// A TCanvas-like wrapper over a device context, for code written against the
// class library's canvas: pen, brush and font objects with change
// notification, a pen position and the usual drawing calls.
//
// The canvas does not own its device context; the context must outlive it.
// Before each call it selects what changed of its pen, brush and font into
// the context, as the class library does: the pen's mode becomes the mix
// mode, the brush colour the background colour, a solid brush an opaque
// background and any other brush a transparent one, the font colour the
// text colour. Pen, brush and font keep their own OnChange handler for
// their owners; the canvas compares what it wants with what the context
// holds, so direct changes of the context (RestoreDC) are noticed too.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colors/colors.h"
#include "platform/fonts/log_font.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/dib.h"

namespace plenor {


enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot, pmMergeNotPen,
  pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;
enum TFontPitch { fpDefault, fpVariable, fpFixed };

// Mix mode of a pen mode.
int PenModeToRop2(TPenMode mode);

// Base of pen, brush and font: change notification.
class TGraphicsObject {
 public:
  std::function<void()> OnChange;
  // Increases on every change; lets a canvas see what it must reselect.
  unsigned Revision() const { return revision_; }

 protected:
  void Changed() {
    ++revision_;
    if (OnChange) OnChange();
  }

 private:
  unsigned revision_ = 0;
};

class TPen : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor v) { Set(color_, v); }
  int Width() const { return width_; }
  void SetWidth(int v) { Set(width_, v < 0 ? 0 : v); }
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle v) { Set(style_, v); }
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode v) { Set(mode_, v); }
  // The pen the device context gets. A pen set here (a geometric pen with
  // its own ends and joins) replaces colour, width and style until one of
  // them is set again.
  LogPen Handle() const;
  void SetHandle(const LogPen& pen);
  void Assign(const TPen& other);

 private:
  template <class T>
  void Set(T& field, T value) {
    if (field == value && !handle_) return;
    field = value;
    handle_ = false;
    Changed();
  }
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  bool handle_ = false;
  LogPen custom_;
};

class TBrush : public TGraphicsObject {
 public:
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle v);
  LogBrush Handle() const;
  void Assign(const TBrush& other);

 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

class TFont : public TGraphicsObject {
 public:
  // The font of a fresh canvas: "MS Sans Serif", 8 points, window text colour.
  TFont();
  const std::string& Name() const { return name_; }  // ANSI code page
  void SetName(std::string_view v);
  // Points, from and to Height through PixelsPerInch.
  int Size() const;
  void SetSize(int points);
  int Height() const { return height_; }
  void SetHeight(int v);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v);
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  std::uint8_t Charset() const { return charset_; }
  void SetCharset(std::uint8_t v);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch v);
  // Escapement and orientation in tenths of a degree.
  int Orientation() const { return orientation_; }
  void SetOrientation(int v);
  // Resolution for point sizes; a canvas sets its device's.
  int PixelsPerInch() const { return pixelsPerInch_; }
  void SetPixelsPerInch(int v) { pixelsPerInch_ = v > 0 ? v : 96; }
  LogFont Handle() const;
  // Takes a logical font (a rotated copy, say): name, height, style,
  // charset, pitch and orientation follow it.
  void SetHandle(const LogFont& font);
  void Assign(const TFont& other);

 private:
  std::string name_ = "MS Sans Serif";
  int height_ = -11;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
  std::uint8_t charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  int orientation_ = 0;
  int weight_ = 0;  // from a logical font; 0: from the style
  int pixelsPerInch_ = 96;
};

class TCanvas {
 public:
  explicit TCanvas(DeviceContext& dc);
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  DeviceContext& Handle() { return dc_; }
  TPen& Pen() { return pen_; }
  TBrush& Brush() { return brush_; }
  TFont& Font() { return font_; }
  Point PenPos() const { return dc_.GetCurrentPosition(); }
  void SetPenPos(Point p) { MoveTo(p.x, p.y); }
  // Options added to every text output (ETO_* flags).
  std::uint32_t TextFlags = 0;

  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const Rect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const Rect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Polygon(std::span<const Point> points);
  void Polyline(std::span<const Point> points);
  void PolyBezier(std::span<const Point> points);
  // Fills with the canvas brush; the pen and the mix mode play no part.
  void FillRect(const Rect& r);
  // A one-pixel frame in the brush.
  void FrameRect(const Rect& r);
  // Text at (x, y) in the font; the pen position moves to the text's end.
  void TextOut(int x, int y, std::u16string_view text);
  void TextOut(int x, int y, std::string_view ansiText);
  // Text clipped to r, on the brush colour unless the brush is clear.
  void TextRect(const Rect& r, int x, int y, std::u16string_view text);
  Size TextExtent(std::u16string_view text);
  int TextWidth(std::u16string_view text) { return TextExtent(text).cx; }
  int TextHeight(std::u16string_view text) { return TextExtent(text).cy; }
  // A bitmap at its own size, or stretched into r.
  void Draw(int x, int y, const Dib& dib);
  void StretchDraw(const Rect& r, const Dib& dib);
  COLORREF Pixel(int x, int y) const { return dc_.GetPixel(x, y); }
  void SetPixel(int x, int y, TColor color) { dc_.SetPixel(x, y, ColorToRGB(color)); }
  // The clip box in logical coordinates.
  Rect ClipRect() const { return dc_.GetClipBox(); }

 private:
  void RequirePen();
  void RequireBrush();
  void RequireFont();

  DeviceContext& dc_;
  TPen pen_;
  TBrush brush_;
  TFont font_;
};

}  // namespace plenor
