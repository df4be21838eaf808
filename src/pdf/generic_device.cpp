#include "pdf/generic_device.h"
#include "platform/codepage/ascii_case.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>

namespace plenor {

TPxGenericDevice::TPxGenericDevice()
    : objects_(std::make_unique<TPxGenericDeviceObjects>()), dcStack_(std::make_unique<TPxDCStack>(*this)) {
  Reset();
}

TPxGenericDevice::~TPxGenericDevice() = default;

void TPxGenericDevice::Reset() {
  numberDivisor_ = 1;
  breakExtra_ = breakCount_ = 0;
  dcStack_->Clear();
  objects_->ClearCreated();
  graphicStates_.clear();
  dcStack_->SetUnitsPerInch(XResolution, YResolution);
  dcStack_->SetDeviceResolution(XResolution, YResolution);
  dcStack_->SetBaseMatrix({72.0 / std::max(XResolution, 1), 0, 0, 72.0 / std::max(YResolution, 1), 0, 0});
  fontChanged_ = true;
}

bool TPxGenericDevice::BeginPlay(int, int, int, int) { return false; }
void TPxGenericDevice::EndPlay(bool) {}
void TPxGenericDevice::FlushPending() {}

int TPxGenericDevice::DrawImage(const TPxStretchBits&, double, double, double, double, bool) { return 0; }

int TPxGenericDevice::SaveDC() {
  const int level = dcStack_->Push();
  dcStack_->Top().yAxisUp = dcStack_->YAxisUp();
  return level;
}

int TPxGenericDevice::StatesToRestore(int level) {
  // States saved below the current one.
  const int saved = std::max(dcStack_->Level() - 1, 0);
  int pops = 0;
  if (level < 0)
    pops = level == std::numeric_limits<int>::min() ? saved + 1 : -level;
  else if (level > 0)
    pops = dcStack_->Level() - level;
  return pops >= 1 && pops <= saved ? pops : 0;
}

int TPxGenericDevice::RestoreDC(int level) {
  const int pops = StatesToRestore(level);
  if (pops == 0) return 0;
  dcStack_->Pop(pops);
  if (!dcStack_->Empty()) {
    TPxDCStackEntry& top = dcStack_->Top();
    dcStack_->SetYAxisUp(top.yAxisUp);
    top.matrixDirty = true;
    dcStack_->ApplyMapMode(top.mapMode);
  }
  fontChanged_ = true;
  transformChanged_ = true;
  return pops;
}

void TPxGenericDevice::BeginPath(int mode) {
  ++pathDepth_;
  pathMode_ = mode;
}

bool TPxGenericDevice::EndPath() {
  if (pathDepth_ > 1) {
    CloseFigure();
    --pathDepth_;
  } else if (pathDepth_ == 1) {
    pathDepth_ = 0;
    pathMode_ = 0;
  }
  return pathDepth_ > 0;
}

void TPxGenericDevice::CloseFigure() {}

// --- State records ------------------------------------------------------------

void TPxGenericDevice::Dirty() {
  dcStack_->Top().matrixDirty = true;
  transformChanged_ = true;
}

void TPxGenericDevice::Message(const std::string& text) {
  if (MessageSink)
    MessageSink(text);
  else
    std::cerr << text << '\n';
}

namespace {

template <class T>
T Store(T& field, T value, bool& changed) {
  const T old = field;
  changed = !(old == value);
  if (changed) field = value;
  return old;
}

// extent × num ÷ denom with a 64-bit product and truncation; false when
// the denominator is 0 or the result does not fit.
bool Scale(std::int32_t& extent, int num, int denom) {
  if (denom == 0) return false;
  const std::int64_t v = std::int64_t(extent) * num / denom;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  extent = std::int32_t(v);
  return true;
}

}  // namespace

Size TPxGenericDevice::SetWindowExt(int x, int y) {
  bool changed;
  const Size old = Store(dcStack_->Top().windowExt, Size{x, y}, changed);
  if (changed) Dirty();
  return old;
}

Point TPxGenericDevice::SetWindowOrg(int x, int y) {
  bool changed;
  const Point old = Store(dcStack_->Top().windowOrg, Point{x, y}, changed);
  if (changed) Dirty();
  return old;
}

Size TPxGenericDevice::SetViewportExt(int x, int y) {
  bool changed;
  const Size old = Store(dcStack_->Top().viewportExt, Size{x, y}, changed);
  if (changed) Dirty();
  return old;
}

Point TPxGenericDevice::SetViewportOrg(int x, int y) {
  bool changed;
  const Point old = Store(dcStack_->Top().viewportOrg, Point{x, y}, changed);
  if (changed) Dirty();
  return old;
}

bool TPxGenericDevice::ScaleViewportExt(int xNum, int xDenom, int yNum, int yDenom) {
  Size ext = dcStack_->Top().viewportExt;
  if (!Scale(ext.cx, xNum, xDenom) || !Scale(ext.cy, yNum, yDenom)) return false;
  dcStack_->Top().viewportExt = ext;
  Dirty();
  return true;
}

bool TPxGenericDevice::ScaleWindowExt(int xNum, int xDenom, int yNum, int yDenom) {
  Size ext = dcStack_->Top().windowExt;
  if (!Scale(ext.cx, xNum, xDenom) || !Scale(ext.cy, yNum, yDenom)) return false;
  dcStack_->Top().windowExt = ext;
  Dirty();
  return true;
}

int TPxGenericDevice::SetMapMode(int mode) {
  TPxDCStackEntry& top = dcStack_->Top();
  const int old = top.mapMode;
  if (mode == old) return old;
  top.mapMode = mode;
  dcStack_->ApplyMapMode(mode);
  Dirty();
  top.yAxisUp = dcStack_->YAxisUp();
  return old;
}

void TPxGenericDevice::SetWorldTransform(const TPxMatrix& m) {
  TPxDCStackEntry& top = dcStack_->Top();
  top.world = m;
  top.worldSet = true;
  Dirty();
}

void TPxGenericDevice::ModifyWorldTransform(const TPxMatrix& m, int mode) {
  TPxDCStackEntry& top = dcStack_->Top();
  switch (mode) {
    case MWT_IDENTITY:
      top.world = {};
      top.worldSet = false;
      break;
    case MWT_LEFTMULTIPLY:
      top.world = Multiply(m, top.world);
      top.worldSet = true;
      break;
    case MWT_RIGHTMULTIPLY:
      top.world = Multiply(top.world, m);
      top.worldSet = true;
      break;
    case MWT_SET:
      top.world = m;
      top.worldSet = true;
      break;
    default: return;
  }
  Dirty();
}

int TPxGenericDevice::SelectObject(int index) {
  TPxDCStackEntry& top = dcStack_->Top();
  TPxBasicGDIObject* object = objects_->Get(index);
  if (!object) return 0;
  switch (object->kind) {
    case kObjectFont: {
      const auto& font = static_cast<const TPxDvFont&>(*object);
      const int previous = top.selectedFont;
      if (font.faceName.empty()) return previous;
      if (font.font.escapement != top.font.escapement) top.textMatrixDirty = true;
      fontChanged_ = true;
      top.selectedFont = index;
      top.font = font.font;
      top.faceName = font.faceName.substr(0, 31);
      top.longFaceName = font.faceName.substr(0, 127);
      top.msSansSerif = AsciiSameText(font.faceName, "MS SANS SERIF");
      return previous;
    }
    case kObjectBrush: {
      const auto& brush = static_cast<const TPxDvBrush&>(*object);
      const int previous = top.selectedBrush;
      top.selectedBrush = index;
      top.brushStyle = brush.style;
      top.brushColour = brush.colour;
      top.brushHatch = brush.hatch;
      return previous;
    }
    case kObjectPen: {
      const auto& pen = static_cast<const TPxDvPen&>(*object);
      const int previous = top.selectedPen;
      top.selectedPen = index;
      top.penWidth = pen.width;
      top.penStyle = pen.style;
      top.penColour = pen.colour;
      top.penCap = pen.cap;
      top.penJoin = pen.join;
      if (TPxGraphicState* state = TopGraphicState()) state->rewriteStroke = true;
      return previous;
    }
    case kObjectPalette: {
      const int previous = top.selectedPalette;
      top.selectedPalette = index;
      return previous;
    }
    default: return 0;
  }
}

int TPxGenericDevice::CreatePen(std::uint32_t style, std::int32_t width, COLORREF colour) {
  auto& pen = static_cast<TPxDvPen&>(objects_->Create(kObjectPen));
  pen.width = width;
  pen.style = std::uint8_t(style & PS_STYLE_MASK);
  pen.colour = colour;
  pen.cap = PenCap(style);
  pen.join = PenJoin(style);
  return pen.index;
}

int TPxGenericDevice::CreateBrush(std::uint32_t style, COLORREF colour, std::int32_t hatch) {
  // A bitmap pattern brush is kept as a diagonal hatch.
  if (style == kImagePatternBrush) style = BS_HATCHED, hatch = HS_FDIAGONAL;
  if (Modes.Has(wpHatchBrushIsSolid) && style == BS_HATCHED && hatch != 0) style = BS_SOLID, colour = 0, hatch = 0;
  auto& brush = static_cast<TPxDvBrush&>(objects_->Create(kObjectBrush));
  brush.style = std::uint8_t(style);
  brush.colour = colour;
  brush.hatch = hatch;
  return brush.index;
}

int TPxGenericDevice::CreatePalette(std::vector<std::uint32_t> entries) {
  auto& palette = static_cast<TPxDvPalette&>(objects_->Create(kObjectPalette));
  palette.entries = std::move(entries);
  return palette.index;
}

int TPxGenericDevice::CreateFont(const TPxLogFont& logFont) {
  auto& font = static_cast<TPxDvFont&>(objects_->Create(kObjectFont));
  font.font = logFont;
  for (char16_t c : logFont.faceName) {
    if ((c & 0xFF) == 0) break;
    font.faceName.push_back(char(c & 0xFF));
  }
  return font.index;
}

void TPxGenericDevice::DeleteObject(int index) { objects_->Delete(index); }

int TPxGenericDevice::SetBkMode(int mode) {
  TPxDCStackEntry& top = dcStack_->Top();
  const int old = top.opaque ? OPAQUE : 0;
  top.opaque = mode == OPAQUE;
  return old;
}

std::uint32_t TPxGenericDevice::SetTextAlign(std::uint32_t flags) {
  TPxDCStackEntry& top = dcStack_->Top();
  const std::uint32_t old = top.textAlignFlags;
  top.textAlignFlags = flags;
  std::uint8_t bits = 0;
  if (flags & TA_UPDATECP) bits |= kAlignUpdateCP;
  if ((flags & TA_CENTER) == TA_CENTER)
    bits |= kAlignCentre;
  else if (flags & TA_RIGHT)
    bits |= kAlignRight;
  if (flags & TA_BOTTOM) bits |= kAlignBottom;
  if ((flags & TA_BASELINE) == TA_BASELINE) bits |= kAlignBaseline;
  top.textAlignBits = bits;
  return old;
}

COLORREF TPxGenericDevice::SetTextColor(COLORREF colour) {
  bool changed;
  return Store(dcStack_->Top().textColour, colour, changed);
}

COLORREF TPxGenericDevice::SetBkColor(COLORREF colour) {
  bool changed;
  return Store(dcStack_->Top().backgroundColour, colour, changed);
}

int TPxGenericDevice::SelectPalette(int index) {
  TPxBasicGDIObject* object = objects_->Get(index);
  const int old = dcStack_->Top().selectedPalette;
  if (object && object->kind == kObjectPalette) dcStack_->Top().selectedPalette = index;
  return old;
}

int TPxGenericDevice::SetPolyFillMode(int mode) {
  TPxDCStackEntry& top = dcStack_->Top();
  const int old = top.winding ? WINDING : 0;
  top.winding = mode == WINDING;
  return old;
}

int TPxGenericDevice::SetROP2(int mode) {
  bool changed;
  return Store(dcStack_->Top().mixMode, mode, changed);
}

void TPxGenericDevice::SetArcDirection(int direction) { dcStack_->Top().clockwise = direction == AD_CLOCKWISE; }

void TPxGenericDevice::SetMiterLimit(double limit) { dcStack_->Top().miterLimit = std::max(limit, 1.0); }

Point TPxGenericDevice::SetBrushOrg(int x, int y) {
  bool changed;
  return Store(dcStack_->Top().brushOrg, Point{x, y}, changed);
}

void TPxGenericDevice::SetTextJustification(int breakExtra, int breakCount) {
  breakExtra_ = breakExtra;
  breakCount_ = breakCount;
}

// --- Coordinates ------------------------------------------------------------------

std::int64_t TPxGenericDevice::FlipY(std::int64_t y) const {
  return dcStack_->YAxisUp() ? y + yOrigin_ : std::int64_t(yOrigin_) - y;
}

double TPxGenericDevice::FlipYF(double y) const { return dcStack_->YAxisUp() ? y + yOrigin_ : yOrigin_ - y; }

double TPxGenericDevice::UnflipY(double y) const { return dcStack_->YAxisUp() ? y - yOrigin_ : yOrigin_ - y; }

}  // namespace plenor
