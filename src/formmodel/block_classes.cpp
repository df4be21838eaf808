#include "formmodel/block_classes.h"

#include "canvas/arrow_blocks.h"
#include "canvas/diagram.h"
#include "canvas/diagram_lines.h"
#include "canvas/diagram_registry.h"
#include "canvas/polygon_block.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/barcode_2d.h"
#include "formmodel/crop_box.h"
#include "formmodel/font_package.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/rich_paragraph.h"
#include "formmodel/special_fields.h"
#include "formmodel/tag_doc.h"
#include "formmodel/text_anchor.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

// Special-field kinds start here; a Tag below it is a plain block's.
constexpr int32_t kFirstSpecialFieldTag = 9000;

struct TBlockClassEntry {
  const TClassInfo& cls;
  const char* caption;
  const char* category;
};

}  // namespace

void RegisterFormBlockClasses() {
  // The designer's palette follows this order.
  const TBlockClassEntry entries[] = {
      {TPlDgmParagraph::StaticClassInfo(), "Text", "Plenor"},
      {TPlDgmBarcode::StaticClassInfo(), "Barcode", "Plenor"},
      {TPlDgmTagDoc::StaticClassInfo(), "TagDoc", "Plenor"},
      {TPlDgmPersistant::StaticClassInfo(), "Persistant", "Plenor"},
      {TPlDgmFontPackage::StaticClassInfo(), "FontPackage", "Plenor"},
      {TPlDgmCropBox::StaticClassInfo(), "Crop Box", "Plenor"},
      {TPlDgmShape::StaticClassInfo(), "Shape", "Plenor"},
      {TPlDgmImage::StaticClassInfo(), "Image", "Plenor"},
      {TPlDgmAnchor::StaticClassInfo(), "Anchor Text", "Plenor"},
      {TPlDgmRichParagraph::StaticClassInfo(), "Rich Text", "Plenor"},
      {TPlDgmFormKey::StaticClassInfo(), "Form Key", "Plenor"},
      {TPlDgmSpecialField::StaticClassInfo(), "Special Field", "Plenor"},
      {TStandardArrowBlock::StaticClassInfo(), "Standard Arrow", "Extra"},
      {TDoubleArrowBlock::StaticClassInfo(), "Double Arrow", "Extra"},
      {TQuadArrowBlock::StaticClassInfo(), "Quad Arrow", "Extra"},
      {TTripleArrowBlock::StaticClassInfo(), "Triple Arrow", "Extra"},
      {TPolygonBlock::StaticClassInfo(), "Polygon", "Extra1"},
      {TDiagramLine::StaticClassInfo(), "Line", "Extra1"},
      {TDiagramPolyLine::StaticClassInfo(), "Poly line", "Extra1"},
      {TDiagramArc::StaticClassInfo(), "Arc", "Extra1"},
      {TDiagramBezier::StaticClassInfo(), "Bezier", "Extra1"},
  };
  for (const TBlockClassEntry& entry : entries) RegisterDControl(&entry.cls, "", entry.caption, entry.category);
  SetLinkSpecialFieldsProc(
      [](TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer) { LinkSpecialFields(designer, textLayer); });
}

std::string GetLayerInfoText(const TDiagramControl* block) {
  if (!block) return "Unknown";
  const TRegDControl* entry = RegDControlList().FindByID(block->ClassName());
  if (!entry) return "Unknown";
  const std::string caption =
      block->Tag() < kFirstSpecialFieldTag ? entry->Caption : SpecialFieldCaptionList().Values(IntToStr(block->Tag()));
  return (block->Partner ? "Txt-Layer: " : "Dsg-Layer: ") + caption;
}

void InitNewBlock(TqmDiagram& designer, TDiagramControl& block) {
  designer.AddDControl(&block);
  auto name = [&] { block.SetName(MakeUniqueBlockName(designer, block, "Dsg")); };
  if (auto* barcode = dynamic_cast<TPlDgmBarcode*>(&block)) {
    TDorvRegIni settings(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
    barcode->SetBarcodeType(bcCodeUPC_A);
    barcode->SetWantChecksum(true);
    barcode->SetEANCountry(StrToIntDef(settings.ReadString("Barcode", "EANOrigin", "20"), 20));
    barcode->SetUPCNumCode(StrToIntDef(settings.ReadString("Barcode", "UPCNumSys", "0"), 0));
    name();
    barcode->SetBarcode("012345");
  } else if (auto* symbol = dynamic_cast<TPlDgmCustom2DBarcode*>(&block)) {
    name();
    symbol->SetBarcode("012345");
    symbol->SetShowCaption(false);
  } else if (auto* tagDoc = dynamic_cast<TPlDgmTagDoc*>(&block)) {
    name();
    tagDoc->SetBarcode("New TagDoc Barcode");
  } else if (dynamic_cast<TPlDgmCustomSpecialField*>(&block)) {
    block.DefaultTextCell()->SetText(u"New Special Field");
    name();
  } else if (auto* rich = dynamic_cast<TPlDgmRichParagraph*>(&block)) {
    TDorvRegIni settings(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
    // Each character code is kept in one byte.
    rich->SetCharBold(static_cast<char>(settings.ReadInteger("Control Chars", "Bold", 16)));
    rich->SetCharItalic(static_cast<char>(settings.ReadInteger("Control Chars", "Italic", 17)));
    rich->SetCharUnderline(static_cast<char>(settings.ReadInteger("Control Chars", "Underline", 18)));
    block.DefaultTextCell()->SetText(u"New Rich List");
    name();
  } else if (dynamic_cast<TPlDgmParagraph*>(&block)) {
    block.DefaultTextCell()->SetText(u"New Text");
    name();
  } else if (auto* image = dynamic_cast<TPlDgmImage*>(&block)) {
    image->SetPictureMode(pmStretch);
    name();
  } else if (dynamic_cast<TPlDgmShape*>(&block)) {
    name();
  }
}

}  // namespace plenor
