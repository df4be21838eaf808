// Print runs with a control file, on the built-in "PDF File" printer: the
// page size that background pictures give (pdfinfo) and the fonts a font
// package brings (pdffonts).

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <string>

#include "formmodel/text_layer.h"
#include "foundation/file_utilities.h"
#include "foundation/font_pkg_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/dib_graphic.h"
#include "images/graphic_registry.h"
#include "images/tiff_graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/printers/printer.h"
#include "platform/rtl/streams.h"
#include "printrun/main_form.h"
#include "support/oracle_run.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"
#include "support/unique_font.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

class ControlFilePrintTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    if (!test::RunCapture({"pdfinfo", "-v"})) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    RegisterStandardGraphicFormats();
    GlobalSettings().ShowDetail = true;
    EssentialPaths().FormPath = home.folder() + "Forms/";
    EssentialPaths().ImagePath = home.folder() + "Images/";
    EssentialPaths().QueuePath = home.folder() + "Queue/";
    for (const char* folder : {"Forms", "Images", "Queue"}) fs::create_directories(home.file(folder));
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    form->FPageWait = [](int) {};
  }
  void TearDown() override { form.reset(); }

  // Prints one page of text with the form and the control file as the
  // spooler does; the run's one output.
  fs::path Print(const test::PrintFormSetup& setup, const std::string& control) {
    const std::string formFile = home.folder() + "Forms/A.FOM";
    test::WritePrintForm(formFile, setup);
    home.write("Queue/capture.txt", "PAGE-1 of the capture\r\n");
    home.write("Queue/capture.txt.FCL", control);
    form->DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "Queue/capture.txt"));
    EXPECT_TRUE(form->LoadForm(formFile, lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(formFile);
    form->FQueueFileName = home.folder() + "Queue/A!capture.txt.~ABC123";
    fs::remove_all(home.file("Output"));
    form->PrintIt(false, true, home.folder() + "Queue/capture.txt.FCL");
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    return home.file("Output/A!capture.txt.~ABC123-1.pdf");
  }
  void Picture(const std::string& name, int width, int height, int dpi) {
    TTiffGraphic tiff;
    tiff.NewImage(width, height, difBlackWhite, nullptr, dpi, dpi);
    tiff.SaveToFile(home.folder() + "Images/" + name);
  }

  std::unique_ptr<TMainForm> form;
};

TEST_F(ControlFilePrintTest, AutosizePrintsOnThePaperOfTheBackground) {
  Picture("letter.tif", 1700, 2200, 200);
  Picture("wide.tif", 2200, 1700, 200);
  struct Row {
    const char* label;
    int formPaper;
    const char* control;
    const char* pageSize;
  } rows[] = {
      {"the form's A5", 11, "Customer=ACME\n", "Page size:       420 x 595 pts (A5)"},
      {"upright letter", 11, "autosize=1\nbackground[1]=letter.tif\n", "Page size:       612 x 792 pts (letter)"},
      {"letter across", 11, "autosize=1\nbackground[1]=wide.tif\n", "Page size:       792 x 612 pts"},
      {"printwidth and printheight", 256, "printwidth=5\nprintheight=7\n", "Page size:       360 x 504 pts"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The passwords of the attachments are read, and shown nowhere.
    const fs::path pdf = Print({.shown = "FORM-A", .printerValues = {{"PaperSize", row.formPaper}}},
                               std::string(row.control) + "PDFOwnerPass=Sup3rSecret\n");
    const std::optional<std::string> info = test::RunCapture({"pdfinfo", pdf.string()});
    ASSERT_TRUE(info) << pdf;
    EXPECT_NE(info->find(row.pageSize), std::string::npos) << *info;
    EXPECT_EQ(home.read("PrintResults.txt").find("Sup3rSecret"), std::string::npos);
  }
}

TEST_F(ControlFilePrintTest, AFontPackageNamedByTheControlFilePrintsItsFont) {
  const std::string font = test::UniqueFamilyFont();
  if (font.empty()) GTEST_SKIP() << "fonts-liberation2 is not installed";
  ASSERT_FALSE(FontInstalled(test::kUniqueFontFamily));
  home.write("pkg/PlenortestSans-Regular.ttf", font);
  TStringList files;
  files.Add(home.folder() + "pkg/PlenortestSans-Regular.ttf");
  {
    TFileStream out(home.folder() + "Queue/report.FPK", fmCreate);
    CreateContainerFile(files, &out, kFontPackageSignature);
  }
  const fs::path pdf = Print({.shown = "FORM-A", .font = test::kUniqueFontFamily},
                             "FontPackage=" + home.folder() + "Queue/report.FPK\n");
  const std::optional<std::string> fonts = test::RunCapture({"pdffonts", pdf.string()});
  ASSERT_TRUE(fonts) << pdf;
  EXPECT_NE(fonts->find(test::kUniqueFontPostScriptName), std::string::npos) << *fonts;
  // The fonts are the process's, unpacked into its own folder.
  ASSERT_EQ(form->FFontFiles.Count(), 1);
  EXPECT_EQ(form->FFontFiles[0].rfind(form->FFontFolder, 0), 0u) << form->FFontFiles[0];
}

}  // namespace
}  // namespace plenor
