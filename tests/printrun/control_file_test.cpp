// The control file of a captured text: what each line does to the page, the
// paper and the scripts' variables, the sizes taken from background
// pictures, the attachment settings it overrides, and the files it is not
// read from.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QGuiApplication>

#include <filesystem>
#include <optional>
#include <string>

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/graphic_registry.h"
#include "images/jpeg_graphic.h"
#include "images/tiff_graphic.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"
#include "support/qt_app_test.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// Runs TMainForm::ApplyControlFile on short control texts and checks what it leaves in the form's
// printer properties, the design layer, the shared script variables and FControlLines. SetUp
// builds one form for each test, and Reset puts that form back to the same known values so that
// table rows can share it. The shared script variables live outside the form, so Reset clears them
// as well. The attachment tests go one step further and call ApplyAttachmentOverrides, which
// carries FControlLines into FAttachmentProps. Tests that look for a logged refusal switch to
// service mode and open the event log after their syslog catcher exists.
class ControlFileTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    RegisterStandardGraphicFormats();
    // The background lines in these tests give bare file names such as letter.tif; Tiff saves its
    // pictures to this same folder so that they are found.
    EssentialPaths().ImagePath = home.folder() + "Images/";
    fs::create_directories(home.file("Images"));
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    Reset(0);
  }
  void TearDown() override {
    // The form is destroyed first, while the log and the run mode it worked under still stand.
    // Tests here switch to rmService, and setting rmDesigner again keeps that from reaching the
    // next test in the process.
    form.reset();
    CloseEventLog();
    SetRunMode(rmDesigner);
  }
  // A fresh form printing by the method, and the run's printer values as
  // the print run takes them from it.
  void Reset(int printMethod) {
    form->NewForm();
    TPlDiagDesigner& design = *form->DgrmDesignLayer;
    design.GetFormProperties().SetValue("PrintMethod", printMethod);
    TPlDgmPersistant& printer = design.GetPrinterProperties();
    // The paper starts at values that no row's inches convert to (8.5 inches give 2159, 11 give
    // 2794), so 1000 or 2000 in a result means that side was left alone.
    printer.SetValue("PaperSize", 1);
    printer.SetValue("PaperWidth", 1000);
    printer.SetValue("PaperLength", 2000);
    printer.SetValue("Orientation", 0);
    // Must follow the SetValue calls above, because Paper reads FPrinterProps and not the design's
    // own printer properties.
    form->FPrinterProps->Assign(printer);
    design.LeftMargin = design.TopMargin = design.RightMargin = design.BottomMargin = 0.25f;
    // Lines, status entries and file name of the previous row would otherwise still be there when
    // the next row is checked.
    form->FControlLines.Clear();
    form->FRpcsStatus.Clear();
    form->FControlFileName.clear();
    // The variables are reached through a static call and outlive the form, so a fresh form alone
    // would not remove a Customer left by an earlier row.
    TPlenorBasic::SharedVariables().Clear();
  }
  // The same file name is used for each text, so a new call replaces the previous control file.
  // The returned path is also what FControlFileName is compared with.
  std::string Control(const std::string& text) {
    home.write("capture.txt.FCL", text);
    return home.folder() + "capture.txt.FCL";
  }
  int Paper(const char* name) const { return int(form->FPrinterProps->GetValue(name).AsInteger()); }
  // A control text for a fresh form printing by the method, with the answer
  // of ApplyControlFile, the run's paper and the design's page size it
  // leaves.
  struct PaperRow {
    const char* label;
    int printMethod;
    const char* text;
    // In the tables, true goes with a method 0 form whose paper or orientation was changed. The
    // method 2 rows expect false even where the paper did change.
    bool result;
    // Widths and lengths are in tenths of a millimetre: 8.5 inches * 254 = 2159, and 11 * 254 =
    // 2794.
    int paperSize, paperWidth, paperLength, orientation;
    // The page size is in inches, unlike the paper above.
    float pageWidth, pageHeight;
  };
  // Resets the form itself, so a caller needs no preparation. The form keeps the state the control
  // file left, which lets the caller go on to check margins or the file name.
  void ExpectPaper(const PaperRow& row) {
    Reset(row.printMethod);
    EXPECT_EQ(form->ApplyControlFile(Control(row.text)), row.result);
    EXPECT_EQ(Paper("PaperSize"), row.paperSize);
    EXPECT_EQ(Paper("PaperWidth"), row.paperWidth);
    EXPECT_EQ(Paper("PaperLength"), row.paperLength);
    EXPECT_EQ(Paper("Orientation"), row.orientation);
    EXPECT_FLOAT_EQ(form->DgrmDesignLayer->PageWidth(), row.pageWidth);
    EXPECT_FLOAT_EQ(form->DgrmDesignLayer->PageHeight(), row.pageHeight);
  }
  // A missing variable gives nullopt, which keeps "never created" apart from "created with an
  // empty value".
  static std::optional<std::string> Shared(const std::string& name) {
    TVariableList& shared = TPlenorBasic::SharedVariables();
    const int at = shared.IndexOf(name);
    if (at < 0) return std::nullopt;
    return shared.Item(at).value.AsText();
  }
  // A picture file of the size, resolution and format given.
  std::string Tiff(const std::string& name, int width, int height, int dpi, int format, int compression) {
    TTiffGraphic tiff;
    tiff.NewImage(width, height, format, nullptr, dpi, dpi);
    // Set before SaveToFile so that the file is written with it; the autocolor rows expect a
    // compression value taken from the picture.
    tiff.SetCompression(compression);
    const std::string file = home.folder() + "Images/" + name;
    tiff.SaveToFile(file);
    return file;
  }

  std::unique_ptr<TMainForm> form;
};

// Covers accepted, refused and replaced values. For example, printwidth=8.5 gives a paper width of
// 2159, printheight=tall falls back to 11 inches and gives 2794, printwidth=1e300 falls back to
// 8.5 inches, and printwidth=0 changes nothing. An orientation of 0 and a paper number of 255 are
// passed over too.
TEST_F(ControlFileTest, PageAndPaperLinesAsTheTableSays) {
  // Deriving from PaperRow lets ExpectPaper take the row as it is. The flat initialisers fill the
  // base members first and then the margins, so the order of both field lists matters.
  struct Row : PaperRow {
    float left, top, right, bottom;
  } rows[] = {
      {"printwidth in inches", 0, "printwidth=8.5\r\n", true, 1, 2159, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printheight not a number", 0, "printheight=tall\n", true, 1, 1000, 2794, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printwidth 0 is not given", 0, "printwidth=0\n", false, 1, 1000, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"no size at all", 0, "printwidth=1e300\n", true, 1, 2159, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printorient 0", 0, "printorient=0\n", false, 1, 1000, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printorient 1", 0, "PRINTORIENT=1\n", true, 1, 1000, 2000, 1, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printpaper in range", 0, "printpaper=5\n", true, 5, 1000, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"printpaper 255", 0, "printpaper=255\n", false, 1, 1000, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"page size", 0, "pagewidth=4\npageheight=x\n", false, 1, 1000, 2000, 0, 4, 11, .25f, .25f, .25f, .25f},
      {"margins", 0, "leftmargin=1.25\ntopmargin=-1\nrightmargin=wide\nbottommargin=0\n", false, 1, 1000, 2000, 0, 8.5f,
       11, 1.25f, .25f, .5f, 0},
      {"lines without a name", 0, "=8.5\nprintwidth\n\n", false, 1, 1000, 2000, 0, 8.5f, 11, .25f, .25f, .25f, .25f},
      {"a send-to form", 2, "printwidth=8.5\nprintorient=1\n", false, 1, 2159, 2000, 1, 8.5f, 11, .25f, .25f, .25f,
       .25f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ExpectPaper(row);
    const TPlDiagDesigner& design = *form->DgrmDesignLayer;
    // The margins row shows three outcomes: topmargin=-1 keeps the 0.25 set by Reset,
    // rightmargin=wide becomes 0.5, and bottommargin=0 is accepted as 0.
    EXPECT_FLOAT_EQ(design.LeftMargin, row.left);
    EXPECT_FLOAT_EQ(design.TopMargin, row.top);
    EXPECT_FLOAT_EQ(design.RightMargin, row.right);
    EXPECT_FLOAT_EQ(design.BottomMargin, row.bottom);
    // The name is recorded for each row, including those where the answer is false: the answer
    // tells of paper changes, not of whether the file was read.
    EXPECT_EQ(form->FControlFileName, home.folder() + "capture.txt.FCL");
  }
}

TEST_F(ControlFileTest, OtherNamesBecomeVariablesButNotThoseThatSteerTheRun) {
  SetRunMode(rmService);
  // The catcher is set up before the log is opened, so it is in place for the first entry.
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog(""));
  // Mixes names a script may have with names the run itself acts on. One of the latter,
  // _loadprintername, is written in lower case and must be refused all the same.
  const std::string text =
      "Customer=ACME Ltd\r\n_PrinterTitle=Night run\r\n_Addr[2]=a\\nb\r\nbackground[1]=none.tif\r\n"
      "_RPCSStatus=1,2,3,4,5,6,7,8\r\n_LoadForm=/tmp/other.FOM\r\n_loadprintername=office\r\n"
      "_LoadPrinterCopies=9\r\n_CancelPrint=1\r\n_Attachments[1]=/etc/passwd\r\n_AttachTotal=1\r\n"
      "_AttachType=2\r\n_TextPage[3]=forged\r\n_ControlContent=forged\r\n";
  EXPECT_FALSE(form->ApplyControlFile(Control(text)));

  EXPECT_EQ(Shared("Customer"), "ACME Ltd");
  EXPECT_EQ(Shared("_PrinterTitle"), "Night run");
  // The literal is a backslash followed by the letter n, and it arrives as those two characters,
  // not as a line break.
  EXPECT_EQ(Shared("_Addr[2]"), "a\\nb");
  EXPECT_EQ(Shared("background[1]"), "none.tif");
  // Holds the whole text as written, CR LF included, and not the "forged" value that the last line
  // tries to give it.
  EXPECT_EQ(Shared("_ControlContent"), text);
  for (const char* name : {"_LoadForm", "_LoadPrinterName", "_LoadPrinterCopies", "_CancelPrint", "_Attachments[1]",
                           "_AttachTotal", "_AttachType", "_TextPage[3]", "_RPCSStatus"}) {
    EXPECT_EQ(Shared(name), std::nullopt) << name;
  }
  // The value of _RPCSStatus goes to this list instead of becoming a variable, which is why the
  // name is among the absent ones above.
  ASSERT_EQ(form->FRpcsStatus.Count(), 1);
  EXPECT_EQ(form->FRpcsStatus[0], "1,2,3,4,5,6,7,8");
  EXPECT_EQ(form->FControlLines.Values("_LoadForm"), "/tmp/other.FOM");  // the lines stay

  // Other entries may come first and are skipped. An empty entry ends the search, and the
  // expectation below then fails with that empty text.
  std::string entry = log.Receive();
  while (!entry.empty() && entry.find("steer the print run") == std::string::npos) entry = log.Receive();
  // Searched as one unbroken piece, so the names must appear in the order of the control lines and
  // spelled as the file spells them.
  EXPECT_NE(entry.find("_LoadForm, _loadprintername, _LoadPrinterCopies, _CancelPrint, _Attachments[1], "
                       "_AttachTotal, _AttachType, _TextPage[3], _ControlContent"),
            std::string::npos)
      << entry;
  EXPECT_EQ(entry.find("/etc/passwd"), std::string::npos) << "values are not logged: " << entry;
}

TEST_F(ControlFileTest, OnlyARegularFileOfAtMostOneMegabyteIsRead) {
  SetRunMode(rmService);
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog(""));
  // Valid lines on purpose: if the link were followed, the paper width would become 2159 and
  // Customer would exist, and the checks below would notice.
  home.write("real.FCL", "printwidth=8.5\nCustomer=ACME\n");
  struct Row {
    const char* label;
    // Puts the thing under test at the given path. The path is free when it is called, because the
    // loop removes the previous row's entry first.
    std::function<void(const std::string&)> make;
    const char* reason;  // empty: no event
  } rows[] = {
      {"missing", [](const std::string&) {}, ""},
      {"a link", [this](const std::string& f) { fs::create_symlink(home.file("real.FCL"), f); }, "it is a link"},
      {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
      {"a folder", [](const std::string& f) { fs::create_directory(f); }, "not a regular file"},
      {"over 1 MB",
       [](const std::string& f) {
         // The head is 29 bytes, so the file is 29 bytes over the limit of 1048576. Its usable
         // lines stand at the front, where reading just a part of the file would still find them.
         test::WriteFile(f, "printwidth=8.5\nCustomer=ACME\n" + std::string(1024 * 1024, 'x'));
       },
       "larger than 1 MB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset(0);
    const std::string file = home.folder() + "capture.txt.FCL";
    std::error_code ec;
    // Removes a link itself and not its target, and handles a FIFO or a folder alike. The error
    // code keeps a failure from throwing.
    fs::remove_all(file, ec);
    row.make(file);
    EXPECT_FALSE(form->ApplyControlFile(file));
    // A refused file leaves no trace: its name is not recorded, its lines are not kept, and paper
    // and variables stay as Reset left them.
    EXPECT_EQ(form->FControlFileName, "");
    EXPECT_EQ(form->FControlLines.Count(), 0);
    EXPECT_EQ(Paper("PaperWidth"), 1000);
    EXPECT_EQ(Shared("Customer"), std::nullopt);
    if (*row.reason != '\0') {
      std::string entry = log.Receive();
      while (!entry.empty() && entry.find("ignored") == std::string::npos) entry = log.Receive();
      EXPECT_NE(entry.find("Control file \"" + file + "\" ignored: "), std::string::npos) << entry;
      EXPECT_NE(entry.find(row.reason), std::string::npos) << entry;
    }
  }
  // Exactly 1 MB is still read.
  Reset(0);
  const std::string head = "printwidth=8.5\n";
  // The head takes 15 bytes and the filler the remaining 1048561. The filler is one long line
  // without an equals sign, so it sets nothing.
  test::WriteFile(home.file("capture.txt.FCL"), head + std::string(1024 * 1024 - head.size(), 'x'));
  EXPECT_TRUE(form->ApplyControlFile(home.folder() + "capture.txt.FCL"));
  EXPECT_EQ(Paper("PaperWidth"), 2159);
}

// Pixels divided by dpi give the page: 1700 / 200 = 8.5 and 2200 / 200 = 11 inches, while
// small.tif is 1 by 1 inch.
TEST_F(ControlFileTest, AutosizeTakesPageAndPaperFromTheLargestBackground) {
  Tiff("letter.tif", 1700, 2200, 200, difBlackWhite, tcoCcittG4);
  Tiff("wide.tif", 2200, 1700, 200, difBlackWhite, tcoCcittG4);
  Tiff("small.tif", 100, 100, 100, difBlackWhite, tcoCcittG4);
  // A found picture beats printwidth=3, and a page wider than high turns the orientation to 1.
  // With autosize=1 and no picture, pagewidth=4 is not applied either. The method 2 form takes the
  // page size but keeps its paper.
  const PaperRow rows[] = {
      {"letter upright", 0, "autosize=1\nbackground[1]=letter.tif\nprintwidth=3\n", true, 256, 2159, 2794, 0, 8.5f, 11},
      {"letter across", 0, "autosize=1\nbackground[1]=wide.tif\n", true, 256, 2794, 2159, 1, 11, 8.5f},
      {"largest of each side", 0, "autosize=1\nbackground[1]=small.tif\nbackground[2]=letter.tif\n", true, 256, 2159,
       2794, 0, 8.5f, 11},
      {"no picture", 0, "autosize=1\nbackground[1]=missing.tif\npagewidth=4\n", false, 1, 1000, 2000, 0, 8.5f, 11},
      {"not 1", 0, "autosize=yes\nbackground[1]=letter.tif\n", false, 1, 1000, 2000, 0, 8.5f, 11},
      {"a send-to form", 2, "autosize=1\nbackground[1]=wide.tif\n", false, 1, 1000, 2000, 0, 11, 8.5f},
  };
  for (const PaperRow& row : rows) {
    SCOPED_TRACE(row.label);
    ExpectPaper(row);
  }
}

TEST_F(ControlFileTest, AutodpiAndAutocolorFeedTheAttachmentSettings) {
  Tiff("gray.tif", 50, 40, 300, difGray256, tcoLzw);
  // The file exists but cannot be decoded, so the search has to go on to the next background.
  home.write("Images/broken.tif", "not a picture");
  TJpegGraphic jpeg;
  jpeg.NewImage(8, 6, difTrueColor, nullptr, 150, 150);
  jpeg.SaveToFile(home.folder() + "Images/photo.jpg");
  struct Row {
    const char* label;
    const char* text;
    // Text, because FControlLines holds strings. An empty string is expected where the control
    // text asks for nothing of the kind.
    const char* dpi;
    const char* imageFormat;
    const char* tiffCompress;
  } rows[] = {
      {"a TIFF", "autodpi=1\nautocolor=1\nbackground[1]=gray.tif\n", "300", "2", "7"},
      {"the first that exists", "autocolor=1\nbackground[1]=none.tif\nbackground[2]=photo.jpg\n", "", "5", "1"},
      {"after autosize", "autosize=1\nautodpi=1\nbackground[1]=photo.jpg\n", "150", "", ""},
      {"no picture", "autodpi=1\nautocolor=1\nDPI=200\n", "200", "0", "0"},
      {"a broken picture is passed by", "autodpi=1\nbackground[1]=broken.tif\nbackground[2]=gray.tif\n", "300", "", ""},
  };
  // With no picture found, a DPI line of the control file stays at 200, while autocolor still sets
  // both format values to 0.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    Reset(0);
    form->ApplyControlFile(Control(row.text));
    EXPECT_EQ(form->FControlLines.Values("DPI"), row.dpi);
    EXPECT_EQ(form->FControlLines.Values("ImageFormat"), row.imageFormat);
    EXPECT_EQ(form->FControlLines.Values("TiffCompressFmt"), row.tiffCompress);
  }
  // The lines reach the attachment settings.
  Reset(0);
  form->ApplyControlFile(Control("autodpi=1\nautocolor=1\nbackground[1]=gray.tif\n"));
  // The defaults must be loaded before the overrides are applied; the other way round they would
  // replace the values taken from the picture.
  LoadAttachmentDefaults(*form->FAttachmentProps);
  form->ApplyAttachmentOverrides();
  EXPECT_EQ(form->FAttachmentProps->GetValue("DPI").AsInteger(), 300);
  EXPECT_EQ(form->FAttachmentProps->GetValue("ImageFormat").AsInteger(), 2);
  EXPECT_EQ(form->FAttachmentProps->GetValue("TiffCompressFmt").AsInteger(), 7);
}

TEST_F(ControlFileTest, AttachmentOverridesTakeOnlyValuesInRange) {
  TPlDgmPersistant& props = *form->FAttachmentProps;
  // Gives each row the same start. The numbered options begin at 0, so a refused value reads back
  // as 0. PDFUserPass is not set here, yet its row expects the value stored: an override may add a
  // key.
  const auto start = [&] {
    props.Clear();
    props.SetValue("FileExt", "TIF");
    for (const char* key :
         {"ImageFormat", "Compression", "PageMode", "ReScale", "Rotate", "TiffCompressFmt", "PDFAsBitmap",
          "PDFEmbedFont", "PDFAMode", "PDFEncrypt", "PDFCopying", "PDFPrinting", "PDFChanging"})
      props.SetValue(key, 0);
    props.SetValue("DPI", 200);
    props.SetValue("PDFBitmapDpi", 200);
    props.SetValue("PDFOwnerPass", "form-owner");
  };
  // The rows probe both sides of the limits: ImageFormat takes 5 and not 6, TiffCompressFmt 7 and
  // not 8, PDFAMode 2 and not 3. A DPI of 9 or 2000 is refused and 1200 taken.
  struct Row {
    const char* key;
    const char* value;
    const char* stored;
  } rows[] = {
      {"FileExt", "bmp", "TIF"},
      {"FileExt", "pdf", "pdf"},
      {"DPI", "2000", "200"},
      {"DPI", "9", "200"},
      {"DPI", "1200", "1200"},
      {"DPI", "high", "200"},
      {"ImageFormat", "5", "5"},
      {"ImageFormat", "6", "0"},
      {"Compression", "100", "100"},
      {"PageMode", "2", "0"},
      {"ReScale", "1", "1"},
      {"Rotate", "1", "1"},
      {"TiffCompressFmt", "7", "7"},
      {"TiffCompressFmt", "8", "0"},
      {"PDFAsBitmap", "1", "1"},
      {"PDFEmbedFont", "1", "1"},
      {"PDFBitmapDpi", "10", "10"},
      {"PDFAMode", "2", "2"},
      {"PDFAMode", "3", "0"},
      {"PDFEncrypt", "1", "1"},
      {"PDFCopying", "1", "1"},
      {"PDFPrinting", "1", "1"},
      {"PDFChanging", "1", "1"},
      {"PDFOwnerPass", "s3cret", "s3cret"},
      {"PDFUserPass", "reader", "reader"},
      {"pdfamode", "1", "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + "=" + row.value);
    start();
    form->FControlLines.Clear();
    form->FControlLines.Add(std::string(row.key) + "=" + row.value);
    form->ApplyAttachmentOverrides();
    EXPECT_EQ(props.GetValue(row.key).AsString(), row.stored);
    // Checked for every row, so that no other key disturbs the owner password. SameText ignores
    // letter case.
    EXPECT_EQ(props.GetValue("PDFOwnerPass").AsString(),
              SameText(row.key, "PDFOwnerPass") ? std::string(row.value) : "form-owner");
  }
  // Without control lines nothing changes, not even a key the lines lack.
  start();
  form->FControlLines.Clear();
  form->ApplyAttachmentOverrides();
  EXPECT_EQ(props.GetValue("DPI").AsInteger(), 200);
  // A form's Boolean values are kept as they stand when a value is refused.
  LoadAttachmentDefaults(props);
  // Replaces the lines as a whole. The 7 is out of range and leaves the Boolean default, read back
  // as "True"; the 0 is taken.
  form->FControlLines.SetText("PDFCopying=7\nPDFChanging=0\n");
  EXPECT_NO_THROW(form->ApplyAttachmentOverrides());
  EXPECT_EQ(props.GetValue("PDFCopying").AsString(), "True");
  EXPECT_EQ(props.GetValue("PDFChanging").AsInteger(), 0);
}

TEST_F(ControlFileTest, AFontPackageIsReadOnlyFromARegularFile) {
  SetRunMode(rmService);
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog(""));
  // Neither row offers a usable package. The link points to this very file but is refused with a
  // different message, so it is the link that is refused and not the content behind it.
  home.write("Queue/plain.FPK", "not a package");
  fs::create_symlink(home.file("Queue/plain.FPK"), home.file("Queue/link.FPK"));
  struct Row {
    const char* label;
    const char* file;
    const char* message;
  } rows[] = {
      {"a link", "link.FPK", "Invalid Font Package File(): not a regular file"},
      {"no package", "plain.FPK", "Invalid Font Package File(): This is not a valid file!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string file = home.folder() + "Queue/" + row.file;
    form->ApplyControlFile(Control("FontPackage=" + file + "\n"));
    EXPECT_EQ(form->FFontFiles.Count(), 0);
    std::string entry = log.Receive();
    while (!entry.empty() && entry.find("Font Package") == std::string::npos) entry = log.Receive();
    EXPECT_NE(entry.find(std::string(row.message) + " (\"" + file + "\")"), std::string::npos) << entry;
  }
  // Nothing may have been unpacked into the font folder by either refused file.
  EXPECT_TRUE(fs::is_empty(FsPath(form->FFontFolder)));
}

}  // namespace
}  // namespace plenor
