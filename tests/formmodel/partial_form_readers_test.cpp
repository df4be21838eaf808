// The partial form readers: key summaries of both formats, the thumbnail
// reader that stops at the form properties, the property-block reader and
// the key-summary cache. Older forms come from tests/fixtures/oldfom/build.py.

#include "formmodel/partial_form_readers.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "form_file_fixture.h"
#include "formmodel/form_blocks.h"
#include "formmodel/special_fields.h"
#include "images/bitmap_graphic.h"
#include "platform/classes/text_form.h"
#include "platform/rtl/streams.h"
#include "support/old_fom_fixtures.h"

namespace plenor::test {
namespace {

class PartialReadersTest : public FormFileTest {
 protected:
  TPlDgmFormKey* AddFormKey(int id, const std::u16string& secondary) {
    auto* key = designer->CreateDControl<TPlDgmFormKey>();
    designer->AddDControl(key);
    key->SetID(id);
    key->SetTag(9899);
    key->SetSecondaryKey(secondary);
    key->SetBoundsRect({10, 10, 100, 30});
    return key;
  }
  // A crop box on cells (first column, first line 1-based, end column).
  void AddKeyBox(int id, double column, double line, double endColumn) {
    TPlDgmCropBox* box = AddCropBox(textLayer->UnitsToPixelsRect(TDoubleRect{column, line, endColumn, line + 1}));
    box->SetID(id);
  }
  TFormInfo KeyInfo(const std::string& path) {
    TFormInfo info;
    ReadFomKeyInfo(AnsiToWide(path), info);
    return info;
  }
  // A fixture with bytes changed, in the program folder.
  std::string Patched(const std::string& fixture, size_t offset, const std::string& bytes) {
    return PatchedOldFomFixture(fixture, Path("patched_" + fixture), offset, bytes);
  }
};

// --- key summaries ---

TEST_F(PartialReadersTest, CurrentFormKeySummaries) {
  struct Row {
    const char* name;
    bool binary;
    int keys;         // form keys added (ids 500, 501)
    bool firstBoxed;  // the first key has its crop box
    int row, column, width;
    std::u16string secondary;
  } rows[] = {
      // Two form keys: only the first in item order counts.
      {"two_keys", true, 2, true, 3, 5, 10, u"K1;K2"},
      {"two_keys_text", false, 2, true, 3, 5, 10, u"K1;K2"},
      // A form key without its crop box: no key, description kept.
      {"unboxed", true, 1, false, 0, 0, 0, kNoSecondaryKey},
      {"no_key", true, 0, false, 0, 0, 0, kNoSecondaryKey},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    designer->ClearForm(true);
    textLayer->Clear(true);
    textLayer->SetLanguageType(ltJapanese);
    designer->GetFormProperties().SetValue("FormDesc", "Invoice form");
    if (r.keys >= 1) AddFormKey(500, u"K1;K2");
    if (r.keys >= 2) AddFormKey(501, u"OTHER");
    if (r.firstBoxed) AddKeyBox(500, 5, 3, 15);
    // The second key's box would give other numbers.
    if (r.keys >= 2) AddKeyBox(501, 1, 1, 4);
    Save(std::string(r.name) + ".fom", r.binary);

    const TFormInfo info = KeyInfo(Path(std::string(r.name) + ".fom"));
    EXPECT_EQ(info.KeyRow, r.row);
    EXPECT_EQ(info.KeyColumn, r.column);
    EXPECT_EQ(info.KeyWidth, r.width);
    EXPECT_EQ(info.SecondaryKey, r.secondary);
    EXPECT_EQ(info.Description, u"Invoice form");
    EXPECT_EQ(info.TranslateMap, u"");
    EXPECT_EQ(info.LanguageType, r.row > 0 ? ltJapanese : 0);
  }
}

TEST_F(PartialReadersTest, OldFormKeySummaries) {
  struct Row {
    std::string file;
    int row, column, width;
    std::u16string secondary, description, translateMap;
    int language;
  } rows[] = {
      // Before version 19 a form key has no secondary keys.
      {OldFomFixture("v18.fom"), 3, 10, 10, kNoSecondaryKey, u"v18", u"map.tbl", 0},
      // The 256-byte text, upper-cased.
      {OldFomFixture("v30.fom"), 1, 0, 8, u"K1;K2", u"Thirty", u"translate_more", 0},
      // The wide text after the crop box, blanks removed; a crop box before
      // it carries a text of its own, which is passed over.
      {OldFomFixture("v44_texts.fom"), 1, 0, 8, u"A;BC", u"", u"", 1},
      // Device mode and PDF metadata that end inside a record, texts after
      // objects: the form key's box is still found in its place.
      {OldFomFixture("send_to_key.fom"), 7, 4, 12, u"X1;Y2", u"Send and key", u"map_tail", 3},
      // Byte 363 zero: no key is looked for.
      {Patched("v30.fom", 363, std::string(1, '\0')), 0, 0, 0, kNoSecondaryKey, u"Thirty", u"translate_more", 0},
      // No form key at all.
      {OldFomFixture("v48.fom"), 0, 0, 0, kNoSecondaryKey, u"Forty-eight", u"", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    const TFormInfo info = KeyInfo(r.file);
    EXPECT_EQ(info.KeyRow, r.row);
    EXPECT_EQ(info.KeyColumn, r.column);
    EXPECT_EQ(info.KeyWidth, r.width);
    EXPECT_EQ(info.SecondaryKey, r.secondary);
    EXPECT_EQ(info.Description, r.description);
    EXPECT_EQ(info.TranslateMap, r.translateMap);
    EXPECT_EQ(info.LanguageType, r.language);
  }
}

TEST_F(PartialReadersTest, OldKeySummaryAgreesWithTheConvertedForm) {
  Open(OldFomFixture("send_to_key.fom"));
  Save("converted.fom", true);
  const TFormInfo old = KeyInfo(OldFomFixture("send_to_key.fom"));
  const TFormInfo converted = KeyInfo(Path("converted.fom"));
  EXPECT_EQ(converted.KeyRow, old.KeyRow);
  EXPECT_EQ(converted.KeyColumn, old.KeyColumn);
  EXPECT_EQ(converted.KeyWidth, old.KeyWidth);
  EXPECT_EQ(converted.LanguageType, old.LanguageType);
  // The converted form keeps the keys as the old form stored them.
  EXPECT_EQ(converted.SecondaryKey, u" x1 ; y2 ");
}

TEST_F(PartialReadersTest, BrokenFormsRaiseErrorsNamingTheFile) {
  // A short first record of an older form.
  const std::string shortHeader = Path("short.fom");
  WriteFileAtomic(shortHeader, std::string(100, 'x'));
  try {
    KeyInfo(shortHeader);
    ADD_FAILURE() << "no error";
  } catch (const EFomFileError& e) {
    EXPECT_EQ(e.Text(), "Form Read Error: " + shortHeader);
  }
  // A file of 20 bytes or less is no form and changes nothing.
  const std::string tiny = Path("tiny.fom");
  WriteFileAtomic(tiny, std::string(20, 'x'));
  EXPECT_EQ(KeyInfo(tiny).SecondaryKey, kNoSecondaryKey);
  // A text length that runs past the end of the file.
  std::string data = ReadFile(OldFomFixture("v44_texts.fom"));
  data.resize(5 * 576 + 576 + 2);
  const std::string cut = Path("cut.fom");
  WriteFileAtomic(cut, data);
  try {
    KeyInfo(cut);
    ADD_FAILURE() << "no error";
  } catch (const EFomFileError& e) {
    EXPECT_EQ(e.Place().FileName, cut);
  }
  // A current form cut inside its design layer.
  Save("whole.fom", true);
  std::string current = ReadFile(home.file("whole.fom"));
  current.resize(current.size() / 2);
  WriteFileAtomic(Path("half.fom"), current);
  EXPECT_THROW(KeyInfo(Path("half.fom")), EFomFileError);
}

// --- thumbnail and property blocks ---

TEST_F(PartialReadersTest, ThumbnailReaderStopsAtTheFormProperties) {
  designer->GetFormProperties().SetValue("FormDesc", "With a stranger");
  designer->SetPageWidth(5);
  designer->MakeThumbnail();
  AddBlock({10, 10, 50, 50}, u"later");
  Save("stranger.fom", false);
  // A later child of a class nobody registered.
  std::string text = ReadFile(home.file("stranger.fom"));
  const size_t at = text.find(": TDiagramBlock");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 15, ": TNobodyKnowsThisBlock");
  WriteFileAtomic(Path("stranger.fom"), text);
  // The whole form cannot be read ...
  EXPECT_THROW(Open("stranger.fom"), EFomFileError);

  // ... but its thumbnail and description can.
  TBitmapGraphic thumbnail;
  std::string description = "old";
  ReadFomThumbnail(WidePath("stranger.fom"), thumbnail, description);
  EXPECT_EQ(description, "With a stranger");
  EXPECT_EQ(thumbnail.Width(), 50);
  EXPECT_FALSE(thumbnail.Empty());

  // An older form: its bare name, the picture untouched.
  ReadFomThumbnail(AnsiToWide(OldFomFixture("v30.fom")), thumbnail, description);
  EXPECT_EQ(description, "v30");
  EXPECT_EQ(thumbnail.Width(), 50);
}

TEST_F(PartialReadersTest, PropertyBlockIsCopiedByName) {
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    designer->GetPrinterProperties().SetValue("Name", "Office Laser");
    designer->GetPrinterProperties().SetValue("Copies", 3);
    const std::string driver("driver\0bytes", 12);
    designer->GetPrinterProperties().Binary().SetSize(0);
    designer->GetPrinterProperties().Binary().SetPosition(0);
    designer->GetPrinterProperties().Binary().WriteBuffer(driver.data(), int64_t(driver.size()));
    Save("blocks.fom", binary);

    TPlDgmPersistant target;
    ASSERT_TRUE(LoadFomPropertyBlock(WidePath("blocks.fom"), "____printerproperties____", target));
    EXPECT_EQ(target.GetValue("Name").AsString(), "Office Laser");
    EXPECT_EQ(target.GetValue("Copies").AsInteger(), 3);
    EXPECT_EQ(target.Binary().Size(), int64_t(driver.size()));

    // No block of that name: false, the target as it was.
    TPlDgmPersistant untouched;
    untouched.SetValue("Keep", "me");
    EXPECT_FALSE(LoadFomPropertyBlock(WidePath("blocks.fom"), "____NoSuchBlock____", untouched));
    EXPECT_EQ(untouched.DataList().Text(), "Keep=me\r\n");
  }
  // A file that is no form.
  WriteFileAtomic(Path("junk.fom"), "TPF0\xff\xff\xff");
  TPlDgmPersistant target;
  EXPECT_THROW(LoadFomPropertyBlock(WidePath("junk.fom"), "____FormProperties____", target), EFomFileError);
}

// --- the cache ---

TEST_F(PartialReadersTest, CacheReadsEachFormOnceUntilItChanges) {
  std::vector<std::u16string> forms;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "form" + std::to_string(i) + ".fom";
    std::filesystem::copy_file(OldFomFixture("v30.fom"), home.file(name));
    forms.push_back(WidePath(name));
  }
  TFormInfoCache cache;
  for (const auto& form : forms) EXPECT_EQ(cache.KeyInfo(form).KeyWidth, 8);
  EXPECT_EQ(cache.FilesRead(), 500);
  // The second refresh reads no form file.
  for (const auto& form : forms) EXPECT_EQ(cache.KeyInfo(form).SecondaryKey, u"K1;K2");
  EXPECT_EQ(cache.FilesRead(), 500);

  // A form that changed is read again: another size, or another time.
  WriteFileAtomic(Path("form1.fom"), ReadFile(OldFomFixture("v18.fom")));
  EXPECT_EQ(cache.KeyInfo(forms[1]).KeyWidth, 10);
  const auto path = home.file("form2.fom");
  std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
  cache.KeyInfo(forms[2]);
  EXPECT_EQ(cache.FilesRead(), 502);

  // A form that cannot be read is not kept: its error comes again.
  WriteFileAtomic(Path("form3.fom"), std::string(100, 'x'));
  EXPECT_THROW(cache.KeyInfo(forms[3]), EFomFileError);
  EXPECT_THROW(cache.KeyInfo(forms[3]), EFomFileError);
}

}  // namespace
}  // namespace plenor::test
