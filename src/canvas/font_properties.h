#pragma once
// TFontProperties: the streaming face of a drawing font. The font of the
// drawing layer is a plain value type; items and text cells publish it
// through this wrapper, which streams it with the class library's property
// names (Font.Charset, Font.Color, Font.Height, Font.Name, Font.Pitch,
// Font.Style) and reads them straight into the wrapped font.
//
// Ownership: the wrapper refers to a font owned by someone else (the item
// or cell that also owns the wrapper); a default-constructed wrapper owns a
// fresh font of its own (the stream writer's reference instance).

#include "platform/classes/persistent.h"
#include "platform/gdi/canvas.h"

namespace plenor {

class TFontProperties : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  TFontProperties() : font_(&own_) {}
  explicit TFontProperties(TFont& font) : font_(&font) {}
  TFont& Font() const { return *font_; }
  // From another wrapper: the whole font.
  void Assign(const TPersistent& source) override;

 private:
  TFont own_;
  TFont* font_;
};

}  // namespace plenor
