// The plain form blocks: constructor defaults and streaming rules as a
// table of cases, the text form of each default block against a golden
// file (and read back to the same text), the blocks' own fields through a
// save and load, and the image block's picture rules.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "canvas/diagram.h"
#include "form_block_stream.h"
#include "formmodel/form_blocks.h"
#include "images/bitmap_graphic.h"
#include "platform/classes/text_form.h"
#include "platform/codepage/codepage.h"
#include "platform/colors/colors.h"
#include "support/form_classes.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

// Public: the case tables' functions take the fixture as an argument.
class FormBlocksTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::RegisterFormClasses();
    diagram = form.CreateComponent<TStreamDiagram>();
  }
  void TearDown() override { form.DestroyComponent(diagram); }

  template <class B>
  B* Add(const std::string& name) {
    auto* b = diagram->CreateDControl<B>();
    b->SetName(name);
    diagram->AddDControl(b);
    return b;
  }
  // A second form with the first one's canvas read into it.
  TStreamDiagram* Reload() {
    auto* copy = form2.CreateComponent<TStreamDiagram>();
    test::LoadDiagram(*copy, test::SaveDiagram(*diagram));
    return copy;
  }

  TComponent form, form2;
  TStreamDiagram* diagram = nullptr;
};

bool Restricted(const TDiagramControl& c, TControlRestriction r) { return c.HasRestriction(r); }

TEST_F(FormBlocksTest, EdgeCases) {
  struct Case {
    const char* what;
    std::function<void(FormBlocksTest&)> check;
  };
  const Case cases[] = {
      {"a new special field: three cells, 1 and 2 empty, IgnoreEmpty, no break, no rotation or clipboard",
       [](FormBlocksTest& t) {
         auto* f = t.Add<TPlDgmSpecialField>("Field1");
         ASSERT_EQ(f->TextCells().Count(), 3);
         EXPECT_EQ(f->TextCells().Items(1)->Text(), u"");
         EXPECT_EQ(f->TextCells().Items(2)->Text(), u"");
         EXPECT_TRUE(f->IgnoreEmpty());
         EXPECT_FALSE(f->BreakPrintJob());
         EXPECT_FALSE(f->PrinterBreak);
         EXPECT_TRUE(Restricted(*f, crNoRotation));
         EXPECT_TRUE(Restricted(*f, crNoClipboard));
         EXPECT_FALSE(Restricted(*f, crNoMove));
       }},
      {"a form key streams SecondaryKey but neither BreakPrintJob nor IgnoreEmpty",
       [](FormBlocksTest& t) {
         auto* k = t.Add<TPlDgmFormKey>("Key1");
         k->SetSecondaryKey(u"INV;BILL");
         k->SetBreakPrintJob(true);
         k->SetIgnoreEmpty(false);
         const std::string text = test::FirstItemText(*t.diagram);
         EXPECT_NE(text.find("SecondaryKey = 'INV;BILL'"), std::string::npos) << text;
         EXPECT_EQ(text.find("BreakPrintJob"), std::string::npos) << text;
         EXPECT_EQ(text.find("IgnoreEmpty"), std::string::npos) << text;
         auto* k2 = dynamic_cast<TPlDgmFormKey*>(t.Reload()->DControls(0));
         ASSERT_NE(k2, nullptr);
         EXPECT_EQ(k2->SecondaryKey(), u"INV;BILL");
         EXPECT_TRUE(k2->IgnoreEmpty());  // not streamed: the constructor's value
       }},
      {"an image with an empty picture writes no Picture and reads back empty",
       [](FormBlocksTest& t) {
         t.Add<TPlDgmImage>("Image1");
         const std::string text = test::FirstItemText(*t.diagram);
         EXPECT_EQ(text.find("Picture."), std::string::npos) << text;
         auto* i2 = dynamic_cast<TPlDgmImage*>(t.Reload()->DControls(0));
         ASSERT_NE(i2, nullptr);
         EXPECT_TRUE(i2->Picture().Empty());
         EXPECT_FALSE(i2->IsPictureStored());
       }},
      {"LoadPicture of a missing file changes LoadedFileName, not the picture",
       [](FormBlocksTest& t) {
         auto* i = t.Add<TPlDgmImage>("Image1");
         t.diagram->ClearUndo();
         i->LoadPicture(u"/no/such/folder/missing.bmp");
         EXPECT_EQ(i->LoadedFileName(), "/no/such/folder/missing.bmp");
         EXPECT_TRUE(i->Picture().Empty());
         EXPECT_EQ(t.diagram->UndoActionName(), "");
       }},
      {"a new text block is left aligned with clipped text",
       [](FormBlocksTest& t) {
         auto* p = t.Add<TPlDgmParagraph>("Text1");
         EXPECT_EQ(p->Alignment(), taLeftJustify);
         EXPECT_TRUE(p->ClipText());
         EXPECT_FALSE(p->Editable());
       }},
      {"a new special field is centred both ways, white, shadowed, maroon",
       [](FormBlocksTest& t) {
         auto* f = t.Add<TPlDgmSpecialField>("Field1");
         EXPECT_EQ(f->Alignment(), taCenter);
         EXPECT_EQ(f->VertAlign(), vaCenter);
         EXPECT_EQ(f->Shape(), bsRectangle);
         EXPECT_TRUE(f->ClipText());
         EXPECT_TRUE(f->Shadow().Visible());
         EXPECT_EQ(f->Shadow().HOffset(), 2);
         EXPECT_EQ(f->Shadow().VOffset(), 2);
         EXPECT_EQ(f->Pen().Color(), f->Shadow().Color());
         EXPECT_EQ(f->Brush().Color(), clWhite);
         EXPECT_EQ(f->Font().Color(), clMaroon);
         EXPECT_FALSE(f->DiagramFont());
       }},
      {"Assign of a non-image raises \"Incompatible Object\" and changes nothing",
       [](FormBlocksTest& t) {
         auto* i = t.Add<TPlDgmImage>("Image1");
         i->SetDefaultImageName("keep.bmp");
         TPlDgmParagraph other;
         try {
           i->Assign(other);
           ADD_FAILURE() << "no exception";
         } catch (const Exception& e) {
           EXPECT_STREQ(e.what(), "Incompatible Object");
         }
         EXPECT_EQ(i->DefaultImageName(), "keep.bmp");
         TPlDgmImage source;
         source.SetDefaultImageName("other.bmp");
         source.SetSpecialFlags(7);
         i->Assign(source);
         EXPECT_EQ(i->DefaultImageName(), "other.bmp");
         EXPECT_EQ(i->SpecialFlags(), 0);  // only the name is copied
       }},
      {"a new image block has no outline and keeps its flags' defaults",
       [](FormBlocksTest& t) {
         auto* i = t.Add<TPlDgmImage>("Image1");
         EXPECT_EQ(i->Pen().Style(), psClear);
         EXPECT_EQ(i->Shape(), bsRectangle);
         EXPECT_TRUE(i->Persistant());
         EXPECT_FALSE(i->DeleteAfterPrint());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(*this);
    diagram->Clear(false);
    form2.DestroyComponents();
  }
}

// The text form of a default block of each class, in the published order.
TEST_F(FormBlocksTest, DefaultBlocksWriteTheirPropertiesInPublishedOrder) {
  struct Case {
    const char* golden;
    std::function<TDiagramControl*(FormBlocksTest&)> make;
  };
  const Case cases[] = {
      {"paragraph.txt", [](FormBlocksTest& t) { return t.Add<TPlDgmParagraph>("Text1"); }},
      {"special_field.txt", [](FormBlocksTest& t) { return t.Add<TPlDgmSpecialField>("Field1"); }},
      {"form_key.txt", [](FormBlocksTest& t) { return t.Add<TPlDgmFormKey>("Key1"); }},
      {"shape.txt", [](FormBlocksTest& t) { return t.Add<TPlDgmShape>("Shape1"); }},
      {"image.txt", [](FormBlocksTest& t) { return t.Add<TPlDgmImage>("Image1"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    c.make(*this)->SetID(1);  // new blocks draw a random ID
    const std::string text = test::FirstItemText(*diagram);
    test::ExpectGolden(text, c.golden);
    // Read back, the block writes the same text again.
    TStreamDiagram* copy = Reload();
    EXPECT_EQ(test::FirstItemText(*copy), text);
    diagram->Clear(false);
    form2.DestroyComponents();
  }
}

TEST_F(FormBlocksTest, OwnFieldsSurviveSaveAndLoad) {
  auto* p = Add<TPlDgmParagraph>("Text1");
  p->SetEditable(true);
  p->SetMargin(4);
  p->SetLineSpacing(1.5f);
  p->SetCharacterSpacing(0.25f);
  p->SetFilterUnprintable(true);
  p->SetRoundness(9);
  p->SetText(u"two\r\nlines");
  auto* s = Add<TPlDgmSpecialField>("Field1");
  s->SetTag(9801);
  s->SetBreakPrintJob(true);
  s->SetIgnoreEmpty(false);
  s->SetXRef(u"cross \u0e01");
  s->TextCells().Items(2)->SetText(u"default");
  s->PrinterBreak = true;
  auto* sh = Add<TPlDgmShape>("Shape1");
  sh->SetShape(bsEllipse);
  sh->SetAngle(45);
  auto* im = Add<TPlDgmImage>("Image1");
  im->SetDefaultImageName("none.bmp");
  im->SetSpecialFlags(5);
  im->SetPersistant(false);
  im->SetDeleteAfterPrint(true);
  im->SetEditable(true);

  TStreamDiagram* copy = Reload();
  ASSERT_EQ(copy->DControlCount(), 4);
  auto* p2 = dynamic_cast<TPlDgmParagraph*>(copy->DControls(0));
  auto* s2 = dynamic_cast<TPlDgmSpecialField*>(copy->DControls(1));
  auto* sh2 = dynamic_cast<TPlDgmShape*>(copy->DControls(2));
  auto* im2 = dynamic_cast<TPlDgmImage*>(copy->DControls(3));
  ASSERT_TRUE(p2 && s2 && sh2 && im2);
  EXPECT_TRUE(p2->Editable());
  EXPECT_EQ(p2->Margin(), 4);
  EXPECT_FLOAT_EQ(p2->LineSpacing(), 1.5f);
  EXPECT_FLOAT_EQ(p2->CharacterSpacing(), 0.25f);
  EXPECT_TRUE(p2->FilterUnprintable());
  EXPECT_EQ(p2->Roundness(), 9);
  EXPECT_EQ(p2->GetText(), u"two\r\nlines");
  EXPECT_EQ(s2->Tag(), 9801);
  EXPECT_TRUE(s2->BreakPrintJob());
  EXPECT_FALSE(s2->IgnoreEmpty());
  EXPECT_EQ(s2->XRef(), u"cross \u0e01");
  ASSERT_EQ(s2->TextCells().Count(), 3);
  EXPECT_EQ(s2->TextCells().Items(2)->Text(), u"default");
  EXPECT_FALSE(s2->PrinterBreak);  // never streamed
  EXPECT_EQ(sh2->Shape(), bsEllipse);
  EXPECT_DOUBLE_EQ(sh2->Angle(), 45);
  EXPECT_EQ(im2->DefaultImageName(), "none.bmp");
  EXPECT_EQ(im2->SpecialFlags(), 5);
  EXPECT_FALSE(im2->Persistant());
  EXPECT_TRUE(im2->DeleteAfterPrint());
  EXPECT_TRUE(im2->Editable());
  EXPECT_EQ(im2->LoadedFileName(), "");  // never streamed
}

TEST_F(FormBlocksTest, ImagePictureIsStoredOnceItHoldsAGraphic) {
  test::TempHome home;
  TBitmapGraphic bmp;
  bmp.NewImage(4, 3, difTrueColor);
  const std::string file = home.folder() + "logo.bmp";
  bmp.SaveToFile(file);
  auto* i = Add<TPlDgmImage>("Image1");
  i->LoadPicture(Utf8ToWide(file));
  EXPECT_EQ(i->LoadedFileName(), file);
  ASSERT_TRUE(i->IsPictureStored());
  EXPECT_NE(test::FirstItemText(*diagram).find("Picture.Data"), std::string::npos);
  auto* i2 = dynamic_cast<TPlDgmImage*>(Reload()->DControls(0));
  ASSERT_NE(i2, nullptr);
  ASSERT_FALSE(i2->Picture().Empty());
  EXPECT_EQ(i2->Picture().Graphic()->Width(), 4);
  EXPECT_EQ(i2->LoadedFileName(), "");
}

}  // namespace
}  // namespace plenor
