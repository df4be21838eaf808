#include "formmodel/form_utilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

#include "canvas/diagram_lines.h"
#include "canvas/diagram_registry.h"
#include "formmodel/crop_box.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_password.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/text_layer.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "foundation/run_mode.h"
#include "images/graphic_registry.h"
#include "images/jpeg_graphic.h"
#include "images/tiff_graphic.h"
#include "platform/printers/no_scheduler.h"
#include "platform/rtl/streams.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class FormUtilitiesTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    RegisterDControl(&TPlDgmParagraph::StaticClassInfo());
    ResetGlobalSettings();
    canvas = form.CreateComponent<TqmDiagram>();
  }
  template <class T>
  T* Add(int32_t tag = 0) {
    auto* c = canvas->CreateDControl<T>();
    canvas->AddDControl(c);
    c->SetTag(tag);
    return c;
  }

  TComponent form;
  TqmDiagram* canvas = nullptr;
};

TEST_F(FormUtilitiesTest, LookupsFindTheFirstMatchAndTagsOnlyOnBlocks) {
  auto* holder = Add<TPlDgmPersistant>(9801);
  auto* line = Add<TDiagramLine>(9801);
  auto* field = Add<TPlDgmSpecialField>(9801);
  field->SetName("EMailTo");
  Add<TPlDgmSpecialField>(9801);
  ASSERT_TRUE(holder && line);
  EXPECT_EQ(FindBlockByTag(*canvas, 9801), field);
  EXPECT_EQ(FindBlockByTag(*canvas, 9802), nullptr);
  EXPECT_EQ(FindBlockByName(*canvas, "emailto"), field);
  EXPECT_EQ(FindBlockByName(*canvas, "nothing"), nullptr);
  EXPECT_EQ(FindBlockByID(*canvas, line->ID()), line);
  EXPECT_TRUE(HasControlWithID(*canvas, holder->ID()));
  EXPECT_FALSE(HasControlWithID(*canvas, 999999));
}

TEST(FormUtilities, Parsers) {
  struct AlignCase {
    const char* text;
    TAlignment expected;
  } aligns[] = {{"r", taRightJustify},     {"Right", taRightJustify}, {"c", taCenter},      {"CENTER", taCenter},
                {"middle", taLeftJustify}, {"", taLeftJustify},       {" R", taLeftJustify}};
  for (const auto& c : aligns) EXPECT_EQ(ParseAlignment(c.text), c.expected) << c.text;

  struct LetterCase {
    const char* text;
    bool expected;
  } letters[] = {{" A", false}, {"_x", true}, {"A", true},    {"z9", true}, {"{", false},
                 {"9a", false}, {"", false},  {"   ", false}, {"[", true}};
  for (const auto& c : letters) EXPECT_EQ(StartsWithLetter(c.text), c.expected) << '"' << c.text << '"';

  // A value above the range gives its top (not its bottom).
  EXPECT_EQ(ClampInt(7, 0, 4), 4);
  EXPECT_EQ(ClampInt(-1, 0, 4), 0);
  EXPECT_EQ(ClampInt(3, 0, 4), 3);

  EXPECT_TRUE(IsPrintReadyRequest("HP;createprintreadyfile"));
  EXPECT_FALSE(IsPrintReadyRequest("CreatePrintReady"));

  TFont font;
  font.SetStyle(fsBold);
  ParseFontStyle(font, "ius");
  EXPECT_EQ(font.Style(), TFontStyles(fsItalic | fsUnderline | fsStrikeOut));
  ParseFontStyle(font, "xyz");
  EXPECT_EQ(font.Style(), 0u);
  ParseFontStyle(font, "Bold");
  EXPECT_EQ(font.Style(), TFontStyles(fsBold));
}

// Answers from a list; an empty optional cancels.
class ScriptedPrompt : public TFormPasswordPrompt {
 public:
  bool Prompt(std::string& entry) override {
    ++shown;
    if (answers.empty() || !answers.front()) return false;
    entry = *answers.front();
    answers.pop_front();
    return true;
  }
  std::deque<std::optional<std::string>> answers;
  int shown = 0;
};

class FormPasswordTest : public test::TempHomeTest {
 protected:
  void SetUp() override { SetFormPasswordPrompt(prompt); }
  void TearDown() override {
    SetFormPasswordPrompt(nullptr);
    CloseEventLog();
    SetRunMode(rmDesigner);
  }
  std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
};

TEST_F(FormPasswordTest, RightEntryInAnyCaseOpensTheForm) {
  const std::string digest = MakePasswordDigest("Secret");
  prompt->answers = {std::string(" SECRET ")};
  EXPECT_TRUE(AskFormPassword(digest));
  prompt->answers = {std::string("secret")};
  EXPECT_TRUE(AskFormPassword("SeCrEt"));  // clear text of an older form
}

TEST_F(FormPasswordTest, CancelOrWrongEntriesRefuseWithinTwoAttempts) {
  prompt->answers = {std::nullopt};
  EXPECT_FALSE(AskFormPassword("secret"));
  EXPECT_EQ(prompt->shown, 1);
  for (int run = 0; run < 20; ++run) {
    prompt->shown = 0;
    prompt->answers = {std::string("wrong"), std::string("wrong"), std::string("wrong")};
    EXPECT_FALSE(AskFormPassword("secret"));
    EXPECT_GE(prompt->shown, 1);
    EXPECT_LE(prompt->shown, 2);
  }
}

TEST_F(FormPasswordTest, TheServiceRefusesWithAnEventLogLine) {
  test::SyslogCatcher log((home.path() / "log.sock").string());
  SetRunMode(rmService);
  ASSERT_TRUE(OpenEventLog(""));
  prompt->answers = {std::string("secret")};
  EXPECT_FALSE(AskFormPassword("secret"));
  EXPECT_EQ(prompt->shown, 0);
  const std::string entry = log.Receive();
  EXPECT_EQ(entry.rfind("<11>", 0), 0u) << entry;
  EXPECT_NE(entry.find("Password Required for This Form"), std::string::npos) << entry;
}

TEST_F(FormUtilitiesTest, PropertiesByNameForEachKind) {
  auto* block = Add<TPlDgmParagraph>();
  block->SetName("Total");
  TVariant v(0);
  // integer, enumeration, Boolean, float, string, wide string, sub-property
  EXPECT_TRUE(SetObjectProperty(true, block, "margin", v = TVariant(7)));
  EXPECT_EQ(block->Margin(), 7);
  EXPECT_TRUE(SetObjectProperty(false, block, "Margin", v));
  EXPECT_EQ(v.AsInteger(), 7);

  EXPECT_TRUE(SetObjectProperty(true, block, "Alignment", v = TVariant(int(taCenter))));
  EXPECT_EQ(block->Alignment(), taCenter);
  EXPECT_TRUE(SetObjectProperty(false, block, "Alignment", v));
  EXPECT_EQ(v.AsInteger(), int(taCenter));

  EXPECT_TRUE(SetObjectProperty(true, block, "Visible", v = TVariant(false)));
  EXPECT_FALSE(block->Visible());

  EXPECT_TRUE(SetObjectProperty(true, block, "Angle", v = TVariant("12.5")));
  EXPECT_DOUBLE_EQ(block->Angle(), 12.5);
  EXPECT_TRUE(SetObjectProperty(false, block, "Angle", v));
  EXPECT_DOUBLE_EQ(v.AsFloat(), 12.5);

  EXPECT_TRUE(SetObjectProperty(true, block, "Hint", v = TVariant("help")));
  EXPECT_EQ(block->Hint, "help");
  EXPECT_TRUE(SetObjectProperty(false, block, "HINT", v));
  EXPECT_EQ(v.AsString(), "help");

  EXPECT_TRUE(SetObjectProperty(true, block, "Text", v = TVariant(std::u16string(u"Δ total"))));
  EXPECT_EQ(block->GetText(), u"Δ total");
  EXPECT_TRUE(SetObjectProperty(false, block, "Text", v));
  EXPECT_EQ(v.AsWideString(), u"Δ total");

  EXPECT_TRUE(SetObjectProperty(true, block, "Font.Size", v = TVariant(17)));
  EXPECT_EQ(block->Font().Size(), 17);
  EXPECT_TRUE(SetObjectProperty(false, block, "font.size", v));
  EXPECT_EQ(v.AsInteger(), 17);

  EXPECT_FALSE(SetObjectProperty(true, block, "NoSuch", v));
  EXPECT_FALSE(SetObjectProperty(true, nullptr, "Margin", v));
  EXPECT_THROW(SetObjectProperty(true, block, "Alignment.Size", v), EPropertyError);
  EXPECT_THROW(SetObjectProperty(true, block, "Margin", v = TVariant("wide")), EVariantTypeCastError);
}

TEST_F(FormUtilitiesTest, HiddenBlockPropertyFallsBackOnThePartner) {
  auto* field = Add<TPlDgmSpecialField>();
  field->SetName("Field");
  TPlDiagTextLayer layer;
  auto* box = layer.CreateDControl<TPlDgmCropBox>();
  layer.AddDControl(box);
  field->Partner = box;
  TVariant v(1);
  EXPECT_TRUE(SetHiddenBlockProperty(true, *canvas, "field", v, "TrimFlag"));  // only the crop box has it
  EXPECT_EQ(box->TrimFlag(), 1);
  EXPECT_TRUE(SetHiddenBlockProperty(true, *canvas, "Field", v = TVariant(false), "IgnoreEmpty"));
  EXPECT_FALSE(field->IgnoreEmpty());
  EXPECT_FALSE(SetHiddenBlockProperty(true, *canvas, "Field", v, "NoSuch"));
  EXPECT_FALSE(SetHiddenBlockProperty(true, *canvas, "Missing", v, "TrimFlag"));
  field->Partner = nullptr;
}

TEST_F(FormUtilitiesTest, ImageFileInfoOfATwoPageTiffAndAJpeg) {
  RegisterStandardGraphicFormats();
  const std::string tif = (home.path() / "two.tif").string();
  {
    TTiffGraphic page1, page2;
    page1.NewImage(20, 10, difGray256, nullptr, 200, 100);
    page2.NewImage(30, 15, difGray256, nullptr, 200, 100);
    TFileStream out(tif, fmCreate);
    page1.SaveToStream(out);
    page2.AppendToStream(out);
  }
  TImageFileInfo info = GetImageFileInfo(tif, 72, 72);
  EXPECT_EQ(info.Width, 20);
  EXPECT_EQ(info.Height, 10);
  EXPECT_EQ(info.XDpi, 200);
  EXPECT_EQ(info.YDpi, 100);
  EXPECT_EQ(info.Format, difGray256);
  EXPECT_EQ(info.PageCount, 2);
  EXPECT_EQ(info.TiffCompression, tcoPackbits);  // the gray default

  const std::string jpg = (home.path() / "photo.jpg").string();
  TJpegGraphic jpeg;
  jpeg.NewImage(8, 6, difTrueColor, nullptr, 300, 300);
  jpeg.SaveToFile(jpg);
  info = GetImageFileInfo(jpg, 72, 72);
  EXPECT_EQ(info.Width, 8);
  EXPECT_EQ(info.Height, 6);
  EXPECT_EQ(info.XDpi, 300);
  EXPECT_EQ(info.PageCount, 1);
  EXPECT_EQ(info.TiffCompression, 1);  // not a TIFF

  test::WriteFile(home.path() / "notes.xyz", "x");
  EXPECT_THROW(GetImageFileInfo((home.path() / "notes.xyz").string(), 72, 72), Exception);
}

TEST_F(FormUtilitiesTest, FilesBesideTheForms) {
  const std::string log = (home.path() / "error.log").string();
  EXPECT_THROW(AppendTextToFile(log, "first", false), EFOpenError);
  AppendTextToFile(log, "first", true);
  AppendTextToFile(log, "second", false);
  EXPECT_EQ(test::ReadFile(log), "first\r\nsecond\r\n");
  AppendTextToFile(log, "again", true);
  EXPECT_EQ(test::ReadFile(log), "again\r\n");

  EssentialPaths().FormPath = (home.path() / "Forms").string() + "/";
  home.write("Forms/map.fmp", "x");
  home.write("here.fmp", "x");
  const std::string here = (home.path() / "here.fmp").string();
  EXPECT_EQ(ResolveFormFolderFile(" " + here + " ", "def"), here);
  EXPECT_EQ(ResolveFormFolderFile("C:\\Maps\\map.fmp", "def"), EssentialPaths().FormPath + "map.fmp");
  EXPECT_EQ(ResolveFormFolderFile("missing.fmp", "def"), "def");
  EXPECT_EQ(ResolveFormFolderFile("", "def"), "def");
}

TEST_F(FormUtilitiesTest, ScriptMenuFilesListsScriptsOnly) {
  home.write("menu/Print_All.zks", "");
  home.write("menu/a.ZKS", "");
  home.write("menu/notes.txt", "");
  std::filesystem::create_directories(home.path() / "menu/folder.zks");
  const std::string folder = (home.path() / "menu").string();
  const auto files = ScriptMenuFiles(folder);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "Print All");
  EXPECT_EQ(files[0].second, folder + "/Print_All.zks");
  EXPECT_EQ(files[1].first, "a");
  EXPECT_TRUE(ScriptMenuFiles(folder + "/missing").empty());
}

TEST_F(FormUtilitiesTest, DefaultPrinterFromTheSettingsWhenThePlatformHasNone) {
  test::NoScheduler noScheduler(home.file("no-cups.sock"));
  const std::string key = std::string(kPlenorRegistryKey) + "\\Settings";
  RegWriteString(key, "DefaultPrinter", "User Printer", HKEY_CURRENT_USER);
  EXPECT_EQ(GetDefaultPrinterName(), "User Printer");
  RegWriteString(key, "DefaultPrinter", "Machine Printer", HKEY_LOCAL_MACHINE);
  EXPECT_EQ(GetDefaultPrinterName(), "Machine Printer");
}

TEST(FormUtilities, SpecialFieldCaptionsInTheDesignersOrder) {
  const TStringList& list = SpecialFieldCaptionList();
  ASSERT_EQ(list.Count(), 16);
  EXPECT_EQ(list[0], "9999=Lookup*");
  EXPECT_EQ(list[15], "9912=Break Field3*");
  EXPECT_EQ(list.Values("9801"), "E-mail Address*");
}

}  // namespace
}  // namespace plenor
