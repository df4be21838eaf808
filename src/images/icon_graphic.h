#pragma once
// Windows icons (ICO): an icon file's picture drawn over IconBackground
// becomes a true-colour image, and an image becomes a one-entry icon of the
// standard icon size (32 x 32), fully opaque.
//
// The reader takes the entry nearest the standard size (deepest colour on a
// tie) and composes it as the platform draws icons: the AND mask keeps the
// background, the colour pixels are XORed on it; 32-bit entries are blended
// by their alpha. PNG-compressed entries raise EZedoduvoError. Every size,
// offset and count is checked against the stream before use.

#include "images/dib_graphic.h"

namespace plenor {

inline constexpr int kStandardIconSize = 32;

class TIconGraphic : public TDibGraphic {
  PLENOR_CLASS_INFO
 public:
  // The colour an icon is drawn over when it is loaded.
  TRgbValue IconBackground = 0xFFFFFF;

  // One 32 x 32, 24-bit entry showing the image's top-left part; the rest
  // of a smaller image's icon is black.
  void SaveToStream(TStream& stream) override;
  // Type below 2, at least one entry, and a first entry of 16, 32 or 64
  // pixels both ways; the position is kept.
  bool IsValidFormat(TStream& stream) override;
  // Reads the icon file at the stream's position; index is ignored.
  void LoadImageFromStream(TStream& stream, int index) override;
};

}  // namespace plenor
