// The designer's Print Preview on the main window's core: the preview's
// pages (read back with tiffinfo and by their pixels), the form as it was
// afterwards, the form check of a fax printer, the pause after a job, and
// where a printer profile named by the page is looked for.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "canvas/diagram_block.h"
#include "canvas/diagram_memo.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/text_layer.h"
#include "foundation/event_log_utils.h"
#include "foundation/message_dialogs.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/process/process.h"
#include "platform/rtl/scope_exit.h"
#include "print_run_tools.h"
#include "printrun/main_form.h"
#include "printrun/print_preview.h"
#include "printrun/print_progress.h"
#include "support/pdf_words.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// All three channels are at full value, so the constant means white whichever way red and blue are
// packed. PixelsOf counts every other value as ink.
constexpr TRgbValue kWhite = 0xFFFFFF;

// The designer's side of the print entry, recorded.
class RecordingObserver : public TMainFormObserver {
 public:
  // The answer comes from goOn, which lets a test play the user who goes on or the one who
  // cancels, and the count shows how often the question came up.
  bool AskSaveChanges() override {
    ++asked;
    return goOn;
  }
  // The calls are kept in order, so {false, true} means the window was hidden once and then shown
  // again.
  void SetMainWindowVisible(bool visible) override { shown.push_back(visible); }
  // The callback runs while the print entry is still at work. Pages and the preview's file have to
  // be read here, because the file no longer exists once PrintOrPreview has returned.
  void ShowPrintPreview(TFormPrintPreview& preview) override {
    ++previews;
    if (onPreview) onPreview(preview);
  }
  void RefreshObjectList() override { ++refreshed; }

  bool goOn = true;
  int asked = 0;
  std::vector<bool> shown;
  int previews = 0;
  int refreshed = 0;
  // May be empty, in which case the preview is only counted. Tests store lambdas here that refer
  // to their own locals, so a callback must not outlive the test or the loop round that set it.
  std::function<void(TFormPrintPreview&)> onPreview;
};

// The in-place editor's control without a window.
class FakeMemoWindow : public TDiagramMemoWindow {
 public:
  std::u16string Text() const override { return text; }
  void SetText(const std::u16string& value) override { text = value; }
  void SetWordWrap(bool) override {}
  void SetAlignment(TAlignment) override {}
  void SetFont(const TFont&) override {}
  void Show() override { visible = true; }
  void Hide() override { visible = false; }
  bool Visible() const override { return visible; }
  void SetFocus() override {}
  void SetCaretToStart() override {}
  int LineCount() const override { return 1; }
  int CaretLine() const override { return 0; }
  int LineHeight() const override { return 16; }
  void SetBounds(const TRect&) override {}

  // Public so that a test can "type" by assigning to it; Text() hands the value on.
  std::u16string text;
  bool visible = false;
};

// Message boxes answered with one answer, their type and text recorded.
class AnsweringDialogs : public TMessageDialogs {
 public:
  // Only a confirmation gets the chosen answer. Every other box is closed with mrOk, so a warning
  // shown before the question cannot use up or change that answer.
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons, int) override {
    shown.push_back({type, text});
    return type == mtConfirmation ? answer : mrOk;
  }
  // Starts as mrNo, so a question that a test did not prepare for is declined.
  int answer = mrNo;
  std::vector<std::pair<TMsgDlgType, std::string>> shown;
};

// Googletest builds a new fixture object for each test, so the form, the observer, the recorded
// boxes and the wait count start fresh. Run mode, global settings, the printer and the message
// dialogs are reached through free functions and outlast the fixture, which is why SetUp puts them
// into a known state and TearDown restores the dialogs and the run mode.
class PrintEntryTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    // Only a negative result skips the test. The exit code of a tiffinfo run without a file name
    // does not matter, as long as the program could be run.
    if (RunAndWaitArgv({"tiffinfo"}, 60000) < 0) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
    ResetGlobalSettings();
    GlobalSettings().ShowDetail = true;
    SetRunMode(rmDesigner);
    test::UseHomeFolders(home);
    Printer().Reset();
    // The earlier dialogs are handed back by the same call that installs the recording ones; they
    // are kept for TearDown.
    previousDialogs = SetMessageDialogs(dialogs);
    form = std::make_unique<TMainForm>();
    form->SetObserver(&observer);
    // Replaces the real wait, so a pause of 5000 ms costs a test no time. The count goes up before
    // onWait is called, so the first call already sees waits == 1.
    form->FPageWait = [this](int milliseconds) {
      ++waits;
      if (onWait) onWait(milliseconds);
    };
  }
  void TearDown() override {
    // The form goes first because it holds a pointer to observer and a lambda that captures this
    // fixture. Left to the member order, observer, declared later, would be destroyed before the
    // form.
    form.reset();
    ReleaseFormPrintPreview();
    SetMessageDialogs(previousDialogs);
    // One test switches to rmService; without this line the mode would carry over into whatever
    // runs next in the process.
    SetRunMode(rmDesigner);
  }

  std::string FormFile(const std::string& name) const { return home.folder() + "Forms/" + name; }
  // Opens the form as the designer does, with a captured text of pages
  // "PAGE-1", "PAGE-2", ...; `second` gives a page its second line.
  void OpenForm(test::PrintFormSetup setup, int pages, const std::vector<std::string>& second = {}) {
    if (setup.shown.empty()) setup.shown = "FORM-A";
    test::WritePrintForm(FormFile("A.FOM"), setup);
    // A failed ASSERT returns from OpenForm only, not from the test. Callers therefore wrap the
    // call in ASSERT_NO_FATAL_FAILURE, which stops them before they use a form that is not loaded.
    ASSERT_TRUE(form->LoadForm(FormFile("A.FOM"), lfoSelectPrinter | lfoApplyPrinter));
    form->SetCurrentFormName(FormFile("A.FOM"));
    test::LoadCapture(home, *form, pages, second);
    // As in the designer, the form shows the first page merged before it prints.
    form->DgrmTextLayer->GotoPage(1);
  }
  // Every block of the form with its text.
  std::vector<std::string> BlockTexts() const {
    // Texts come in the order of the diagram's controls, with controls that are not blocks left
    // out. Two results are equal only if names, texts and order all agree.
    std::vector<std::string> texts;
    TqmDiagram& design = *form->DgrmDesignLayer;
    for (int i = 0; i < design.DControlCount(); ++i)
      if (auto* block = dynamic_cast<TCustomDiagramBlock*>(design.DControls(i)))
        texts.push_back(block->Name() + "=" + WideToAnsi(block->DefaultTextCell()->Text()));
    return texts;
  }
  // Files the print entry may have left in the process's temporary folder.
  static std::vector<std::string> TemporaryCopies() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(ProcessTempFolder()))) {
      const std::string name = entry.path().filename().string();
      // The rfind call with position 0 is a "starts with" test. It is case-sensitive, so PLN1.TIF
      // does not match "Pln" and needs its own comparison.
      if (name.rfind("Pln", 0) == 0 || name == "PLN1.TIF") names.push_back(name);
    }
    return names;
  }
  // The pixels of a rectangle of the shown page, as one text ("" when all
  // of them are white).
  static std::string PixelsOf(const TTiffGraphic& image, TRect r) {
    // Writing the values out in row order makes two areas equal only when every pixel agrees.
    // Right and bottom are excluded: {96, 96, 600, 130} reads 504 x 34 = 17136 pixels.
    std::string pixels;
    bool inked = false;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const TRgbValue rgb = image.GetPixel(x, y);
        inked = inked || rgb != kWhite;
        pixels += std::to_string(rgb) + ",";
      }
    return inked ? pixels : std::string();
  }

  std::unique_ptr<TMainForm> form;
  RecordingObserver observer;
  std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
  std::shared_ptr<TMessageDialogs> previousDialogs;
  int waits = 0;
  std::function<void(int)> onWait;
};

TEST_F(PrintEntryTest, APreviewShowsEveryMergedPageAndLeavesTheFormAsItWas) {
  struct Row {
    const char* label;
    int printMethod;
    bool modified;
  } rows[] = {
      {"printer form, unmodified", 0, false},
      {"a form that sends nothing, modified", 1, true},
  };
  // The blocks of the form fixture, in pixels at 96 dpi.
  const TRect nameBlock = {96, 96, 600, 130}, fieldBlock = {96, 192, 600, 226}, profileField = {96, 288, 600, 320};
  // The form is written and opened anew in each round, so the second row does not build on what
  // the first preview left behind.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_NO_FATAL_FAILURE(OpenForm({.printMethod = row.printMethod, .profileField = "MARKER"}, 3));
    // A zoom other than 100 shows two things: it is still 150 after the run, and it does not scale
    // the preview, whose pages measure 8.5 * 96 = 816 by 11 * 96 = 1056 pixels.
    form->DgrmDesignLayer->SetZoom(150);
    form->SetModified(row.modified);
    const std::vector<std::string> before = BlockTexts();
    // Makes sure that page 1 really is merged into the form before the run. Otherwise the later
    // comparison with before could hold without any page text having been there.
    ASSERT_EQ(before[1], "Field1=PAGE-1 of the captur");
    // Clears the counts and the callback of the previous round, whose lambda refers to locals that
    // are gone. The object itself stays the same, so the form's pointer to it remains valid.
    observer = {};
    std::string previewFile;
    std::vector<std::string> fields;
    observer.onPreview = [&](TFormPrintPreview& preview) {
      // The path is copied out because the preview is at hand only inside the callback, while the
      // check that the file is gone comes after the run.
      previewFile = preview.PreviewFile;
      EXPECT_EQ(test::TiffPages(previewFile), "816x1056 816x1056 816x1056") << "8.5 x 11 inches at 96 dpi";
      EXPECT_EQ(preview.PageText(), "1 of 3");
      for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // The preview opens on page 1, so the button is pressed only for pages 2 and 3.
        if (page > 1) preview.PageButtonClick(pbNext);
        const TTiffGraphic& shown = preview.ShownImage();
        // A failure here leaves the lambda only, and the test carries on after PrintOrPreview. The
        // later check that fields holds three entries then stops it before fields[0] to fields[2]
        // are read.
        ASSERT_EQ(shown.Width(), 816);
        EXPECT_NE(PixelsOf(shown, nameBlock), "") << "the form's own text";
        fields.push_back(PixelsOf(shown, fieldBlock));
        EXPECT_NE(fields.back(), "") << "the merged text of the page";
        EXPECT_EQ(PixelsOf(shown, profileField), "") << "special fields are not shown";
      }
    };
    form->PrintOrPreview(true);
    ASSERT_EQ(observer.previews, 1);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_NE(fields[0], fields[1]) << "each page shows its own text";
    EXPECT_NE(fields[1], fields[2]);

    EXPECT_EQ(observer.asked, 1);
    EXPECT_EQ(observer.shown, (std::vector<bool>{false, true}));
    EXPECT_EQ(observer.refreshed, 1);
    EXPECT_FALSE(fs::exists(FsPath(previewFile))) << "the preview's file goes with it";
    EXPECT_EQ(TemporaryCopies(), std::vector<std::string>{}) << "the temporary copy of the form is gone";
    EXPECT_EQ(form->FModified, row.modified);
    EXPECT_EQ(BlockTexts(), before) << "the form shows page 1 again; no other page's text stays";
    EXPECT_EQ(form->DgrmDesignLayer->GetFormProperties().GetValue("FormDesc").AsString(), "")
        << "the temporary copy's name does not become the form's description";
    EXPECT_EQ(form->FFormFileName, FormFile("A.FOM"));
    EXPECT_EQ(form->DgrmDesignLayer->GetZoom(), 150);
    EXPECT_EQ(form->DgrmTextLayer->CurrentPage(), 1);
    EXPECT_EQ(form->DgrmTextLayer->PageCount(), 3) << "the captured text stays open";
    EXPECT_FALSE(form->FPreviewing);
    // The folder may be missing or empty; either means no output. The existence test has to come
    // first, since is_empty throws for a path that does not exist.
    EXPECT_FALSE(fs::exists(home.file("Output")) && !fs::is_empty(home.file("Output"))) << "nothing printed";
    const std::string results = home.read("PrintResults.txt");
    // Each line is searched for on its own, so this proves that the lines are there but not their
    // order.
    for (const char* line :
         {"Prepare Preview:  \r\n", "-Processing Page: Preview 3 of 3 Copies: 1\r\n", "Finish Preview\r\n"})
      EXPECT_NE(results.find(line), std::string::npos) << line << results;
  }
}

TEST_F(PrintEntryTest, ABreakFieldStartsANewPreviewJobAndEveryPageIsShown) {
  // The second lines give the break value of each page. It changes once, from A on page 2 to B on
  // page 3, so the four pages fall into two jobs of two pages.
  ASSERT_NO_FATAL_FAILURE(OpenForm({.breakField = true}, 4, {"A", "A", "B", "B"}));
  std::vector<int> icons;
  // The icon is read during the waits because these happen while the run is in progress.
  onWait = [&](int) { icons.push_back(form->FormPrinting()->Icon()); };
  int pages = 0;
  observer.onPreview = [&](TFormPrintPreview& preview) { pages = preview.PageCount; };
  form->PrintOrPreview(true);
  EXPECT_EQ(pages, 4);
  ASSERT_FALSE(icons.empty());
  EXPECT_EQ(icons.front(), 4) << "the preview's icon";
  const std::string results = home.read("PrintResults.txt");
  std::size_t prepared = 0;
  // Every search starts one character past the last hit; starting at the hit itself would find the
  // same heading forever.
  for (std::size_t at = results.find("Prepare Preview:"); at != std::string::npos;
       at = results.find("Prepare Preview:", at + 1))
    ++prepared;
  EXPECT_EQ(prepared, 2u) << results;
  // Pins the place of the split: the first job ends right after page 2, and the page count in its
  // line still covers all 4 pages of the run.
  EXPECT_NE(results.find("-Processing Page: Preview 2 of 4 Copies: 1\r\nFinish Preview\r\nPrepare Preview:"),
            std::string::npos)
      << results;
}

TEST_F(PrintEntryTest, CancellingTheQuestionPrintsNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenForm({}, 2));
  // Set so that the check at the end can tell that cancelling leaves the flag alone.
  form->SetModified(true);
  observer.goOn = false;
  form->PrintOrPreview(true);
  EXPECT_EQ(observer.asked, 1);
  EXPECT_EQ(observer.previews, 0);
  EXPECT_TRUE(observer.shown.empty()) << "the window was never hidden";
  EXPECT_FALSE(fs::exists(home.file("PrintResults.txt"))) << "no run";
  EXPECT_TRUE(form->FModified);
  EXPECT_EQ(TemporaryCopies(), std::vector<std::string>{});
}

TEST_F(PrintEntryTest, PrintPrintsTheCopyAndLeavesTheFormAsItWas) {
  // A printer that writes a file makes the printed pages readable afterwards.
  ASSERT_NO_FATAL_FAILURE(OpenForm({.printer = kPdfFilePrinter}, 2));
  form->SetModified(true);
  const std::vector<std::string> before = BlockTexts();
  form->PrintOrPreview(false);
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  EXPECT_EQ(observer.previews, 0);
  std::vector<fs::path> outputs;
  for (const auto& entry : fs::directory_iterator(home.file("Output"))) outputs.push_back(entry.path());
  // Both pages must be in a single file; their texts are then looked for in that one document.
  ASSERT_EQ(outputs.size(), 1u);
  const std::string text = test::PdfText(outputs[0], 0, home.path());
  EXPECT_NE(text.find("PAGE-1 of the captu"), std::string::npos) << text;
  EXPECT_NE(text.find("PAGE-2 of the captu"), std::string::npos) << text;
  EXPECT_EQ(observer.shown, (std::vector<bool>{false, true}));
  EXPECT_TRUE(form->FModified);
  EXPECT_EQ(BlockTexts(), before);
  EXPECT_EQ(TemporaryCopies(), std::vector<std::string>{});
}

TEST_F(PrintEntryTest, AnOpenEditorIsClosedAndItsEditKept) {
  ASSERT_NO_FATAL_FAILURE(OpenForm({}, 1));
  TPlDiagDesigner& design = *form->DgrmDesignLayer;
  FakeMemoWindow* window = nullptr;
  design.OnCreateEditorWindow = [&window](TDiagramMemo&) {
    auto made = std::make_unique<FakeMemoWindow>();
    // The raw pointer is taken before ownership passes to the caller with the return. It may be
    // used only as long as the editor keeps its window, so the test does not touch it after the
    // run.
    window = made.get();
    return made;
  };
  TDiagramControl* nameBlock = design.FindDControl("DiagramBlock1");
  ASSERT_NE(nameBlock, nullptr);
  design.StartEditing(nameBlock);
  ASSERT_TRUE(design.IsEditing());
  // The edit is put into the editor's window only. The block can show it later only if the print
  // entry closes the editor and takes the text over.
  window->text = u"EDITED";
  std::string shownInPreview;
  observer.onPreview = [&](TFormPrintPreview&) {
    shownInPreview = WideToAnsi(dynamic_cast<TCustomDiagramBlock*>(form->DgrmDesignLayer->FindDControl("DiagramBlock1"))
                                    ->DefaultTextCell()
                                    ->Text());
  };
  form->PrintOrPreview(true);
  EXPECT_EQ(shownInPreview, "EDITED") << "the run printed the edit";
  EXPECT_FALSE(form->DgrmDesignLayer->IsEditing());
  // The block is looked up by name again instead of using nameBlock, since that pointer was taken
  // before the form was reloaded.
  auto* reloaded = dynamic_cast<TCustomDiagramBlock*>(form->DgrmDesignLayer->FindDControl("DiagramBlock1"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(reloaded->DefaultTextCell()->Text(), u"EDITED") << "the reloaded copy keeps the edit";
}

TEST_F(PrintEntryTest, AFaxFormWithoutFaxFieldsIsCheckedAndStillPreviewed) {
  struct Row {
    const char* label;
    int answer;
    bool prepared;
  } rows[] = {
      {"the user stops", mrNo, false},
      {"the user goes on", mrYes, true},
  };
  // The refusing row stands first, so no "Prepare Preview:" line from an accepted round can be in
  // the log when its absence is checked.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    ASSERT_NO_FATAL_FAILURE(OpenForm({}, 3));
    // The name is changed in the loaded form, after OpenForm, so it is this printer name that the
    // check meets when the preview starts.
    form->DgrmDesignLayer->GetPrinterProperties().SetValue("Name", "Fax Server");
    dialogs->shown.clear();
    dialogs->answer = row.answer;
    int pages = 0;
    observer.onPreview = [&](TFormPrintPreview& preview) { pages = preview.PageCount; };
    form->PrintOrPreview(true);
    // The page count is 3 for both answers; what tells the rows apart is whether the log has a
    // "Prepare Preview:" line.
    EXPECT_EQ(pages, 3) << "a refused preview still shows its pages";
    ASSERT_GE(dialogs->shown.size(), 2u);
    EXPECT_EQ(dialogs->shown[0].first, mtWarning);
    EXPECT_EQ(dialogs->shown[1].first, mtConfirmation);
    const std::string results = home.read("PrintResults.txt");
    EXPECT_EQ(results.find("Prepare Preview:") != std::string::npos, row.prepared) << results;
  }
}

TEST_F(PrintEntryTest, AFormForAFaxPrinterNeedsAFaxField) {
  struct Row {
    const char* label;
    int printMethod;
    const char* printer;
    int fieldKind;  // 0: no special field
    int answer;
    bool result;
    bool asked;
  } rows[] = {
      {"send to", 2, "Fax Server", 0, mrNo, true, false},
      {"not a fax printer", 0, "LaserJet 4", 0, mrNo, true, false},
      {"fax printer, the user stops", 0, "Fax Server", 0, mrNo, false, true},
      {"fax printer in other case, the user goes on", 0, "fax server", 0, mrYes, true, true},
      {"facsimile", 0, "Facsimile", 0, mrNo, false, true},
      {"with a fax number field", 0, "Fax Server", 9902, mrNo, true, false},
      {"with a company lookup field", 0, "Fax Server", 9999, mrNo, true, false},
  };
  // The rows show which conditions lead to a question. Print method 2 passes without one, the
  // printer name counts as a fax in either case and also as "Facsimile", and a special field
  // tagged 9902 or 9999 is enough to pass.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // A new form for each row keeps a field added in one round from satisfying the check in the
    // next.
    form->NewForm();
    TPlDiagDesigner& design = *form->DgrmDesignLayer;
    design.GetPrinterProperties().SetValue("Name", row.printer);
    if (row.fieldKind != 0) {
      auto* field = design.CreateDControl<TPlDgmSpecialField>();
      design.AddDControl(field);
      // The tag is what sets the kind of special field; both accepted kinds use the same class
      // here.
      field->SetTag(row.fieldKind);
    }
    dialogs->shown.clear();
    dialogs->answer = row.answer;
    EXPECT_EQ(form->ValidateForm(std::uint8_t(row.printMethod)), row.result);
    if (!row.asked) {
      EXPECT_TRUE(dialogs->shown.empty());
      continue;
    }
    // A warning comes first, then the question. Only the question's answer decides the result:
    // mrNo gives false, mrYes gives true.
    ASSERT_EQ(dialogs->shown.size(), 2u);
    // The text is compared character by character, including the spaces before the first line end
    // and the exact line ends.
    EXPECT_EQ(dialogs->shown[0].second,
              "Missing Required Fields...     \r\r\nYou must have one of the following fields for\r\n"
              "Fax Automation:\r\n\r\n  - Company-Lookup (used to lookup Fax Number)\r\n    or\r\n  - Fax Number");
    EXPECT_EQ(dialogs->shown[1].second, "Do you still want to proceed form without correcting the error?");
  }
}

TEST_F(PrintEntryTest, TheServiceRefusesAFaxFormWithoutFaxFields) {
  form->NewForm();
  form->DgrmDesignLayer->GetPrinterProperties().SetValue("Name", "Fax Server");
  SetRunMode(rmService);
  // The catcher is set up before the event log is opened, so it is already there when the first
  // entry is sent.
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog(""));
  EXPECT_FALSE(form->ValidateForm(0));
  EXPECT_TRUE(dialogs->shown.empty()) << "nobody is asked";
  // Other entries may arrive first, so they are read and dropped until the warning turns up. An
  // empty result ends the loop as well, and the check below then fails instead of waiting on.
  std::string entry = log.Receive();
  while (!entry.empty() && entry.find("Missing Required Fields...") == std::string::npos) entry = log.Receive();
  EXPECT_NE(entry, "") << "the warning is logged";
  CloseEventLog();
}

TEST_F(PrintEntryTest, EachPrinterJobEndPausesAsTheDeviceAsks) {
  // A break field from A to B between pages 2 and 3: two jobs.
  ASSERT_NO_FATAL_FAILURE(OpenForm({.breakField = true}, 4, {"A", "A", "B", "B"}));
  std::vector<std::string> pauses;
  std::vector<std::string> actionAfterPause;
  onWait = [&](int milliseconds) {
    // The pause length is set from inside the run, at its first wait, before either of the two
    // jobs has ended.
    if (waits == 1) form->FPrintingInfo.PauseSeconds = 5;
    const std::string action = form->FormPrinting()->ActionLine();
    // The length tells the two kinds of wait apart: 5 seconds arrive as 5000 ms and count as a
    // pause, while anything under 1000 ms is an ordinary wait. Short waits are recorded only after
    // a first pause, so the first one recorded shows the status line just after it.
    if (milliseconds >= 1000) {
      pauses.push_back(std::to_string(milliseconds) + " " + action);
    } else if (!pauses.empty()) {
      actionAfterPause.push_back(action);
    }
  };
  form->PrintIt(false, true, "");
  EXPECT_EQ(form->PrintResult().Outcome, TPrintOutcome::Done) << form->PrintResult().Message;
  // Two jobs give two pauses, so the last job is followed by one too.
  EXPECT_EQ(pauses, (std::vector<std::string>{"5000 Pause for 5 secs.", "5000 Pause for 5 secs."}));
  ASSERT_FALSE(actionAfterPause.empty());
  EXPECT_EQ(actionAfterPause.front(), "") << "the status line is cleared after the pause";
  const std::string results = home.read("PrintResults.txt");
  EXPECT_NE(results.find("Finish Device\r\nPause for 5 secs.\r\n"), std::string::npos) << results;
}

TEST_F(PrintEntryTest, APrinterProfileNamedByThePageIsLookedForOnlyInTheScriptsFolder) {
  struct Row {
    const char* label;
    const char* field;    // the page's profile name
    const char* profile;  // where a profile lies, below the home folder
    bool loaded;
  } rows[] = {
      {"a bare name in the working directory", "CWDPROF", "work/CWDPROF.ppf", false},
      {"a relative path in the working directory", "sub/CWDPROF.ppf", "work/sub/CWDPROF.ppf", false},
      {"a bare name in the scripts folder", "CWDPROF", "scripts/CWDPROF.ppf", true},
  };
  fs::create_directories(home.file("work/sub"));
  const fs::path cwd = fs::current_path();
  fs::current_path(home.file("work"));
  // The working directory belongs to the whole process. The guard puts it back on every way out,
  // including an early return from a failed ASSERT.
  const TScopeExit back{[&] { fs::current_path(cwd); }};
  TPlDgmPersistant profile;
  // The defaults are filled in first, so that they cannot overwrite the printer name set next.
  SetPrinterPropertyDefaults(profile);
  profile.SetValue("Name", std::string(kPdfFilePrinter));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Profiles of earlier rounds are deleted, so that only the place named by the row holds one.
    // Removing a file that does not exist is no error.
    for (const char* place : {"work/CWDPROF.ppf", "work/sub/CWDPROF.ppf", "scripts/CWDPROF.ppf"})
      fs::remove(home.file(place));
    ASSERT_TRUE(SavePrinterProfile(home.folder() + row.profile, profile));
    ASSERT_NO_FATAL_FAILURE(OpenForm({.profileField = row.field}, 1));
    form->PrintIt(false, true, "");
    const std::string results = home.read("PrintResults.txt");
    const std::string loaded = "  Profile Loaded: \"" + home.folder() + "scripts/CWDPROF.ppf\", \"PDF File\"";
    // The log must show one of two outcomes. A profile found in the scripts folder is reported
    // with its full path and printer; otherwise the page's text itself is reported as the printer
    // name, for example "  Printer Name: CWDPROF".
    EXPECT_EQ(results.find(loaded) != std::string::npos, row.loaded) << results;
    EXPECT_EQ(results.find("  Printer Name: " + std::string(row.field)) != std::string::npos, !row.loaded) << results;
  }
}

}  // namespace
}  // namespace plenor
