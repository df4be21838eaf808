// Form files: both forms written and read back, the part boundary found by
// reading, the format test, refused and broken files, the atomic save and
// the tag documents that do not survive opening.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "form_file_fixture.h"
#include "formmodel/form_blocks.h"
#include "images/bitmap_graphic.h"
#include "platform/classes/text_form.h"

namespace plenor::test {
namespace {

std::string FixtureFile(const std::string& name) {
  return std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/formmodel/form_file/" + name;
}

class FormFileForms : public FormFileTest, public ::testing::WithParamInterface<bool> {};

// A gray image whose pixel bytes spell the text layer's class name.
std::unique_ptr<TBitmapGraphic> NamedBytesImage() {
  auto image = std::make_unique<TBitmapGraphic>();
  const std::string bytes = "TPlDiagTextLayer";
  image->NewImage(int(bytes.size()), 1, difGray256, nullptr, 96, 96);
  for (size_t i = 0; i < bytes.size(); ++i) image->SetPixelIndex(int(i), 0, static_cast<unsigned char>(bytes[i]));
  return image;
}

TEST_P(FormFileForms, SavedFormOpensAndSavesToTheSameBytes) {
  const bool binary = GetParam();
  // Texts and picture bytes that look like the start of the second part.
  TDiagramBlock* tricky = AddBlock({100, 100, 300, 160}, u"object TPlDiagTextLayer\r\nend");
  tricky->Picture().SetGraphic(NamedBytesImage());
  tricky->StringData = "TPF0\x10TPlDiagTextLayer";
  AddBlock({100, 200, 300, 260}, u"second");
  designer->SetPageWidth(11);
  AddCropBox({10, 20, 90, 40});
  textLayer->SetLinesPerPage(60);
  Save("a.fom", binary);
  const std::string first = ReadFile(home.file("a.fom"));
  ASSERT_EQ(first.compare(0, binary ? 4 : 22, binary ? "TPF0" : "object TPlDiagDesigner"), 0);
  if (!binary) {
    // The second root begins on a line of its own.
    EXPECT_NE(first.find("end\r\nobject TPlDiagTextLayer\r\n"), std::string::npos);
  }

  TComponent otherForm;
  auto* d = otherForm.CreateComponent<TPlDiagDesigner>();
  auto* t = otherForm.CreateComponent<TPlDiagTextLayer>();
  OpenFomFile(d, t, Path("a.fom"), nullptr);
  ASSERT_EQ(d->BlockCount(), 2);
  EXPECT_EQ(d->Blocks(0)->DefaultTextCell()->Text(), u"object TPlDiagTextLayer\r\nend");
  EXPECT_EQ(d->Blocks(0)->StringData, "TPF0\x10TPlDiagTextLayer");
  ASSERT_FALSE(d->Blocks(0)->Picture().Empty());
  EXPECT_EQ(d->Blocks(0)->Picture().Graphic()->Width(), 16);
  EXPECT_EQ(d->Blocks(1)->DefaultTextCell()->Text(), u"second");
  EXPECT_FLOAT_EQ(d->PageWidth(), 11);
  ASSERT_EQ(t->BlockCount(), 1);
  EXPECT_EQ(t->Blocks(0)->BoundsRect(), (TRect{10, 20, 90, 40}));
  EXPECT_EQ(t->LinesPerPage(), 60);

  SaveFomFile(d, t, WidePath("b.fom"), binary);
  EXPECT_EQ(ReadFile(home.file("b.fom")), first);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndText, FormFileForms, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Text"; });

TEST_F(FormFileTest, FormatIsTakenFromTheFirstThreeBytes) {
  struct Row {
    std::string head;
    bool old;
  } rows[] = {{"TPF0", false},   {"object X", false}, {"obj", false},
              {"OBJECT", false}, {"tpf", false},      {"abc", true},
              {"OB", true},      {"", true},          {std::string("O\0BJ", 4), true}};
  for (const Row& row : rows) {
    WriteFile(home.file("f.fom"), row.head);
    EXPECT_EQ(IsOldFomFormat(WidePath("f.fom")), row.old) << row.head;
  }
  EXPECT_TRUE(IsOldFomFormat(WidePath("missing.fom")));
}

TEST_F(FormFileTest, TenBytesAreNotAFormElevenAreRead) {
  WriteFile(home.file("forms/short.fom"), "object X\r\n");
  try {
    Open("forms/short.fom");
    FAIL();
  } catch (const EFomFileError& e) {
    EXPECT_EQ(e.Text(), "Form \"short\" is not valid!");
  }
  try {
    Open("forms/missing.fom");
    FAIL();
  } catch (const EFomFileError& e) {
    EXPECT_EQ(e.Text(), "Form \"missing\" is not valid!");
  }
  // Eleven bytes are read, and fail as the text they are.
  WriteFile(home.file("forms/eleven.fom"), "object X\r\n ");
  try {
    Open("forms/eleven.fom");
    FAIL();
  } catch (const EFomFileError& e) {
    EXPECT_NE(e.Text(), "Form \"eleven\" is not valid!");
    EXPECT_EQ(e.Place().FileName, Path("forms/eleven.fom"));
  }
}

TEST_F(FormFileTest, UnknownPropertiesAreSkipped) {
  WriteFile(home.file("u.fom"),
            "object TPlDiagDesigner\r\n"
            "  PageWidth = 8.5\r\n  NoSuchSetting = 3\r\n"
            "  object B1: TDiagramBlock\r\n    Left = 10\r\n    Top = 20\r\n    Width = 30\r\n"
            "    Height = 40\r\n    RetiredProperty = 'x'\r\n    Strings.Strings = (\r\n      'kept')\r\n  end\r\n"
            "  object ____FormProperties____: TPlDgmPersistant\r\n    Retired = 1\r\n  end\r\n"
            "  object ____PrinterProperties____: TPlDgmPersistant\r\n  end\r\n"
            "  object ____AttachmentProperties____: TPlDgmPersistant\r\n  end\r\n"
            "end\r\n"
            "object TPlDiagTextLayer\r\n  Gone = True\r\nend\r\n");
  Open("u.fom");
  ASSERT_EQ(designer->BlockCount(), 1);
  EXPECT_EQ(designer->Blocks(0)->BoundsRect(), (TRect{10, 20, 40, 60}));
  EXPECT_EQ(designer->Blocks(0)->Name(), "B1");
}

// Broken files raise an error that names the file, and leave both canvases
// empty, so that no caller can print what was read before the fault.
TEST_F(FormFileTest, BrokenFilesLeaveBothCanvasesEmpty) {
  AddBlock({10, 10, 50, 50}, u"kept?");
  AddCropBox({10, 20, 90, 40});
  Save("good.fom", true);
  const std::string binary = ReadFile(home.file("good.fom"));
  Save("good.txt", false);
  const std::string text = ReadFile(home.file("good.txt"));
  const size_t part2 = text.find("object TPlDiagTextLayer");
  ASSERT_NE(part2, std::string::npos);

  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"binary, second part cut", binary.substr(0, binary.size() - 6)},
      {"binary, second part missing", binary.substr(0, binary.rfind("TPF0"))},
      {"binary, first part cut", binary.substr(0, 40)},
      {"text, second part cut", text.substr(0, text.size() - 6)},
      {"text, second part does not parse", text.substr(0, part2) + "object TPlDiagTextLayer\r\n  X = (\r\nend\r\n"},
      {"text, no second part", text.substr(0, part2)},
      {"text, unknown class",
       "object TPlDiagDesigner\r\n  object B: TNoSuchBlock\r\n  end\r\nend\r\n" + text.substr(part2)},
      {"text, does not tokenise", "object TPlDiagDesigner\r\n  A = 'open\r\nend\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFile(home.file("bad.fom"), row.bytes);
    AddBlock({10, 10, 50, 50});
    AddCropBox({10, 20, 90, 40});
    try {
      Open("bad.fom");
      ADD_FAILURE() << "opened";
    } catch (const EFomFileError& e) {
      EXPECT_EQ(e.Place().FileName, Path("bad.fom"));
      EXPECT_NE(std::string(e.what()).find("bad.fom"), std::string::npos) << e.what();
    }
    EXPECT_EQ(designer->BlockCount(), 0);
    EXPECT_EQ(textLayer->BlockCount(), 0);
  }
}

TEST_F(FormFileTest, FailedSaveKeepsTheOldForm) {
  AddBlock({10, 10, 50, 50}, u"old");
  Save("keep.fom", true);
  const std::string old = ReadFile(home.file("keep.fom"));
  // A thumbnail JPEG cannot hold makes the design layer's stream fail.
  designer->FormThumbNail().NewImage(4, 4, difColor16);
  EXPECT_ANY_THROW(Save("keep.fom", true));
  EXPECT_EQ(ReadFile(home.file("keep.fom")), old);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.path()))
    if (entry.is_regular_file()) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left beside it
}

TEST_F(FormFileTest, TagDocumentsAndTheirPartnersAreDroppedOnOpening) {
  AddBlock({10, 10, 50, 50}, u"stays");
  auto* tag = designer->CreateDControl<TPlDgmTagDoc>();
  designer->AddDControl(tag);
  TPlDgmCropBox* tagBox = AddCropBox({10, 20, 90, 40});
  tagBox->SetID(tag->ID());
  TPlDgmCropBox* other = AddCropBox({10, 60, 90, 80});
  Save("tag.fom", false);

  // Partners are paired by identifier when the form is read.
  const int32_t otherID = other->ID();
  Open("tag.fom");
  ASSERT_EQ(designer->BlockCount(), 1);
  EXPECT_EQ(designer->Blocks(0)->DefaultTextCell()->Text(), u"stays");
  ASSERT_EQ(textLayer->BlockCount(), 1);
  EXPECT_EQ(textLayer->Blocks(0)->ID(), otherID);
}

TEST_F(FormFileTest, SpecialFieldsArePairedAndStyledWhenRead) {
  auto* field = designer->CreateDControl<TPlDgmSpecialField>();
  designer->AddDControl(field);
  field->SetTag(9801);
  TPlDgmCropBox* box = AddCropBox({10, 20, 90, 40});
  box->SetID(field->ID());
  Save("fields.fom", true);
  Open("fields.fom");
  auto* read = dynamic_cast<TPlDgmSpecialField*>(designer->FindDControl("EMailTo"));
  ASSERT_NE(read, nullptr);
  ASSERT_NE(read->Partner, nullptr);
  EXPECT_EQ(read->Partner->Partner, read);
  EXPECT_EQ(read->Partner->Tag(), 9801);
}

TEST_F(FormFileTest, MissingCanvasIsRefused) {
  for (auto call : {+[](TPlDiagDesigner*d, TPlDiagTextLayer*t) { SaveFomFile(d, t, u"x.fom", true); },
                    +[](TPlDiagDesigner*d, TPlDiagTextLayer*t) { LoadFomFile(d, t, u"x.fom"); },
                    +[](TPlDiagDesigner*d, TPlDiagTextLayer*t) { OpenFomFile(d, t, "x.fom", nullptr); }}) {
    for (auto [d, t] :
         {std::pair{designer, (TPlDiagTextLayer*)nullptr}, std::pair{(TPlDiagDesigner*)nullptr, textLayer}}) {
      try {
        call(d, t);
        ADD_FAILURE();
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Design Layer or Text Layer are not assigned!");
      }
    }
  }
}

TEST_F(FormFileTest, PasswordFormsAreAlwaysBinary) {
  struct Row {
    const char* name;
    TVariant value;
    bool binary;
  } rows[] = {{"PasswordPrinting", TVariant(true), true},
              {"PasswordPrinting", TVariant(false), false},
              {"Password", TVariant(std::string("secret")), true},
              {"Password", TVariant(std::string()), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + "=" + row.value.AsString());
    designer->ClearForm(true);
    designer->GetFormProperties().SetValue(row.name, row.value);
    Save("p.fom", false);
    EXPECT_EQ(ReadFile(home.file("p.fom")).compare(0, 4, "TPF0") == 0, row.binary);
  }
}

TEST_F(FormFileTest, TextLayerTakesTheTextFontSetting) {
  Save("font.fom", false);
  GlobalSettings().TextFont = "Courier New,12";
  Open("font.fom");
  EXPECT_EQ(textLayer->Font().Size(), 12);
  EXPECT_FALSE(textLayer->AutoFont());
}

TEST_F(FormFileTest, SaveNeedsTheFormProperties) {
  designer->DestroyDControl(designer->FormProperties());
  try {
    Save("x.fom", true);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Save Form: Cannot Find Form Properties");
  }
  EXPECT_FALSE(std::filesystem::exists(home.file("x.fom")));
}

// A hand-written form with every block kind of both layers and the four
// hidden blocks opens; its binary form saves, opens and saves to the same
// bytes.
TEST_F(FormFileTest, HandWrittenFormOpens) {
  OpenFomFile(designer, textLayer, FixtureFile("every_block.fom"), nullptr);
  EXPECT_EQ(designer->GetFormProperties().GetValue("FormDesc").AsString(), "Every block\r\nof a form");
  EXPECT_EQ(designer->GetPrinterProperties().GetValue("Copies").AsInteger(), 2);
  ASSERT_NE(designer->FontPackage(), nullptr);
  const std::vector<std::string> blocks = {"Text1", "Field1", "Key1", "Shape1", "Image1", "Block1"};
  ASSERT_EQ(designer->BlockCount(), int(blocks.size()));
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(designer->Blocks(int(i))->Name(), blocks[i]);
  ASSERT_EQ(textLayer->BlockCount(), 1);
  EXPECT_EQ(textLayer->Blocks(0)->Name(), "Crop1");
  EXPECT_EQ(textLayer->LinesPerPage(), 60);

  Save("e.fom", true);
  Open("e.fom");
  Save("f.fom", true);
  EXPECT_EQ(ReadFile(home.file("f.fom")), ReadFile(home.file("e.fom")));
}

}  // namespace
}  // namespace plenor::test
