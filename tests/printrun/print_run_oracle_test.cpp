// The print run of the main window's core, printing forms made by the
// project's form writer to the built-in "PDF File" printer: which pages
// print with which form, in how many jobs, what the run leaves behind, and
// how failures and cancels end it. The output is read back with pdftotext
// and pdfinfo.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/graphic_registry.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/process/process.h"
#include "print_run_tools.h"
#include "printrun/main_form.h"
#include "printrun/print_progress.h"
#include "support/pdf_words.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// Runs the print core on generated forms and reads the resulting PDFs back as short strings such
// as "A1 A2|B1 B2". A test makes its forms with MakeForm, loads the text with LoadText and calls
// Print, which gives the run a fixed queue file name under which Outputs and Jobs later look for
// the PDFs. The form's FPageWait hook counts the waits and calls onWait, through which a test can
// look at the run or cancel it midway. Run mode and device factory outlive the form, so TearDown
// puts both back.
class PrintRunTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    // A negative result means the tool could not be run, and the tests cannot read their output
    // without it.
    if (RunAndWaitArgv({"pdftotext", "-v"}, 60000) < 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    test::UseHomeFolders(home);
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    // onWait is looked up at each wait, so a test may set it after SetUp. The count goes up first,
    // so the first wait passes 1.
    form->FPageWait = [this](int) {
      ++waits;
      if (onWait) onWait(waits);
    };
  }
  void TearDown() override {
    // TearDown also runs after a skip in SetUp, when there is no form yet; resetting an empty
    // pointer does nothing.
    form.reset();
    // The factory belongs to the class, not to one form, and the failing-device test installs one
    // that refers to its own local row. It must not last beyond that test.
    TMainForm::PrintDeviceFactory() = [](const PrinterSetup& setup) { return std::make_unique<PrinterDevice>(setup); };
    SetRunMode(rmDesigner);
  }

  std::string FormFile(const std::string& name) const { return home.folder() + "Forms/" + name; }
  void MakeForm(const std::string& name, test::PrintFormSetup setup) {
    // "A.FOM" gives "FORM-A". Jobs() takes the letter after "FORM-" as the form's name, so forms
    // that differ in their first letter can be told apart in its result.
    if (setup.shown.empty()) setup.shown = "FORM-" + name.substr(0, name.find('.'));
    test::WritePrintForm(FormFile(name), setup);
  }
  // A captured text of pages "PAGE-1", "PAGE-2", ... on their first lines;
  // `second` gives a page its second line. No pages: no text at all.
  void LoadText(int pages, const std::vector<std::string>& second = {}) {
    if (pages == 0)
      form->DgrmTextLayer->CloseTextFile();
    else
      test::LoadCapture(home, *form, pages, second);
  }
  // Loads the form and prints the loaded text as the spooler does.
  void Print(const std::string& name) {
    ASSERT_TRUE(form->LoadForm(FormFile(name), lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(FormFile(name));
    // The outputs are named after this file, as in "A!capture.txt.~ABC123-1.pdf" for job 1, so the
    // name must match the one in OutputOf. The text itself was loaded from Queue/capture.txt.
    form->FQueueFileName = home.folder() + "Queue/A!capture.txt.~ABC123";
    form->PrintIt(false, true, "");
  }
  // The run's "PDF File" outputs in job order.
  std::vector<fs::path> Outputs() const { return test::Outputs(home); }
  fs::path OutputOf(int job) const { return test::OutputOf(home, job); }
  // All jobs, each page as "<form letter><page number>", "|" between jobs.
  std::string Jobs() { return test::JobPages(home); }

  std::unique_ptr<TMainForm> form;
  int waits = 0;
  std::function<void(int)> onWait;
};

struct ChainRow {
  const char* label;
  // The order counts: the first form is the one printed, the others are reached through links.
  std::vector<std::pair<std::string, test::PrintFormSetup>> forms;
  int pages;
  const char* jobs;
};

TEST_F(PrintRunTest, LinkedChainsPrintTheirFormsInTheirOrder) {
  // Without a link mode each form prints the whole text as its own job, and the link back to A
  // ends the chain instead of repeating it. Mode 1 gives page 1 to A and the rest to B within one
  // job, so a missing B leaves just A1. Mode 2 prints each page with A and then B, again in one
  // job. A start page of 4 in a text of 3 pages prints nothing, and that still counts as Done.
  const std::vector<ChainRow> rows = {
      {"no link", {{"A.FOM", {}}}, 3, "A1 A2 A3"},
      {"normal A-B-A", {{"A.FOM", {.link = "B.FOM"}}, {"B.FOM", {.link = "A.FOM"}}}, 2, "A1 A2|B1 B2"},
      {"normal, missing link", {{"A.FOM", {.link = "NONE.FOM"}}}, 2, "A1 A2"},
      {"advance, missing link", {{"A.FOM", {.link = "NONE.FOM", .linkMode = 1}}}, 3, "A1"},
      {"advance A-B", {{"A.FOM", {.link = "B.FOM", .linkMode = 1}}, {"B.FOM", {}}}, 5, "A1 B2 B3 B4 B5"},
      {"collate A-B", {{"A.FOM", {.link = "B.FOM", .linkMode = 2}}, {"B.FOM", {}}}, 3, "A1 B1 A2 B2 A3 B3"},
      {"start page above the count", {{"A.FOM", {.startPage = 4}}}, 3, ""},
      {"no page", {{"A.FOM", {}}}, 0, ""},
  };
  for (const ChainRow& row : rows) {
    SCOPED_TRACE(row.label);
    // Job numbers begin at 1 in each run. The A-B-A row leaves a second PDF, which would otherwise
    // be read as job 2 of the next row.
    fs::remove_all(home.file("Output"));
    // Forms of earlier rows stay in the folder, so the missing links name NONE.FOM, which no row
    // makes.
    for (const auto& [name, setup] : row.forms) MakeForm(name, setup);
    LoadText(row.pages);
    GlobalSettings().ShowDetail = true;
    ASSERT_NO_FATAL_FAILURE(Print(row.forms.front().first));
    EXPECT_EQ(Jobs(), row.jobs);
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    EXPECT_FALSE(fs::exists(home.file("error.log")));
    const std::string results = home.read("PrintResults.txt");
    // With a start position of 0, rfind can match at the very beginning alone, so this tests the
    // prefix.
    EXPECT_EQ(results.rfind("*** Begin Printing Process ", 0), 0u) << results;
    EXPECT_NE(results.find("*** End Printing Process "), std::string::npos) << results;
    EXPECT_FALSE(form->FPrinting);
  }
}

TEST_F(PrintRunTest, TheRunMarksItsJobInErrorLogUntilItEnds) {
  MakeForm("A.FOM", {});
  LoadText(2);
  std::string during;
  onWait = [&](int) {
    // The file is gone once Print returns, so its content is copied during a wait; the first text
    // found is kept.
    if (during.empty()) during = home.read("error.log");
  };
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  // The queue file names the job, with the short date and long time.
  const std::string prefix = form->FQueueFileName + " at ";
  EXPECT_EQ(during.rfind(prefix, 0), 0u) << during;
  EXPECT_EQ(during.substr(during.size() - 2), "\r\n");
  EXPECT_FALSE(fs::exists(home.file("error.log")));
}

// A device that fails at a page, or refuses to end its job.
class FailingDevice : public PrinterDevice {
 public:
  // A failPage of 0 lets all pages start, since the page about to start is numbered from 1.
  FailingDevice(const PrinterSetup& setup, int failPage, bool refuseEnd)
      : PrinterDevice(setup), failPage_(failPage), refuseEnd_(refuseEnd) {}
  // PageNumber() is still that of the page before, so with failPage 2 the first page passes and
  // the second is refused.
  bool StartPage() override { return PageNumber() + 1 == failPage_ ? false : PrinterDevice::StartPage(); }
  bool EndDoc() override {
    if (!refuseEnd_) return PrinterDevice::EndDoc();
    // The document is dropped before the refusal is reported, so no finished PDF is left for the
    // run to hand on.
    Abort();
    return false;
  }

 private:
  int failPage_;
  bool refuseEnd_;
};

TEST_F(PrintRunTest, AFailingDeviceEndsTheRunAsFailedAndLeavesNothing) {
  // The two failures are told apart by how the message begins; the text after the prefix is not
  // checked.
  struct Row {
    const char* label;
    int failPage;
    bool refuseEnd;
    const char* message;
  } rows[] = {
      {"page 2 cannot start", 2, false, "PrintIt(): "},
      {"the job cannot end", 0, true, "Error Closing Device: "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    MakeForm("A.FOM", {});
    LoadText(3);
    // The lambda refers to the current row, which lives until the end of this pass, and the next
    // pass installs a new one before it prints.
    TMainForm::PrintDeviceFactory() = [&row](const PrinterSetup& setup) -> std::unique_ptr<PrinterDevice> {
      return std::make_unique<FailingDevice>(setup, row.failPage, row.refuseEnd);
    };
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Failed);
    EXPECT_EQ(form->PrintResult().Message.rfind(row.message, 0), 0u) << form->PrintResult().Message;
    EXPECT_FALSE(form->DgrmDesignLayer->IsPrinting()) << "the open job is ended";
    EXPECT_TRUE(Outputs().empty()) << "a failed job leaves no output";
    EXPECT_FALSE(fs::exists(home.file("error.log")));
    // The path is read from the form after the run, which keeps the name though the folder is
    // removed.
    EXPECT_FALSE(fs::exists(FsPath(form->FPrintingInfo.TempPath))) << "the run's temporary files are gone";
  }
}

TEST_F(PrintRunTest, ACancelStopsTheChainAtTheNextPage) {
  MakeForm("A.FOM", {.link = "B.FOM", .linkMode = 2});
  MakeForm("B.FOM", {});
  LoadText(4);
  // Left alone, the collated chain would print eight pages, A1 B1 A2 B2 and so on. The cancel at
  // the third wait must keep a fourth from coming.
  onWait = [this](int n) {
    if (n == 3) form->CancelPrinting();
  };
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_EQ(waits, 3) << "no page after the cancel";
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Stopped);
  // Both forms share one job in this mode, so the pages printed before the cancel are dropped with
  // it.
  EXPECT_TRUE(Outputs().empty()) << "an interrupted job is not handed on";
  EXPECT_FALSE(fs::exists(home.file("error.log")));
  EXPECT_FALSE(form->FPrinting);
}

TEST_F(PrintRunTest, TheServiceShowsNoProgressAndAddsNoCancelLine) {
  SetRunMode(rmService);
  // Details are switched on so that the empty PrintResults.txt below is due to the service mode
  // and not to this setting.
  GlobalSettings().ShowDetail = true;
  MakeForm("A.FOM", {});
  LoadText(2);
  // Starting from true makes the test fail if the hook is never called.
  bool shown = true;
  onWait = [&](int n) {
    shown = form->FormPrinting() != nullptr && form->FormPrinting()->Visible();
    // Cancelling gives the run a reason to write a cancel line, which the last check expects to be
    // absent.
    if (n == 1) form->CancelPrinting();
  };
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_FALSE(shown);
  EXPECT_FALSE(form->FShowProgress);
  EXPECT_EQ(home.read("PrintResults.txt"), "") << "no detail lines in the service";
}

TEST_F(PrintRunTest, ABreakFieldStartsANewJobWhenItsValueChanges) {
  // A change from "A" to "B" splits the job, but going from an empty value to "A" does not, so the
  // second row stays one job of four pages.
  struct Row {
    const char* label;
    std::vector<std::string> breaks;
    const char* jobs;
  } rows[] = {
      {"A to B between pages 3 and 4", {"A", "A", "A", "B", "B"}, "A1 A2 A3|A4 A5"},
      {"empty to A", {"", "", "A", "A"}, "A1 A2 A3 A4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The first row leaves two PDFs; its second would be counted with the single job of the next
    // row.
    fs::remove_all(home.file("Output"));
    MakeForm("A.FOM", {.breakField = true});
    LoadText(int(row.breaks.size()), row.breaks);
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    EXPECT_EQ(Jobs(), row.jobs);
  }
}

TEST_F(PrintRunTest, PrintMethodOneSendsNothing) {
  MakeForm("A.FOM", {.printMethod = 1});
  LoadText(2);
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  // A missing Output folder and an empty one both pass. The existence test comes first because
  // is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(home.file("Output")) && !fs::is_empty(home.file("Output")));
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done);
}

TEST_F(PrintRunTest, ATextOnlyFormPrintsTheLinesPageByPage) {
  MakeForm("A.FOM", {.textOnly = true});
  LoadText(3, {"second line one", "second line two", "second line three"});
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  const std::vector<fs::path> outputs = Outputs();
  ASSERT_EQ(outputs.size(), 1u);
  // Page 0 asks for the text of the whole PDF.
  const std::string text = test::PdfText(outputs[0], 0, home.path());
  EXPECT_NE(text.find("PAGE-1 of the capture\nsecond line one\n\f"), std::string::npos) << text;
  EXPECT_NE(text.find("PAGE-3 of the capture\nsecond line three\n"), std::string::npos) << text;
  // pdftotext ends each page with a form feed, so the count of form feeds is the count of pages.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 3) << "three pages, nothing after the last";
  EXPECT_EQ(text.find("FORM-A"), std::string::npos) << "the form is not drawn";
}

// A 1 x 1 pixel 24-bit BMP.
std::string TinyBmp() {
  const unsigned char bytes[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                 0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0, 0, 0, 0,
                                 0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 0,  0, 0, 0};
  // The length is passed because the data contains zero bytes, at the first of which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST_F(PrintRunTest, PrintedImagesMarkedForDeletionGoOnlyFromTheImageFolders) {
  RegisterStandardGraphicFormats();
  EssentialPaths().ImagePath = home.folder() + "Images/";
  home.write("Images/pic.bmp", TinyBmp());
  home.write("Images/pic.bmp.ocr", "text");
  home.write("Elsewhere/keep.bmp", TinyBmp());
  MakeForm("A.FOM", {.imageField = true});
  // Page 1 names its image without a folder, so it is found through ImagePath; page 2 gives a full
  // path outside it. Both images are printed, but just the first may be deleted, together with its
  // .ocr companion.
  LoadText(2, {"pic.bmp", home.folder() + "Elsewhere/keep.bmp"});
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  EXPECT_FALSE(fs::exists(home.file("Images/pic.bmp")));
  EXPECT_FALSE(fs::exists(home.file("Images/pic.bmp.ocr")));
  EXPECT_TRUE(fs::exists(home.file("Elsewhere/keep.bmp"))) << "a file outside the image folders is kept";
}

TEST_F(PrintRunTest, MergedTextPrintsInsideItsBlockAndMarkersDoNotPrint) {
  MakeForm("A.FOM", {.profileField = "MARKER"});
  LoadText(2);
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  ASSERT_EQ(Outputs().size(), 1u);
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const auto words = test::FindWords(OutputOf(1), page, "PAGE-" + std::to_string(page), home.path());
    // The checks below read words[0], so the test stops here if the word is missing or appears
    // twice.
    ASSERT_EQ(words.size(), 1u);
    // The field block: 96, 192 to 600, 226 pixels at 96 dpi, in points.
    EXPECT_GE(words[0].xMin, 72.0 - 0.5);
    // A pixel at 96 dpi is 0.75 points: 192 gives 144 for the top, 600 gives 450 for the right
    // edge and 226 gives 169.5 for the bottom. Half a point is allowed for rounding.
    EXPECT_GE(words[0].yMin, 144.0 - 0.5);
    EXPECT_LE(words[0].xMax, 450.0 + 0.5);
    EXPECT_LE(words[0].yMax, 169.5 + 0.5);
    // The lower bound above would accept text anywhere further right in the block; this ties it to
    // the left edge.
    EXPECT_NEAR(words[0].xMin, 72.0, 0.5) << "at the block's left edge";
    EXPECT_EQ(test::PdfText(OutputOf(1), page, home.path()).find("MARKER"), std::string::npos);
  }
}

}  // namespace
}  // namespace plenor
