// The print run on queues of a private CUPS scheduler: the job's title,
// copies and paper as the scheduler reports them, the pages its device
// received, the printer that a profile or a page names, and a queue that
// refuses the job.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cups_print_run_test.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/codepage/codepage.h"
#include "platform/printers/printer.h"
#include "platform/printers/private_cupsd.h"
#include "printrun/main_form.h"
#include "support/print_forms.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// Prints a generated form over a captured text to queues of a private scheduler and checks what
// arrived there. LoadText fills the form's text layer; Print then writes A.FOM, loads it and runs
// PrintIt on that text, so the text has to be in place first. Afterwards TheJob waits for the
// queue's single job and returns its attributes, PageText reads one page of the PDF the device
// captured, and PrintResults.txt in the home folder tells how the run chose its printer and
// copies. The form, the home folder and the scheduler are inherited from the base fixture.
class PrintRunCupsTest : public test::CupsPrintRunTest {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once, so no scheduler is started and the test body does not
    // run.
    if (!test::PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    // Tests below search PrintResults.txt for detail lines such as "  Printer Name: pture".
    GlobalSettings().ShowDetail = true;
    EssentialPaths().FormPath = home.folder() + "Forms/";
    EssentialPaths().ScriptPath = home.folder() + "scripts/";
    fs::create_directories(home.file("Forms"));
    fs::create_directories(home.file("scripts"));
    // An ASSERT inside a helper leaves just that helper; the wrapper makes a failed start end
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(StartCups(OfficeDriver()));
  }
  std::string FormFile(const std::string& name) const { return home.folder() + "Forms/" + name; }
  // Pages "PAGE-n" followed by `lines` each.
  void LoadText(int pages, const std::string& lines = {}) {
    std::string text;
    for (int p = 1; p <= pages; ++p)
      text += (p > 1 ? "\f" : "") + ("PAGE-" + std::to_string(p)) + " of the capture\r\n" + lines;
    home.write("capture.txt", text);
    form->DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "capture.txt"));
  }
  void Print(const test::PrintFormSetup& setup) {
    // A.FOM is rewritten on each call, so a test can print several set-ups in turn. The ASSERT
    // below returns from Print alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    test::WritePrintForm(FormFile("A.FOM"), setup);
    ASSERT_TRUE(form->LoadForm(FormFile("A.FOM"), lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(FormFile("A.FOM"));
    form->PrintIt(false, true, "");
  }
  // The one job the queue completed, with its attributes.
  std::map<std::string, std::string> TheJob(const std::string& queue, int* id = nullptr) {
    // "all" includes jobs that have already completed, which a fast queue may have done by now.
    const std::vector<int> ids = cupsd->Jobs(queue, "all");
    EXPECT_EQ(ids.size(), 1u);
    // EXPECT is used because a function that returns a value cannot use ASSERT, so the empty case
    // needs its own exit. The caller then reads "" for any attribute and its `id` keeps the value
    // it had.
    if (ids.empty()) return {};
    // The scheduler works on the job after PrintIt has returned, so the attributes and the PDF are
    // read once the capture is there.
    EXPECT_TRUE(cupsd->WaitForCapturedJob(queue, ids[0]));
    if (id) *id = ids[0];
    return cupsd->JobAttributes(queue, ids[0]);
  }
  // The text of one page of a captured job's document.
  std::string PageText(const fs::path& pdf, int page) {
    const fs::path out = home.file("page.txt");
    const std::string n = std::to_string(page);
    // The same number as first and last page limits the output to that page. The file is
    // overwritten by the next call.
    EXPECT_EQ(cupsd->Run({"pdftotext", "-layout", "-f", n, "-l", n, pdf.string(), out.string()}), 0);
    return test::ReadFile(out);
  }
};

TEST_F(PrintRunCupsTest, TheFormsPrinterCopiesAndPaperReachTheJob) {
  LoadText(2, "\r\n3\r\n");  // the printer-copies field (line 3) reads "3"
  // The form itself asks for 1 copy while the page's field reads 3; the job must carry 3, so the
  // field wins over the form. PaperSize 5 and Duplex 2 must come out as the legal medium and
  // long-edge duplex checked below.
  ASSERT_NO_FATAL_FAILURE(Print({.shown = "FORM-A",
                                 .printer = "capture",
                                 .copies = 1,
                                 .copiesField = true,
                                 .printerValues = {{"PaperSize", 5}, {"Duplex", 2}}}));
  ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  int id = 0;
  auto attrs = TheJob("capture", &id);
  EXPECT_EQ(attrs["job-name"], "Plenor - A.FOM");
  EXPECT_EQ(attrs["copies"], "3");
  EXPECT_EQ(attrs["media"], "na_legal_8.5x14in");
  EXPECT_EQ(attrs["sides"], "two-sided-long-edge");

  const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(id) + ".pdf");
  for (int page : {1, 2}) {
    const std::string text = PageText(pdf, page);
    EXPECT_NE(text.find("FORM-A"), std::string::npos) << text;
    EXPECT_NE(text.find("PAGE-" + std::to_string(page)), std::string::npos) << text;
  }
  const std::string results = home.read("PrintResults.txt");
  EXPECT_NE(results.find("Prepare General Device: capture\r\n"), std::string::npos) << results;
  EXPECT_NE(results.find("-Processing Page: capture 2 of 2 Copies: 3\r\n"), std::string::npos) << results;
}

TEST_F(PrintRunCupsTest, CopiesFromThePageAreHeldToThePrintersLimit) {
  LoadText(1, "\r\n99999\r\n");
  ASSERT_NO_FATAL_FAILURE(Print({.shown = "FORM-A", .printer = "capture", .copiesField = true}));
  ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  TPrinterCaps caps;
  ASSERT_TRUE(CupsPrinterCaps("capture", caps));
  // The limit is asked of the queue, not written into the test. If it were 99999 or more, nothing
  // would be cut and the checks below would prove nothing.
  ASSERT_LT(caps.CopiesMax, 99999);
  EXPECT_EQ(TheJob("capture")["copies"], std::to_string(caps.CopiesMax));
  const std::string results = home.read("PrintResults.txt");
  EXPECT_NE(results.find("  Copies 99999 limited to " + std::to_string(caps.CopiesMax)), std::string::npos) << results;
}

TEST_F(PrintRunCupsTest, APageOrProfileNamesThePrinter) {
  struct Row {
    const char* label;
    const char* profileField;
    const char* detail;
  } rows[] = {
      {"the end of a queue's name", "pture", "  Printer Name: pture"},
      {"a profile in the scripts folder", "toCapture", "  Profile Loaded: \""},
  };
  TPlDgmPersistant profile;
  SetPrinterPropertyDefaults(profile);
  profile.SetValue("Name", "capture");
  // The second row's "toCapture" is no ending of "capture", so it can reach that queue just
  // through this file, whose Name value is the queue.
  ASSERT_TRUE(SavePrinterProfile(home.folder() + "scripts/toCapture.ppf", profile));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // TheJob expects exactly one job, so the job of the previous row is purged from the queue's
    // history first.
    ASSERT_EQ(cupsd->Run({"cancel", "-a", "-x", "capture"}), 0) << cupsd->Output();
    LoadText(1);
    // The form names "office"; a job found on "capture" therefore got there through the field's
    // value.
    ASSERT_NO_FATAL_FAILURE(Print({.shown = "FORM-A", .printer = "office", .profileField = row.profileField}));
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    TheJob("capture");
    const std::string results = home.read("PrintResults.txt");
    EXPECT_NE(results.find(row.detail), std::string::npos) << results;
  }
}

TEST_F(PrintRunCupsTest, APageScriptSendsTheFollowingPagesToTheQueueEndingWithTheNameItGives) {
  // Page 2 names the end of "capture", a name with no profile file behind it.
  home.write("scripts/page.bas", "global n\nn = n + 1\nif n = 2 then\n_LoadPrinterName = \"pture\"\nendif\n");
  // The script's global n counts its runs, one for each page, so the name is set at page 2. Page 1
  // goes to "office", pages 2 and 3 to "capture".
  LoadText(3);
  ASSERT_NO_FATAL_FAILURE(
      Print({.shown = "FORM-A", .printer = "office", .pageScript = home.folder() + "scripts/page.bas"}));
  ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  const std::string results = home.read("PrintResults.txt");
  EXPECT_EQ(cupsd->Jobs("office", "all").size(), 1u) << "page 1 only\n" << results;
  int id = 0;
  TheJob("capture", &id);
  // The id stays 0 when TheJob finds nothing, and there would be no file name to build from it.
  ASSERT_GT(id, 0) << results;
  const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(id) + ".pdf");
  // The second job starts its own page count: its page 1 holds PAGE-2 and its page 2 holds PAGE-3.
  for (int page : {1, 2}) {
    const std::string text = PageText(pdf, page);
    EXPECT_NE(text.find("PAGE-" + std::to_string(page + 1)), std::string::npos) << text;
  }
  // The loop above would also pass with extra pages at the end; the page count rules those out.
  ASSERT_EQ(cupsd->Run({"pdfinfo", pdf.string()}), 0) << cupsd->Output();
  EXPECT_NE(cupsd->Output().find("Pages:           2"), std::string::npos) << cupsd->Output() << results;
  EXPECT_NE(results.find("  Printer Name: pture"), std::string::npos) << results;
}

TEST_F(PrintRunCupsTest, APageScriptsTitleNamesTheNextJobNotTheOpenOne) {
  // Page 2 sets the title while the job of pages 1 and 2 is open; the
  // break field starts a new job at page 3.
  home.write("scripts/title.bas", "global n\nn = n + 1\nif n = 2 then\n_PrinterTitle = \"Night run\"\nendif\n");
  std::string text;
  for (int p = 1; p <= 3; ++p)
    text += (p > 1 ? "\f" : "") + ("PAGE-" + std::to_string(p)) + " of the capture\r\n" + (p < 3 ? "X" : "Y") + "\r\n";
  home.write("capture.txt", text);
  form->DgrmTextLayer->LoadTextFile(AnsiToWide(home.folder() + "capture.txt"));
  ASSERT_NO_FATAL_FAILURE(Print({.shown = "FORM-A",
                                 .printer = "capture",
                                 .breakField = true,
                                 .pageScript = home.folder() + "scripts/title.bas"}));
  ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  const std::vector<int> ids = cupsd->Jobs("capture", "all");
  ASSERT_EQ(ids.size(), 2u) << home.read("PrintResults.txt");
  // The first job was opened under the default title before the script ran for page 2, so it keeps
  // that title; the job opened at page 3 takes the new one.
  const char* names[] = {"Plenor - A.FOM", "Night run"};
  const char* pages[] = {"Pages:           2", "Pages:           1"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(cupsd->WaitForCapturedJob("capture", ids[i]));
    EXPECT_EQ(cupsd->JobAttributes("capture", ids[i])["job-name"], names[i]);
    const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(ids[i]) + ".pdf");
    ASSERT_EQ(cupsd->Run({"pdfinfo", pdf.string()}), 0) << cupsd->Output();
    EXPECT_NE(cupsd->Output().find(pages[i]), std::string::npos) << cupsd->Output();
  }
}

TEST_F(PrintRunCupsTest, AQueueThatRejectsJobsFailsTheRun) {
  // The queue still exists and can be selected, so the run gets as far as submitting the job and
  // is refused there.
  ASSERT_EQ(cupsd->Run({"cupsreject", "capture"}), 0) << cupsd->Output();
  LoadText(1);
  ASSERT_NO_FATAL_FAILURE(Print({.shown = "FORM-A", .printer = "capture"}));
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Failed);
  EXPECT_NE(form->PrintResult().Message.find("not accepting jobs"), std::string::npos) << form->PrintResult().Message;
  // A refused job is an orderly end of the run, so no error.log stays behind.
  EXPECT_FALSE(fs::exists(home.file("error.log")));
}

}  // namespace
}  // namespace plenor
