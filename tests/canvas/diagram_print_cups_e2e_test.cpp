// Printing a diagram on a CUPS queue of a private scheduler: the job goes
// as a PDF document with the printer's device mode as job options, the
// scheduler's answer decides success, and an abandoned job sends nothing.
// What the queue's device received is read back with pdftotext and pdfinfo;
// the job's attributes come from the scheduler (ipptool, lpstat).

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "canvas/diagram.h"
#include "canvas_fixture.h"
#include "foundation/printer_mgr.h"
#include "platform/files/files.h"
#include "platform/printers/private_cupsd.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;
using test::CanvasTest;

class DiagramCupsPrintTest : public CanvasTest {
 protected:
  void SetUp() override {
    if (!test::PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    CanvasTest::SetUp();
    cupsd.emplace();
    ASSERT_NO_FATAL_FAILURE(cupsd->Start());
    const fs::path ppd = PLENOR_TEST_SOURCE_DIR "/platform/printers/plenor_office.ppd";
    ASSERT_NO_FATAL_FAILURE(cupsd->AddQueues(ppd));
    ASSERT_NO_FATAL_FAILURE(cupsd->AddCaptureQueue("capture", ppd));
    Printer().Reset();
    diagram->Font().SetName("Arial");
    diagram->Font().SetSize(10);
    block = AddBlock({96, 96, 400, 160});
    TTextCell* cell = block->DefaultTextCell();
    cell->SetBounds(0, 0, 100, 100);
    cell->SetAlignment(taLeftJustify);
    cell->SetVertAlign(vaTop);
  }
  void TearDown() override {
    CanvasTest::TearDown();
    cupsd.reset();
    Printer().Reset();
  }
  // Makes the queue the process's printer; `change` edits its device mode.
  void Select(const std::string& queue, const std::function<void(TPrinterSettings&)>& change = {}) {
    ASSERT_TRUE(SelectPrinterContaining(queue));
    TPrinterSettings settings;
    settings.AssignPrinter(Printer());
    if (change) change(settings);
    settings.ApplyToPrinter();
  }
  void PrintPageWith(const std::u16string& text) {
    block->DefaultTextCell()->SetText(text);
    diagram->PrintPage();
  }
  // The text of one page of a PDF, as pdftotext -layout reads it.
  std::string PageText(const fs::path& pdf, int page) {
    const fs::path out = home.path() / "page.txt";
    const std::string n = std::to_string(page);
    if (cupsd->Run({"pdftotext", "-layout", "-f", n, "-l", n, pdf.string(), out.string()}) != 0) return {};
    return test::ReadFile(out);
  }
  // Files that jobs left in the process's temporary folder.
  static int JobFilesLeft() {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(ProcessTempFolder()))
      if (entry.path().filename().string().rfind("PlenorJob-", 0) == 0) ++n;
    return n;
  }

  test::TempHome home;
  std::optional<test::PrivateCupsd> cupsd;
  TDiagramBlock* block = nullptr;
};

TEST_F(DiagramCupsPrintTest, AJobReachesTheQueueAsPdfWithTheDeviceModesOptions) {
  ASSERT_NO_FATAL_FAILURE(Select("capture", [](TPrinterSettings& s) {
    EXPECT_TRUE(s.SetCopies(2));
    EXPECT_TRUE(s.SetDuplex(DMDUP_VERTICAL));
    EXPECT_TRUE(s.SetLandscape(true));
    s.SetPaperSize(5);  // legal
  }));
  diagram->BeginPrint("Plenor - A.FOM");
  PrintPageWith(u"First");
  PrintPageWith(u"Second");
  diagram->EndPrint();
  const int id = diagram->PrintDevice()->JobId();
  ASSERT_GT(id, 0);
  EXPECT_EQ(JobFilesLeft(), 0) << "the document is the scheduler's once it has it";
  ASSERT_TRUE(cupsd->WaitForCapturedJob("capture", id));

  auto attrs = cupsd->JobAttributes("capture", id);
  EXPECT_EQ(attrs["job-name"], "Plenor - A.FOM") << cupsd->Output();
  EXPECT_EQ(attrs["copies"], "2");
  EXPECT_EQ(attrs["sides"], "two-sided-long-edge");
  EXPECT_EQ(attrs["media"], "na_legal_8.5x14in");
  EXPECT_EQ(attrs["orientation-requested"], "landscape");
  EXPECT_EQ(cupsd->Jobs("capture"), std::vector<int>{id});

  const fs::path pdf = cupsd->Captured() / ("job-" + std::to_string(id) + ".pdf");
  EXPECT_NE(PageText(pdf, 1).find("First"), std::string::npos);
  EXPECT_NE(PageText(pdf, 2).find("Second"), std::string::npos);
  ASSERT_EQ(cupsd->Run({"pdfinfo", pdf.string()}), 0);
  const std::string info = cupsd->Output();
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 2) << info;
  // One copy of each page: the queue makes the copies.
  EXPECT_NE(cupsd->Output().find("1008 x 612 pts"), std::string::npos) << "legal paper lying\n" << cupsd->Output();
}

TEST_F(DiagramCupsPrintTest, ARefusedJobRaisesWithTheSchedulersText) {
  ASSERT_NO_FATAL_FAILURE(Select("capture"));
  ASSERT_EQ(cupsd->Run({"cupsreject", "capture"}), 0) << cupsd->Output();
  diagram->BeginPrint("refused");
  PrintPageWith(u"Lost");
  try {
    diagram->EndPrint();
    ADD_FAILURE() << "a refused job looked printed";
  } catch (const EPrinter& e) {
    EXPECT_NE(std::string(e.what()).find("not accepting jobs"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(diagram->IsPrinting());
  EXPECT_EQ(diagram->PrintDevice()->JobId(), 0);
  EXPECT_EQ(JobFilesLeft(), 0);
}

TEST_F(DiagramCupsPrintTest, AnAbandonedJobSendsNothingAndLeavesNoFile) {
  struct Row {
    const char* printer;
  } rows[] = {{"capture"}, {kPdfFilePrinter}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.printer);
    ASSERT_NO_FATAL_FAILURE(Select(row.printer));
    diagram->BeginPrint("abandoned");
    PrintPageWith(u"Never");
    diagram->AbortPrint();
    EXPECT_FALSE(diagram->IsPrinting());
    diagram->AbortPrint();        // nothing open: nothing happens
    diagram->BeginPrint("next");  // the canvas can start again
    diagram->AbortPrint();
  }
  ASSERT_EQ(cupsd->Run({"lpstat", "-W", "all", "-o", "capture"}), 0);
  EXPECT_EQ(cupsd->Output(), "");
  EXPECT_EQ(JobFilesLeft(), 0);
  EXPECT_TRUE(!fs::exists(home.path() / "Output") || fs::is_empty(home.path() / "Output"));
}

}  // namespace
}  // namespace plenor
