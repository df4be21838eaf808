// The page-content writer's text: text objects with one run each, spacing
// corrections, clip and background boxes, underline and strike-out, links,
// and text drawn as glyph outlines.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "pdf/content_writer.h"
#include "platform/codepage/ascii_case.h"
#include "platform/codepage/charset.h"
#include "platform/codepage/codepage.h"
#include "platform/fonts/realized_font.h"

namespace plenor {

namespace {

constexpr std::uint32_t kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10;

bool DoubleByteCharset(int charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

// The character set of a character's script; 0 for the others.
int ScriptCharset(char16_t c) {
  if (c < 0x0391) return 0;
  if (c >= 0x0590 && c <= 0x05FF) return 177;
  if ((c >= 0x3200 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FFF) ||
      (c >= 0xFE30 && c <= 0xFE4F))
    return 128;
  if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7A3)) return 129;
  if (c >= 0x0E00 && c <= 0x0E7F) return 222;
  if ((c >= 0x3002 && c <= 0x300D) || (c >= 0x3041 && c <= 0x3093) || (c >= 0x30A1 && c <= 0x30F6)) return 134;
  if (c >= 0x0391 && c <= 0x03C9) return 161;
  if (c >= 0x0600 && c <= 0x06FF) return 178;
  if (c >= 0x0400 && c <= 0x052F) return 204;
  return 0;
}

// The DC's logical font as the font service takes it.
LogFont ServiceFont(const TPxDCStackEntry& t, std::int32_t height, std::int32_t width) {
  LogFont f;
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfWeight = t.font.weight;
  f.lfItalic = t.font.italic;
  f.lfCharSet = t.font.charSet;
  f.lfFaceName = AnsiToWide(t.longFaceName, kCodePageWestern);
  return f;
}

// Rounded, halves to even; values of hostile records are held within what
// an integer of the page can be.
std::int64_t RoundHalfEven(double v) {
  constexpr double kLimit = 1e15;
  if (!(v > -kLimit)) return -std::int64_t(kLimit);
  if (v > kLimit) return std::int64_t(kLimit);
  return std::int64_t(std::nearbyint(v));
}

int ToInt(std::int64_t v) { return int(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

// Truncated toward zero and held within an int (NaN as the lowest); no
// library call, as it runs for every character.
int ToInt(double v) {
  if (!(v > double(INT32_MIN))) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return int(v);
}

// Truncated toward zero and held as RoundHalfEven holds its values.
std::int64_t Truncated(double v) {
  constexpr double kLimit = 1e15;
  if (!(v > -kLimit)) return -std::int64_t(kLimit);
  if (v > kLimit) return std::int64_t(kLimit);
  return std::int64_t(v);
}

// Half a dot of the 600-dpi reference device that pages are recorded on,
// in points, with room for the rounding noise of the sums that reach it.
constexpr double kHalfReferenceDot = 72.0 / 600 / 2 * (1 + 1e-9);

}  // namespace

double TPxGenericPSDevice::CidDriftTolerance(double fs, double scale) {
  // The drift a glyph of a CID run may carry before it gets a correction
  // of its own, in thousandths of the size: half a reference dot. The
  // record's advances are whole units rounded from the layout's places
  // (a pitch of 44.5 gives 44 and 45 in turn); a glyph within half a dot
  // of its place shows no difference, and numbers that only repeat that
  // rounding would be most of the run's bytes. An unknown scale of the
  // page allows no drift.
  const TPxMatrix& m = dcStack_->CurrentMatrix();
  const double pointsPerUnit = std::min(std::hypot(m.a, m.b), std::hypot(m.c, m.d));
  const double tolerance = kHalfReferenceDot / pointsPerUnit * 1000 / std::max(1.0, fs) / (scale != 0 ? scale : 1);
  return std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0;
}

// --- Font hooks: the content writer's own answers --------------------------------

void TPxGenericPSDevice::SelectFont(TPxPDFDeviceWorkBuffer*, double) {}

void TPxGenericPSDevice::FontAscent(double, double& ascent, double& height) { ascent = height = 10; }

double TPxGenericPSDevice::TextWidth8(std::string_view, double) { return 100; }

double TPxGenericPSDevice::TextWidth16(std::u16string_view, double) { return 100; }

bool TPxGenericPSDevice::CharPositions8(std::string_view, int, std::vector<double>&) { return false; }

bool TPxGenericPSDevice::CharPositions16(std::u16string_view, int, std::vector<double>&) { return false; }

std::string TPxGenericPSDevice::WideToBytes(std::u16string_view text) { return WideToAnsi(text, kCodePageWestern); }

int TPxGenericPSDevice::MapGlyph(char16_t, int glyph, int&) { return glyph; }

const RealizedFont& TPxGenericPSDevice::ScreenFont(std::int32_t height, std::int32_t width) {
  const TPxDCStackEntry& t = dcStack_->Top();
  ScreenFontKey key{t.longFaceName, t.font.weight, height, width, t.font.italic, t.font.charSet};
  auto found = screenFonts_.find(key);
  if (found == screenFonts_.end())
    found = screenFonts_.emplace(std::move(key), RealizedFont(ServiceFont(t, height, width))).first;
  return found->second;
}

// --- Text objects --------------------------------------------------------------

void TPxGenericPSDevice::BeginText(std::int64_t x, std::int64_t y) {
  if (!outputOpen_) EnsureOutput();
  const TPxMatrix tm = dcStack_->TextMatrix();
  const bool rotated = textRotated_;
  const double aspect = dcStack_->Aspect();
  if (state_ == 2) {
    FinishPendingPath();
    state_ = 0;
  }
  if (state_ == 1 && (transformChanged_ || rotated || aspect != 1 || perCharacter_)) EndText();
  if (state_ != 1) {
    if (transformChanged_) WriteMatrix();
    buffer_.AppendText("\nBT ");
    state_ = 1;
    fontChanged_ = true;
    lastTdX_ = lastTdY_ = 0;
    if (TPxGraphicState* g = TopGraphicState()) g->rewriteFont = true;
  }
  if (!fontChanged_ && !rotated && !dcStack_->Mirrored() && aspect == 1 && !perCharacter_) return;
  double m[6] = {tm.a, tm.b, tm.c, dcStack_->Mirrored() ? -tm.d : tm.d, 0, 0};
  if (rotated || perCharacter_) {
    m[4] = double(x) / buffer_.Divisor();
    m[5] = double(FlipY(y)) / buffer_.Divisor();
  }
  m[0] *= aspect;
  if (perCharacter_) {
    m[0] -= 0.15;
    m[2] += 0.15;
  }
  buffer_.AppendNumbers(m, 4);
  buffer_.AppendText(" Tm\n");
  fontChanged_ = false;
  lastTdX_ = lastTdY_ = 0;
}

void TPxGenericPSDevice::DrawTextLine(double x1, double y1, double x2, double y2, double size) {
  EndText();
  if (dashActive_) buffer_.AppendText("[] 0 d");
  buffer_.AppendText(" q ");
  buffer_.AppendColour(dcStack_->Top().textColour, slots_[kTextSlot], kStrokeColour);
  buffer_.AppendFloat(3, false, size / 12 / buffer_.Divisor());
  buffer_.AppendText("w ");
  buffer_.AppendScaled(x1);
  buffer_.AppendScaled(FlipYF(y1));
  buffer_.AppendText("m ");
  buffer_.AppendScaled(x2);
  buffer_.AppendScaled(FlipYF(y2));
  buffer_.AppendText("l s Q ");
  if (TPxGraphicState* g = TopGraphicState()) g->rewriteStroke = true;
}

void TPxGenericPSDevice::TextOut(const TPxTextOut& text) {
  TPxDCStackEntry& t = dcStack_->Top();
  if (state_ == 1 && t.textMatrixDirty) EndText();
  const bool glyphIndices = (text.options & kEtoGlyphIndex) != 0;
  if (AsciiSameText(t.faceName, "WingDings") && t.font.charSet != 2) {
    t.font.charSet = 2;
    GlyphPathText(text.x, text.y, glyphIndices, text.advances, text.text8, text.text16, text.wide);
    t.font.charSet = 0;
    return;
  }
  if (Modes.Has(wpTextAsGlyphs) || pathDepth_ > 0 || glyphIndices) {
    GlyphPathText(text.x, text.y, glyphIndices, text.advances, text.text8, text.text16, text.wide);
    return;
  }
  if (text.wide && text.text16.size() == 1 && text.text16[0] < 32) return;
  const std::uint8_t savedCharset = t.font.charSet;
  if (ForcedCharset != 0) t.font.charSet = std::uint8_t(ForcedCharset);
  if (text.wide && (t.font.charSet == 0 || t.font.charSet == 1) && !splitRun_) {
    int chosen = 0;
    for (char16_t c : text.text16) {
      const int set = ScriptCharset(c);
      if (set == 0) continue;
      if (chosen != 0 && set != chosen) break;
      chosen = set;
    }
    if (chosen != 0) t.font.charSet = std::uint8_t(chosen);
  }
  // The advances of converted old metafiles are not to be trusted: each
  // printing character takes the width the font gives it.
  TPxTextOut measured;
  if (Modes.Has(wpInputIsWMFData) && !text.advances.empty()) {
    measured = text;
    const RealizedFont& font = ScreenFont(t.font.height, t.font.width);
    const std::size_t n = std::min(text.advances.size(), text.wide ? text.text16.size() : text.text8.size());
    for (std::size_t i = 0; i < n; ++i) {
      const std::u16string one =
          text.wide ? text.text16.substr(i, 1) : AnsiToWide(text.text8.substr(i, 1), CodePageOfCharset(t.font.charSet));
      if (!one.empty() && one[0] > 32) measured.advances[i] = font.TextExtent(one).cx;
    }
  }
  try {
    TextRun(measured.advances.empty() ? text : measured);
  } catch (...) {
    t.font.charSet = savedCharset;
    throw;
  }
  dcStack_->Top().font.charSet = savedCharset;
}

void TPxGenericPSDevice::TextRun(const TPxTextOut& text) {
  TPxDCStackEntry& t = dcStack_->Top();
  const int count = int(text.wide ? text.text16.size() : text.text8.size());
  const bool hasAdvances = !text.advances.empty() && int(text.advances.size()) >= count;
  SelectFont(nullptr, 0);

  // Italic without an italic face: each character skewed on its own.
  if (t.font.italic && hasAdvances && count > 0 && !perCharacter_ && !FontIsItalic()) {
    EndText();
    perCharacter_ = true;
    TPxTextOut one = text;
    std::int64_t x = text.x, clipLeft = text.clip.left;
    for (int i = 0; i < count; ++i) {
      one.x = ToInt(x + RoundHalfEven(std::abs(double(t.font.height)) / 10.0));
      one.clip.left = ToInt(clipLeft);
      one.advances = {text.advances[std::size_t(i)]};
      if (text.wide)
        one.text16 = text.text16.substr(std::size_t(i), 1);
      else
        one.text8 = text.text8.substr(std::size_t(i), 1);
      try {
        TextRun(one);
      } catch (...) {
        perCharacter_ = false;
        throw;
      }
      EndText();
      x += text.advances[std::size_t(i)];
      clipLeft += text.advances[std::size_t(i)];
    }
    perCharacter_ = false;
    return;
  }

  bool opaque = (text.options & kEtoOpaque) != 0;
  if (opaque && Modes.Has(wpWhiteBrushIsTransparent) &&
      (t.backgroundColour == 0xFFFFFF || t.backgroundColour == 0xFF000000))
    opaque = false;
  const bool right = (t.textAlignBits & kAlignRight) != 0, centre = (t.textAlignBits & kAlignCentre) != 0;
  const bool clip = (text.options & kEtoClipped) != 0 && !Modes.Has(wpNoTextRectClipping) && !right;
  if (count == 0) {
    if (opaque && text.clip.right != text.clip.left)
      FillRect(text.clip.left, text.clip.top, ToInt(std::int64_t(text.clip.right) - text.clip.left),
               ToInt(std::int64_t(text.clip.bottom) - text.clip.top), t.backgroundColour);
    return;
  }
  std::int64_t x = text.x, y = text.y;
  const bool updateCP = (t.textAlignBits & kAlignUpdateCP) != 0;
  if (updateCP) x = current_.x, y = current_.y;
  const bool doubleByte = DoubleByteCharset(t.font.charSet);

  std::u16string wide = text.text16;
  // The glyphs of `wide` looked up here, kept for the CID run below (the
  // font they were looked up in, and the text they belong to).
  std::vector<std::uint16_t> lookedUp;
  const RealizedFont* lookedUpIn = nullptr;
  std::u16string lookedUpFor;
  // Characters the font has no glyph for are drawn as outlines.
  if (!Modes.Has(wpDisableAutoGlyphs) && text.wide && hasAdvances) {
    std::u16string missing(wide.size(), u' ');
    bool any = false;
    if (CidMode != wpCIDOff || ((t.font.charSet == 0 || t.font.charSet == 1) && !splitRun_)) {
      if (AsciiSameText(t.faceName, "MS Sans Serif") || AsciiSameText(t.faceName, "Microsoft Sans Serif"))
        t.faceName = t.longFaceName = "Arial";
      if (AsciiSameText(t.faceName, "System")) t.faceName = t.longFaceName = "Courier New";
      const RealizedFont& screen = ScreenFont(-1000, 0);
      auto glyphs = screen.GlyphIndices(wide, GGI_MARK_NONEXISTING_GLYPHS);
      if (glyphs.size() < wide.size()) {
        GlyphLookupFailed("error 0 (" + std::to_string(wide.size()) + ")");
      } else {
        std::uint16_t blank = 0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
          // Surrogate halves name no glyph of their own.
          if (glyphs[i] == 0xFFFF || (wide[i] >= 0xD800 && wide[i] <= 0xDFFF)) {
            missing[i] = wide[i];
            wide[i] = u' ';
            if (!any) blank = screen.GlyphIndices(u" ", GGI_MARK_NONEXISTING_GLYPHS).at(0);
            glyphs[i] = blank;
            any = true;
          }
        }
        lookedUp = std::move(glyphs);
        lookedUpIn = &screen;
        lookedUpFor = wide;
      }
    } else if (t.font.charSet != 2) {
      const std::string bytes = WideToBytes(wide);
      if (bytes.size() == wide.size()) {
        for (std::size_t i = 0; i < wide.size(); ++i)
          if (bytes[i] == '?' && wide[i] != u'?') {
            missing[i] = wide[i];
            wide[i] = u' ';
            any = true;
          }
      }
    }
    if (any) GlyphPathText(int(x), int(y), false, text.advances, {}, missing, true);
  }

  bool exact = ExactPositioningOverride >= 0 ? ExactPositioningOverride == 1 : Modes.Has(wpExactTextPositioning);
  if (t.font.charSet == 2) {
    const std::string lower = AsciiLowerCase(t.faceName);
    if (lower.find("3 of 9") == std::string::npos && lower.find("barcode") == std::string::npos) exact = true;
  }

  // A leading character followed by a blank is placed on its own.
  if (!exact && text.wide && hasAdvances && !right && !centre && count > 3 && wide[0] != u' ' &&
      (wide[1] == u' ' || wide[1] == u'\t') && !perCharacter_) {
    TPxTextOut piece = text;
    piece.text16 = wide;
    piece.options &= ~kEtoOpaque;
    std::int64_t px = x;
    for (int i = 0; i < 2; ++i) {
      TPxTextOut one = piece;
      one.x = int(px);
      one.y = int(y);
      one.text16 = wide.substr(std::size_t(i), 1);
      one.advances = {text.advances[std::size_t(i)]};
      one.options &= ~kEtoClipped;
      if (one.text16[0] >= 32) TextRun(one);
      px += text.advances[std::size_t(i)];
    }
    TPxTextOut rest = piece;
    rest.x = int(px);
    rest.y = int(y);
    rest.text16 = wide.substr(2);
    rest.advances.assign(text.advances.begin() + 2, text.advances.end());
    TextRun(rest);
    return;
  }

  // Mixed text of a double-byte font: runs of its own characters and runs
  // of 8-bit characters in the fallback font, one after another.
  if (doubleByte && text.wide && hasAdvances && !splitRun_ &&
      std::any_of(wide.begin(), wide.end(), [](char16_t c) { return c <= 255; })) {
    std::int64_t px = x, py = y, total = 0;
    for (int i = 0; i < count; ++i) total += text.advances[std::size_t(i)];
    if (right || centre) {
      const std::int64_t move = right ? total : total / 2;
      const int esc = t.font.escapement;
      if (esc == 900 || esc == -2700)
        py -= move;
      else if (esc == 2700 || esc == -900)
        py += move;
      else if (esc == 1800)
        px += move;
      else
        px -= move;
    }
    const TPxDCStackEntry saved = t;
    const int savedExact = ExactPositioningOverride;
    splitRun_ = true;
    auto restore = [&] {
      TPxDCStackEntry& top = dcStack_->Top();
      top.faceName = saved.faceName;
      top.longFaceName = saved.longFaceName;
      top.font.charSet = saved.font.charSet;
      top.textAlignBits = saved.textAlignBits;
      ExactPositioningOverride = savedExact;
      splitRun_ = false;
    };
    try {
      for (std::size_t start = 0; start < wide.size();) {
        const bool high = wide[start] > 255;
        std::size_t end = start;
        std::int64_t advance = 0;
        while (end < wide.size() && (wide[end] > 255) == high) advance += text.advances[end++];
        TPxTextOut piece = text;
        piece.x = ToInt(px);
        piece.y = ToInt(py);
        piece.text16 = wide.substr(start, end - start);
        piece.advances.assign(text.advances.begin() + long(start), text.advances.begin() + long(end));
        TPxDCStackEntry& top = dcStack_->Top();
        top.textAlignBits = std::uint8_t(saved.textAlignBits & (kAlignBottom | kAlignBaseline));
        top.faceName = high ? saved.faceName : FallbackFontName;
        top.longFaceName = high ? saved.longFaceName : FallbackFontName;
        top.font.charSet = high ? saved.font.charSet : 1;
        ExactPositioningOverride = high ? savedExact : 1;
        TextRun(piece);
        switch (saved.font.escapement) {
          case 900: py -= advance; break;
          case 1800: px -= advance; break;
          case 2700: py += advance; break;
          default: px += advance; break;
        }
        start = end;
      }
    } catch (...) {
      restore();
      throw;
    }
    restore();
    return;
  }

  std::string s = text.wide ? WideToBytes(wide) : text.text8;
  const double fs = std::abs(double(t.font.height));
  double asc = 0, ht = 0;
  FontAscent(fs, asc, ht);

  // Horizontal scale of a font with a set width.
  double scale = 0;
  if (t.font.width != 0 && !doubleByte) {
    if (t.font.charSet == 2) {
      const double w = FontAvgWidth() * fs / 1000;
      scale = w == 0 ? 0 : std::abs(t.font.width / w);
    } else {
      const RealizedFont& natural = ScreenFont(t.font.height, 0);
      const TextMetric& m = natural.Metrics();
      if (m.tmAveCharWidth != 0 && m.tmHeight != 0)
        scale = std::abs((double(t.font.width) / m.tmAveCharWidth) / (std::abs(double(t.font.height)) / m.tmHeight));
      if (t.font.weight > 699) scale /= 1.15;
      if (scale == 0) scale = 1;
    }
    if (scale == 1) scale = 0;
  }
  if (scale != 0) exact = false;
  exactBySet_ = exact;

  const bool oneBytePerChar = int(s.size()) == count;
  const bool dropFinalBlank = oneBytePerChar && count > 1 && !right && !centre && !updateCP && s.back() == ' ';
  std::int64_t W = 0;
  if (hasAdvances)
    for (int i = 0; i < count - (dropFinalBlank ? 1 : 0); ++i) W += text.advances[std::size_t(i)];
  const double aspect = dcStack_->Aspect();
  // A CID run with advances places its glyphs itself (below): its natural
  // width gives only a run whose advances sum to 0 its width.
  const bool cidPlaced = CidMode != wpCIDOff && FontIsCID() && text.wide && hasAdvances;
  double N = 0;
  if ((doubleByte || exact) && W != 0) {
    N = double(W);
  } else if (FontIsBase14() && W != 0) {
    N = double(W);
  } else if (W == 0 || !cidPlaced) {
    N = text.wide ? TextWidth16(std::u16string_view(wide).substr(0, wide.size() - (dropFinalBlank ? 1 : 0)), fs)
                  : TextWidth8(std::string_view(s).substr(0, s.size() - (dropFinalBlank ? 1 : 0)), fs);
    if (scale != 0) N *= scale;
    N = double(RoundHalfEven(N * aspect));
  }
  if (W == 0) W = RoundHalfEven(N);

  const std::int64_t e = right ? -W : centre ? -(W / 2) : 0;
  if (updateCP) {
    current_ = {int(t.font.escapement == 1800 || right || centre ? x - W : x + W), int(y)};
  }
  const bool baseline = (t.textAlignBits & kAlignBaseline) == kAlignBaseline;
  const bool bottom = !baseline && (t.textAlignBits & kAlignBottom) != 0;
  Rect box;
  // In 64 bits: a record's rectangle may span the whole integer range.
  if (std::int64_t(text.clip.right) - text.clip.left > 1 || std::int64_t(text.clip.bottom) - text.clip.top > 1) {
    box = text.clip;
  } else {
    box.left = int(x + e);
    box.right = int(x + e + W);
    if (baseline)
      box.top = ToInt(double(y) - 4 * ht / 5), box.bottom = ToInt(double(y) + ht / 5);
    else if (bottom)
      box.top = ToInt(double(y) - ht), box.bottom = int(y);
    else
      box.top = int(y), box.bottom = ToInt(double(y) + ht);
  }
  // The baseline's distance below the reference point.
  const double down = baseline ? 0 : bottom ? asc - ht : asc;
  const double d = dcStack_->YAxisUp() ? -down : down;

  // Underline and strike-out in the turned frame of the text: u along the
  // baseline, v below it.
  dcStack_->TextMatrix();
  const bool rotated = textRotated_;
  const double cosA = std::cos(textAngle_), sinA = std::sin(textAngle_);
  auto frame = [&](double u, double v) {
    const double sign = dcStack_->YAxisUp() ? -1 : 1;
    return PointF{double(x) + u * cosA + v * sinA, double(y) + sign * (-u * sinA + v * cosA)};
  };

  ThumbnailTextBox(double(x + e), double(y), t.textColour, ht, double(W));

  bool clipOpen = false;
  if (clip && box.right != box.left) {
    BeginDrawing();
    buffer_.AppendText("q ");
    graphicStates_.push_back(graphicStates_.empty() ? TPxGraphicState{} : graphicStates_.back());
    if (opaque) buffer_.AppendColour(t.backgroundColour, slots_[kFillSlot], kFillColour);
    buffer_.AppendInt(box.left);
    buffer_.AppendInt(FlipY(box.top));
    buffer_.AppendInt(std::int64_t(box.right) - box.left);
    const std::int64_t h = std::int64_t(box.bottom) - box.top;
    buffer_.AppendInt(dcStack_->YAxisUp() ? h : -h);
    buffer_.AppendText(opaque ? "re W f " : "re W n ");
    if (opaque) TopGraphicState()->rewriteFill = true;
    clipOpen = true;
  } else if (opaque) {
    BeginDrawing();
    buffer_.AppendText("q ");
    buffer_.AppendColour(t.backgroundColour, slots_[kFillSlot], kFillColour);
    buffer_.AppendInt(box.left);
    buffer_.AppendInt(FlipY(box.top));
    buffer_.AppendInt(std::max<std::int64_t>(std::int64_t(box.right) - box.left, W));
    const std::int64_t h = std::int64_t(box.bottom) - box.top;
    buffer_.AppendInt(dcStack_->YAxisUp() ? h : -h);
    buffer_.AppendText("re f Q ");
  }
  if (doubleByte) scale = 0.8;

  // A lone WingDings bullet or unknown mark is written as the bullet of
  // Arial, the round bullet at twice the size; the face comes back below.
  double size = fs;
  const std::string savedFace = t.faceName, savedLongFace = t.longFaceName;
  const std::uint8_t savedSet = t.font.charSet;
  const bool bullet = count == 1 && s.size() == 1 && AsciiSameText(t.faceName, "WingDings") &&
                      (s[0] == 'l' || s[0] == '?' || std::uint8_t(s[0]) == 0x9F);
  if (bullet) {
    if (s[0] == 'l') size *= 2;
    s = "\x95";
    wide = u"\u2022";
    t.faceName = t.longFaceName = "Arial";
    t.font.charSet = 1;
    SelectFont(nullptr, 0);
  }
  struct FaceBack {
    TPxDCStack& stack;
    bool on;
    const std::string& face;
    const std::string& longFace;
    std::uint8_t set;
    ~FaceBack() {
      if (!on) return;
      stack.Top().faceName = face;
      stack.Top().longFaceName = longFace;
      stack.Top().font.charSet = set;
    }
  } faceBack{*dcStack_, bullet, savedFace, savedLongFace, savedSet};

  // Spacing corrections that stretch the font's natural width to W; a
  // CID run places its glyphs by a spacing of its own (below).
  const bool cidRun = CidMode != wpCIDOff && FontIsCID() && text.wide && hasAdvances;
  t.horizontalScale = scale;
  t.charSpacing = t.wordSpacing = 0;
  const int divisor = buffer_.Divisor();
  if (!(scale != 0 || count < 2 || N == double(W) || exact || Modes.Has(wpDontAdjustTextSpacing) || doubleByte ||
        cidRun)) {
    int blanks = 0;
    for (std::size_t i = 0; i + (updateCP ? 0 : 1) < s.size(); ++i)
      if (s[i] == ' ') ++blanks;
    double D = double(W) - N;
    // Turned text too: its words must end where the record puts them.
    if (blanks > 0) {
      const double sw = TextWidth8(" ", fs);
      if (D / blanks + sw / 2 >= 0) {
        t.wordSpacing = D / blanks / divisor;
        D = 0;
      } else {
        t.wordSpacing = -sw / 2 / divisor;
        D += blanks * sw / 2;
      }
      --blanks;
    }
    if (D != 0 && count - blanks - 1 > 0)
      t.charSpacing = std::max(D / (count - blanks - 1) / divisor, -fs / 5 / divisor);
    const TPxMatrix& m = dcStack_->CurrentMatrix();
    const double r = m.a != 0 ? std::abs(m.d / m.a) : 0;
    if (r > 1) {
      t.wordSpacing /= r;
      if (std::abs(t.wordSpacing) < 0.9) t.wordSpacing = 0;
      t.charSpacing /= r;
    }
  }

  const Point a = dcStack_->DeviceToPage(double(x + e), double(y - fs));
  const Point b = dcStack_->DeviceToPage(double(x + e + W), double(y));
  const Rect linkBox{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  if (s.starts_with("bookm://")) {
    AddLink(linkBox, s.substr(8), 1);
    if (clipOpen) PopGraphicState();
    return;
  }
  if (CreateAutoLinks && (s.starts_with("http://") || s.starts_with("https://"))) AddLink(linkBox, s, 0);

  // A CID run: the code and width of every glyph (which registers the
  // glyphs with the font); each glyph's advance in thousandths of the size
  // is the record's. Written as one array, the run gets the character
  // spacing of the mean difference between those advances and the
  // glyphs' widths, so that a glyph needs a correction of its own only
  // where the record departs from that even step (every glyph of a fixed
  // pitch font has the same difference).
  std::vector<int> cidCodes, cidWidths;
  std::vector<double> cidAdvances;
  bool perGlyph = false;
  if (cidRun) {
    const RealizedFont& screen = ScreenFont(-1000, 0);
    const auto glyphs = lookedUpIn == &screen && lookedUpFor == wide
                            ? std::move(lookedUp)
                            : screen.GlyphIndices(wide, GGI_MARK_NONEXISTING_GLYPHS);
    const int blankGlyph = screen.Face().GlyphIndex(u' ');
    perGlyph = count == 1;
    if (Modes.Has(wpTestIfWeHaveCID))
      for (auto g : glyphs)
        if (g == 0xFFFF) perGlyph = true;
    cidCodes.resize(wide.size());
    cidWidths.resize(wide.size());
    cidAdvances.resize(wide.size());
    double spread = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const double t1000 = double(text.advances[i]) * 1000 / std::max(1.0, fs) / (!perGlyph && scale != 0 ? scale : 1);
      int w = ToInt(t1000);
      const int glyph = glyphs[i] == 0xFFFF ? blankGlyph : glyphs[i];
      int code = MapGlyph(wide[i], glyph, w);
      if (CidMode != wpCIDCompressed)
        code = int(wide[i]);
      else if (code < 1)
        code = glyph;
      cidCodes[i] = code;
      cidWidths[i] = w;
      cidAdvances[i] = t1000;
      spread += t1000 - w;
    }
    // In text space, to the three decimals it is written with.
    if (!perGlyph) t.charSpacing = std::nearbyint(spread / double(count) * fs / divisor) / 1000;
  }

  SelectFont(&buffer_, size);
  const std::int64_t ty = FlipY(std::int64_t(y + d));
  std::int64_t tx = RoundHalfEven(double(x) / aspect) + e;
  if (rotated) {
    // The alignment's offsets run along the turned baseline and across it.
    const PointF origin = frame(double(e), down);
    BeginText(RoundHalfEven(origin.x / aspect), RoundHalfEven(origin.y));
  } else {
    BeginText(tx, y + std::int64_t(d));
  }
  if (rotated || perCharacter_) tx = 0;
  const std::int64_t py = rotated || perCharacter_ ? 0 : ty;
  auto offset = [&](std::int64_t px, std::int64_t qy) {
    buffer_.AppendInt(px - lastTdX_);
    buffer_.AppendInt(qy - lastTdY_);
    buffer_.AppendText("Td");
    lastTdX_ = px;
    lastTdY_ = qy;
  };
  // Codes as four hexadecimal digits each, gathered in `codes` from its
  // start and written a string at a time.
  static const char kHex[] = "0123456789ABCDEF";
  std::string codes(cidRun ? 4 * wide.size() + 8 : 0, '\0');
  char* const codesStart = codes.data();
  char* out = codesStart;
  auto hex4 = [&](int v) {
    out[0] = kHex[(v >> 12) & 15], out[1] = kHex[(v >> 8) & 15], out[2] = kHex[(v >> 4) & 15], out[3] = kHex[v & 15];
    out += 4;
  };
  auto writeCodes = [&](char last) {
    *out++ = last;
    buffer_.AppendText(std::string_view(codesStart, std::size_t(out - codesStart)));
    out = codesStart;
  };

  if (cidRun) {
    if (perGlyph) {
      std::int64_t px = tx;
      for (std::size_t i = 0; i < wide.size(); ++i) {
        offset(px, py);
        *out++ = '<';
        hex4(cidCodes[i]);
        writeCodes('>');
        buffer_.AppendText("Tj ");
        px += text.advances[i];
      }
    } else {
      // The spacing the reader applies: what the text state holds, as it
      // was written.
      const TPxGraphicState* g = TopGraphicState();
      const double spacing = std::nearbyint((g ? g->charSpacing : t.charSpacing) * 1000) / 1000;
      const double step = spacing * divisor * 1000 / std::max(1.0, fs);
      const double tolerance = CidDriftTolerance(fs, scale);
      offset(tx, py);
      buffer_.AppendText("[");
      bool open = false;
      double remainder = 0;
      for (std::size_t i = 0; i < wide.size(); ++i) {
        if (!open) *out++ = '<';
        open = true;
        hex4(cidCodes[i]);
        // k: how far the next glyph stands from the record's place.
        const double k = remainder + (cidWidths[i] + step - cidAdvances[i]);
        const std::int64_t hundredths = std::abs(k) > tolerance ? Truncated(k * 100) : 0;
        if (hundredths != 0 && i + 1 < wide.size()) {
          writeCodes('>');
          open = false;
          buffer_.AppendFloat(2, true, double(hundredths) / 100);
          remainder = k - double(hundredths) / 100;
        } else {
          remainder = k;
        }
      }
      if (open) writeCodes('>');
      buffer_.AppendText("]TJ ");
    }
  } else if ((doubleByte || (exact && count > 1)) && text.wide && hasAdvances) {
    std::int64_t px = tx;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      offset(px, py);
      buffer_.AppendText("(");
      buffer_.AppendEscaped(WideToBytes(wide.substr(i, 1)));
      buffer_.AppendText(")Tj ");
      px += text.advances[i];
    }
  } else {
    std::vector<double> widths;
    const int perMille = ToInt(1000 * (scale != 0 ? scale : 1));
    if (exact && hasAdvances && oneBytePerChar &&
        (text.wide ? CharPositions16(wide, perMille, widths) : CharPositions8(s, perMille, widths)) &&
        int(widths.size()) == count) {
      // Each glyph moved from its natural place to the record's, in
      // thousandths of the size.
      offset(tx, py);
      buffer_.AppendText("[");
      bool open = false;
      double remainder = 0;
      for (int i = 0; i < count; ++i) {
        if (!open) buffer_.AppendText("(");
        open = true;
        buffer_.AppendEscaped(std::string_view(s).substr(std::size_t(i), 1));
        const double wanted = double(text.advances[std::size_t(i)]) * 1000 / std::max(1.0, fs);
        const double k = remainder + widths[std::size_t(i)] - wanted;
        const std::int64_t kern = RoundHalfEven(k);
        remainder = k - double(kern);
        if (kern != 0 && i + 1 < count) {
          buffer_.AppendText(")");
          buffer_.AppendDigits(kern, false);
          open = false;
        }
      }
      buffer_.AppendText(open ? ")]TJ \n" : "]TJ \n");
    } else {
      offset(tx, py);
      buffer_.AppendText("(");
      buffer_.AppendEscaped(s);
      buffer_.AppendText(")Tj\n");
    }
  }
  if (text.wide)
    MarkGlyphs16(wide);
  else
    MarkGlyphs8(s);

  if (t.font.underline) {
    const double v = down * 1.12 + (rotated ? 0 : double(RoundHalfEven(fs / 7)));
    const PointF p1 = frame(double(e), v), p2 = frame(double(e + W), v);
    DrawTextLine(p1.x, p1.y, p2.x, p2.y, fs);
  }
  if (t.font.strikeOut) {
    // Half the ascent above the baseline.
    const PointF p1 = frame(double(e), down - asc / 2), p2 = frame(double(e + W), down - asc / 2);
    DrawTextLine(p1.x, p1.y, p2.x, p2.y, fs);
  }
  if (clipOpen) {
    EndText();
    PopGraphicState();
  }
}

// --- Glyph outlines --------------------------------------------------------------

int TPxGenericPSDevice::OutlineString(const std::vector<int>& advances, const std::u16string& text, bool glyphMode,
                                      double b, const double* place) {
  TPxDCStackEntry& t = dcStack_->Top();
  const std::int32_t height = t.font.height;
  const std::int32_t width = height == 0 ? 0 : ToInt(RoundHalfEven(t.font.width * 1000.0 / std::abs(double(height))));
  const RealizedFont& font = ScreenFont(-1000, width);
  const OutlineTextMetric otm = font.OutlineMetrics();
  const bool baseline = (t.textAlignBits & kAlignBaseline) == kAlignBaseline;
  const bool bottom = !baseline && (t.textAlignBits & kAlignBottom) != 0;
  // Outline units are 1/10 of the font's 1000 units; the baseline offset
  // moves them to the alignment's reference line.
  const std::int64_t o = baseline ? 0
                         : bottom ? RoundHalfEven(-otm.otmTextMetrics.tmDescent / 10.0)
                                  : -RoundHalfEven(otm.otmTextMetrics.tmAscent / 10.0);
  double pen = 0;
  auto point = [&](double px, double py) {
    const std::int64_t u = RoundHalfEven(0.1 * px + pen), v = RoundHalfEven(0.1 * py) + o;
    if (!place) {
      buffer_.AppendDigits(u, true);
      buffer_.AppendDigits(v, true);
      return;
    }
    buffer_.AppendFloat(2, false, place[0] * double(u) + place[2] * double(v) + place[4]);
    buffer_.AppendFloat(2, false, place[1] * double(u) + place[3] * double(v) + place[5]);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A surrogate pair is one character beyond the Basic Multilingual
    // Plane: one glyph, the advances of both code units.
    std::size_t units = 1;
    std::uint16_t glyph = glyphMode ? text[i] : font.Face().GlyphIndex(text[i]);
    if (!glyphMode && i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      glyph = font.Face().GlyphIndexOf(0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      units = 2;
    }
    const GlyphOutline outline = font.Outline(glyph);
    std::size_t p = 0;
    GlyphOutline::Point current;
    for (auto op : outline.ops) {
      switch (op) {
        case GlyphOutline::Op::Move:
          current = outline.points[p++];
          point(current.x, current.y);
          buffer_.AppendText("m ");
          break;
        case GlyphOutline::Op::Line:
          current = outline.points[p++];
          point(current.x, current.y);
          buffer_.AppendText("l ");
          break;
        case GlyphOutline::Op::Quad: {
          // The quadratic's exact cubic: controls two thirds of the way
          // from each end to the quadratic's control point.
          const auto q = outline.points[p], e = outline.points[p + 1];
          p += 2;
          point(current.x + 2.0 / 3 * (q.x - current.x), current.y + 2.0 / 3 * (q.y - current.y));
          point(e.x + 2.0 / 3 * (q.x - e.x), e.y + 2.0 / 3 * (q.y - e.y));
          point(e.x, e.y);
          buffer_.AppendText("c ");
          current = e;
          break;
        }
        case GlyphOutline::Op::Cubic:
          point(outline.points[p].x, outline.points[p].y);
          point(outline.points[p + 1].x, outline.points[p + 1].y);
          point(outline.points[p + 2].x, outline.points[p + 2].y);
          buffer_.AppendText("c ");
          current = outline.points[p + 2];
          p += 3;
          break;
      }
    }
    if (i < advances.size()) {
      for (std::size_t k = i; k < i + units && k < advances.size(); ++k) pen += advances[k] * (1 / b);
    } else {
      const int w = font.GlyphAdvance(glyph);
      pen += w == 0 ? 25 : 0.1 * w;
    }
    i += units - 1;
  }
  if (!place) buffer_.AppendText("f ");
  return ToInt(RoundHalfEven(pen));
}

void TPxGenericPSDevice::GlyphPathText(int x, int y, bool glyphMode, const std::vector<int>& advances,
                                       const std::string& text8, const std::u16string& text16, bool wide) {
  transformChanged_ = true;
  TPxDCStackEntry& t = dcStack_->Top();
  if (t.font.height > 0) t.font.height = -MulDiv(t.font.height, 4, 5);
  const double b = std::abs(t.font.height / 100.0);
  if (b == 0) return;
  double m[6] = {b, 0, 0, b, 0, 0};
  const int esc = t.font.escapement;
  if (esc != 0) {
    const double theta = esc / 3600.0 * 2 * std::numbers::pi;
    const double c = std::cos(theta), s = std::sin(theta);
    m[0] = b * c, m[1] = b * s, m[2] = -b * s, m[3] = b * c;
  }
  std::int64_t px = x, py = y;
  if (t.textAlignBits & kAlignUpdateCP) px = current_.x, py = current_.y;
  const bool right = (t.textAlignBits & kAlignRight) != 0, centre = (t.textAlignBits & kAlignCentre) != 0;
  if (right || centre) {
    std::int64_t total = 0;
    for (int a : advances) total += a;
    const std::int64_t move = right ? total : total / 2;
    if (esc == 900 || esc == -2700)
      py += move;
    else if (esc == 1800)
      px += move;
    else if (esc == 2700 || esc == -900)
      py -= move;
    else
      px -= move;
  }
  // Inside a path bracket the outlines join the bracket's path, placed in
  // the numbers of the matrix in force: the bracket's painting fills,
  // strokes or clips them, and no other operator may stand in a path.
  const bool inPath = pathDepth_ > 0;
  BeginDrawing();
  const std::u16string chars = wide ? text16 : AnsiToWide(text8, AnsiCodePage());
  for (int i = 0; i < 4; ++i) m[i] /= buffer_.Divisor();
  m[4] = double(px) / buffer_.Divisor();
  m[5] = double(FlipY(py)) / buffer_.Divisor();
  int advance = 0;
  if (inPath) {
    const std::size_t before = buffer_.Length();
    advance = OutlineString(advances, chars, glyphMode, b, m);
    if (buffer_.Length() != before) pathPending_ = true;
    needMove_ = true;
  } else {
    buffer_.AppendText("q ");
    buffer_.AppendNumbers(m, 5);
    buffer_.AppendText(" cm ");
    buffer_.AppendColour(t.textColour, slots_[kTextSlot], kFillColour);
    advance = OutlineString(advances, chars, glyphMode, b, nullptr);
    buffer_.AppendText("Q ");
    if (TPxGraphicState* g = TopGraphicState()) g->rewriteFill = true;
  }
  if (t.textAlignBits & kAlignUpdateCP) current_.x = ToInt(std::int64_t(current_.x) + advance);
}

}  // namespace plenor
