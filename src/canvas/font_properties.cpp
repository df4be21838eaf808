#include "canvas/font_properties.h"

#include "platform/classes/idents.h"
#include "platform/classes/property_table.h"

namespace plenor {

const TClassInfo& TFontProperties::StaticClassInfo() {
  using F = TFontProperties;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<F>("TFont", &TPersistent::StaticClassInfo())
          .Integer("Charset", [](const F& f) { return int(f.Font().Charset()); },
                   [](F& f, int64_t v) { f.Font().SetCharset(std::uint8_t(v)); }, &CharsetIdents(), "TFontCharset")
          .Default(DEFAULT_CHARSET)
          .Integer("Color", [](const F& f) { return f.Font().Color(); },
                   [](F& f, int64_t v) { f.Font().SetColor(TColor(v)); }, &ColorIdents(), "TColor")
          .Default(clWindowText)
          .Integer("Height", [](const F& f) { return f.Font().Height(); },
                   [](F& f, int64_t v) { f.Font().SetHeight(int(v)); })
          .String("Name", [](const F& f) { return f.Font().Name(); },
                  [](F& f, const std::string& v) { f.Font().SetName(v); })
          .Enum("Pitch", FontPitchIdents(), [](const F& f) { return int(f.Font().Pitch()); },
                [](F& f, int64_t v) { f.Font().SetPitch(TFontPitch(v)); }, "TFontPitch")
          .Default(fpDefault)
          .Integer("Size", [](const F& f) { return f.Font().Size(); },
                   [](F& f, int64_t v) { f.Font().SetSize(int(v)); })
          .StoredNever()
          .Set("Style", FontStyleIdents(), [](const F& f) { return f.Font().Style(); },
               [](F& f, int64_t v) { f.Font().SetStyle(TFontStyles(v)); }, "TFontStyles")
          .Build();
  return *info;
}

void TFontProperties::Assign(const TPersistent& source) {
  if (auto* o = dynamic_cast<const TFontProperties*>(&source)) {
    font_->Assign(o->Font());
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace plenor
