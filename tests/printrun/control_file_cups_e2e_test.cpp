// Print runs with a control file on a queue of a private CUPS scheduler
// whose driver takes custom sizes: the paper and orientation a control file
// sets reach the job as the scheduler reports it, and the printed page has
// that size.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cups_print_run_test.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/dib_graphic.h"
#include "images/graphic_registry.h"
#include "images/tiff_graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/printers/printer.h"
#include "platform/printers/private_cupsd.h"
#include "printrun/main_form.h"
#include "support/print_forms.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// The office driver with custom page sizes from 1 to 20 inches.
constexpr const char* kCustomSizes =
    "*VariablePaperSize: True\n"
    "*MaxMediaWidth: \"1440\"\n"
    "*MaxMediaHeight: \"1440\"\n"
    "*HWMargins: 0 0 0 0\n"
    "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
    "*ParamCustomPageSize Width: 1 points 72 1440\n"
    "*ParamCustomPageSize Height: 2 points 72 1440\n"
    "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
    "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
    "*ParamCustomPageSize Orientation: 5 int 0 3\n";

class ControlFileCupsTest : public test::CupsPrintRunTest {
 protected:
  void SetUp() override {
    if (!test::PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    GlobalSettings().ShowDetail = true;
    RegisterStandardGraphicFormats();
    EssentialPaths().FormPath = home.folder() + "Forms/";
    EssentialPaths().ImagePath = home.folder() + "Images/";
    for (const char* folder : {"Forms", "Images", "Queue"}) fs::create_directories(home.file(folder));
    const fs::path custom = home.file("custom.ppd");
    test::WriteFile(custom, test::ReadFile(OfficeDriver()) + kCustomSizes);
    ASSERT_NO_FATAL_FAILURE(StartCups(custom));
  }

  void Picture(const std::string& name, int width, int height, int dpi) {
    TTiffGraphic tiff;
    tiff.NewImage(width, height, difBlackWhite, nullptr, dpi, dpi);
    tiff.SaveToFile(home.folder() + "Images/" + name);
  }
  // One page printed with the form on "capture" and the control file.
  void Print(const std::string& control, int copies) {
    const std::string formFile = home.folder() + "Forms/A.FOM";
    test::WritePrintForm(formFile, {.shown = "FORM-A", .printer = "capture", .copies = copies});
    home.write("Queue/capture.txt", "PAGE-1 of the capture\r\n");
    home.write("Queue/capture.txt.FCL", control);
    form->DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "Queue/capture.txt"));
    ASSERT_TRUE(form->LoadForm(formFile, lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(formFile);
    form->PrintIt(false, true, home.folder() + "Queue/capture.txt.FCL");
    ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  }
};

TEST_F(ControlFileCupsTest, ThePaperOfTheControlFileReachesTheJob) {
  Picture("letter.tif", 1700, 2200, 200);
  Picture("wide.tif", 2200, 1700, 200);
  struct Row {
    const char* label;
    const char* control;
    int copies;
    const char* media;
    const char* orientation;
    const char* pageSize;
  } rows[] = {
      {"upright letter", "autosize=1\nbackground[1]=letter.tif\n", 2, "custom_215.9x279.4mm_215.9x279.4mm", "portrait",
       "612 x 792 pts"},
      {"letter across", "autosize=1\nbackground[1]=wide.tif\n", 1, "custom_279.4x215.9mm_279.4x215.9mm", "landscape",
       "792 x 612 pts"},
      {"a size and orientation", "printpaper=9\nprintorient=1\n", 3, "iso_a4_210x297mm", "landscape", "842 x 595 pts"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_EQ(cupsd->Run({"cancel", "-a", "-x", "capture"}), 0) << cupsd->Output();
    ASSERT_NO_FATAL_FAILURE(Print(row.control, row.copies));
    const std::vector<int> ids = cupsd->Jobs("capture", "all");
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(cupsd->WaitForCapturedJob("capture", ids[0]));
    auto attrs = cupsd->JobAttributes("capture", ids[0]);
    EXPECT_EQ(attrs["job-name"], "Plenor - A.FOM");
    EXPECT_EQ(attrs["copies"], std::to_string(row.copies));
    EXPECT_EQ(attrs["media"], row.media);
    EXPECT_EQ(attrs["orientation-requested"], row.orientation);
    const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(ids[0]) + ".pdf");
    ASSERT_EQ(cupsd->Run({"pdfinfo", pdf.string()}), 0) << cupsd->Output();
    EXPECT_NE(cupsd->Output().find("Page size:       " + std::string(row.pageSize)), std::string::npos)
        << cupsd->Output();
    // The job's document is the project's PDF writer's, made for the program.
    EXPECT_NE(cupsd->Output().find("Producer:        PlenorPDF"), std::string::npos) << cupsd->Output();
    EXPECT_NE(cupsd->Output().find("Creator:         Plenor\n"), std::string::npos) << cupsd->Output();
  }
}

TEST_F(ControlFileCupsTest, APrinterTitleOfTheControlFileNamesTheJob) {
  ASSERT_NO_FATAL_FAILURE(Print("_PrinterTitle=Night run\n", 1));
  const std::vector<int> ids = cupsd->Jobs("capture", "all");
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_TRUE(cupsd->WaitForCapturedJob("capture", ids[0]));
  EXPECT_EQ(cupsd->JobAttributes("capture", ids[0])["job-name"], "Night run");
}

TEST_F(ControlFileCupsTest, AdvancePageContinuesTheJobOnTheSamePrinterOnly) {
  // The second form names its printer through its page (a printer-profile
  // field), or by its own printer properties when they always apply: then
  // each of its pages starts a job.
  struct Row {
    const char* label;
    test::PrintFormSetup second;
    std::size_t capturePages;  // of the first job on "capture"
    std::size_t officeJobs;
  } rows[] = {
      {"the same printer", {.shown = "FORM-B", .printer = "capture", .profileField = "capture"}, 3, 0},
      {"another printer", {.shown = "FORM-B", .printer = "capture", .profileField = "office"}, 1, 1},
      {"its own printer", {.shown = "FORM-B", .printer = "office", .alwaysUpdate = true}, 1, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    for (const char* queue : {"capture", "office"})
      ASSERT_EQ(cupsd->Run({"cancel", "-a", "-x", queue}), 0) << cupsd->Output();
    const std::string a = home.folder() + "Forms/A.FOM", b = home.folder() + "Forms/B.FOM";
    test::WritePrintForm(a, {.shown = "FORM-A", .link = b, .linkMode = 1, .printer = "capture"});
    test::WritePrintForm(b, row.second);
    std::string text;
    for (int p = 1; p <= 3; ++p) text += (p > 1 ? "\f" : "") + ("PAGE-" + std::to_string(p)) + " of the capture\r\n";
    home.write("Queue/capture.txt", text);
    form->DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "Queue/capture.txt"));
    ASSERT_TRUE(form->LoadForm(a, lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(a);
    form->PrintIt(false, true, "");
    ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    const std::string results = home.read("PrintResults.txt");
    EXPECT_EQ(cupsd->Jobs("office", "all").size(), row.officeJobs) << results;
    const std::vector<int> ids = cupsd->Jobs("capture", "all");
    ASSERT_EQ(ids.size(), 1u) << results;
    ASSERT_TRUE(cupsd->WaitForCapturedJob("capture", ids[0]));
    const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(ids[0]) + ".pdf");
    ASSERT_EQ(cupsd->Run({"pdfinfo", pdf.string()}), 0) << cupsd->Output();
    EXPECT_NE(cupsd->Output().find("Pages:           " + std::to_string(row.capturePages)), std::string::npos)
        << cupsd->Output() << results;
  }
}

}  // namespace
}  // namespace plenor
