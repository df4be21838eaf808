#pragma once
// The item and block properties that form blocks publish again, one helper
// per property, so that each class table lists them in its own order: no
// declared default, the storage rule of the base where it has one.

#include "canvas/diagram_block.h"
#include "canvas/picture_device.h"
#include "platform/classes/idents.h"
#include "platform/classes/property_table.h"

namespace plenor::published {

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
  // The run both text blocks (plain and rich) publish from Restrictions to
  // LineSpacing, in their published order.
  static void TextBlockRun(C& c) {
    Restrictions(c);
    Font(c);
    DiagramFont(c);
    MinWidth(c);
    MinHeight(c);
    Shadow(c);
    ShowHint(c);
    ParentShowHint(c);
    Hint(c);
    Gradient(c);
    Picture(c);
    PictureMode(c);
    Transparent(c);
    Cursor(c);
    StringData(c);
    Visible(c);
    Layer(c);
    Roundness(c);
    FilterUnprintable(c);
    LineSpacing(c);
  }
};

}  // namespace plenor::published
