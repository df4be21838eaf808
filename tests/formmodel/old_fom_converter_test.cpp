// Older-format forms (576-byte records) opened into the current form model.
// The files come from tests/fixtures/oldfom/build.py, which lays the records
// out from the format's tables without the reader's code.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "form_file_fixture.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/block_values.h"
#include "formmodel/form_password.h"
#include "formmodel/old_fom_converter.h"
#include "formmodel/old_fom_records.h"
#include "formmodel/rich_paragraph.h"
#include "formmodel/text_anchor.h"
#include "foundation/app_strings.h"
#include "foundation/event_log_utils.h"
#include "foundation/message_dialogs.h"
#include "platform/classes/text_form.h"
#include "platform/rtl/streams.h"
#include "support/old_fom_fixtures.h"
#include "support/syslog_catcher.h"

namespace plenor::test {
namespace {

class RecordingDialogs : public TMessageDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons, int) override {
    messages.push_back({text, type});
    return mrOk;
  }
  std::vector<std::pair<std::string, TMsgDlgType>> messages;
};

class OldFomTest : public FormFileTest {
 protected:
  void SetUp() override {
    FormFileTest::SetUp();
    dialogs = std::make_shared<RecordingDialogs>();
    previousDialogs = SetMessageDialogs(dialogs);
  }
  void TearDown() override { SetMessageDialogs(previousDialogs); }

  void Convert(const std::string& fixture, const TStringList* sendTo = nullptr) {
    OpenFomFile(designer, textLayer, OldFomFixture(fixture), sendTo);
  }
  // A fixture with some of its bytes changed, as a file of the program folder.
  std::string Patched(const std::string& fixture, size_t offset, const std::string& bytes, size_t size = 0) {
    return PatchedOldFomFixture(fixture, Path("patched_" + fixture), offset, bytes, size);
  }
  static std::string Int32Bytes(int32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[size_t(i)] = char(uint32_t(v) >> (8 * i));
    return b;
  }

  template <class T = TCustomDiagramBlock>
  T* Block(const std::string& name) {
    auto* block = dynamic_cast<T*>(designer->FindDControl(name));
    EXPECT_NE(block, nullptr) << name;
    return block;
  }
  TDiagramControl* BoxWithTag(int tag, int skip = 0) {
    for (int i = 0; i < textLayer->DControlCount(); ++i)
      if (textLayer->DControls(i)->Tag() == tag && skip-- == 0) return textLayer->DControls(i);
    return nullptr;
  }
  std::string FormValue(const char* name) { return designer->GetFormProperties().GetValue(name).AsString(); }
  std::string PrinterValue(const char* name) { return designer->GetPrinterProperties().GetValue(name).AsString(); }
  std::string AttachmentValue(const char* name) {
    return designer->GetAttachmentProperties().GetValue(name).AsString();
  }
  TRect CellRect(double c1, double l1, double c2, double l2) {
    return textLayer->UnitsToPixelsRect(TDoubleRect{c1, l1, c2, l2});
  }

  std::shared_ptr<RecordingDialogs> dialogs;
  std::shared_ptr<TMessageDialogs> previousDialogs;
};

// --- the record walker ---

TEST(OldFomRecords, FieldsAreLittleEndianAndTextsStopWithinTheirField) {
  TOldFomRecord r;
  r.SetInt32(4, -2);
  r.SetInt16(10, 0x1234);
  r.SetChars(20, 5, "abcdefgh");
  r.SetChars(30, 8, "xy");
  EXPECT_EQ(r.Int32(4), -2);
  EXPECT_EQ(r.Byte(10), 0x34);
  EXPECT_EQ(r.Int16(10), 0x1234);
  EXPECT_EQ(r.Chars(20, 5), "abcde");
  EXPECT_EQ(r.Chars(30, 8), "xy");
  EXPECT_THROW(r.Int32(574), std::out_of_range);
}

TEST(OldFomRecords, VariableLengthDataFollowsTheVersionRule) {
  // (version, length, wide, bytes consumed)
  const struct {
    int version;
    int32_t length;
    bool wide;
    int64_t consumed;
  } cases[] = {
      {40, 600, false, 1152}, {43, 600, false, 1152}, {44, 600, false, 600}, {40, 576, false, 576},
      {40, 0, false, 0},      {40, 300, true, 600},   {44, 300, true, 600},  {44, 290, true, 580},
  };
  for (const auto& c : cases) {
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 26);
    TStringStream stream(bytes);
    TOldFomReader reader(stream, "mem.fom");
    reader.Version = c.version;
    if (c.wide) {
      EXPECT_EQ(reader.ReadMultiLineWideString(c.length).size(), size_t(c.length));
    } else {
      const std::string text = reader.ReadMultiLine(c.length);
      EXPECT_EQ(text, bytes.substr(0, size_t(c.length)));
    }
    EXPECT_EQ(stream.Position(), c.consumed) << c.version << " " << c.length;
  }
}

TEST(OldFomRecords, LengthsBeyondTheFileOrNegativeAreRefusedBeforeReading) {
  for (int32_t length : {-1, 2000, INT32_MAX}) {
    TStringStream stream(std::string(1000, 'x'));
    TOldFomReader reader(stream, "bad.fom");
    reader.Version = 40;
    TMemoryStream target;
    try {
      reader.ReadBinData(length, target);
      ADD_FAILURE() << length;
    } catch (const EFomFileError& e) {
      EXPECT_EQ(e.Text(), "Form Read Error at Pos: 0, Return Size: 1000");
      EXPECT_EQ(e.Place().FileName, "bad.fom");
    }
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_THROW(reader.ReadMultiLineWideString(length), EFomFileError);
  }
}

TEST(OldFomRecords, ContinuationRecordsEachEndWithALineBreak) {
  std::string bytes(3 * kOldFomRecordSize, '\0');
  bytes.replace(0, 3, "one");
  bytes.replace(576, 3, "two");
  bytes.replace(1152, 5, "three");
  TStringStream stream(bytes.substr(0, 1152 + 100));
  TOldFomReader reader(stream, "mem.fom");
  // The third record is cut short: it adds nothing.
  EXPECT_EQ(reader.ReadContinuations(3), "one\r\ntwo\r\n");
  stream.SetPosition(0);
  EXPECT_EQ(reader.ReadContinuations(201), "");
  EXPECT_EQ(stream.Position(), 0);
}

// --- the header records ---

TEST_F(OldFomTest, Version12TakesThePrinterFromR3AndTheAttachmentFromR1) {
  Convert("v12.fom");
  EXPECT_EQ(textLayer->LinesPerPage(), 60);
  EXPECT_FLOAT_EQ(designer->PageWidth(), 8.0f);
  EXPECT_FLOAT_EQ(designer->PageHeight(), 10.0f);
  EXPECT_FLOAT_EQ(designer->LeftMargin, 0.25f);
  EXPECT_FLOAT_EQ(designer->BottomMargin, 1.0f);
  const std::pair<const char*, const char*> printer[] = {{"Name", "Zero Ended Printer"},
                                                         {"Copies", "1"},
                                                         {"TextOnly", "False"},
                                                         {"BinLocation", "2"},
                                                         {"PaperSize", "9"},
                                                         {"Orientation", "2"},
                                                         {"PaperWidth", "2100"},
                                                         {"PaperLength", "2970"},
                                                         {"Duplex", "1"},
                                                         {"PpiX", "600"},
                                                         {"AlwaysUpdate", "False"}};
  for (const auto& [name, value] : printer) EXPECT_EQ(PrinterValue(name), value) << name;
  EXPECT_FALSE(designer->GetPrinterProperties().HasValue("Collate"));
  const std::pair<const char*, const char*> attachment[] = {
      {"FileExt", "TIF"},   {"DPI", "200"},           {"Compression", "60"}, {"Rotate", "90"},
      {"ImageFormat", "1"}, {"TiffCompressFmt", "4"}, {"UserFlag1", "3"},    {"PageMode", "1"}};
  for (const auto& [name, value] : attachment) EXPECT_EQ(AttachmentValue(name), value) << name;
  EXPECT_EQ(FormValue("LinkFormName"), "Next Form");
  EXPECT_EQ(FormValue("LinkMode"), "1");
  EXPECT_EQ(FormValue("CoverPage"), "Cover");
  EXPECT_EQ(FormValue("DuplexFormName"), "Back");
  EXPECT_EQ(FormValue("PrintMethod"), "1");
  EXPECT_EQ(FormValue("PasswordPrinting"), "True");
  EXPECT_EQ(EmailPadLeft(), "<");
  EXPECT_EQ(EmailPadRight(), ">");
  EXPECT_EQ(designer->BlockCount(), 3);
}

TEST_F(OldFomTest, TheScrambledPasswordIsKeptOnlyAsItsDigest) {
  Convert("v12.fom");
  const std::string stored = FormValue("Password");
  EXPECT_TRUE(IsPasswordDigest(stored));
  EXPECT_TRUE(PasswordMatches(stored, "secret"));
  Save("saved.fom", true);
  const std::string saved = ReadFile(Path("saved.fom"));
  EXPECT_EQ(saved.find("Secret"), std::string::npos);
  EXPECT_EQ(saved.find(ScrambleText("Secret")), std::string::npos);
}

TEST_F(OldFomTest, HeaderDefaultsAndVersionRules) {
  TStringList sendTo;
  sendTo.Add("Fax=0");
  Convert("v18.fom", &sendTo);
  // Page width 0: a letter page with half-inch margins.
  EXPECT_FLOAT_EQ(designer->PageWidth(), 8.5f);
  EXPECT_FLOAT_EQ(designer->PageHeight(), 11.0f);
  EXPECT_FLOAT_EQ(designer->TopMargin, 0.5f);
  EXPECT_FLOAT_EQ(designer->RightMargin, 0.5f);
  EXPECT_EQ(PrinterValue("Name"), "Counted");
  EXPECT_EQ(PrinterValue("Copies"), "3");
  EXPECT_EQ(FormValue("PageProcessScript"), EssentialPaths().ScriptPath + "page.scr");
  EXPECT_EQ(FormValue("SendToDevice"), "Fax");
  EXPECT_EQ(FormValue("RenderSendTo"), "False");
  EXPECT_EQ(FormValue("TranslateMap"), "map.tbl");
  EXPECT_EQ(FormValue("BackGroundImage"), "bg.bmp");
  EXPECT_EQ(FormValue("ShowBackGround"), "True");
  EXPECT_EQ(FormValue("StartPage"), "1");
  EXPECT_EQ(textLayer->Font().Name(), "Arial");
  EXPECT_EQ(textLayer->Font().Size(), 12);
  EXPECT_EQ(textLayer->PageBreakMode(), tpBoth);

  Convert("v30.fom");
  EXPECT_EQ(FormValue("FormDesc"), "Thirty");
  EXPECT_EQ(AttachmentValue("ReScale"), "True");
  EXPECT_EQ(FormValue("TranslateMap"), "translate_more");
  EXPECT_EQ(PrinterValue("Collate"), "1");
  EXPECT_EQ(PrinterValue("PrintQuality"), "-3");
  EXPECT_EQ(PrinterValue("MediaType"), "4");
  TMemoryStream& devmode = designer->GetPrinterProperties().Binary();
  ASSERT_EQ(devmode.Size(), 100);
  EXPECT_EQ(devmode.Memory()[99], 99);

  Convert("v40.fom");
  EXPECT_EQ(textLayer->PageBreakMode(), tpLinesPerpage);
  EXPECT_EQ(FormValue("PageProcessScript"), "script40.scr");
  const std::pair<const char*, const char*> attachment[] = {
      {"FileExt", "GIF"},   {"DPI", "96"},      {"Compression", "50"}, {"Rotate", "1"},
      {"ImageFormat", "2"}, {"PageMode", "1"},  {"ReScale", "False"},  {"TiffCompressFmt", "3"},
      {"UserFlag1", "7"},   {"UserFlag3", "9"}, {"UserText1", "ut"}};
  for (const auto& [name, value] : attachment) EXPECT_EQ(AttachmentValue(name), value) << name;

  Convert("v44.fom");
  EXPECT_EQ(FormValue("StartPage"), "3");
  EXPECT_EQ(textLayer->LanguageType(), ltJapanese);
}

TEST_F(OldFomTest, APdfAttachmentKeepsItsSettingsAndMetadata) {
  Convert("v48.fom");
  const std::pair<const char*, const char*> pdf[] = {
      {"FileExt", "PDF"},        {"DPI", "300"},           {"PDFEncrypt", "True"},
      {"PDFOwnerPass", "own"},   {"PDFUserPass", "usr"},   {"PDFPrinting", "True"},
      {"PDFCopying", "False"},   {"PDFChanging", "True"},  {"PDFTitle", "Title"},
      {"PDFSubject", "Subject"}, {"PDFAuthor", "Author"},  {"PDFKeyWords", "k1 k2"},
      {"PDFMetaLength", "700"},  {"PDFEmbedFont", "True"}, {"PDFForm", "False"},
      {"PDFSecurity", "2"},      {"PDFAsBitmap", "True"},  {"PDFBitmapDpi", "150"},
      {"PDFAMode", "0"}};
  for (const auto& [name, value] : pdf) EXPECT_EQ(AttachmentValue(name), value) << name;
  const std::string metadata = FormValue("PDFMetaData");
  ASSERT_EQ(metadata.size(), 700u);
  EXPECT_EQ(metadata[1], char(7));
  EXPECT_EQ(FormValue("FormDesc"), "Forty-eight");
  EXPECT_EQ(designer->GetPrinterProperties().Binary().Size(), 600);
}

TEST_F(OldFomTest, ANewerVersionIsReportedAndLoadsNoObject) {
  Convert("v49.fom");
  ASSERT_EQ(dialogs->messages.size(), 1u);
  EXPECT_EQ(dialogs->messages[0].first,
            "This form requires a newer version of Plenor to Open. (Current Form Version: 49)");
  EXPECT_EQ(dialogs->messages[0].second, mtInformation);
  EXPECT_EQ(designer->BlockCount(), 0);
  EXPECT_EQ(textLayer->DControlCount(), 0);
  EXPECT_FALSE(designer->InLoadingBracket());
}

// --- object records ---

TEST_F(OldFomTest, TextsOfEachVersionAndWhatFollowsThem) {
  Convert("v30.fom");
  auto* para = Block("Para");
  EXPECT_EQ(para->GetText(), u"FirstSecond\r\nThird\r\n");
  EXPECT_EQ(para->Font().Size(), 4);
  EXPECT_EQ(para->Font().Name(), "Times New Roman");
  EXPECT_FLOAT_EQ(para->LineSpacing(), 0.8f);
  auto* key = Block<TPlDgmFormKey>("FormKey");
  EXPECT_EQ(key->SecondaryKey(), u"k1;K2");

  // A 600-byte text: two whole records before version 44, 1200 exact bytes
  // of wide text from 44 on; either way the next record is read whole.
  for (const char* fixture : {"v40.fom", "v43.fom", "v44.fom"}) {
    Convert(fixture);
    auto* long_ = Block("Long");
    ASSERT_NE(long_, nullptr);
    const std::u16string text = long_->GetText();
    ASSERT_EQ(text.size(), 600u) << fixture;
    EXPECT_EQ(text.substr(0, 3), fixture == std::string("v40.fom") ? u"abc" : u"ABC");
  }
  EXPECT_NE(designer->FindDControl("After"), nullptr);
  Convert("v40.fom");
  auto* rich = Block<TPlDgmRichParagraph>("Rich");
  EXPECT_EQ(rich->GetText(), u"Rich");
  EXPECT_TRUE(rich->FilterUnprintable());
  EXPECT_EQ(rich->CharBold(), 16);

  Convert("v44_texts.fom");
  EXPECT_EQ(Block<TPlDgmFormKey>("FormKey")->SecondaryKey(), u"A;B c");
  EXPECT_EQ(Block("Label")->GetText(), u"\u00e9t\u00e9!");
}

// Two-dimensional barcodes have no block class yet: the converted form goes
// without them, and the event log names the file and record that was left out.
TEST_F(OldFomTest, ATwoDimensionalBarcodeLeftOutIsLogged) {
  test::SyslogCatcher log(Path("log.sock"));
  ASSERT_TRUE(OpenEventLog(""));
  Convert("v40.fom");
  CloseEventLog();
  EXPECT_NE(Block<TPlDgmRichParagraph>("Rich"), nullptr);  // the records after it still convert
  const std::string entry = log.Receive();
  EXPECT_NE(entry.find("v40.fom, record "), std::string::npos) << entry;
  EXPECT_NE(entry.find("a two-dimensional barcode was left out of the converted form"), std::string::npos) << entry;
}

TEST_F(OldFomTest, RotatedLabelsTurnTheirRectangleAndSpecialFieldsStayUpright) {
  Convert("v33.fom");
  auto* turned = Block("Turned");
  EXPECT_DOUBLE_EQ(std::fmod(turned->Angle() + 360, 360), 270);
  // 2 x 1 inches about its centre (96, 48): now 1 x 2 inches.
  EXPECT_EQ(turned->BoundsRect(), (TRect{48, -48, 144, 144}));
  auto* mail = Block<TPlDgmSpecialField>("EMailTo");
  EXPECT_EQ(mail->Angle(), 0);
  EXPECT_EQ(mail->Tag(), 9801);
  EXPECT_EQ(mail->BoundsRect(), (TRect{0, 192, 192, 288}));
  auto* tilted = Block("Tilted");
  EXPECT_DOUBLE_EQ(std::fmod(tilted->Angle() + 360, 360), 330);
  EXPECT_EQ(tilted->BoundsRect(), (TRect{0, 384, 192, 480}));
}

TEST_F(OldFomTest, GeometryNamesAndLocks) {
  designer->SetScreenDPI(100);
  Convert("geometry.fom");
  // Halves go to the even neighbour: 2.5 -> 2, 3.5 -> 4, 102.5 -> 102, 50.5 -> 50.
  auto* same = Block("Same");
  EXPECT_EQ(same->BoundsRect(), (TRect{2, 4, 102, 50}));
  EXPECT_TRUE(same->HasRestriction(crNoSelect));
  EXPECT_EQ(same->Restrictions(), RestrictionBit(crNoSelect));
  // The second "Same" and the nameless one get made names; a special kind its own.
  EXPECT_EQ(designer->FindDControlByID(101)->Name().rfind("Paragraph_", 0), 0u);
  EXPECT_EQ(designer->FindDControlByID(102)->Name().rfind("Paragraph_", 0), 0u);
  EXPECT_EQ(designer->FindDControlByID(9903)->Name(), "Subject");
  // Cells (3, 4, 10, 6) cover columns 3 to 9 and lines 5 to 7 (0-based 4 to 6).
  TDiagramControl* box = textLayer->FindDControlByID(100);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(dynamic_cast<TCustomDiagramBlock*>(box)->BoundsRect(), CellRect(3, 5, 10, 8));
  EXPECT_EQ(box->Partner, same);

  Convert("v12.fom");
  // Before version 14 every name is made.
  for (int i = 0; i < designer->BlockCount(); ++i) EXPECT_NE(designer->Blocks(i)->Name(), "Ignored");
}

TEST_F(OldFomTest, ShapesImagesAndBarcodes) {
  Convert("v18.fom");
  auto* line = Block<TPlDgmShape>("Line");
  EXPECT_EQ(line->Shape(), bsHorzLine);
  EXPECT_EQ(line->Pen().Style(), psDot);
  EXPECT_EQ(line->Pen().Width(), 5);
  EXPECT_EQ(line->Roundness(), 10);
  EXPECT_EQ(line->BoundsRect(), (TRect{0, 3, 96, 99}));
  auto* logo = Block<TPlDgmImage>("Logo");
  EXPECT_EQ(logo->DefaultImageName(), "default.bmp");
  EXPECT_EQ(logo->PictureMode(), pmCenter);

  Convert("v12.fom");
  auto* shape = dynamic_cast<TPlDgmShape*>(designer->FindDControlByID(2));
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->Shape(), bsRoundRect);
  EXPECT_EQ(shape->Roundness(), 30);
  EXPECT_EQ(shape->Pen().Width(), 3);
  auto* image = dynamic_cast<TPlDgmImage*>(designer->FindDControlByID(3));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->PictureMode(), pmStretch);

  Convert("v30.fom");
  auto* code = Block<TPlDgmBarcode>("Code");
  EXPECT_EQ(code->Barcode(), "12345");
  EXPECT_EQ(code->BarcodeType(), BarcodeTypeFromOldKind(1));
  EXPECT_EQ(code->Font().Name(), "Arial");
  EXPECT_EQ(code->EANCountry(), 40);
  EXPECT_FALSE(code->WantChecksum());
  EXPECT_FALSE(code->DrawCaption());
  EXPECT_EQ(code->BarcodeAlignment(), taLeftJustify);

  Convert("v33.fom");
  auto* old = Block<TPlDgmBarcode>("OldCode");
  EXPECT_EQ(old->EANCountry(), 20);
  EXPECT_EQ(old->BarcodeType(), BarcodeTypeFromOldKind(3));

  Convert("v40.fom");
  auto* code40 = Block<TPlDgmBarcode>("Code40");
  EXPECT_EQ(code40->Barcode(), "123456789012");
  EXPECT_EQ(code40->BarcodeType(), 3);
  EXPECT_DOUBLE_EQ(code40->Ratio(), 3.0);
  EXPECT_EQ(code40->BarWidth(), 2);
  EXPECT_EQ(code40->BarHeight(), 50);
  EXPECT_EQ(code40->UPCNumCode(), 1);
  EXPECT_TRUE(code40->HasRestriction(crNoSelect));

  Convert("v48.fom");
  auto* stretched = Block<TPlDgmBarcode>("Stretch");
  EXPECT_TRUE(stretched->Stretched());
  EXPECT_DOUBLE_EQ(std::fmod(stretched->Angle() + 360, 360), 270);
  EXPECT_EQ(stretched->BoundsRect(), (TRect{48, -48, 144, 144}));
  EXPECT_TRUE(Block<TPlDgmImage>("Pic")->DeleteAfterPrint());
  EXPECT_TRUE(Block("Locked")->HasRestriction(crNoSelect));
  EXPECT_TRUE(Block("Locked")->FilterUnprintable());
}

TEST_F(OldFomTest, CropBoxesAnchorsAndAnUsedID) {
  Convert("v48.fom");
  TDiagramControl* first = BoxWithTag(61);
  TDiagramControl* second = BoxWithTag(61, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->ID(), 61);
  EXPECT_NE(second->ID(), 61);
  EXPECT_EQ(second->Partner, nullptr);
  EXPECT_EQ(Block("Locked")->Partner, first);
  EXPECT_TRUE(dynamic_cast<TPlDgmCropBox*>(first)->TrackValue());

  auto* anchor = Block<TPlDgmAnchor>("Anchored");
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->ID(), 64);
  EXPECT_EQ(anchor->TextToTrack(), u"Find");
  EXPECT_EQ(anchor->CtrlAnchors(), AnchorBit(acLeft) | AnchorBit(acRight));
  EXPECT_TRUE(anchor->HideWhenNotFound());
  EXPECT_TRUE(anchor->HasRestriction(crNoSelect));
  EXPECT_EQ(anchor->BoundsRect(), (TRect{0, 288, 96, 384}));
  auto* anchorBox = dynamic_cast<TPlDgmCropBox*>(anchor->Partner);
  ASSERT_NE(anchorBox, nullptr);
  EXPECT_EQ(anchorBox->BoundsRect(), CellRect(2, 9, 12, 10));
  EXPECT_EQ(anchorBox->Brush().Style(), bsBDiagonal);
  EXPECT_TRUE(anchorBox->TrackValue());

  Convert("v18.fom");
  auto* keyBox = dynamic_cast<TPlDgmCropBox*>(textLayer->FindDControlByID(9899));
  ASSERT_NE(keyBox, nullptr);
  EXPECT_EQ(keyBox->PadString(), u"*");
  EXPECT_EQ(keyBox->TrimFlag(), 1);
  EXPECT_TRUE(keyBox->TrackValue());
  EXPECT_TRUE(keyBox->HasRestriction(crNoClipboard));
  // A form key before version 19 has no secondary keys.
  EXPECT_EQ(Block<TPlDgmFormKey>("FormKey")->SecondaryKey(), u"");
  EXPECT_EQ(Block<TPlDgmFormKey>("FormKey")->Partner, keyBox);
}

TEST_F(OldFomTest, EveryObjectType) {
  Convert("all_types.fom");
  const std::pair<const char*, const TClassInfo*> made[] = {
      {"T1", &TPlDgmParagraph::StaticClassInfo()},   {"T2", &TPlDgmShape::StaticClassInfo()},
      {"T3", &TPlDgmImage::StaticClassInfo()},       {"T4", &TPlDgmParagraph::StaticClassInfo()},
      {"T6", &TPlDgmBarcode::StaticClassInfo()},     {"T7", &TPlDgmRichParagraph::StaticClassInfo()},
      {"T9Block", &TPlDgmAnchor::StaticClassInfo()}, {"Last", &TPlDgmParagraph::StaticClassInfo()}};
  for (const auto& [name, cls] : made) {
    TDiagramControl* block = designer->FindDControl(name);
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(block->ClassName(), cls->ClassName()) << name;
  }
  // The tag document went with opening; type 0, the two-dimensional
  // barcode and the unknown type 11 made nothing.
  EXPECT_EQ(designer->BlockCount(), 8);
  EXPECT_EQ(designer->FindDControlByID(90), nullptr);
  EXPECT_EQ(designer->FindDControlByID(88), nullptr);
  EXPECT_EQ(Block("T4")->GetText(), u"t4");
  EXPECT_EQ(Block("T4")->Partner, textLayer->FindDControlByID(84));
  EXPECT_EQ(textLayer->DControlCount(), 2);
}

// --- bad files ---

TEST_F(OldFomTest, CellsFarOffThePageStayWithinPixelRange) {
  // The crop box is geometry.fom's last record.
  const std::string cells =
      Int32Bytes(INT32_MIN) + Int32Bytes(INT32_MIN) + Int32Bytes(INT32_MAX) + Int32Bytes(INT32_MAX);
  OpenFomFile(designer, textLayer, Patched("geometry.fom", 9 * 576 + 4, cells), nullptr);
  auto* box = dynamic_cast<TPlDgmCropBox*>(textLayer->FindDControlByID(100));
  ASSERT_NE(box, nullptr);
  const int limit = 1 << 20;
  EXPECT_EQ(box->BoundsRect(), CellRect(-limit, -limit + 1, limit, limit + 2));
}

TEST_F(OldFomTest, AnAnchorMayReplaceTheFormKey) {
  Convert("key_anchor.fom");
  auto* anchor = Block<TPlDgmAnchor>("FormKey");
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->TextToTrack(), u"k");
  EXPECT_EQ(designer->BlockCount(), 1);
  EXPECT_EQ(textLayer->DControlCount(), 2);
}

TEST_F(OldFomTest, BadFilesGiveAClearErrorAndLeaveNothingHalfRead) {
  const struct {
    std::string fixture;
    size_t offset;
    std::string bytes;
    size_t size;
    std::string text;
    std::string record;
  } cases[] = {
      // Device mode of 2 GB.
      {"v30.fom", 3 * 576 + 20, Int32Bytes(INT32_MAX), 0, "Form Read Error at Pos: 2304, Return Size: 4032",
       "record 4"},
      // Negative PDF metadata length.
      // (R5 follows R4's 600 bytes of device mode.)
      {"v48.fom", 4 * 576 + 600 + 424, Int32Bytes(-5), 0, "Form Read Error at Pos: 3480, Return Size: 5318",
       "record 5"},
      // A paragraph text longer than the file.
      {"v44.fom", 5 * 576 + 568, Int32Bytes(1000000000), 0, "Form Read Error at Pos: 3456, Return Size: 1776",
       "record 6"},
      // A barcode type beyond the symbologies.
      // (The first object follows R5's 700 bytes of metadata.)
      {"v48.fom", 4 * 576 + 600 + 576 + 700 + 344, std::string(1, char(30)), 0, "TPlDgmBarcode: wrong BarcodeType",
       "record 6"},
      // R2 cut short.
      {"v12.fom", 0, "", 600, "Form Read Error at Pos: 600, Return Size: 24", "record 2"},
      // R1 cut short.
      {"v12.fom", 0, "", 300, "Form is empty", "record 1"},
      {"orphan_anchor.fom", 0, "", 0, "Cannot Find Associated Floating Object", "record 6"},
  };
  for (const auto& c : cases) {
    const std::string path = Patched(c.fixture, c.offset, c.bytes, c.size);
    try {
      OpenFomFile(designer, textLayer, path, nullptr);
      ADD_FAILURE() << c.text;
    } catch (const EFomFileError& e) {
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.Place().FileName, path);
      EXPECT_EQ(e.Place().Detail, c.record) << c.text;
    }
    EXPECT_EQ(designer->BlockCount(), 0) << c.text;
    EXPECT_EQ(textLayer->DControlCount(), 0) << c.text;
    EXPECT_FALSE(designer->InLoadingBracket()) << c.text;
  }
  // 20 bytes or less: nothing to read, an empty form.
  OpenFomFile(designer, textLayer, Patched("v12.fom", 0, "", 20), nullptr);
  EXPECT_EQ(designer->BlockCount(), 0);
}

// --- saved in the current format ---

std::string GoldenText(const std::string& text) {
  // Digests carry a random salt; the hidden blocks are made with random IDs.
  const std::string masked =
      std::regex_replace(text, std::regex(R"(\$pbkdf2-sha256\$[^']*'(?: \+\r\n *'[^']*')*)"), "<digest>'");
  return std::regex_replace(masked, std::regex(R"((object ____\w+____: \w+\r\n    ID = )\d+)"), "$1<random>");
}

// Both layers in the text form of the current format, as a form without a
// password is saved.
std::string FormText(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer) {
  std::string text;
  for (TqmDiagram* canvas : {static_cast<TqmDiagram*>(&designer), static_cast<TqmDiagram*>(&textLayer)}) {
    TStringStream part;
    canvas->SaveToStream(part);
    text += ObjectBinaryToText(part.DataString());
  }
  return GoldenText(text);
}

TEST_F(OldFomTest, EveryFixtureSavesAndReopensAsItWasConverted) {
  for (const char* fixture : {"v12.fom", "v18.fom", "v30.fom", "v33.fom", "v40.fom", "v43.fom", "v44.fom",
                              "v44_texts.fom", "v48.fom", "all_types.fom", "geometry.fom"}) {
    SCOPED_TRACE(fixture);
    // Converting keeps the layers' settings: each fixture starts from new ones.
    TComponent owner;
    auto* designer = owner.CreateComponent<TPlDiagDesigner>();
    auto* textLayer = owner.CreateComponent<TPlDiagTextLayer>();
    OpenFomFile(designer, textLayer, OldFomFixture(fixture), nullptr);
    // The box that had to leave its ID took a random one.
    for (int i = 0; i < textLayer->DControlCount(); ++i)
      if (textLayer->DControls(i)->Tag() != textLayer->DControls(i)->ID() && textLayer->DControls(i)->Tag() != 0)
        textLayer->DControls(i)->SetID(777);
    const std::string converted = FormText(*designer, *textLayer);
    const std::string golden = std::string(fixture) + ".golden.txt";
    if (converted != ReadFile(OldFomFixture("golden/" + golden))) {
      std::ofstream(std::string(PLENOR_TEST_BINARY_DIR) + "/" + golden, std::ios::binary) << converted;
      ADD_FAILURE() << golden << " differs";
    }
    SaveFomFile(designer, textLayer, WidePath("saved.fom"), false);
    // Opening a form in the current format gives the text layer the font
    // of the settings.
    GlobalSettings().TextFont = textLayer->Font().Name() + "," + std::to_string(textLayer->Font().Size());
    OpenFomFile(designer, textLayer, Path("saved.fom"), nullptr);
    EXPECT_EQ(FormText(*designer, *textLayer), converted);
  }
}

}  // namespace
}  // namespace plenor::test
