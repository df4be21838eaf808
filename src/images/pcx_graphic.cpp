#include "images/pcx_graphic.h"

#include "images/graphic_registry.h"
#include "images/pcx_bmp_codec.h"
#include "platform/rtl/streams.h"

namespace plenor {

const TClassInfo& TPcxGraphic::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TPcxGraphic>("TPcxGraphic", &TDibGraphic::StaticClassInfo()).Build();
  return *info;
}

void RegisterPcxGraphicFormats() {
  RegisterGraphicFormat("PCX", "ZSoft PC Paintbrush", &TPcxGraphic::StaticClassInfo());
  RegisterGraphicFormat("PCC", "ZSoft PC Paintbrush", &TPcxGraphic::StaticClassInfo());
}

bool TPcxGraphic::IsValidFormat(TStream& stream) {
  uint8_t head[128] = {};
  int64_t count = stream.Read(head, sizeof head);
  if (count > 0) stream.Seek(-count, TSeekOrigin::soCurrent);
  if (count < 128) return false;
  return head[0] == 10 && (head[1] == 0 || (head[1] >= 2 && head[1] <= 5)) && head[2] == 1 &&
         (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8);
}

void TPcxGraphic::LoadImageFromStream(TStream& stream, int) {
  TMemoryStream rest;
  TStream& source = StreamAtFileStart(stream, rest);
  uint8_t head[16] = {};
  int64_t count = source.Read(head, sizeof head);
  source.SetPosition(0);
  int xDpi = count == 16 ? head[12] | head[13] << 8 : 0;
  int yDpi = count == 16 ? head[14] | head[15] << 8 : 0;
  BmxReadImage(source, *this, "File.pcx");
  SetXDpi(static_cast<uint16_t>(xDpi));
  SetYDpi(static_cast<uint16_t>(yDpi));
}

void TPcxGraphic::SaveToStream(TStream& stream) {
  const int64_t start = stream.Position();
  BmxWriteImage(stream, *this, "File.pcx");
  const int64_t end = stream.Position();
  uint8_t dpi[4];
  const int x = GetXDpi(), y = GetYDpi();
  dpi[0] = static_cast<uint8_t>(x), dpi[1] = static_cast<uint8_t>(x >> 8);
  dpi[2] = static_cast<uint8_t>(y), dpi[3] = static_cast<uint8_t>(y >> 8);
  stream.SetPosition(start + 12);
  stream.WriteBuffer(dpi, 4);
  stream.SetPosition(end);
}

}  // namespace plenor
