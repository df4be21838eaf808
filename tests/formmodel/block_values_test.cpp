// Block values: what each block kind reads and takes, the picture files a
// value names, and which printed pictures may be deleted.

#include "formmodel/block_values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "canvas/diagram.h"
#include "canvas/diagram_lines.h"
#include "canvas/diagram_registry.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/barcode_2d.h"
#include "formmodel/form_blocks.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/plenor_global.h"
#include "images/graphic_registry.h"
#include "images/jpeg_graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

// A symbol that holds at most ten characters (a capacity of ten), refuses
// "!" with an error that is not a barcode error.
class TSmallSymbol : public TPlDgmCustom2DBarcode {
  PLENOR_CLASS_INFO
 public:
  int GetBarcodeWidth(int) const override { return 10; }
  int GetBarcodeHeight(int) const override { return 10; }
  void DrawSymbol(TCanvas&) override {}
  void Encode() override {
    codewordCapacity_ = 10;
    if (Barcode().find('!') != std::string::npos) throw std::runtime_error("encoder failed");
    if (Barcode().size() > 10) throw E2DBarcodeError("Too much data");
  }
  void RenderSymbol(TDibGraphic&, int, int, int&, int&) override {}
};

const TClassInfo& TSmallSymbol::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TSmallSymbol>("TSmallSymbol", &TPlDgmCustom2DBarcode::StaticClassInfo()).Build();
  return *info;
}

class BlockValuesTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    ResetGlobalSettings();
    RegisterStandardGraphicFormats();
    canvas = form.CreateComponent<TqmDiagram>();
  }
  void TearDown() override {
    EmailPadLeft().clear();
    EmailPadRight().clear();
  }
  template <class T>
  T* Add() {
    auto* c = canvas->CreateDControl<T>();
    canvas->AddDControl(c);
    return c;
  }
  std::string Images(const std::string& name = "") const { return EssentialPaths().ImagePath + name; }

  TComponent form;
  TqmDiagram* canvas = nullptr;
};

TEST_F(BlockValuesTest, ValuesByKind) {
  auto* field = Add<TPlDgmSpecialField>();
  field->TextCells().Items(0)->SetText(u"   ");
  field->TextCells().Items(2)->SetText(u" default ");
  EXPECT_EQ(GetBlockValue(field), u" default ");
  field->TextCells().Items(2)->SetText(u"");
  EXPECT_EQ(GetBlockValue(field), u"   ");
  field->TextCells().Items(0)->SetText(u"value");
  field->TextCells().Items(2)->SetText(u"default");
  EXPECT_EQ(GetBlockValue(field), u"value");

  auto* text = Add<TPlDgmParagraph>();
  SetBlockValue(text, u"Straße");
  EXPECT_EQ(GetBlockValue(text), u"Straße");

  auto* barcode = Add<TPlDgmBarcode>();
  SetBlockValue(barcode, u"   " + std::u16string(60, u'A'));
  EXPECT_EQ(barcode->Barcode(), std::string(50, 'A'));
  EXPECT_EQ(GetBlockValue(barcode), std::u16string(50, u'A'));

  EXPECT_EQ(GetBlockValue(Add<TDiagramLine>()), u"");
  auto* holder = Add<TPlDgmPersistant>();
  SetBlockValue(holder, u"x");
  EXPECT_EQ(GetBlockValue(holder), u"");
  EXPECT_EQ(GetBlockValue(nullptr), u"");
}

TEST_F(BlockValuesTest, EmailRecipientKeepsTrimmedFirst255BetweenThePads) {
  auto* to = Add<TPlDgmSpecialField>();
  to->SetTag(9801);
  EmailPadLeft() = "<";
  EmailPadRight() = ">";
  // 250 letters, 10 blanks, 40 letters: the cut ends in blanks, which go.
  const std::u16string value = std::u16string(250, u'a') + std::u16string(10, u' ') + std::u16string(40, u'b');
  SetBlockValue(to, value);
  EXPECT_EQ(to->TextCells().Items(0)->Text(), u"<" + std::u16string(250, u'a') + u">");
  auto* other = Add<TPlDgmSpecialField>();
  other->SetTag(9802);
  SetBlockValue(other, value);
  EXPECT_EQ(other->TextCells().Items(0)->Text(), value);
}

TEST_F(BlockValuesTest, TwoDimensionalBarcodeTakesWhatFitsOrKeepsItsValue) {
  auto* symbol = Add<TSmallSymbol>();
  SetBlockValue(symbol, u"short");
  EXPECT_EQ(symbol->Barcode(), "short");
  SetBlockValue(symbol, u"0123456789ABCDEF");
  EXPECT_EQ(symbol->Barcode(), "0123456789");  // cut to the capacity
  SetBlockValue(symbol, u"bad!");
  EXPECT_EQ(symbol->Barcode(), "0123456789");  // other errors keep the old value
  EXPECT_EQ(GetBlockValue(symbol), u"0123456789");
}

TEST_F(BlockValuesTest, ImageNamesResolveInTheImageFolders) {
  std::filesystem::create_directories(FsPath(Images()));
  home.write("Images/logo.JPG", "x");
  home.write("Images/logo.gif", "x");
  home.write("Spooler/ImageQueue/scan.tif", "x");
  home.write("elsewhere/pic.bmp", "x");
  home.write("default.bmp", "x");
  const std::string def = (home.path() / "default.bmp").string();
  const std::string pic = (home.path() / "elsewhere/pic.bmp").string();
  EXPECT_EQ(ResolveImageFileName("logo", def), Images("logo.JPG"));
  std::filesystem::remove(FsPath(Images("logo.JPG")));
  EXPECT_EQ(ResolveImageFileName("logo", def), Images("logo.gif"));
  EXPECT_EQ(ResolveImageFileName("C:\\Pictures\\logo.GIF", def), Images("logo.gif"));
  EXPECT_EQ(ResolveImageFileName("see \"" + pic + "\" here", def), pic);
  EXPECT_EQ(ResolveImageFileName(" scan.tif ", def), EssentialPaths().MonitorPath + "ImageQueue/scan.tif");
  EXPECT_EQ(ResolveImageFileName("nothing", def), def);
  EXPECT_EQ(ResolveImageFileName("nothing", "missing.bmp"), "");
  EXPECT_EQ(ResolveImageFileName("", ""), "");
  // Folders, devices and pipes are no pictures.
  std::filesystem::create_directories(FsPath(Images("dir.JPG")));
  EXPECT_EQ(ResolveImageFileName("dir", ""), "");
  EXPECT_EQ(ResolveImageFileName("/dev/null", ""), "");
  const std::string fifo = (home.path() / "pipe.bmp").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ResolveImageFileName(fifo, ""), "");
}

TEST_F(BlockValuesTest, ImageBlockLoadsTheResolvedPicture) {
  std::filesystem::create_directories(FsPath(Images()));
  TJpegGraphic jpeg;
  jpeg.NewImage(4, 3, difTrueColor);
  jpeg.SaveToFile(Images("logo.JPG"));
  auto* image = Add<TPlDgmImage>();
  SetBlockValue(image, u"logo");
  EXPECT_EQ(image->LoadedFileName(), Images("logo.JPG"));
  EXPECT_EQ(image->Picture().Graphic()->Width(), 4);
  EXPECT_EQ(GetBlockValue(image), AnsiToWide(Images("logo.JPG")));
  SetBlockValue(image, u"missing");
  EXPECT_EQ(image->LoadedFileName(), "");
}

TEST_F(BlockValuesTest, PrintedImagesAreDeletedOnlyInsideTheirFolders) {
  home.write("Images/a.jpg", "x");
  home.write("Spooler/ImageQueue/b.jpg", "x");
  home.write("Extra/c.jpg", "x");
  home.write("secret.txt", "x");
  std::filesystem::create_symlink(home.path() / "secret.txt", FsPath(Images("link.jpg")));
  EXPECT_TRUE(DeletePrintedImage(Images("a.jpg")));
  EXPECT_FALSE(std::filesystem::exists(FsPath(Images("a.jpg"))));
  EXPECT_TRUE(DeletePrintedImage(EssentialPaths().MonitorPath + "ImageQueue/b.jpg"));
  const std::string extra = (home.path() / "Extra/c.jpg").string();
  EXPECT_FALSE(DeletePrintedImage(extra));
  EXPECT_TRUE(std::filesystem::exists(extra));
  GlobalSettings().DeleteAfterPrintFolders = "/nonexistent;" + (home.path() / "Extra").string();
  EXPECT_TRUE(DeletePrintedImage(extra));
  // A link inside the image folder to a file outside it keeps both.
  EXPECT_FALSE(DeletePrintedImage(Images("link.jpg")));
  EXPECT_TRUE(std::filesystem::exists(home.path() / "secret.txt"));
  EXPECT_FALSE(DeletePrintedImage((home.path() / "Images/../secret.txt").string()));
  EXPECT_TRUE(std::filesystem::exists(home.path() / "secret.txt"));
  EXPECT_FALSE(DeletePrintedImage(Images("gone.jpg")));
}

}  // namespace
}  // namespace plenor
