#pragma once
// Windows bitmap (BMP) images: read through the codec bridge, with the
// general bitmap reader for what the codec refuses (16 and 32 bits, bit
// fields, V4/V5 headers, top-down rows); written uncompressed at the
// image's own depth from its header, colour table and pixels.

#include "images/dib_graphic.h"

namespace plenor {

class TBitmapGraphic : public TDibGraphic {
  PLENOR_CLASS_INFO
 public:
  // File header, the 40-byte header, the palette's colours and the rows
  // bottom-up. An empty image raises EZedoduvoError "Graphic is empty".
  void SaveToStream(TStream& stream) override;
  // "BM" at the stream's position; the position is kept.
  bool IsValidFormat(TStream& stream) override;
  // Reads the bitmap at the stream's position; index is ignored. Raises
  // the general reader's EBmxError when neither reader accepts the file.
  void LoadImageFromStream(TStream& stream, int index) override;
};

// Registers "BMP" with the description "Bitmap file".
void RegisterBitmapGraphicFormats();

}  // namespace plenor
