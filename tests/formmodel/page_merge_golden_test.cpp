// The page merge over a whole form: a form made and saved here is opened
// again (its special fields paired with their crop boxes), a two-page UTF-8
// capture is laid under it, and for each page the anchors are put back and
// track their text, every crop box's text goes into its design block, the
// lookup fills its fields through the fake lookup plug-in and break values
// are recorded. Every design block's value is printed and compared with
// the golden output.

#include <gtest/gtest.h>

#include <filesystem>

#include "form_block_stream.h"
#include "form_file_fixture.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/block_values.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_anchor.h"
#include "foundation/lookup_ado_loader.h"
#include "images/jpeg_graphic.h"

namespace plenor {
namespace {

class PageMergeTest : public test::FormFileTest {
 protected:
  void SetUp() override {
    FormFileTest::SetUp();
    EssentialPaths().ImagePath = home.folder() + "Images/";
    std::filesystem::create_directories(home.file("Plugins"));
    std::filesystem::copy_file(FAKE_LOOKUP_ADO, home.file("Plugins/LookupAdo.zpg"));
    ASSERT_TRUE(LookupAdoLoad(""));
  }
  void TearDown() override { LookupAdoUnload(); }

  // A design block of class T paired with a crop box over the cells.
  template <class T>
  T* Field(const std::string& name, int column, int line, int width, int height = 1) {
    auto* block = designer->CreateDControl<T>();
    designer->AddDControl(block);
    block->SetName(name);
    block->SetBoundsRect({10, 10 + 30 * designer->DControlCount(), 200, 30 + 30 * designer->DControlCount()});
    TPlDgmCropBox* box = AddCropBox(
        textLayer->UnitsToPixelsRect({double(column), double(line), double(column + width), double(line + height)}));
    box->SetID(block->ID());
    box->SetTrimFlag(1);
    return block;
  }

  // RestoreChildren, the page, TrackText, the values, the lookup, breaks.
  std::string MergePage(int page) {
    std::vector<TPlDgmAnchor*> anchors;
    for (int i = 0; i < designer->DControlCount(); ++i)
      if (auto* a = dynamic_cast<TPlDgmAnchor*>(designer->DControls(i))) anchors.push_back(a);
    for (TPlDgmAnchor* a : anchors) a->RestoreChildren();
    textLayer->GotoPage(page);
    for (TPlDgmAnchor* a : anchors) a->TrackText();
    for (int i = 0; i < textLayer->DControlCount(); ++i) {
      TDiagramControl* box = textLayer->DControls(i);
      TDiagramControl* partner = box->Partner;
      if (!partner || dynamic_cast<TPlDgmAnchor*>(partner)) continue;
      if (auto* image = dynamic_cast<TPlDgmImage*>(partner)) image->Picture().SetGraphic(nullptr);
      SetBlockValue(partner, textLayer->GetBlockText(box));
    }
    FillLookupFields(*designer);
    const bool breaks = UpdateBreakFieldValues(*designer, false);
    std::string out = "=== page " + std::to_string(page) + (breaks ? " (new job)" : "") + "\n";
    for (int i = 0; i < designer->DControlCount(); ++i) {
      TDiagramControl* block = designer->DControls(i);
      if (block->Name().rfind("____", 0) == 0) continue;  // the hidden property blocks
      std::string value = WideToUtf8(GetBlockValue(block));
      if (value.rfind(home.folder(), 0) == 0) value = "<home>/" + value.substr(home.folder().size());
      out +=
          block->Name() + " (" + block->ClassName() + ")" + (block->Visible() ? "" : " hidden") + ": [" + value + "]\n";
    }
    return out;
  }
};

TEST_F(PageMergeTest, EveryBlockTakesItsValueFromEachPage) {
  // The form.
  Field<TPlDgmSpecialField>("Customer", 10, 2, 20)->SetTag(9910);
  Field<TPlDgmSpecialField>("LookupKey", 40, 2, 6)->SetTag(9999);
  // Blanks stay blanks: the lookup fills a field whose page shows blanks.
  auto* faxName = Field<TPlDgmSpecialField>("FaxName", 50, 2, 20);
  faxName->SetTag(9901);
  Field<TPlDgmSpecialField>("Recipient", 10, 3, 40)->SetTag(9801);
  Field<TPlDgmParagraph>("Description", 10, 5, 30);
  Field<TPlDgmBarcode>("OrderCode", 10, 4, 12);
  Field<TPlDgmImage>("Logo", 60, 4, 15);
  auto* anchor = Field<TPlDgmAnchor>("TotalAnchor", 5, 10, 5);
  anchor->SetTextToTrack(u"Total");
  auto* amount = Field<TPlDgmParagraph>("Amount", 11, 10, 10);
  anchor->AddChild(amount);
  anchor->SetCtrlAnchors(AnchorBit(acLeft) | AnchorBit(acTop) | AnchorBit(acRight) | AnchorBit(acBottom));
  dynamic_cast<TPlDgmCropBox*>(textLayer->FindDControlByID(faxName->ID()))->SetTrimFlag(0);
  Save("merge.fom", true);
  Open("merge.fom");

  // The pictures and the capture: page 2 moves the total and names no logo.
  TJpegGraphic jpeg;
  jpeg.NewImage(4, 3, difTrueColor);
  std::filesystem::create_directories(home.file("Images"));
  jpeg.SaveToFile(home.folder() + "Images/logo.JPG");
  using TPage = std::vector<std::u16string>;
  auto put = [](TPage& page, int line, int column, const std::u16string& text) {
    if (int(page.size()) < line) page.resize(size_t(line));
    std::u16string& row = page[size_t(line - 1)];
    if (int(row.size()) < column - 1) row.resize(size_t(column - 1), u' ');
    row += text;
  };
  TPage one, two;
  put(one, 2, 10, u"Müller & Söhne GmbH");
  put(one, 2, 40, u"K1");
  put(one, 2, 75, u"page 1");  // the fax name's cells hold blanks
  put(one, 3, 10, u"orders@example.com");
  put(one, 4, 10, u"   000123456789");
  put(one, 4, 60, u"logo");
  put(one, 5, 10, u"Straße 7, Größe XL");
  put(one, 10, 5, u"TOTAL 123,45 €");
  put(two, 2, 10, u"Zeta AG");
  put(two, 2, 40, u"K2");
  put(two, 2, 75, u"page 2");
  put(two, 4, 10, u"987");
  put(two, 4, 60, u"\"nothing.png\"");
  put(two, 5, 10, u"Ørsted");
  put(two, 14, 20, u"total 67,80 €");
  std::u16string text;
  for (const TPage* page : {&one, &two}) {
    if (!text.empty()) text += u"\f";
    for (const std::u16string& row : *page) text += row + u"\r\n";
  }
  const std::string capture = "\xEF\xBB\xBF" + WideToUtf8(text);
  home.write("capture.txt", capture);
  textLayer->LoadTextFile(WidePath("capture.txt"));
  ASSERT_EQ(textLayer->PageCount(), 2);

  ResetSpecialFieldValues(*designer);
  std::string merged = MergePage(1);
  merged += MergePage(2);
  test::ExpectGolden(merged, "page_merge.golden.txt");
}

}  // namespace
}  // namespace plenor
