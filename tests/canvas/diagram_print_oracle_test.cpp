// Printing a diagram through the built-in "PDF File" printer, read back by
// poppler's pdftotext: where the text lands on the sheet.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "canvas_fixture.h"
#include "platform/process/process.h"
#include "support/pdf_words.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::CanvasTest;
using test::WordBox;

// Runs a program with its arguments (no shell) and answers what it wrote
// into `output`, one of its arguments; empty when it failed.
std::string RunTool(const std::vector<std::string>& argv, const std::filesystem::path& output) {
  std::filesystem::remove(output);
  if (RunAndWaitArgv(argv, 60000) != 0) return {};
  return test::ReadFile(output);
}

// The boxes of every occurrence of `word` on page `page`, in points.
std::vector<WordBox> FindWords(const std::filesystem::path& pdf, int page, const std::string& word) {
  return test::FindWords(pdf, page, word, pdf.parent_path());
}

// The number of pages pdftotext finds (it ends each page with a form feed).
long PageCount(const std::filesystem::path& pdf) {
  const std::filesystem::path out = pdf.parent_path() / "text.txt";
  const std::string text = RunTool({"pdftotext", pdf.string(), out.string()}, out);
  return std::count(text.begin(), text.end(), '\f');
}

class DiagramPrintTest : public CanvasTest {
 protected:
  void SetUp() override {
    if (RunAndWaitArgv({"pdftotext", "-v"}, 60000) < 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    CanvasTest::SetUp();
    diagram->Font().SetName("Arial");
    diagram->Font().SetSize(10);
    diagram->Font().SetColor(clBlack);
  }
  // A block whose one text cell fills it, text at its top left corner.
  TCustomDiagramBlock* AddTextBlock(TRect r, const std::u16string& text) {
    auto* b = AddBlock(r);
    TTextCell* cell = b->DefaultTextCell();
    cell->SetBounds(0, 0, 100, 100);
    cell->SetAlignment(taLeftJustify);
    cell->SetVertAlign(vaTop);
    cell->SetText(text);
    return b;
  }

  test::TempHome home;
};

TEST_F(DiagramPrintTest, TextOfABlockAt96x96PrintsOneInchFromTheCorner) {
  AddTextBlock({96, 96, 400, 160}, u"Corner");
  AddTextBlock({96, 480, 400, 540}, u"Middle");
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  diagram->BeginPrint("corner test");
  EXPECT_TRUE(diagram->IsPrinting());
  EXPECT_EQ(diagram->DPI(), 600);
  diagram->PrintPage();
  diagram->PrintPage();
  diagram->EndPrint();
  EXPECT_FALSE(diagram->IsPrinting());
  EXPECT_EQ(diagram->DPI(), 96);
  EXPECT_EQ(diagram->PaintMode(), pmScreen);

  const std::filesystem::path pdf = printer.OutputFile();
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  EXPECT_EQ(pdf.parent_path(), home.path() / "Output");
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const auto corner = FindWords(pdf, page, "Corner");
    ASSERT_EQ(corner.size(), 1u);
    EXPECT_NEAR(corner[0].xMin, 72.0, 0.5);
    EXPECT_NEAR(corner[0].yMin, 72.0, 0.5);
    // A 10-point face: its line is about 11.5 points high.
    EXPECT_NEAR(corner[0].yMax - corner[0].yMin, 11.5, 1.0);
    const auto middle = FindWords(pdf, page, "Middle");
    ASSERT_EQ(middle.size(), 1u);
    EXPECT_NEAR(middle[0].yMin, 360.0, 0.5);  // five inches down
  }
}

TEST_F(DiagramPrintTest, WithoutAPrinterOfItsOwnTheProcessPrinterIsUsed) {
  TPrinter& process = Printer();
  const auto& names = process.Printers();
  const auto it = std::find(names.begin(), names.end(), std::string(kPdfFilePrinter));
  ASSERT_NE(it, names.end());
  process.SetPrinterIndex(int(it - names.begin()));
  AddTextBlock({96, 96, 400, 160}, u"Process");
  diagram->BeginPrint("process printer");
  ASSERT_NE(diagram->PrintDevice(), nullptr);
  EXPECT_EQ(diagram->PrintDevice()->Setup().printer, kPdfFilePrinter);
  EXPECT_THROW(diagram->BeginPrint("again"), EPrinter);
  diagram->PrintPage();
  diagram->EndPrint();
  const std::filesystem::path pdf = diagram->PrintDevice()->OutputFile();
  EXPECT_EQ(pdf.parent_path(), home.path() / "Output");
  const auto words = FindWords(pdf, 1, "Process");
  ASSERT_EQ(words.size(), 1u);
  EXPECT_NEAR(words[0].xMin, 72.0, 0.5);
  EXPECT_NEAR(words[0].yMin, 72.0, 0.5);
}

TEST_F(DiagramPrintTest, AFailingPageLeavesTheJobOpenForTheNext) {
  AddTextBlock({96, 96, 400, 160}, u"Page");
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  bool fail = true;
  diagram->OnBeforePaint = [&](TqmDiagram*, TCanvas&) {
    if (fail) throw std::runtime_error("merge failed");
  };
  diagram->BeginPrint("failing page");
  EXPECT_THROW(diagram->PrintPage(), std::runtime_error);
  EXPECT_TRUE(diagram->IsPrinting());
  EXPECT_EQ(diagram->PaintMode(), pmScreen);
  fail = false;
  diagram->PrintPage();
  diagram->EndPrint();
  EXPECT_EQ(PageCount(printer.OutputFile()), 2);
  EXPECT_EQ(FindWords(printer.OutputFile(), 2, "Page").size(), 1u);
}

}  // namespace
}  // namespace plenor
