// Special fields: names and styling by kind, pairing with crop boxes, the
// values the print run reads, break detection between pages, the lookup fill
// through the fake lookup plug-in, and names for new blocks.

#include "formmodel/special_fields.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "canvas/diagram.h"
#include "canvas/diagram_registry.h"
#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_utilities.h"
#include "formmodel/text_layer.h"
#include "foundation/lookup_ado_loader.h"
#include "foundation/plenor_global.h"
#include "platform/codepage/codepage.h"
#include "platform/colors/colors.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class SpecialFieldsTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    ResetGlobalSettings();
    RegisterDControl(&TPlDgmCropBox::StaticClassInfo(), "", "Crop Box", "Plenor");
    RegisterDControl(&TPlDgmSpecialField::StaticClassInfo(), "", "Special Field", "Plenor");
    RegisterDControl(&TPlDgmParagraph::StaticClassInfo(), "", "Text", "Plenor");
    designer = form.CreateComponent<TqmDiagram>();
    layer = form.CreateComponent<TPlDiagTextLayer>();
  }
  void TearDown() override {
    LookupAdoUnload();
    ::unsetenv("PLENOR_FAKE_PLUGIN_LOG");
  }

  TPlDgmSpecialField* Field(int32_t kind, const std::u16string& value = u"") {
    auto* field = designer->CreateDControl<TPlDgmSpecialField>();
    designer->AddDControl(field);
    field->SetTag(kind);
    field->TextCells().Items(0)->SetText(value);
    return field;
  }
  TPlDgmCropBox* BoxFor(TDiagramControl* block) {
    auto* box = layer->CreateDControl<TPlDgmCropBox>();
    layer->AddDControl(box);
    box->SetID(block->ID());
    return box;
  }
  void SetValue(TDiagramControl* field, const std::u16string& value) { SetBlockValue(field, value); }
  void LoadFakeLookup() {
    std::filesystem::create_directories(home.file("Plugins"));
    std::filesystem::copy_file(FAKE_LOOKUP_ADO, home.file("Plugins/LookupAdo.zpg"));
    ::setenv("PLENOR_FAKE_PLUGIN_LOG", home.file("calls.log").c_str(), 1);
    ASSERT_TRUE(LookupAdoLoad(""));
  }
  std::u16string Fallback(TDiagramControl* field) { return field->TextCells().Items(2)->Text(); }

  TComponent form;
  TqmDiagram* designer = nullptr;
  TPlDiagTextLayer* layer = nullptr;
};

TEST_F(SpecialFieldsTest, NamesOfTheKinds) {
  EXPECT_EQ(SpecialFieldNames().Count(), 16);
  EXPECT_EQ(SpecialFieldNames()[0], "9999=Lookup");
  EXPECT_EQ(SpecialFieldNames()[15], "9702=Archive3");
  EXPECT_EQ(GetSpecialFieldName(9801, "x"), "EMailTo");
  EXPECT_EQ(GetSpecialFieldName(9000, "x"), "x");
}

TEST_F(SpecialFieldsTest, StylingByKind) {
  struct Case {
    int32_t kind;
    const char* name;
    TColor color;
    bool printerBreak, breakJob;
  } cases[] = {
      {9700, "Archive1", clOlive, false, false},   {9750, "PrinterProfile", clBlue, true, true},
      {9751, "PrinterCopies", clBlue, true, true}, {9899, "FormKey", clRed, false, false},
      {9911, "Break2", clRed, false, true},        {9999, "Lookup", clRed, false, true},
      {9903, "Subject", clMaroon, false, false},   {9500, nullptr, clMaroon, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TPlDgmSpecialField* field = Field(c.kind);
    field->SetRestrictions(0);
    const std::string oldName = field->Name();
    TPlDgmCropBox* box = BoxFor(field);
    field->Partner = box;
    StyleSpecialField(*field);
    EXPECT_EQ(field->Name(), c.name ? c.name : oldName);
    EXPECT_EQ(field->TextCells().Items(0)->Text(), AnsiToWide(field->Name()));
    EXPECT_EQ(field->Font().Color(), c.color);
    EXPECT_EQ(field->PrinterBreak, c.printerBreak);
    EXPECT_EQ(field->BreakPrintJob(), c.breakJob);
    EXPECT_EQ(field->Restrictions(), RestrictionBit(crNoRotation) | RestrictionBit(crNoClipboard));
    EXPECT_EQ(box->Brush().Color(), c.color);
    EXPECT_EQ(box->Tag(), c.kind);
    EXPECT_TRUE(box->Restrictions() & RestrictionBit(crNoClipboard));
  }
  // A second field of a kind keeps its name.
  TPlDgmSpecialField* second = Field(9903);
  const std::string name = second->Name();
  StyleSpecialField(*second);
  EXPECT_EQ(second->Name(), name);
}

TEST_F(SpecialFieldsTest, LinkingPairsByIdAndLeavesUnpairedFieldsAlone) {
  TPlDgmSpecialField* paired = Field(9801);
  TPlDgmSpecialField* unpaired = Field(9802);
  auto* text = designer->CreateDControl<TPlDgmParagraph>();
  designer->AddDControl(text);
  TPlDgmCropBox* box = BoxFor(paired);
  TPlDgmCropBox* textBox = BoxFor(text);
  unpaired->Partner = box;  // stale
  LinkSpecialFields(*designer, *layer);
  EXPECT_EQ(paired->Partner, box);
  EXPECT_EQ(box->Partner, paired);
  EXPECT_EQ(paired->Name(), "EMailTo");
  EXPECT_EQ(box->Tag(), 9801);
  EXPECT_EQ(unpaired->Partner, nullptr);
  EXPECT_NE(unpaired->Name(), "EmailFrom");  // not styled
  EXPECT_EQ(text->Partner, textBox);
}

TEST_F(SpecialFieldsTest, TextOfAKindFallsBackOnThePreviousPage) {
  EXPECT_EQ(GetSpecialFieldText(*designer, 9751, true), u"");
  TPlDgmSpecialField* copies = Field(9751, u" 3 ");
  EXPECT_EQ(GetSpecialFieldText(*designer, 9751, true), u"3");
  copies->TextCells().Items(1)->SetText(u"2");
  copies->TextCells().Items(0)->SetText(u"  ");
  EXPECT_EQ(GetSpecialFieldText(*designer, 9751, true), u"2");
  EXPECT_EQ(GetSpecialFieldText(*designer, 9751, false), u"");
  copies->TextCells().Items(2)->SetText(u"5");  // the default
  EXPECT_EQ(GetSpecialFieldText(*designer, 9751, true), u"5");
}

TEST_F(SpecialFieldsTest, BreakDetectionPageByPage) {
  TPlDgmSpecialField* customer = Field(9910);
  TPlDgmSpecialField* printer = Field(9750);
  StyleSpecialField(*customer);
  StyleSpecialField(*printer);
  ResetSpecialFieldValues(*designer);
  struct Page {
    std::u16string customer, printer;
    bool breaks, printerBreaks;
  } pages[] = {
      {u"ACME", u"HP1", false, false},   // the first page only records
      {u"acme ", u"HP1", false, false},  // letter case is no change
      {u"", u"HP2", false, true},        // blank ignored; the printer changed
      {u"Zenith", u"HP2", true, false},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(std::string(p.customer.begin(), p.customer.end()));
    SetValue(customer, p.customer);
    SetValue(printer, p.printer);
    EXPECT_EQ(UpdateBreakFieldValues(*designer, false), p.breaks);
    EXPECT_EQ(UpdateBreakFieldValues(*designer, true), p.printerBreaks);
  }
  EXPECT_EQ(customer->TextCells().Items(1)->Text(), u"Zenith");
  ResetSpecialFieldValues(*designer);
  EXPECT_EQ(customer->TextCells().Items(1)->Text(), u"");
}

TEST_F(SpecialFieldsTest, LookupFillsFieldsWithValuesFromAnActiveRecord) {
  LoadFakeLookup();
  GlobalSettings().AlwaysFaxToSystem = true;
  Field(9999, u" K1 ");
  TPlDgmSpecialField* name = Field(9901, u"   ");
  TPlDgmSpecialField* fax = Field(9902, u"   ");
  TPlDgmSpecialField* email = Field(9801, u"   ");
  TPlDgmSpecialField* subject = Field(9903, u"");  // empty: left alone
  subject->TextCells().Items(2)->SetText(u"");
  FillLookupFields(*designer);
  EXPECT_EQ(Fallback(name), u"Alice Smith");
  EXPECT_EQ(GetBlockValue(name), u"Alice Smith");
  EXPECT_EQ(Fallback(fax), u"555-0100");
  EXPECT_EQ(Fallback(email), u"nobody@invalid");  // blank column, AlwaysFaxToSystem
  EXPECT_EQ(Fallback(subject), u"");

  // An inactive record fills nothing but the placeholders.
  FindBlockByTag(*designer, 9999)->TextCells().Items(0)->SetText(u"K2");
  FillLookupFields(*designer);
  EXPECT_EQ(Fallback(name), u"");
  EXPECT_EQ(Fallback(fax), u"Empty");
  GlobalSettings().AlwaysFaxToSystem = false;
  FillLookupFields(*designer);
  EXPECT_EQ(Fallback(fax), u"");
  EXPECT_EQ(Fallback(email), u"");
}

TEST_F(SpecialFieldsTest, EmptyLookupFieldRunsNoLookup) {
  LoadFakeLookup();
  TPlDgmSpecialField* lookup = Field(9999, u"");
  TPlDgmSpecialField* name = Field(9901, u" ");
  name->TextCells().Items(2)->SetText(u"kept");
  FillLookupFields(*designer);
  EXPECT_EQ(Fallback(name), u"kept");
  EXPECT_EQ(home.read("calls.log"), "");
  lookup->TextCells().Items(0)->SetText(u"K1");
  FillLookupFields(*designer);
  EXPECT_NE(home.read("calls.log").find("PlgLookupAdoLocate(Lookup,K1)"), std::string::npos);
}

TEST_F(SpecialFieldsTest, NewBlockNamesFromTheRegisteredCaption) {
  TPlDgmSpecialField* field = Field(9000);
  EXPECT_EQ(MakeUniqueBlockName(*designer, *field, "Dsg"), "DsgSpecialField1");
  field->SetName("DsgSpecialField1");
  EXPECT_EQ(MakeUniqueBlockName(*designer, *Field(9000), "Dsg"), "DsgSpecialField2");
  TPlDgmFormKey key;
  EXPECT_EQ(MakeUniqueBlockName(*designer, key, "Dsg"), "");  // not on a form
}

}  // namespace
}  // namespace plenor
