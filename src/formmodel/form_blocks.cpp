#include "formmodel/form_blocks.h"

#include "canvas/picture_device.h"
#include "formmodel/form_file.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_anchor.h"
#include "platform/classes/idents.h"
#include "platform/codepage/codepage.h"
#include "platform/colors/colors.h"

namespace plenor {

namespace {

// The item and block properties the form blocks publish again: no declared
// default, the storage rule of the base where it has one.
template <class B>
struct Published {
  using C = TClassBuilder<B>;

  static void Angle(C& c) {
    c.Float(
         "Angle", [](const B& b) { return b.Angle(); }, [](B& b, double v) { b.SetAngle(v); })
        .Stored([](const B& b) { return b.Angle() != 0; });
  }
  static void Brush(C& c) {
    c.Persistent(
        "Brush", [](B& b) { return b.BrushProperties(); }, "TBrush");
  }
  static void Pen(C& c) {
    c.Persistent(
        "Pen", [](B& b) { return b.PenProperties(); }, "TPen");
  }
  static void Shape(C& c) {
    c.Enum(
        "Shape", BlockShapeIdents(), &B::Shape,
        [](B& b, int64_t v) {
          if (v >= bsRectangle && v <= bsNoShape) b.SetShape(TBlockShape(v));
        },
        "TBlockShape");
  }
  static void LinkPoints(C& c) {
    c.Collection(
        "LinkPoints", [](B& b) { return &b.LinkPoints(); }, "TLinkPoints");
  }
  // The cell-0 views: cell 0 is stored inside TextCells.
  static void Alignment(C& c) {
    c.Enum(
         "Alignment", AlignmentIdents(), &B::Alignment,
         [](B& b, int64_t v) {
           if (v >= taLeftJustify && v <= taCenter) b.SetAlignment(TAlignment(v));
         },
         "TAlignment")
        .StoredNever();
  }
  static void VertAlign(C& c) {
    c.Enum(
         "VertAlign", VertAlignIdents(), &B::VertAlign,
         [](B& b, int64_t v) {
           if (v >= vaTop && v <= vaCenter) b.SetVertAlign(TVertAlign(v));
         },
         "TVertAlign")
        .StoredNever();
  }
  static void WordWrap(C& c) { c.Bool("WordWrap", &B::WordWrap, &B::SetWordWrap).StoredNever(); }
  static void Text(C& c) {
    c.WideString(
         "Text", [](const B& b) { return b.GetText(); }, [](B& b, const std::u16string& v) { b.SetText(v); })
        .StoredNever();
  }
  static void ClipText(C& c) { c.Bool("ClipText", &B::ClipText, &B::SetClipText); }
  static void TextCells(C& c) {
    c.Collection(
        "TextCells", [](B& b) { return &b.TextCells(); }, "TTextCells");
  }
  static void Margin(C& c) { c.Integer("Margin", &B::Margin, &B::SetMargin); }
  static void Restrictions(C& c) {
    c.Set(
        "Restrictions", RestrictionIdents(), &B::Restrictions,
        [](B& b, int64_t v) { b.SetRestrictions(TControlRestrictions(v)); }, "TControlRestrictions");
  }
  static void Font(C& c) {
    c.Persistent(
         "Font", [](B& b) { return b.FontProperties(); }, "TFont")
        .Stored([](const B& b) { return !b.DiagramFont(); });
  }
  static void DiagramFont(C& c) { c.Bool("DiagramFont", &B::DiagramFont, &B::SetDiagramFont); }
  static void MinWidth(C& c) { c.Integer("MinWidth", &B::MinWidth, &B::SetMinWidth); }
  static void MinHeight(C& c) { c.Integer("MinHeight", &B::MinHeight, &B::SetMinHeight); }
  static void Shadow(C& c) {
    c.Persistent(
        "Shadow", [](B& b) { return &b.Shadow(); }, "TBlockShadow");
  }
  static void ShowHint(C& c) {
    c.Bool("ShowHint", &B::ShowHint, &B::SetShowHint).Stored([](const B& b) { return !b.ParentShowHint(); });
  }
  static void ParentShowHint(C& c) { c.Bool("ParentShowHint", &B::ParentShowHint, &B::SetParentShowHint); }
  static void Hint(C& c) {
    c.String(
        "Hint", [](const B& b) { return b.Hint; }, [](B& b, const std::string& v) { b.Hint = v; });
  }
  static void Gradient(C& c) {
    c.Persistent(
        "Gradient", [](B& b) { return &b.Gradient(); }, "TDiagramGradient");
  }
  static void Picture(C& c) {
    c.Persistent(
        "Picture", [](B& b) { return &b.Picture(); }, "TPicture");
  }
  static void PictureMode(C& c) {
    c.Enum(
        "PictureMode", PictureModeIdents(), &B::PictureMode,
        [](B& b, int64_t v) {
          if (v >= pmStretch && v <= pmTile) b.SetPictureMode(TPictureMode(v));
        },
        "TPictureMode");
  }
  static void Transparent(C& c) { c.Bool("Transparent", &B::Transparent, &B::SetTransparent); }
  static void Cursor(C& c) {
    c.Integer(
        "Cursor", [](const B& b) { return b.Cursor; }, [](B& b, int64_t v) { b.Cursor = int(v); }, &CursorIdents(),
        "TCursor");
  }
  static void StringData(C& c) {
    c.String(
        "StringData", [](const B& b) { return b.StringData; }, [](B& b, const std::string& v) { b.StringData = v; });
  }
  static void Visible(C& c) { c.Bool("Visible", &B::Visible, &B::SetVisible); }
  static void Layer(C& c) { c.Integer("Layer", &B::Layer, &B::SetLayer); }
  static void Roundness(C& c) { c.Integer("Roundness", &B::Roundness, &B::SetRoundness); }
  static void FilterUnprintable(C& c) { c.Bool("FilterUnprintable", &B::FilterUnprintable, &B::SetFilterUnprintable); }
  static void LineSpacing(C& c) { c.Single("LineSpacing", &B::LineSpacing, &B::SetLineSpacing); }
  static void CharacterSpacing(C& c) { c.Single("CharacterSpacing", &B::CharacterSpacing, &B::SetCharacterSpacing); }
};

}  // namespace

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
    P::Restrictions(c);
    P::Font(c);
    P::DiagramFont(c);
    P::MinWidth(c);
    P::MinHeight(c);
    P::Shadow(c);
    P::ShowHint(c);
    P::ParentShowHint(c);
    P::Hint(c);
    P::Gradient(c);
    P::Picture(c);
    P::PictureMode(c);
    P::Transparent(c);
    P::Cursor(c);
    P::StringData(c);
    P::Visible(c);
    P::Layer(c);
    P::Roundness(c);
    P::FilterUnprintable(c);
    P::LineSpacing(c);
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

TPlDgmCustomSpecialField::TPlDgmCustomSpecialField() {
  Shadow().SetHOffset(2);
  Shadow().SetVOffset(2);
  Shadow().SetVisible(true);
  Brush().SetColor(clWhite);
  Brush().SetStyle(bsSolid);
  SetVertAlign(vaCenter);
  SetAlignment(taCenter);
  Pen().SetColor(Shadow().Color());
  SetShape(bsRectangle);
  SetRestrictions(Restrictions() | RestrictionBit(crNoRotation) | RestrictionBit(crNoClipboard));
  Font().SetColor(clMaroon);
  SetClipText(true);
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

void RegisterFormBlockClasses() {
  for (const TClassInfo* info :
       {&TPlDgmParagraph::StaticClassInfo(), &TPlDgmSpecialField::StaticClassInfo(), &TPlDgmFormKey::StaticClassInfo(),
        &TPlDgmShape::StaticClassInfo(), &TPlDgmImage::StaticClassInfo(), &TPlDgmAnchor::StaticClassInfo()}) {
    RegisterClass(*info);
  }
  SetLinkSpecialFieldsProc(
      [](TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer) { LinkSpecialFields(designer, textLayer); });
}

}  // namespace plenor
