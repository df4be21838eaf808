#pragma once
// ZSoft PCX images (1, 4, 8 and 24 bits) through the codec bridge, with the
// resolution kept in the file header.

#include "images/dib_graphic.h"

namespace plenor {

class TPcxGraphic : public TDibGraphic {
  PLENOR_CLASS_INFO
 public:
  // Writes the image as a PCX file at the stream's position; the stream is
  // left at the file's end. Failures raise EBmxError.
  void SaveToStream(TStream& stream) override;
  // Manufacturer 10, version 0 or 2 to 5, encoding 1 and 1, 2, 4 or 8 bits
  // per plane; the position is kept.
  bool IsValidFormat(TStream& stream) override;
  // Reads the PCX file at the stream's position; index is ignored.
  void LoadImageFromStream(TStream& stream, int index) override;
};

// Registers "PCX" and "PCC" with the description "ZSoft PC Paintbrush".
void RegisterPcxGraphicFormats();

}  // namespace plenor
