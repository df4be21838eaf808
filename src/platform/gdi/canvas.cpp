/*
 * Turns pen, brush and font objects into the logical objects a device context draws with, and
 * forwards canvas calls to that context. Shape, line and text calls first run the Require helpers
 * they need: these build the wanted object through Handle(), select it if the context holds a
 * different one, and set the colours and modes that go with it. The objects announce edits through
 * Changed(), but the helpers rely on comparing values, not on those notifications. The pen
 * position is kept by the context alone.
 */
#include "platform/gdi/canvas.h"

#include "platform/codepage/codepage.h"

namespace plenor {

int PenModeToRop2(TPenMode mode) {
  // Indexed by the mode's ordinal, so the entries must stay in the order of TPenMode: pmCopy is 4
  // and picks R2_COPYPEN.
  static constexpr int table[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                                  R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                                  R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                                  R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
  return mode >= pmBlack && mode <= pmNotXor ? table[mode] : R2_COPYPEN;
}

// --- TPen ----------------------------------------------------------------------

LogPen TPen::Handle() const {
  // A pen taken through SetHandle is returned whole, since colour, width and style cannot express
  // its ends and joins.
  if (handle_) return custom_;
  static constexpr std::uint32_t styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT,
                                             PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  return LogPen{styles[style_], width_, ColorToRGB(color_)};
}

void TPen::SetHandle(const LogPen& pen) {
  custom_ = pen;
  handle_ = true;
  color_ = TColor(pen.color & 0xFFFFFF);
  width_ = pen.width;
  Changed();
}

// Copies the custom pen along with the plain fields. OnChange is not copied: this pen's own
// handler is told, even if nothing differed.
void TPen::Assign(const TPen& other) {
  color_ = other.color_;
  width_ = other.width_;
  style_ = other.style_;
  mode_ = other.mode_;
  handle_ = other.handle_;
  custom_ = other.custom_;
  Changed();
}

// --- TBrush --------------------------------------------------------------------

void TBrush::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  // A clear brush that is given a colour becomes solid, as the class
  // library's brush does.
  if (style_ == bsClear) style_ = bsSolid;
  Changed();
}

void TBrush::SetStyle(TBrushStyle v) {
  if (style_ == v) return;
  style_ = v;
  Changed();
}

LogBrush TBrush::Handle() const {
  switch (style_) {
    case bsSolid: return {BS_SOLID, ColorToRGB(color_), 0};
    case bsClear: return {BS_NULL, ColorToRGB(color_), 0};
    // The hatch styles follow the order of the HS_ values, so the offset from bsHorizontal
    // converts them: bsVertical is 3, less 2 gives HS_VERTICAL, 1.
    default: return {BS_HATCHED, ColorToRGB(color_), int(style_) - int(bsHorizontal) + HS_HORIZONTAL};
  }
}

void TBrush::Assign(const TBrush& other) {
  color_ = other.color_;
  style_ = other.style_;
  Changed();
}

// --- TFont ---------------------------------------------------------------------

TFont::TFont() = default;

void TFont::SetName(std::string_view v) {
  if (name_ == v) return;
  name_ = std::string(v);
  Changed();
}

// A negative height means the em size, hence the sign change: -11 at 96 per inch is 8.25 points,
// rounded to 8.
int TFont::Size() const { return -MulDiv(height_, 72, pixelsPerInch_); }

// 8 points at 96 per inch are 10.67, rounded to 11 and stored as -11.
void TFont::SetSize(int points) { SetHeight(-MulDiv(points, pixelsPerInch_, 72)); }

void TFont::SetHeight(int v) {
  if (height_ == v) return;
  height_ = v;
  Changed();
}

void TFont::SetStyle(TFontStyles v) {
  if (style_ == v) return;
  style_ = v;
  // Drops the exact weight taken from a logical font, so that Handle() derives bold or normal from
  // the new style.
  weight_ = 0;
  Changed();
}

void TFont::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  Changed();
}

void TFont::SetCharset(std::uint8_t v) {
  if (charset_ == v) return;
  charset_ = v;
  Changed();
}

void TFont::SetPitch(TFontPitch v) {
  if (pitch_ == v) return;
  pitch_ = v;
  Changed();
}

void TFont::SetOrientation(int v) {
  if (orientation_ == v) return;
  orientation_ = v;
  Changed();
}

LogFont TFont::Handle() const {
  LogFont lf;
  lf.lfHeight = height_;
  lf.lfEscapement = lf.lfOrientation = orientation_;
  // A weight from SetHandle survives the round trip, 600 staying 600; with 0 the bold flag chooses
  // between 700 and 400.
  lf.lfWeight = weight_ ? weight_ : ((style_ & fsBold) ? FW_BOLD : FW_NORMAL);
  lf.lfItalic = (style_ & fsItalic) ? 1 : 0;
  lf.lfUnderline = (style_ & fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = (style_ & fsStrikeOut) ? 1 : 0;
  lf.lfCharSet = charset_;
  lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  lf.lfFaceName = AnsiToWide(name_).substr(0, LF_FACESIZE - 1);
  return lf;
}

void TFont::SetHandle(const LogFont& lf) {
  name_ = WideToAnsi(lf.lfFaceName);
  height_ = lf.lfHeight;
  orientation_ = lf.lfEscapement;
  style_ = (lf.lfWeight >= FW_SEMIBOLD ? fsBold : 0) | (lf.lfItalic ? fsItalic : 0) |
           (lf.lfUnderline ? fsUnderline : 0) | (lf.lfStrikeOut ? fsStrikeOut : 0);
  weight_ = lf.lfWeight;
  charset_ = lf.lfCharSet;
  const int pitch = lf.lfPitchAndFamily & 0x03;
  pitch_ = pitch == FIXED_PITCH ? fpFixed : pitch == VARIABLE_PITCH ? fpVariable : fpDefault;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  style_ = other.style_;
  color_ = other.color_;
  charset_ = other.charset_;
  pitch_ = other.pitch_;
  orientation_ = other.orientation_;
  weight_ = other.weight_;
  // The resolution comes along, so Size() gives the same points as the source font.
  pixelsPerInch_ = other.pixelsPerInch_;
  Changed();
}

// --- TCanvas -------------------------------------------------------------------

TCanvas::TCanvas(DeviceContext& dc) : dc_(dc) { font_.SetPixelsPerInch(dc.FontPixelsPerInch()); }

void TCanvas::RequirePen() {
  const LogPen pen = pen_.Handle();
  if (!(dc_.CurrentPen() == pen)) dc_.SelectPen(pen);
  const int rop = PenModeToRop2(pen_.Mode());
  if (dc_.GetROP2() != rop) dc_.SetROP2(rop);
}

void TCanvas::RequireBrush() {
  const LogBrush brush = brush_.Handle();
  if (!(dc_.CurrentBrush() == brush)) dc_.SelectBrush(brush);
  // Background colour and mode are not part of LogBrush, so they are set even when the selected
  // brush already matches.
  dc_.SetBkColor(ColorToRGB(brush_.Color()));
  dc_.SetBkMode(brush_.Style() == bsSolid ? OPAQUE : TRANSPARENT);
}

void TCanvas::RequireFont() {
  const LogFont font = font_.Handle();
  if (!(dc_.CurrentFont() == font)) dc_.SelectFont(font);
  dc_.SetTextColor(ColorToRGB(font_.Color()));
}

void TCanvas::MoveTo(int x, int y) { dc_.MoveToEx(x, y); }

void TCanvas::LineTo(int x, int y) {
  RequirePen();
  // Lines need the brush too: GDI paints the gaps of a styled pen in the background colour when
  // the background mode is opaque.
  RequireBrush();
  dc_.LineTo(x, y);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  RequirePen();
  RequireBrush();
  dc_.Rectangle(x1, y1, x2, y2);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  RequirePen();
  RequireBrush();
  dc_.Ellipse(x1, y1, x2, y2);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  RequirePen();
  RequireBrush();
  dc_.RoundRect(x1, y1, x2, y2, x3, y3);
}

void TCanvas::Polygon(std::span<const Point> points) {
  RequirePen();
  RequireBrush();
  dc_.Polygon(points);
}

void TCanvas::Polyline(std::span<const Point> points) {
  RequirePen();
  RequireBrush();
  dc_.Polyline(points);
}

void TCanvas::PolyBezier(std::span<const Point> points) {
  RequirePen();
  RequireBrush();
  dc_.PolyBezier(points);
}

void TCanvas::FillRect(const Rect& r) {
  RequireBrush();
  dc_.FillRect(r, brush_.Handle());
}

void TCanvas::FrameRect(const Rect& r) {
  RequireBrush();
  const Rect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
               std::max(r.top, r.bottom)};
  if (n.IsEmpty()) return;
  const LogBrush brush = brush_.Handle();
  // The side strips leave out the rows of the top and bottom strips, so no corner is filled twice.
  // For (0, 0, 10, 5) that is rows 0 and 4, then columns 0 and 9 over rows 1 to 3.
  dc_.FillRect({n.left, n.top, n.right, n.top + 1}, brush);
  dc_.FillRect({n.left, n.bottom - 1, n.right, n.bottom}, brush);
  dc_.FillRect({n.left, n.top + 1, n.left + 1, n.bottom - 1}, brush);
  dc_.FillRect({n.right - 1, n.top + 1, n.right, n.bottom - 1}, brush);
}

void TCanvas::TextOut(int x, int y, std::u16string_view text) {
  RequireFont();
  RequireBrush();
  dc_.ExtTextOutW(x, y, TextFlags, nullptr, text);
  // Only x advances, by the measured width, so output at PenPos() continues the same line.
  MoveTo(x + TextWidth(text), y);
}

void TCanvas::TextOut(int x, int y, std::string_view ansiText) { TextOut(x, y, AnsiToWide(ansiText)); }

void TCanvas::TextRect(const Rect& r, int x, int y, std::u16string_view text) {
  RequireFont();
  RequireBrush();
  std::uint32_t options = ETO_CLIPPED | TextFlags;
  // With ETO_OPAQUE all of r is filled in the background colour, which RequireBrush has just taken
  // from the brush.
  if (brush_.Style() != bsClear) options |= ETO_OPAQUE;
  dc_.ExtTextOutW(x, y, options, &r, text);
}

Size TCanvas::TextExtent(std::u16string_view text) {
  RequireFont();
  return dc_.GetTextExtentPoint32W(text);
}

void TCanvas::Draw(int x, int y, const Dib& dib) {
  StretchDraw({x, y, x + dib.Width(), y + dib.Height()}, dib);
}

void TCanvas::StretchDraw(const Rect& r, const Dib& dib) {
  dc_.StretchDIBits(r.left, r.top, r.Width(), r.Height(), 0, 0, dib.Width(), dib.Height(), dib.bits, dib.info);
}

}  // namespace plenor
