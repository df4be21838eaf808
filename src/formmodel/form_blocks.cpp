#include "formmodel/form_blocks.h"

#include "canvas/picture_device.h"
#include "formmodel/published_block_properties.h"
#include "platform/classes/idents.h"
#include "platform/codepage/codepage.h"
#include "platform/colors/colors.h"

namespace plenor {

using published::Published;

// --- class tables, in the published order ---

const TClassInfo& TPlDgmParagraph::StaticClassInfo() {
  using B = TPlDgmParagraph;
  using P = Published<B>;
  static const std::unique_ptr<TClassInfo> info = [] {
    TClassBuilder<B> c("TPlDgmParagraph", &TCustomDiagramBlock::StaticClassInfo());
    P::Angle(c);
    P::Brush(c);
    P::Pen(c);
    P::Shape(c);
    P::LinkPoints(c);
    P::Alignment(c);
    P::VertAlign(c);
    P::ClipText(c);
    P::WordWrap(c);
    P::TextCells(c);
    P::Text(c);
    P::Margin(c);
    P::TextBlockRun(c);
    c.Bool("Editable", &B::Editable, &B::SetEditable);
    P::CharacterSpacing(c);
    return c.Build();
  }();
  return *info;
}

const TClassInfo& TPlDgmCustomSpecialField::StaticClassInfo() {
  using B = TPlDgmCustomSpecialField;
  using P = Published<B>;
  static const std::unique_ptr<TClassInfo> info = [] {
    TClassBuilder<B> c("TPlDgmCustomSpecialField", &TCustomDiagramBlock::StaticClassInfo());
    P::Font(c);
    P::TextCells(c);
    P::Text(c);
    c.WideString("XRef", &B::XRef, &B::SetXRef);
    return c.Build();
  }();
  return *info;
}

const TClassInfo& TPlDgmSpecialField::StaticClassInfo() {
  using B = TPlDgmSpecialField;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<B>("TPlDgmSpecialField", &TPlDgmCustomSpecialField::StaticClassInfo())
          .Bool("BreakPrintJob", &B::BreakPrintJob, &B::SetBreakPrintJob)
          .Bool("IgnoreEmpty", &B::IgnoreEmpty, &B::SetIgnoreEmpty)
          .Build();
  return *info;
}

const TClassInfo& TPlDgmFormKey::StaticClassInfo() {
  using B = TPlDgmFormKey;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<B>("TPlDgmFormKey", &TPlDgmCustomSpecialField::StaticClassInfo())
          .WideString("SecondaryKey", &B::SecondaryKey, &B::SetSecondaryKey)
          .Build();
  return *info;
}

const TClassInfo& TPlDgmShape::StaticClassInfo() {
  using B = TPlDgmShape;
  using P = Published<B>;
  static const std::unique_ptr<TClassInfo> info = [] {
    TClassBuilder<B> c("TPlDgmShape", &TCustomDiagramBlock::StaticClassInfo());
    P::Roundness(c);
    P::Shape(c);
    P::Pen(c);
    P::Brush(c);
    P::Angle(c);
    P::Gradient(c);
    P::Transparent(c);
    P::Shadow(c);
    P::Font(c);
    P::Alignment(c);
    P::VertAlign(c);
    P::TextCells(c);
    P::Text(c);
    return c.Build();
  }();
  return *info;
}

const TClassInfo& TPlDgmImage::StaticClassInfo() {
  using B = TPlDgmImage;
  using P = Published<B>;
  static const std::unique_ptr<TClassInfo> info = [] {
    TClassBuilder<B> c("TPlDgmImage", &TCustomDiagramBlock::StaticClassInfo());
    c.String("DefaultImageName", &B::DefaultImageName, &B::SetDefaultImageName);
    c.Integer("SpecialFlags", &B::SpecialFlags, &B::SetSpecialFlags);
    P::Angle(c);
    P::Picture(c);
    c.Stored(&B::IsPictureStored);
    P::PictureMode(c);
    c.Bool("Persistant", &B::Persistant, &B::SetPersistant);
    c.Bool("DeleteAfterPrint", &B::DeleteAfterPrint, &B::SetDeleteAfterPrint);
    P::Transparent(c);
    P::Brush(c);
    P::Shadow(c);
    P::Shape(c);
    c.Bool("Editable", &B::Editable, &B::SetEditable);
    return c.Build();
  }();
  return *info;
}

// --- construction ---

TPlDgmParagraph::TPlDgmParagraph() {
  SetAlignment(taLeftJustify);
  SetClipText(true);
}

void ApplyFieldLook(TCustomDiagramBlock& block, TColor textColor) {
  block.Shadow().SetHOffset(2);
  block.Shadow().SetVOffset(2);
  block.Shadow().SetVisible(true);
  block.Brush().SetColor(clWhite);
  block.Brush().SetStyle(bsSolid);
  block.SetVertAlign(vaCenter);
  block.SetAlignment(taCenter);
  block.Pen().SetColor(block.Shadow().Color());
  block.SetShape(bsRectangle);
  block.SetRestrictions(block.Restrictions() | RestrictionBit(crNoRotation) | RestrictionBit(crNoClipboard));
  block.Font().SetColor(textColor);
  block.SetClipText(true);
}

TPlDgmCustomSpecialField::TPlDgmCustomSpecialField() {
  ApplyFieldLook(*this, clMaroon);
  // Cell 1 keeps the previous page's value, cell 2 the default value.
  TextCells().Add()->SetText(u"");
  TextCells().Add()->SetText(u"");
}

TPlDgmSpecialField::TPlDgmSpecialField() { SetXRef(u""); }

TPlDgmShape::TPlDgmShape() { SetShape(bsRectangle); }

TPlDgmImage::TPlDgmImage() {
  SetShape(bsRectangle);
  Pen().SetStyle(psClear);
}

// --- the image block ---

void TPlDgmImage::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TPlDgmImage*>(&source);
  if (!other) throw Exception("Incompatible Object");
  defaultImageName_ = other->defaultImageName_;
}

void TPlDgmImage::LoadPicture(const std::u16string& fileName) {
  loadedFileName_ = WideToAnsi(fileName);
  TCustomDiagramBlock::LoadPicture(fileName);
}

bool TPlDgmImage::IsPictureStored() const { return !Picture().Empty(); }

}  // namespace plenor
