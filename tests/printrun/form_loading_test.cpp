// Loading a form for printing and for design: the password table, the
// form's printer, a file too short to be a form, and the window's state
// while it loads.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "formmodel/designer_canvas.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/printers/printer.h"
#include "printrun/main_form.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

// Answers the password prompt with a fixed entry and notes the window's
// state while it asks.
class ScriptedPrompt : public TFormPasswordPrompt {
 public:
  // Answers true each time, as if the user had confirmed. A refusal is therefore tested with a
  // wrong entry and not with a cancelled prompt.
  bool Prompt(std::string& value) override {
    ++shown;
    // Skipped as long as no test has told the prompt which form is loading.
    if (form) stateWhileAsked = form->FUIState;
    value = entry;
    return true;
  }
  std::string entry;
  int shown = 0;
  TMainForm* form = nullptr;
  int stateWhileAsked = -1;
};

class FormLoadingTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    ResetGlobalSettings();
    SetRunMode(rmDesigner);
    EssentialPaths().FormPath = home.folder() + "Forms/";
    Printer().Reset();
    // The prompt object stays shared with the fixture, so a test can still change its entry after
    // this call.
    SetFormPasswordPrompt(prompt);
  }
  void TearDown() override {
    // Takes the prompt out again so that a later test in the process is not answered by it.
    SetFormPasswordPrompt(nullptr);
    CloseEventLog();
    SetRunMode(rmDesigner);
  }
  std::string File(const std::string& name) const { return home.folder() + name; }
  std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
};

TEST_F(FormLoadingTest, ThePasswordIsAskedWhereTheOptionsAndRunModeSay) {
  // Design asks whenever the form has a password; printing asks only if passwordPrinting is set
  // and lfoNoPassword is not given. Service mode never shows the prompt and refuses the form, even
  // though the row's entry would be right.
  struct Row {
    const char* label;
    const char* password;
    bool passwordPrinting;
    int options;
    std::uint8_t runMode;
    const char* entry;
    bool asked;
    bool loaded;
  } rows[] = {
      {"no password", "", true, lfoForPrinting, rmDesigner, "", false, true},
      {"printing, not asked for printing", "pw", false, lfoForPrinting, rmDesigner, "", false, true},
      {"design: always asked", "pw", false, 0, rmDesigner, "pw", true, true},
      {"printing, asked, wrong entry", "pw", true, lfoForPrinting, rmDesigner, "nope", true, false},
      {"printing, asked, right entry", "pw", true, lfoForPrinting, rmDesigner, "pw", true, true},
      {"printing without prompt", "pw", true, lfoForPrinting | lfoNoPassword, rmDesigner, "", false, true},
      {"service refuses", "pw", true, lfoForPrinting, rmService, "pw", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The previous row may have left service mode on; the form and its file are made in designer
    // mode, and the row's own mode follows after that.
    SetRunMode(rmDesigner);
    TMainForm form;
    test::WritePrintForm(File("A.FOM"),
                         {.shown = "A", .password = row.password, .passwordPrinting = row.passwordPrinting});
    SetRunMode(row.runMode);
    // One prompt serves all rows, so its count must start from zero each time.
    prompt->shown = 0;
    prompt->entry = row.entry;
    // The form is local to the loop body, so the pointer has to be set anew for each row.
    prompt->form = &form;
    test::SyslogCatcher log(home.folder() + "syslog.sock");
    if (row.runMode == rmService) {
      ASSERT_TRUE(OpenEventLog(""));
    }
    EXPECT_EQ(form.LoadForm(File("A.FOM"), row.options), row.loaded);
    EXPECT_EQ(prompt->shown > 0, row.asked);
    if (row.asked) {
      EXPECT_EQ(prompt->stateWhileAsked, uiLoading);
    }
    // The state must come back to ready after a refused load as well, not just after a successful
    // one.
    EXPECT_EQ(form.FUIState, uiReady);
    if (row.runMode == rmService) {
      std::string entry = log.Receive();
      while (!entry.empty() && entry.find("Password Required for This Form") == std::string::npos)
        entry = log.Receive();
      EXPECT_NE(entry, "") << "the refusal is logged";
    }
    // Closed while this row's catcher still exists, since the next row makes a new one on the same
    // socket path.
    CloseEventLog();
  }
}

TEST_F(FormLoadingTest, AStoredPrinterThatIsNotInstalledLeavesTheDefault) {
  TMainForm form;
  test::WritePrintForm(File("A.FOM"), {.shown = "A", .printer = "No Such Printer 4711"});
  ASSERT_TRUE(form.LoadForm(File("A.FOM"), lfoSelectPrinter | lfoForPrinting));
  // The name of the missing printer is emptied instead of being kept, and the load still succeeds.
  EXPECT_EQ(form.DgrmDesignLayer->GetPrinterProperties().GetValue("Name").AsString(), "");
  EXPECT_EQ(Printer().Printers()[std::size_t(Printer().PrinterIndex())], Printer().DefaultPrinterName());
}

// The file can be read but is too short. The load has to answer false and must not leave the
// window in its loading state.
TEST_F(FormLoadingTest, AFileOfTenBytesIsNoForm) {
  TMainForm form;
  home.write("SHORT.FOM", "0123456789");
  EXPECT_FALSE(form.LoadForm(File("SHORT.FOM"), lfoForPrinting));
  EXPECT_EQ(form.FUIState, uiReady);
}

// A new job is needed when the printer or the copies differ, or AlwaysUpdate is set. An open job
// with 0 copies is not compared by copies, so a form with 2 continues it.
TEST_F(FormLoadingTest, EachFormContinuesTheOpenJobOrNeedsANewOne) {
  struct Row {
    const char* label;
    int mode;
    const char* jobDevice;  // the open job's printer
    int jobCopies;          // its copies (0: none told)
    int copies;             // the form's copies
    bool alwaysUpdate;
    bool newJob;
  } rows[] = {
      {"first form of a run", 0, "PDF File", 1, 1, false, true},
      {"same printer in other letter case", 1, "pdf file", 1, 1, false, false},
      {"another printer", 1, "office", 1, 1, false, true},
      {"other copies", 1, "PDF File", 1, 2, false, true},
      {"open job without copies", 1, "PDF File", 0, 2, false, false},
      {"AlwaysUpdate", 1, "PDF File", 1, 1, true, true},
      {"duplex back form ignores AlwaysUpdate", 2, "PDF File", 1, 1, true, false},
  };
  // One form serves all rows. The open job is imitated by setting its fields directly, so nothing
  // is printed.
  TMainForm form;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    test::WritePrintForm(File("A.FOM"),
                         {.shown = "A", .printer = "PDF File", .copies = row.copies, .alwaysUpdate = row.alwaysUpdate});
    form.FPrinterProps->SetValue("Name", "PDF File");
    form.FPrinterProps->SetValue("Copies", row.copies);
    form.FJobDevice = row.jobDevice;
    form.FJobCopies = row.jobCopies;
    // Cleared so that a true value below can come only from this BeginFormPrinting call.
    form.FNewJobNeeded = false;
    ASSERT_TRUE(form.BeginFormPrinting(File("A.FOM"), false, row.mode, {}, 0, false));
    EXPECT_EQ(form.FNewJobNeeded, row.newJob);
    EXPECT_EQ(form.FFormFileName, File("A.FOM"));
  }
}

}  // namespace
}  // namespace plenor
