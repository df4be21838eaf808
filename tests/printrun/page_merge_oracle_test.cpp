// The page merge of the print run, printed to the built-in "PDF File"
// printer and read back with pdftotext and pdfimages: text templates of
// unlinked blocks, control-file overrides, the page-process script and
// what it asks for, the page variables, background pictures and duplex
// back pages.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_file.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/graphic_registry.h"
#include "platform/codepage/codepage.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/process/process.h"
#include "platform/rtl/date_time.h"
#include "print_run_tools.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"
#include "support/oracle_run.h"
#include "support/pdf_words.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

using TFormEdit = std::function<void(TPlDiagDesigner&, TPlDiagTextLayer&)>;

// Adds an unlinked text block named `name` holding `text`, on its own line
// of the page (`row` from 0, below the form's own blocks).
void AddTextBlock(TPlDiagDesigner& design, const std::string& name, const std::string& text, int row) {
  // Rows are 40 apart and 30 high, so they do not overlap: row 0 covers 400 to 430 and row 1
  // covers 440 to 470.
  auto* block = test::AddShownText(design, {96, 400 + 40 * row, 700, 430 + 40 * row}, AnsiToWide(text));
  block->SetName(name);
}

// A 24-bit BMP of w x h white pixels.
std::string WhiteBmp(int w, int h) {
  // A BMP row is padded to a multiple of four bytes. For a width of 85 the pixels take 255 bytes
  // and the row 256, so 110 rows and the header make 54 + 256 * 110 = 28214 bytes.
  const int stride = (w * 3 + 3) / 4 * 4;
  const int size = 54 + stride * h;
  std::string bmp(std::size_t(size), '\0');
  // Writes the lowest byte first, as the format wants it, whatever the byte order of the machine.
  const auto put = [&](int at, int value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[std::size_t(at + i)] = char((value >> (8 * i)) & 0xFF);
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, size, 4);
  // Where the pixels start: after the file header of 14 bytes and the info header of 40.
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(34, stride * h, 4);
  // Fills the pixels only; the padding at the end of each row keeps its zeros.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) bmp[std::size_t(54 + y * stride + x)] = char(0xFF);
  return bmp;
}

// Each test writes form files, loads a captured text, prints it and reads the resulting PDFs back.
// Jobs() sums up a run in one string, such as "A1 A2|A3 A4" for two jobs of two pages each, all
// printed on form A.
class PageMergeTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    // A negative result means that the tool could not be run. Skipping here also skips the test
    // body but not TearDown, which copes with a form that was not created.
    if (RunAndWaitArgv({"pdftotext", "-v"}, 60000) < 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    RegisterStandardGraphicFormats();
    test::UseHomeFolders(home);
    // Run mode, folders and printer are set before the form is built, so that its creation already
    // finds them.
    EssentialPaths().ImagePath = home.folder() + "Images/";
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    // Takes the place of the run's wait at each page. That costs no time and gives the tests a way
    // into a running print: onRunStart fires at the first wait of each Print.
    form->FPageWait = [this](int) {
      ++waits;
      if (waits == 1 && onRunStart) onRunStart();
    };
  }
  void TearDown() override {
    // The form goes first, while the fixture members its page wait refers to still exist. The
    // device factory is static and outlives the test, so the normal one is put back even though a
    // single test replaces it.
    form.reset();
    TMainForm::PrintDeviceFactory() = [](const PrinterSetup& setup) { return std::make_unique<PrinterDevice>(setup); };
  }

  std::string FormFile(const std::string& name) const { return home.folder() + "Forms/" + name; }
  // A form of the project's form writer ("FORM-<letter>" and the page's
  // first line in block Field1), then changed by `edit`.
  void MakeForm(const std::string& name, test::PrintFormSetup setup, const TFormEdit& edit = {}) {
    // "A.FOM" shows "FORM-A" unless the test asks for something else; Jobs() relies on that mark
    // to tell which form a page was printed on.
    if (setup.shown.empty()) setup.shown = "FORM-" + name.substr(0, name.find('.'));
    test::WritePrintForm(FormFile(name), setup);
    if (!edit) return;
    // The written file is loaded into two scratch layers, changed there and saved under the same
    // name. The owner destroys both layers on return, and the form under test is not touched.
    TComponent owner;
    auto* design = owner.CreateComponent<TPlDiagDesigner>();
    auto* text = owner.CreateComponent<TPlDiagTextLayer>();
    OpenFomFile(design, text, FormFile(name), nullptr);
    edit(*design, *text);
    SaveFomFile(design, text, AnsiToWide(FormFile(name)), false);
  }
  static void SetFormValue(TPlDiagDesigner& design, const char* name, const std::string& value) {
    design.GetFormProperties().SetValue(name, value);
  }
  // Pages "PAGE-1 of the capture", ... with an optional second line each.
  void LoadText(int pages, const std::vector<std::string>& second = {}) {
    test::LoadCapture(home, *form, pages, second);
  }
  // ASSERT_ returns from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // as well.
  void Load(const std::string& name) {
    ASSERT_TRUE(form->LoadForm(FormFile(name), lfoSelectPrinter | lfoForPrinting));
    form->SetCurrentFormName(FormFile(name));
  }
  void Print(const std::string& name, const std::string& controlFile = {}) {
    // Back to 0, so that onRunStart fires once in every run and not just in the test's first one.
    waits = 0;
    // Old output is removed first, so job numbers and Jobs() refer to this run alone.
    fs::remove_all(home.file("Output"));
    ASSERT_NO_FATAL_FAILURE(Load(name));
    form->FQueueFileName = home.folder() + "Queue/A!capture.txt.~ABC123";
    form->PrintIt(false, true, controlFile);
  }
  std::vector<fs::path> Outputs() const { return test::Outputs(home); }
  fs::path OutputOf(int job) const { return test::OutputOf(home, job); }
  std::string PageText(int job, int page) { return test::PdfText(OutputOf(job), page, home.path()); }
  // Every page of every job as "<form letter><page number>", "|" between jobs.
  std::string Jobs() { return test::JobPages(home); }
  static std::string Shared(const std::string& name) {
    TVariableList& store = TPlenorBasic::SharedVariables();
    const int i = store.IndexOf(name);
    // A missing variable gives a text of its own, so that it can be told from one that is there
    // but empty.
    return i < 0 ? "<none>" : store.Item(i).value.AsText();
  }

  std::unique_ptr<TMainForm> form;
  int waits = 0;
  // Runs at the first page of a run, after the run reset its state.
  std::function<void()> onRunStart;
};

TEST_F(PageMergeTest, TemplatesGiveTheJobsPageNumbersDatesAndBlockValues) {
  MakeForm("A.FOM", {.breakField = true}, [](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    // Names between bars are replaced and the rest is kept. Page 4 of the capture is the second
    // page of the second job, so this block prints "N2/6/4": the page in its job, the pages of the
    // whole text, and the page in that text.
    AddTextBlock(design, "Numbers", "N|pageno|/|pagetotal|/|actpageno|", 0);
    // The closing bar is missing on purpose; the name is still replaced.
    AddTextBlock(design, "Odd", "ODD|actpageno", 1);
    // Blanks around the name and its case do not matter: this is the block Field1.
    AddTextBlock(design, "Copy", "COPY-| field1 |", 2);
    AddTextBlock(design, "When", "ON|sdate|", 3);
    AddTextBlock(design, "Plain", "PLAIN-TEXT", 4);
  });
  // The job breaks at page 3: its pages count from there.
  LoadText(6, {"A", "A", "B", "B", "B", "B"});
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  // Asserted, because the checks below pick pages by job and would read the wrong ones if the text
  // broke elsewhere.
  ASSERT_EQ(Jobs(), "A1 A2|A3 A4 A5 A6");
  const std::string first = PageText(1, 1), fourth = PageText(2, 2);
  EXPECT_NE(first.find("N1/6/1"), std::string::npos) << first;
  EXPECT_NE(fourth.find("N2/6/4"), std::string::npos) << fourth;
  EXPECT_NE(fourth.find("ODD4"), std::string::npos) << fourth;
  EXPECT_NE(fourth.find("COPY-PAGE-4"), std::string::npos) << "a block's merged value of the page\n" << fourth;
  EXPECT_NE(fourth.find("ON" + DateToStr(Date())), std::string::npos) << fourth;
  EXPECT_NE(fourth.find("PLAIN-TEXT"), std::string::npos) << fourth;
  // The templates are there again for the next page and after the run.
  TDiagramControl* numbers = FindBlockByName(*form->DgrmDesignLayer, "Numbers");
  ASSERT_NE(numbers, nullptr);
  // The merge must not leave its result in the block, or page 2 would print the numbers of page 1.
  EXPECT_EQ(numbers->TextCells().Items(0)->Text(), u"N|pageno|/|pagetotal|/|actpageno|");
}

TEST_F(PageMergeTest, ABlockOfTwoCellsKeepsItsSecondCell) {
  MakeForm("A.FOM", {}, [](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    AddTextBlock(design, "Two", "T|actpageno|", 0);
    TTextCell* second = FindBlockByName(design, "Two")->TextCells().Add();
    // Left, top, width and height, while the rectangle checked at the end holds left, top, right
    // and bottom: 50 + 50 gives the 100 there.
    second->SetBounds(50, 0, 50, 100);
    second->SetText(u"SECOND");
    // The counterpart without a template: its second cell must survive the merge as well.
    AddTextBlock(design, "Other", "NO TEMPLATE", 1);
    TTextCell* other = FindBlockByName(design, "Other")->TextCells().Add();
    other->SetBounds(50, 0, 50, 100);
    other->SetText(u"KEPT");
  });
  LoadText(2);
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_NE(PageText(1, 2).find("T2"), std::string::npos) << PageText(1, 2);
  for (const char* name : {"Two", "Other"}) {
    SCOPED_TRACE(name);
    TTextCells& cells = FindBlockByName(*form->DgrmDesignLayer, name)->TextCells();
    ASSERT_EQ(cells.Count(), 2);
    EXPECT_EQ(cells.Items(0)->Text(), std::string(name) == "Two" ? u"T|actpageno|" : u"NO TEMPLATE");
    EXPECT_EQ(cells.Items(1)->Text(), std::string(name) == "Two" ? u"SECOND" : u"KEPT");
    EXPECT_EQ(cells.Items(1)->GetRect(), (TRect{50, 0, 100, 100}));
  }
}

TEST_F(PageMergeTest, OverrideVariablesApplyOnlyToARunWithAControlFile) {
  MakeForm("A.FOM", {}, [](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    // The block gets a name that the variable "_Addr[2]" can address; it still shows the first
    // line of each page.
    FindBlockByName(design, "Field1")->SetName("Addr");
    AddTextBlock(design, "Stamp", "DESIGNED", 0);
  });
  LoadText(3);
  struct Row {
    const char* label;
    bool controlFile;
    std::vector<std::string> pages;  // a text each page must hold
  } rows[] = {
      {"with a control file", true, {"STAMP\\nAS IS", "STAMP\\nAS IS", "STAMP\\nAS IS"}},
      {"without one", false, {"DESIGNED", "DESIGNED", "DESIGNED"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The variables are set inside the run, at its first page, because the start of a run resets
    // its state.
    onRunStart = [&] {
      // The run keeps the name of the control file it was given.
      if (row.controlFile) form->FControlFileName = home.folder() + "Queue/A!capture.txt.ctl";
      // The index is a page number, so this value holds for page 2 only, while "_Stamp" without an
      // index holds for each page.
      TPlenorBasic::SetSharedVariable("_Addr[2]", TScriptValue("LINE ONE\\nLINE TWO"));
      TPlenorBasic::SetSharedVariable("_Stamp", TScriptValue("STAMP\\nAS IS"));
    };
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    ASSERT_EQ(Outputs().size(), 1u);
    for (int page = 1; page <= 3; ++page) {
      SCOPED_TRACE(page);
      const std::string text = PageText(1, page);
      EXPECT_NE(text.find(row.pages[std::size_t(page - 1)]), std::string::npos) << text;
      // On page 2 the value replaces the page's own line, and its \n mark becomes a real line
      // break. In "_Stamp" the same mark is printed as the two characters it consists of.
      const bool twoLines = row.controlFile && page == 2;
      EXPECT_EQ(text.find("LINE ONE\n") != std::string::npos && text.find("LINE TWO") != std::string::npos, twoLines)
          << text;
      EXPECT_EQ(text.find("PAGE-" + std::to_string(page)) != std::string::npos, !twoLines) << text;
    }
  }
}

TEST_F(PageMergeTest, AControlFilesVariablesOverrideTheBlocksTheyName) {
  MakeForm("A.FOM", {}, [](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    FindBlockByName(design, "Field1")->SetName("Addr");
    AddTextBlock(design, "Stamp", "DESIGNED", 0);
  });
  LoadText(3);
  // "\n" in a value is the mark for a new line; CR LF lines as captured.
  home.write("Queue/capture.txt.FCL", "_Addr[2]=LINE ONE\\nLINE TWO\r\n_Stamp=STAMP\\nAS IS\r\n");
  struct Row {
    const char* label;
    std::string controlFile;
    const char* stamp;  // what block Stamp prints on every page
  } rows[] = {
      {"with the control file", home.folder() + "Queue/capture.txt.FCL", "STAMP\\nAS IS"},
      {"without one", "", "DESIGNED"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The run without a control file has the same variables: only a control
    // file's run takes them.
    onRunStart = [&row] {
      // In the run with a control file nothing is set here, so the values can have come only from
      // reading that file.
      if (!row.controlFile.empty()) return;
      TPlenorBasic::SetSharedVariable("_Addr[2]", TScriptValue("LINE ONE\\nLINE TWO"));
      TPlenorBasic::SetSharedVariable("_Stamp", TScriptValue("STAMP\\nAS IS"));
    };
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM", row.controlFile));
    ASSERT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    ASSERT_EQ(Outputs().size(), 1u);
    for (int page = 1; page <= 3; ++page) {
      SCOPED_TRACE(page);
      const std::string text = PageText(1, page);
      EXPECT_NE(text.find(row.stamp), std::string::npos) << text;
      const bool twoLines = !row.controlFile.empty() && page == 2;
      const std::size_t one = text.find("LINE ONE"), two = text.find("LINE TWO");
      EXPECT_EQ(one != std::string::npos && two != std::string::npos, twoLines) << text;
      if (twoLines) {
        // The mark itself must be gone from the text, and the next two checks want a real line
        // break between the two parts.
        EXPECT_EQ(text.find("LINE ONE\\n"), std::string::npos) << text;
        EXPECT_NE(text.find('\n', one), std::string::npos);
        EXPECT_LT(text.find('\n', one), two) << "two lines\n" << text;
      }
      EXPECT_EQ(text.find("PAGE-" + std::to_string(page)) != std::string::npos, !twoLines) << text;
    }
  }
}

TEST_F(PageMergeTest, ThePageScriptIsFoundInTheScriptsFolderAndMayLoadAnotherForm) {
  MakeForm("B.FOM", {});
  struct Row {
    const char* label;
    std::string loadForm;
    const char* jobs;
  } rows[] = {
      {"another form from page 2 on", FormFile("B.FOM"), "A1 B2 B3 B4"},
      {"the form's own file again", "C:\\Elsewhere\\a.fom", "A1 A2 A3 A4"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The form names a file that is not there; the scripts folder has it
    // in another case.
    MakeForm("A.FOM", {}, [](TPlDiagDesigner& design, TPlDiagTextLayer&) {
      // The folder of this name does not exist here, so only the file name can lead to the script.
      SetFormValue(design, "PageProcessScript", "C:\\Scripts\\Page.BAS");
    });
    home.write("scripts/page.bas", "global n\nn = n + 1\nif n = 2 then\n_LoadForm = \"" + row.loadForm + "\"\nendif\n");
    LoadText(4);
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    EXPECT_EQ(Jobs(), row.jobs);
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  }
}

TEST_F(PageMergeTest, CancelPrintFromThePageScriptEndsTheRunAfterThisPagesMerge) {
  MakeForm("A.FOM", {}, [this](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    SetFormValue(design, "PageProcessScript", home.folder() + "scripts/cancel.bas");
  });
  // The request comes while page 3 is merged, so pages 1 and 2 are printed and page 3 is not. Had
  // the script run for page 4 as well, "n" would be 4 below.
  home.write("scripts/cancel.bas", "global n\nn = n + 1\nif n = 3 then\n_CancelPrint = 1\nendif\n");
  LoadText(5);
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_EQ(Jobs(), "A1 A2") << "the pages before the cancel are handed on";
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::CancelledByScript);
  EXPECT_EQ(Shared("n"), "3") << "no script ran after the cancel";
}

TEST_F(PageMergeTest, TheMergeOutsideARunRunsTheScriptAndAnswersItsRequest) {
  MakeForm("A.FOM", {}, [this](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    SetFormValue(design, "PageProcessScript", home.folder() + "scripts/ask.bas");
  });
  home.write("scripts/ask.bas", "_LoadForm = \"X.FOM\"\n_LoadPrinterName = \"Queue2\"\n_LoadPrinterCopies = \"3\"\n");
  LoadText(2);
  // Loads the form but starts no run, so the merge has to hand the script's requests to its
  // caller.
  ASSERT_NO_FATAL_FAILURE(Load("A.FOM"));
  // An old text in the string shows that the merge overwrites it, also when there is no request,
  // as in mode 0.
  std::string request = "old";
  form->UpdatePage(2, &request);
  // Form, printer and copies, joined by commas in that order.
  EXPECT_EQ(request, "X.FOM,Queue2,3");
  form->UpdatePage(0, &request);
  EXPECT_EQ(request, "") << "mode 0 runs no script";
  // A page change of the text layer merges the shown page.
  form->DgrmTextLayer->GotoPage(2);
  TDiagramControl* field = FindBlockByName(*form->DgrmDesignLayer, "Field1");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->TextCells().Items(0)->Text().substr(0, 6), u"PAGE-2");
  // Mode 1 merges the selected objects only.
  SetBlockValue(field, u"EDITED");
  form->UpdatePage(1);
  // Nothing is selected yet, so mode 1 leaves the edited text alone.
  EXPECT_EQ(field->TextCells().Items(0)->Text(), u"EDITED");
  form->DgrmTextLayer->DControls(0)->SetSelected(true);
  // The selected object must be the one that feeds Field1; with another one the last check would
  // say nothing about mode 1.
  ASSERT_EQ(form->DgrmTextLayer->DControls(0)->Partner, field);
  form->UpdatePage(1);
  EXPECT_EQ(field->TextCells().Items(0)->Text().substr(0, 6), u"PAGE-2");
}

TEST_F(PageMergeTest, APageChangeOfALayerWithoutAFormMergesNothing) {
  // Takes the hidden property blocks away too, which the next line makes sure of: the page change
  // then finds no form settings to merge with.
  form->DgrmDesignLayer->Clear(true);
  ASSERT_EQ(form->DgrmDesignLayer->FormProperties(), nullptr);
  LoadText(2);
  EXPECT_NO_THROW(form->DgrmTextLayer->GotoPage(2));
  EXPECT_EQ(form->DgrmTextLayer->CurrentPage(), 2);
}

TEST_F(PageMergeTest, PageVariablesHoldEachPagesTextsAndTheJobsAreClearedAtTheNext) {
  const auto edit = [](TPlDiagDesigner&, TPlDiagTextLayer& text) {
    // Switches tracking on for each crop box, so that its text is kept as a page variable; other
    // objects of the layer are passed over.
    for (int i = 0; i < text.DControlCount(); ++i)
      if (auto* box = dynamic_cast<TPlDgmCropBox*>(text.DControls(i))) box->SetTrackValue(true);
  };
  MakeForm("A.FOM", {.breakField = true}, edit);
  struct Row {
    const char* label;
    bool clearTrackArray;
    const char* pageOne;  // "_Field1[1]" after the run
  } rows[] = {
      {"ClearTrackArray on", true, "<none>"},
      {"ClearTrackArray off", false, "PAGE-1 of the captur"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Set on the finished form, so it overrides whatever its creation read.
    form->FClearTrackArray = row.clearTrackArray;
    LoadText(4, {"X", "X", "Y", "Y"});
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    ASSERT_EQ(Jobs(), "A1 A2|A3 A4");
    // Pages 1 and 2 are the first job. With the switch on their variables go when the second job
    // begins, while those of pages 3 and 4 remain, as no job follows. The crop box cuts the line
    // to 20 characters, so the final "e" is missing.
    EXPECT_EQ(Shared("_Field1[1]"), row.pageOne);
    EXPECT_EQ(Shared("_TextPage[1]") != "<none>", !row.clearTrackArray);
    EXPECT_EQ(Shared("_Field1[3]"), "PAGE-3 of the captur");
    // The whole page, with CR LF between its lines and nothing cut off.
    EXPECT_EQ(Shared("_TextPage[4]"), "PAGE-4 of the capture\r\nY");
    // The special fields' variables stay (the break field is "Break1").
    EXPECT_EQ(Shared("_Break1[1]"), "X");
    EXPECT_EQ(Shared("_Break1[4]"), "Y");
  }
}

TEST_F(PageMergeTest, ABackgroundPictureCoversTheWholePageItNames) {
  // A tool of its own check, since SetUp looked for pdftotext only.
  if (!test::RunCapture({"pdfimages", "-v"})) GTEST_SKIP() << "pdfimages is not installed";
  home.write("Images/back.bmp", WhiteBmp(85, 110));
  MakeForm("A.FOM", {}, [this](TPlDiagDesigner& design, TPlDiagTextLayer&) {
    SetFormValue(design, "PageProcessScript", home.folder() + "scripts/back.bas");
  });
  // Page 2 names the picture, page 3 a file that is not there.
  home.write("scripts/back.bas",
             "n = n + 1\nif n = 2 then\nbackground[2] = \"back.bmp\"\nendif\n"
             "if n = 3 then\nbackground[3] = \"missing.bmp\"\nendif\n");
  LoadText(3);
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  ASSERT_EQ(Jobs(), "A1 A2 A3");
  const std::optional<std::string> list = test::RunCapture({"pdfimages", "-list", OutputOf(1).string()});
  ASSERT_TRUE(list.has_value());
  // "page num type width height color comp bpc enc interp object ID x-ppi y-ppi ..."
  std::vector<std::string> images;
  // Jumps to the end of the second line, since the list opens with two heading lines. Each further
  // line is one image.
  std::size_t at = list->find('\n', list->find('\n') + 1);
  for (std::size_t next; at != std::string::npos && (next = list->find('\n', at + 1)) != std::string::npos; at = next)
    images.push_back(list->substr(at + 1, next - at - 1));
  // Exactly one picture: the missing file of page 3 adds none and does not stop the run, as Jobs()
  // showed above.
  ASSERT_EQ(images.size(), 1u) << *list;
  EXPECT_EQ(std::atoi(images[0].c_str()), 2) << "on page 2 only\n" << *list;
  // 85 x 110 pixels over 8.5 x 11 inches.
  EXPECT_NE(images[0].find(" 10    10 "), std::string::npos) << *list;
  EXPECT_NE(PageText(1, 2).find("PAGE-2"), std::string::npos) << "the text prints over the picture";
}

TEST_F(PageMergeTest, DuplexPrintsEachPagesBackWithTheDuplexFormInTheSameJob) {
  MakeForm("K.FOM", {});
  struct Row {
    const char* label;
    // What the front form names as its back page; folder and case need not match the real file,
    // Forms/K.FOM.
    std::string duplex;
    // The back repeats the page number of its front, because it is merged with the same page of
    // the text. Without a usable duplex form the fronts are printed alone.
    const char* jobs;
  } rows[] = {
      {"duplex form in the forms folder", "C:\\Forms\\k.fom", "A1 K1 A2 K2 A3 K3"},
      {"no such form", "NONE.FOM", "A1 A2 A3"},
      {"a file that is no form", "BAD.FOM", "A1 A2 A3"},
  };
  home.write("Forms/BAD.FOM", "this is not a form file at all");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    MakeForm("A.FOM", {}, [&](TPlDiagDesigner& design, TPlDiagTextLayer&) {
      SetFormValue(design, "DuplexFormName", row.duplex);
      AddTextBlock(design, "Numbers", "N|actpageno|", 0);
    });
    LoadText(3);
    ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
    EXPECT_EQ(Jobs(), row.jobs);
    EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
    // The form of the back must not stay current after the run.
    EXPECT_EQ(form->FFormFileName, FormFile("A.FOM"));
    EXPECT_NE(PageText(1, 1).find("N1"), std::string::npos) << PageText(1, 1);
  }
}

// A device that cannot start the page with that number.
class FailingDevice : public PrinterDevice {
 public:
  FailingDevice(const PrinterSetup& setup, int failPage) : PrinterDevice(setup), failPage_(failPage) {}
  // PageNumber() tells the pages started so far, so one more is the page about to start. With 2
  // the first front prints and its back fails.
  bool StartPage() override { return PageNumber() + 1 == failPage_ ? false : PrinterDevice::StartPage(); }

 private:
  int failPage_;
};

TEST_F(PageMergeTest, TheFrontsFormComesBackWhenItsBackFails) {
  MakeForm("K.FOM", {});
  MakeForm("A.FOM", {},
           [](TPlDiagDesigner& design, TPlDiagTextLayer&) { SetFormValue(design, "DuplexFormName", "K.FOM"); });
  LoadText(2);
  // Replaced before the run, which gets its device from this factory; TearDown restores the normal
  // one.
  TMainForm::PrintDeviceFactory() = [](const PrinterSetup& setup) -> std::unique_ptr<PrinterDevice> {
    return std::make_unique<FailingDevice>(setup, 2);
  };
  ASSERT_NO_FATAL_FAILURE(Print("A.FOM"));
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Failed);
  EXPECT_EQ(form->FFormFileName, FormFile("A.FOM"));
  EXPECT_NE(FindBlockByName(*form->DgrmDesignLayer, "Field1"), nullptr);
  // This tells the two forms apart: both are written with a block Field1, but only A.FOM names
  // K.FOM as its duplex form.
  EXPECT_EQ(form->DgrmDesignLayer->GetFormProperties().GetValue("DuplexFormName").AsString(), "K.FOM");
}

}  // namespace
}  // namespace plenor
