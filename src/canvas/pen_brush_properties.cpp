#include "canvas/pen_brush_properties.h"

#include "platform/classes/idents.h"
#include "platform/classes/property_table.h"

namespace plenor {

const TClassInfo& TPenProperties::StaticClassInfo() {
  using P = TPenProperties;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<P>("TPen", &TPersistent::StaticClassInfo())
          .Integer("Color", [](const P& p) { return p.Pen().Color(); },
                   [](P& p, int64_t v) { p.Pen().SetColor(TColor(v)); }, &ColorIdents(), "TColor")
          .Default(clBlack)
          .Enum("Mode", PenModeIdents(), [](const P& p) { return int(p.Pen().Mode()); },
                [](P& p, int64_t v) {
                  if (v >= pmBlack && v <= pmNotXor) p.Pen().SetMode(TPenMode(v));
                },
                "TPenMode")
          .Default(pmCopy)
          .Enum("Style", PenStyleIdents(), [](const P& p) { return int(p.Pen().Style()); },
                [](P& p, int64_t v) {
                  if (v >= psSolid && v <= psInsideFrame) p.Pen().SetStyle(TPenStyle(v));
                },
                "TPenStyle")
          .Default(psSolid)
          .Integer("Width", [](const P& p) { return p.Pen().Width(); }, [](P& p, int64_t v) { p.Pen().SetWidth(int(v)); })
          .Default(1)
          .Build();
  return *info;
}

void TPenProperties::Assign(const TPersistent& source) {
  if (auto* o = dynamic_cast<const TPenProperties*>(&source)) {
    pen_->Assign(o->Pen());
    return;
  }
  TPersistent::Assign(source);
}

const TClassInfo& TBrushProperties::StaticClassInfo() {
  using B = TBrushProperties;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<B>("TBrush", &TPersistent::StaticClassInfo())
          .Integer("Color", [](const B& b) { return b.Brush().Color(); },
                   [](B& b, int64_t v) { b.Brush().SetColor(TColor(v)); }, &ColorIdents(), "TColor")
          .Default(clWhite)
          .Enum("Style", BrushStyleIdents(), [](const B& b) { return int(b.Brush().Style()); },
                [](B& b, int64_t v) {
                  if (v >= bsSolid && v <= bsDiagCross) b.Brush().SetStyle(TBrushStyle(v));
                },
                "TBrushStyle")
          .Default(bsSolid)
          .Build();
  return *info;
}

void TBrushProperties::Assign(const TPersistent& source) {
  if (auto* o = dynamic_cast<const TBrushProperties*>(&source)) {
    brush_->Assign(o->Brush());
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace plenor
