#include "images/bitmap_graphic.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "images/graphic_registry.h"
#include "images/little_endian.h"
#include "images/pcx_bmp_codec.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {

int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24);
}

uint16_t DpiOf(int32_t pelsPerMeter) {
  double dpi = std::nearbyint(pelsPerMeter * 0.0254);
  return dpi < 0 || dpi > 65535 ? 0 : static_cast<uint16_t>(dpi);
}

}  // namespace

const TClassInfo& TBitmapGraphic::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TBitmapGraphic>("TBitmapGraphic", &TDibGraphic::StaticClassInfo()).Build();
  return *info;
}

void RegisterBitmapGraphicFormats() { RegisterGraphicFormat("BMP", "Bitmap file", &TBitmapGraphic::StaticClassInfo()); }

bool TBitmapGraphic::IsValidFormat(TStream& stream) {
  uint8_t head[2] = {};
  int64_t count = stream.Read(head, 2);
  if (count > 0) stream.Seek(-count, TSeekOrigin::soCurrent);
  return count == 2 && head[0] == 'B' && head[1] == 'M';
}

void TBitmapGraphic::LoadImageFromStream(TStream& stream, int) {
  StartProgress();
  TMemoryStream rest;
  TStream& source = StreamAtFileStart(stream, rest);
  // The resolution exists only in headers of 40 bytes or more.
  uint8_t head[46] = {};
  int64_t count = source.Read(head, sizeof head);
  source.SetPosition(0);
  int32_t xPels = 0, yPels = 0;
  if (count == 46 && head[0] == 'B' && head[1] == 'M' && static_cast<uint32_t>(Get32(head + 14)) >= 40) {
    xPels = Get32(head + 38);
    yPels = Get32(head + 42);
  }
  try {
    BmxReadImage(source, *this, "File.bmp", "inv");
  } catch (const Exception&) {
    source.SetPosition(0);
    Progress(5, 100);
    ReadBitmapFile(source, *this);
    Progress(95, 100);
  }
  SetXDpi(DpiOf(xPels));
  SetYDpi(DpiOf(yPels));
  EndProgress();
}

void TBitmapGraphic::SaveToStream(TStream& stream) {
  if (IsEmpty()) throw EZedoduvoError("Graphic is empty");
  StartProgress();
  const TBitmapInfoHeader& h = BitmapInfo().bmiHeader;
  const uint32_t colours = Format() == difTrueColor ? 0 : LogicalPalette().palNumEntries;
  const uint32_t colourBytes = colours * 4;
  uint8_t header[54] = {'B', 'M'};
  Put32(header + 2, 54 + colourBytes + h.biSizeImage);
  Put32(header + 10, 54 + colourBytes);
  Put32(header + 14, 40);
  Put32(header + 18, static_cast<uint32_t>(h.biWidth));
  Put32(header + 22, static_cast<uint32_t>(h.biHeight));
  Put16(header + 26, 1);
  Put16(header + 28, h.biBitCount);
  Put32(header + 30, 0);
  Put32(header + 34, h.biSizeImage);
  Put32(header + 38, static_cast<uint32_t>(h.biXPelsPerMeter));
  Put32(header + 42, static_cast<uint32_t>(h.biYPelsPerMeter));
  Put32(header + 46, colours);
  Put32(header + 50, h.biClrImportant);
  stream.WriteBuffer(header, sizeof header);
  Progress(5, 100);
  std::vector<uint8_t> table(colourBytes);
  for (uint32_t i = 0; i < colours; ++i) {
    const TPaletteEntry& e = LogicalPalette().palPalEntry[i];
    table[4 * i] = e.peBlue;
    table[4 * i + 1] = e.peGreen;
    table[4 * i + 2] = e.peRed;
  }
  if (colourBytes > 0) stream.WriteBuffer(table.data(), colourBytes);
  Progress(10, 100);
  // The file keeps its rows bottom-up.
  for (int y = Height() - 1; y >= 0; --y) stream.WriteBuffer(ScanLine(y), ScanLineSize());
  EndProgress();
}

}  // namespace plenor
