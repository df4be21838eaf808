// The block classes as the designer lists and inserts them: the registry's
// captions and categories, the object-list captions, the set-up of new
// blocks, and a form holding one block of every registered class.

#include "formmodel/block_classes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/arrow_blocks.h"
#include "canvas/diagram_lines.h"
#include "canvas/diagram_registry.h"
#include "canvas/polygon_block.h"
#include "form_file_fixture.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/barcode_2d.h"
#include "formmodel/rich_paragraph.h"
#include "formmodel/text_anchor.h"
#include "foundation/registry_settings.h"

namespace plenor {
namespace {

// A two-dimensional symbol of fixed size; the form model's own symbols
// share its base and so its set-up.
class TTestSymbol : public TPlDgmCustom2DBarcode {
  PLENOR_CLASS_INFO
 public:
  int GetBarcodeWidth(int) const override { return 10; }
  int GetBarcodeHeight(int) const override { return 10; }
  void DrawSymbol(TCanvas&) override {}
  void Encode() override { codewordCapacity_ = 100; }
  void RenderSymbol(TDibGraphic&, int, int, int&, int&) override {}
};

const TClassInfo& TTestSymbol::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TTestSymbol>("TTestSymbol", &TPlDgmCustom2DBarcode::StaticClassInfo()).Build();
  return *info;
}

// A block class nobody registers.
class TStrayBlock : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
};

const TClassInfo& TStrayBlock::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TStrayBlock>("TStrayBlock", &TCustomDiagramBlock::StaticClassInfo()).Build();
  return *info;
}

std::vector<std::string> RegisteredIDs() {
  std::vector<std::string> ids;
  for (int i = 0; i < RegDControlList().Count(); ++i) ids.push_back(RegDControlList().Items(i)->ID);
  return ids;
}

using BlockClassesTest = test::FormFileTest;

TEST_F(BlockClassesTest, RegistryHoldsEveryClassWithCaptionAndCategory) {
  // The canvas's registrations alone, then the form model's on top.
  RegisterDiagramLines();
  RegisterPolygonBlock();
  RegisterArrowBlocks();
  const std::vector<std::string> before = RegisteredIDs();
  RegisterFormBlockClasses();
  const std::vector<std::string> after = RegisteredIDs();
  // Classes registered before keep their places; new ones follow.
  ASSERT_GE(after.size(), before.size());
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + std::ptrdiff_t(before.size())), before);

  const struct {
    const char* cls;
    const char* caption;
    const char* category;
  } rows[] = {
      {"TPlDgmParagraph", "Text", "Plenor"},
      {"TPlDgmBarcode", "Barcode", "Plenor"},
      {"TPlDgmTagDoc", "TagDoc", "Plenor"},
      {"TPlDgmPersistant", "Persistant", "Plenor"},
      {"TPlDgmFontPackage", "FontPackage", "Plenor"},
      {"TPlDgmCropBox", "Crop Box", "Plenor"},
      {"TPlDgmShape", "Shape", "Plenor"},
      {"TPlDgmImage", "Image", "Plenor"},
      {"TPlDgmAnchor", "Anchor Text", "Plenor"},
      {"TPlDgmRichParagraph", "Rich Text", "Plenor"},
      {"TPlDgmFormKey", "Form Key", "Plenor"},
      {"TPlDgmSpecialField", "Special Field", "Plenor"},
      {"TStandardArrowBlock", "Standard Arrow", "Extra"},
      {"TDoubleArrowBlock", "Double Arrow", "Extra"},
      {"TQuadArrowBlock", "Quad Arrow", "Extra"},
      {"TTripleArrowBlock", "Triple Arrow", "Extra"},
      {"TPolygonBlock", "Polygon", "Extra1"},
      {"TDiagramLine", "Line", "Extra1"},
      {"TDiagramPolyLine", "Poly line", "Extra1"},
      {"TDiagramArc", "Arc", "Extra1"},
      {"TDiagramBezier", "Bezier", "Extra1"},
      // The arrows the form model leaves as the canvas filed them.
      {"TChevronArrowBlock", "Chevron Arrow", "Arrows"},
      {"TBlockSingleArrowBlock", "BlockSingle Arrow", "Arrows"},
      {"TBlockDoubleArrowBlock", "BlockDouble Arrow", "Arrows"},
      {"TCornerSingleArrowBlock", "CornerSingle Arrow", "Arrows"},
      {"TCornerDoubleArrowBlock", "CornerDouble Arrow", "Arrows"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cls);
    const TRegDControl* entry = RegDControlList().FindByID(row.cls);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->DControlClass->ClassName(), row.cls);
    EXPECT_EQ(entry->Caption, row.caption);
    EXPECT_EQ(entry->Category, row.category);
    // Streams create every registered class by its name.
    EXPECT_EQ(GetClass(row.cls), entry->DControlClass);
  }

  // The form model's own classes follow in the palette's order.
  std::vector<std::string> formRows;
  for (const std::string& id : after)
    if (RegDControlList().FindByID(id)->Category == "Plenor") formRows.push_back(id);
  EXPECT_EQ(formRows,
            (std::vector<std::string>{"TPlDgmParagraph", "TPlDgmBarcode", "TPlDgmTagDoc", "TPlDgmPersistant",
                                      "TPlDgmFontPackage", "TPlDgmCropBox", "TPlDgmShape", "TPlDgmImage",
                                      "TPlDgmAnchor", "TPlDgmRichParagraph", "TPlDgmFormKey", "TPlDgmSpecialField"}));
}

TEST_F(BlockClassesTest, LayerInfoTextNamesClassOrSpecialFieldAndLayer) {
  auto* text = designer->CreateDControl<TPlDgmParagraph>();
  designer->AddDControl(text);
  EXPECT_EQ(GetLayerInfoText(text), "Dsg-Layer: Text");
  text->Partner = AddCropBox(TRect{0, 0, 10, 10});
  EXPECT_EQ(GetLayerInfoText(text), "Txt-Layer: Text");
  // A Tag below 9000 is no special-field kind.
  text->SetTag(8999);
  EXPECT_EQ(GetLayerInfoText(text), "Txt-Layer: Text");

  auto* field = designer->CreateDControl<TPlDgmSpecialField>();
  designer->AddDControl(field);
  field->SetTag(9899);
  EXPECT_EQ(GetLayerInfoText(field), "Dsg-Layer: Form Key*");
  auto* key = designer->CreateDControl<TPlDgmFormKey>();
  designer->AddDControl(key);
  key->SetTag(9899);
  EXPECT_EQ(GetLayerInfoText(key), "Dsg-Layer: Form Key*");
  key->SetTag(9751);
  EXPECT_EQ(GetLayerInfoText(key), "Dsg-Layer: Printer Copies*");

  auto* stray = designer->CreateDControl<TStrayBlock>();
  designer->AddDControl(stray);
  EXPECT_EQ(GetLayerInfoText(stray), "Unknown");
  EXPECT_EQ(GetLayerInfoText(nullptr), "Unknown");
}

struct NewBlockCase {
  const char* what;
  const TClassInfo* cls;
  const char* name;  // after insertion; empty: the canvas's own name stays
  std::function<void(TDiagramControl&)> check;
};

std::u16string Cell0(const TDiagramControl& block) { return block.TextCells().Items(0)->Text(); }

// The settings a new block reads, as the settings dialog would store them.
void WriteSettings(const std::string& ean, const std::string& upc, const char* bold, const char* italic,
                   const char* underline) {
  TDorvRegIni settings(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  settings.WriteString("Barcode", "EANOrigin", ean);
  settings.WriteString("Barcode", "UPCNumSys", upc);
  settings.WriteString("Control Chars", "Bold", bold);
  settings.WriteString("Control Chars", "Italic", italic);
  settings.WriteString("Control Chars", "Underline", underline);
}

TEST_F(BlockClassesTest, NewBlocksAreSetUpByClass) {
  RegisterDControl(&TTestSymbol::StaticClassInfo(), "", "2D Test", "Plenor");
  WriteSettings("45", "1", "1", "2", "259");
  const NewBlockCase cases[] = {
      {"barcode", &TPlDgmBarcode::StaticClassInfo(), "DsgBarcode1",
       [](TDiagramControl& b) {
         auto& bar = dynamic_cast<TPlDgmBarcode&>(b);
         EXPECT_EQ(bar.BarcodeType(), bcCodeUPC_A);
         EXPECT_TRUE(bar.WantChecksum());
         EXPECT_EQ(bar.EANCountry(), 45);
         EXPECT_EQ(bar.UPCNumCode(), 1);
         EXPECT_EQ(bar.Barcode(), "012345");
       }},
      {"2-D symbol", &TTestSymbol::StaticClassInfo(), "Dsg2DTest1",
       [](TDiagramControl& b) {
         auto& symbol = dynamic_cast<TPlDgmCustom2DBarcode&>(b);
         EXPECT_EQ(symbol.Barcode(), "012345");
         EXPECT_FALSE(symbol.ShowCaption());
       }},
      {"tag document", &TPlDgmTagDoc::StaticClassInfo(), "DsgTagDoc1",
       [](TDiagramControl& b) { EXPECT_EQ(dynamic_cast<TPlDgmTagDoc&>(b).Barcode(), "New TagDoc Barcode"); }},
      {"special field", &TPlDgmSpecialField::StaticClassInfo(), "DsgSpecialField1",
       [](TDiagramControl& b) { EXPECT_EQ(Cell0(b), u"New Special Field"); }},
      {"form key", &TPlDgmFormKey::StaticClassInfo(), "DsgFormKey1",
       [](TDiagramControl& b) { EXPECT_EQ(Cell0(b), u"New Special Field"); }},
      {"rich paragraph", &TPlDgmRichParagraph::StaticClassInfo(), "DsgRichText1",
       [](TDiagramControl& b) {
         auto& rich = dynamic_cast<TPlDgmRichParagraph&>(b);
         EXPECT_EQ(rich.CharBold(), 1);
         EXPECT_EQ(rich.CharItalic(), 2);
         // Each code is kept in one byte.
         EXPECT_EQ(rich.CharUnderline(), 3);
         EXPECT_EQ(Cell0(b), u"New Rich List");
       }},
      {"paragraph", &TPlDgmParagraph::StaticClassInfo(), "DsgText1",
       [](TDiagramControl& b) { EXPECT_EQ(Cell0(b), u"New Text"); }},
      {"anchor", &TPlDgmAnchor::StaticClassInfo(), "DsgAnchorText1",
       [](TDiagramControl& b) { EXPECT_EQ(Cell0(b), u"New Text"); }},
      {"image", &TPlDgmImage::StaticClassInfo(), "DsgImage1",
       [](TDiagramControl& b) { EXPECT_EQ(dynamic_cast<TPlDgmImage&>(b).PictureMode(), pmStretch); }},
      {"shape", &TPlDgmShape::StaticClassInfo(), "DsgShape1", [](TDiagramControl&) {}},
      // Other classes are only added.
      {"crop box", &TPlDgmCropBox::StaticClassInfo(), "", [](TDiagramControl&) {}},
      {"arrow", &TStandardArrowBlock::StaticClassInfo(), "", [](TDiagramControl&) {}},
      {"line", &TDiagramLine::StaticClassInfo(), "", [](TDiagramControl&) {}},
  };
  for (const NewBlockCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDiagramControl* block = designer->CreateDControl(c.cls, "");
    ASSERT_NE(block, nullptr);
    const std::string madeName = block->Name();
    const std::u16string madeText = block->HasTextCells() ? Cell0(*block) : u"";
    InitNewBlock(*designer, *block);
    EXPECT_GE(designer->IndexOfDControl(block), 0);
    EXPECT_EQ(block->Diagram(), designer);
    EXPECT_EQ(block->Name(), *c.name ? std::string(c.name) : madeName);
    if (!*c.name) {
      EXPECT_EQ(block->HasTextCells() ? Cell0(*block) : u"", madeText);
    }
    c.check(*block);
  }

  // Names stay unique: the next paragraph skips a name already taken.
  auto* taken = designer->CreateDControl<TPlDgmShape>();
  taken->SetName("DsgText2");
  auto* next = designer->CreateDControl<TPlDgmParagraph>();
  InitNewBlock(*designer, *next);
  EXPECT_EQ(next->Name(), "DsgText3");
}

TEST_F(BlockClassesTest, SettingsThatAreNotNumbersGiveTheDefaults) {
  const auto barcodeAndRich = [&] {
    auto* bar = designer->CreateDControl<TPlDgmBarcode>();
    InitNewBlock(*designer, *bar);
    auto* rich = designer->CreateDControl<TPlDgmRichParagraph>();
    InitNewBlock(*designer, *rich);
    return std::vector<int>{bar->EANCountry(), bar->UPCNumCode(), rich->CharBold(), rich->CharItalic(),
                            rich->CharUnderline()};
  };
  // Missing settings.
  EXPECT_EQ(barcodeAndRich(), (std::vector<int>{20, 0, 16, 17, 18}));
  WriteSettings("DE", "", "x", "", "1.5");
  EXPECT_EQ(barcodeAndRich(), (std::vector<int>{20, 0, 16, 17, 18}));
}

TEST_F(BlockClassesTest, FormWithEveryRegisteredClassSavesAndLoadsInBothForms) {
  RegisterDControl(&TTestSymbol::StaticClassInfo(), "", "2D Test", "Plenor");
  const auto items = [&] {
    std::vector<std::string> names;
    for (int i = 0; i < designer->DControlCount(); ++i)
      names.push_back(designer->DControls(i)->Name() + ": " + designer->DControls(i)->ClassName());
    return names;
  };
  // The form's own property blocks come first.
  std::vector<std::string> expected = items();
  int left = 0;
  for (int i = 0; i < RegDControlList().Count(); ++i) {
    const TClassInfo* cls = RegDControlList().Items(i)->DControlClass;
    TDiagramControl* block = designer->CreateDControl(cls, "");
    ASSERT_NE(block, nullptr) << cls->ClassName();
    InitNewBlock(*designer, *block);
    if (auto* placed = dynamic_cast<TCustomDiagramBlock*>(block)) placed->SetBoundsRect(TRect{left, 10, left + 60, 50});
    left += 70;
    expected.push_back(block->Name() + ": " + block->ClassName());
  }
  ASSERT_EQ(items(), expected);
  for (const bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    Save("every.fom", binary);
    const std::string first = home.read("every.fom");
    LoadFomFile(designer, textLayer, WidePath("every.fom"));
    EXPECT_EQ(items(), expected);
    // Nothing changes on the way through: the form saves to the same bytes.
    Save("again.fom", binary);
    EXPECT_EQ(home.read("again.fom"), first);
  }
}

}  // namespace
}  // namespace plenor
