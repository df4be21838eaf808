/*
 * Builds the application core, TMainForm, in the run modes designer, service and monitor and
 * checks its start values, the texts it receives, its timers, script events, machine settings and
 * font folder. Run mode, global settings, the file to open and the service host belong to the
 * whole process, so a test sets what it needs before it builds a form, and the fixture puts the
 * rest back. Tests then call the form's handlers directly or go through a real sender, spooler or
 * script engine, and read the result from the form's fields. Where a spooler takes part it is
 * built before the form, and the two work together without a call here that links them.
 */
#include "printrun/main_form.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/diagram_block.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/text_layer.h"
#include "foundation/app_messenger.h"
#include "foundation/event_log_utils.h"
#include "foundation/main_program.h"
#include "foundation/plenor_global.h"
#include "foundation/printer_mgr.h"
#include "foundation/registry_settings.h"
#include "foundation/run_mode.h"
#include "foundation/service_host.h"
#include "platform/app/application.h"
#include "platform/files/files.h"
#include "platform/messenger/messenger.h"
#include "platform/paths/paths.h"
#include "platform/printers/no_scheduler.h"
#include "platform/printers/printer.h"
#include "platform/rtl/sysutils.h"
#include "printrun/form_spooler.h"
#include "script/plenor_basic.h"
#include "support/form_classes.h"
#include "support/qt_app_test.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// Held as a std::string so that a test can append a section with +, as in kRoot + "\\Settings".
const std::string kRoot = kPlenorRegistryKey;

// Forms and spoolers are locals of the test bodies, so they are already destroyed when TearDown
// resets the process-wide state they work with.
class MainFormTest : public test::QtAppTest<QCoreApplication, test::TempHomeTest> {
 protected:
  // googletest calls just this most derived static function, so the base's version has to be
  // called by hand. The parameterized fixtures below inherit it, and it runs once for each of
  // their suites.
  static void SetUpTestSuite() {
    QtAppTest::SetUpTestSuite();
    test::RegisterFormClasses();
  }
  void SetUp() override { ResetGlobalSettings(); }
  // Runs after a failed assertion too, so a test that stops halfway does not leave its mode, file
  // name or service parameters to the next one. Tests that set no run mode rely on rmDesigner from
  // here.
  void TearDown() override {
    FileToOpen().clear();
    ResetServiceHost();
    SetRunMode(rmDesigner);
  }
  // The process as the main program starts it: its run mode and the
  // parameters of its command line.
  static void StartAs(std::uint8_t mode, const std::vector<std::string>& params) {
    // Call this before building the spooler and the form. The parameters matter as much as the
    // mode: with an empty list WMCopyData ignores even the words it knows, as the
    // "without_parameters" rows further down show.
    SetRunMode(mode);
    TDorvServiceInfo info;
    info.DisplayName = kServiceDisplayName;
    InitServiceApplication(info, params);
  }
};

// Reads log entries until one contains every part; false when none comes.
bool ReceiveEntryWith(test::SyslogCatcher& log, std::initializer_list<std::string> parts) {
  // An empty entry means that nothing more came and ends the search. Entries that do not match are
  // used up on the way, so a second search in the same log sees just what followed the first hit.
  for (std::string entry = log.Receive(); !entry.empty(); entry = log.Receive()) {
    bool all = true;
    // The parts may stand in any order but must all be in the same entry; parts spread over two
    // entries do not count.
    for (const std::string& part : parts) all = all && entry.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

// --- the core per run mode

struct RunModeCase {
  const char* label;
  std::uint8_t mode;
  // Checked twice: as the form's caption and as the name under which other processes find its
  // receiver.
  const char* caption;
  // Start of the font folder's name; the rest differs from one folder to the next, so the test
  // compares just this prefix.
  const char* fontPrefix;
  bool firstShow;
};

class MainFormRunModeTest : public MainFormTest, public ::testing::WithParamInterface<RunModeCase> {};

TEST_P(MainFormRunModeTest, CreatesTheCoreWithItsStartValues) {
  const RunModeCase& c = GetParam();
  // SetUp has just reset these settings, so without values set here the checks below would pass
  // even if creation left both alone.
  GlobalSettings().ReplaceChars = "abc";
  GlobalSettings().ReplaceCount = 3;
  SetRunMode(c.mode);
  TMainForm form;

  EXPECT_EQ(form.Caption(), c.caption);
  // Creation begins in uiCreating; reaching uiReady shows that it ran to its end.
  EXPECT_EQ(form.FUIState, uiReady);
  EXPECT_EQ(GlobalSettings().ReplaceChars, "");
  EXPECT_EQ(GlobalSettings().ReplaceCount, 0);
  EXPECT_EQ(form.FFormFileName, "UNTITLED.FOM");
  EXPECT_FALSE(form.FModified);
  EXPECT_EQ(form.FActiveLayer, form.DgrmDesignLayer.get());
  EXPECT_EQ(form.FFirstShow, c.firstShow);
  // The value for a machine without a MaxTrack entry; ReadsTheMachineValuesInEveryRunMode shows
  // that the registry replaces it.
  EXPECT_EQ(form.FMaxTrack, 100);
  EXPECT_TRUE(form.FClearTrackArray);
  EXPECT_EQ(form.FScriptWaitLimit, 300);
  EXPECT_TRUE(form.FInteractivePrint);
  EXPECT_EQ(form.FStartPage, 0);
  EXPECT_EQ(form.FEndPage, 0);
  for (bool flag : {form.FPrinting, form.FPreviewing, form.FCancelled, form.FScriptPending, form.FShowProgress}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(form.FPendingFieldKind, 0);
  EXPECT_TRUE(form.FControlFileName.empty());
  EXPECT_FALSE(form.FProgramFolder.empty());
  // The folder keeps its trailing slash, so a file name can be appended to it directly.
  EXPECT_EQ(form.FProgramFolder.back(), '/');
  EXPECT_NE(form.FPrinterProps, nullptr);
  EXPECT_NE(form.FAttachmentProps, nullptr);

  // A private folder of this process for the fonts of font packages.
  const fs::path fontFolder = FsPath(ExcludeTrailingPathDelimiter(form.FFontFolder));
  EXPECT_TRUE(fs::is_directory(fontFolder));
  // The trailing delimiter has to be gone for this check: the parent_path of "/tmp/a/" is "/tmp/a"
  // itself, and its filename is empty, so both this comparison and the prefix check would fail.
  EXPECT_EQ(fontFolder.parent_path(), FsPath(ExcludeTrailingPathDelimiter(ProcessTempFolder())));
  EXPECT_TRUE(fontFolder.filename().string().starts_with(c.fontPrefix)) << fontFolder;

  // The engines with their events; in the service messages go to the log.
  ASSERT_NE(form.FDeviceEngine, nullptr);
  ASSERT_NE(form.FPageEngine, nullptr);
  EXPECT_NE(form.FDeviceEngine.get(), form.FPageEngine.get());
  for (TPlenorBasic* engine : {form.FDeviceEngine.get(), form.FPageEngine.get()}) {
    EXPECT_TRUE(engine->OnStart && engine->OnError && engine->OnCancel && engine->OnEnd);
    // The two settings are opposites: in the service a handler takes the messages and MessagesOn
    // is false, in the other modes there is no handler and MessagesOn is true.
    // InTheServiceEngineMessagesGoToTheEventLog follows a message through that handler.
    EXPECT_EQ(static_cast<bool>(engine->OnMessage), c.mode == rmService);
    EXPECT_EQ(engine->MessagesOn(), c.mode != rmService);
  }

  // The timers, each stopped until the print run or the designer starts it.
  EXPECT_EQ(form.RefreshTimer().Interval(), 500);
  EXPECT_EQ(form.StartScriptTimer().Interval(), 1000);
  EXPECT_EQ(form.RefreshFocusedControlTimer().Interval(), 100);
  EXPECT_FALSE(form.RefreshTimer().Enabled());
  EXPECT_FALSE(form.StartScriptTimer().Enabled());
  EXPECT_FALSE(form.RefreshFocusedControlTimer().Enabled());

  // The receiver carries the caption.
  ASSERT_NE(form.Receiver(), nullptr);
  // A sender addresses the core by window class and caption, so the lookup has to lead to this
  // form's own receiver. A changed caption would cut off the processes that look for the old one.
  EXPECT_EQ(FindMessengerWindow(kMainFormClass, c.caption), form.Receiver()->Handle());
}

// The layers do not depend on the run mode: the same expectations hold for the three rows, and the
// service, too, gets a complete empty form.
TEST_P(MainFormRunModeTest, SetsUpBothLayers) {
  SetRunMode(GetParam().mode);
  TMainForm form;
  TPlDiagDesigner& design = *form.DgrmDesignLayer;
  EXPECT_FLOAT_EQ(design.PageWidth(), 8.5f);
  EXPECT_FLOAT_EQ(design.PageHeight(), 11.0f);
  for (float margin : {design.LeftMargin, design.TopMargin, design.RightMargin, design.BottomMargin}) {
    EXPECT_FLOAT_EQ(margin, 0.5f);
  }
  for (const TDiagramRuler* ruler : {&design.TopRuler, &design.LeftRuler}) {
    EXPECT_EQ(ruler->Units(), unInch);
    EXPECT_EQ(ruler->Divisions(), 8);
  }
  EXPECT_DOUBLE_EQ(design.SnapGrid.SizeX(), 12);
  EXPECT_DOUBLE_EQ(design.SnapGrid.SizeY(), 12);
  // The design layer has a grid size but its grid is off, while the text layer's grid below is on,
  // visible and tied to the ruler.
  EXPECT_FALSE(design.SnapGrid.Active());
  EXPECT_EQ(design.GetZoom(), 100);
  EXPECT_TRUE(design.UseLocalClipboard);
  EXPECT_TRUE(design.IgnoreScreenDPI);
  // The empty form of NewForm: its hidden property blocks exist.
  EXPECT_NE(design.FormProperties(), nullptr);
  EXPECT_NE(design.PrinterProperties(), nullptr);
  EXPECT_NE(design.AttachmentProperties(), nullptr);

  TPlDiagTextLayer& text = *form.DgrmTextLayer;
  EXPECT_TRUE(text.SnapGrid.Active());
  EXPECT_TRUE(text.SnapGrid.Visible());
  EXPECT_TRUE(text.SnapGrid.SnapToRuler());
  EXPECT_FALSE(text.DrawPageBorder);
  EXPECT_EQ(text.Font().Name(), "Courier New");
  EXPECT_EQ(text.LanguageType(), ltDefault);
  EXPECT_EQ(text.LinesPerPage(), 66);
  EXPECT_EQ(text.PageBreakMode(), tpBoth);
}

// Both TEST_P bodies run with each row, which makes six tests. The lambda puts the label into the
// test name, as in SetsUpBothLayers/designer, so a label must be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Modes, MainFormRunModeTest,
                         ::testing::Values(RunModeCase{"designer", rmDesigner, "Plenor12 Designer", "plndfont", true},
                                           RunModeCase{"service", rmService, "Plenor Service", "plnfont", false},
                                           RunModeCase{"monitor", rmMonitor, "[Spooler] Plenor12 Designer", "plnfont",
                                                       false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MainFormTest, InTheServiceEngineMessagesGoToTheEventLog) {
  // The catcher stands before the log is opened, so that no entry written from then on can miss
  // it.
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog("PlenorQEN"));
  SetRunMode(rmService);
  {
    // The inner block destroys the form before CloseEventLog, so the log stays open for as long as
    // the form and its engines can write to it.
    TMainForm form;
    form.FDeviceEngine->SetScriptText("PRINT \"From the device script\"", true, false);
    EXPECT_TRUE(form.FDeviceEngine->Run());
  }
  CloseEventLog();
  // The leading ": " ties the match to the start of the message, right after the entry's own
  // prefix.
  EXPECT_TRUE(ReceiveEntryWith(log, {": From the device script"}));
}

TEST_F(MainFormTest, InTheServiceTimersRunDuringALongScript) {
  SetRunMode(rmService);
  TMainForm form;
  TTimer cancel;
  // An interval of 0 is due at once but fires only when events are processed. Nothing in this test
  // does that except the script run, so a cancelled run proves that the running script lets timers
  // through.
  cancel.SetInterval(0);
  cancel.OnTimer = [&] {
    // Stops the timer first; with an interval of 0 it would otherwise come due again at each turn
    // of the event loop.
    cancel.SetEnabled(false);
    form.CancelPrinting();
  };
  cancel.SetEnabled(true);
  form.FDeviceEngine->SetScriptText("for i = 1 to 1000000\nendfor", true, false);
  // The return value is left unchecked, because the run is meant to be broken off; the two checks
  // below tell how it ended.
  form.FDeviceEngine->Run();
  EXPECT_TRUE(form.FCancelled);
  // 1000000 has seven characters, so a shorter text means that the loop variable had not reached
  // its last value when the cancel came.
  EXPECT_LT(form.FDeviceEngine->GetVariable("i").AsText().size(), 7u) << "stopped before the end";
}

// --- the received texts

struct CopyDataCase {
  const char* label;
  std::uint8_t mode;
  // Whether the process was started with a command line parameter; without one the core acts on no
  // text.
  bool withParameters;
  const char* text;
  const char* opened;  // nullptr: nothing opened
  // Whether the spooler must have received the command "SHUTDOWN".
  bool toSpooler;
};

class MainFormCopyDataTest : public MainFormTest, public ::testing::WithParamInterface<CopyDataCase> {};

// Calls WMCopyData itself, without a socket, so the table tests the reading of the text alone.
// TheReceiverHandsTextsToTheCore covers the way through the receiver.
TEST_P(MainFormCopyDataTest, ActsOnTheKnownCommandWords) {
  const CopyDataCase& c = GetParam();
  StartAs(c.mode, c.withParameters ? std::vector<std::string>{c.mode == rmService ? "service" : "EDIT"}
                                   : std::vector<std::string>{});
  // Present in the designer and monitor rows too, so that an empty command list there means the
  // core held the text back and not that nobody could take it.
  TFormSpooler spooler(kServiceDisplayName);
  TMainForm form;
  form.WMCopyData(c.text);
  std::vector<std::string> opened;
  // The null check comes first because a std::string must not be made from a null pointer; a null
  // row expects an empty list.
  if (c.opened != nullptr) opened.emplace_back(c.opened);
  EXPECT_EQ(form.OpenedFormFiles(), opened);
  // The spooler gets the word in upper case whatever the sender wrote: the row with "shutdown"
  // expects "SHUTDOWN" as well.
  EXPECT_EQ(spooler.ExecutedCommands(),
            c.toSpooler ? std::vector<std::string>{"SHUTDOWN"} : std::vector<std::string>{});
}

// The text is split at its first blank, and the word's case does not matter. "-o /f/my form.fom"
// gives the word "-o" and the name "/f/my form.fom", whose own blank is kept. "-o/f/a.fom" has no
// blank, so the whole text is one unknown word, and "-o   " has no name left once the blanks are
// gone. Opening works in the service too, while SHUTDOWN acts there alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, MainFormCopyDataTest,
    ::testing::Values(CopyDataCase{"open", rmDesigner, true, "-o f.fom", "f.fom", false},
                      CopyDataCase{"open_upper_case", rmDesigner, true, "-O f.fom", "f.fom", false},
                      CopyDataCase{"open_blank_in_name", rmDesigner, true, "-o /f/my form.fom", "/f/my form.fom",
                                   false},
                      CopyDataCase{"open_in_the_service", rmService, true, "-o f.fom", "f.fom", false},
                      CopyDataCase{"open_without_parameters", rmDesigner, false, "-o f.fom", nullptr, false},
                      CopyDataCase{"no_file", rmDesigner, true, "-o", nullptr, false},
                      CopyDataCase{"only_blanks", rmDesigner, true, "-o   ", nullptr, false},
                      CopyDataCase{"glued", rmDesigner, true, "-o/f/a.fom", nullptr, false},
                      CopyDataCase{"other_word", rmDesigner, true, "open /f/a.fom", nullptr, false},
                      CopyDataCase{"empty", rmDesigner, true, "", nullptr, false},
                      CopyDataCase{"shutdown_in_the_designer", rmDesigner, true, "SHUTDOWN", nullptr, false},
                      CopyDataCase{"shutdown_in_the_monitor", rmMonitor, true, "SHUTDOWN", nullptr, false},
                      CopyDataCase{"shutdown_in_the_service", rmService, true, "SHUTDOWN", nullptr, true},
                      CopyDataCase{"shutdown_lower_case", rmService, true, "shutdown", nullptr, true},
                      CopyDataCase{"shutdown_without_parameters", rmService, false, "SHUTDOWN", nullptr, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The caption in the call must be the service's own, since that is how the receiver is found. The
// command has arrived when the send returns, so no events need to be processed before the check.
TEST_F(MainFormTest, TheReceiverHandsTextsToTheCore) {
  StartAs(rmService, {"service"});
  TFormSpooler spooler(kServiceDisplayName);
  TMainForm form;
  EXPECT_TRUE(SendTextToWindow(kMainFormClass, "Plenor Service", "SHUTDOWN"));
  EXPECT_EQ(spooler.ExecutedCommands(), std::vector<std::string>{"SHUTDOWN"});
}

// The exception of the spooler's handler must not leave WMCopyData. The command still appears
// among the executed ones, so it is recorded whether or not the handler succeeds.
TEST_F(MainFormTest, AFailingSpoolerCommandIsSwallowed) {
  StartAs(rmService, {"service"});
  TFormSpooler spooler(kServiceDisplayName);
  spooler.OnSpoolerCommand = [](const std::string&) { throw std::runtime_error("spooler busy"); };
  TMainForm form;
  EXPECT_NO_THROW(form.WMCopyData("SHUTDOWN"));
  EXPECT_EQ(spooler.ExecutedCommands(), std::vector<std::string>{"SHUTDOWN"});
}

TEST_F(MainFormTest, ASenderOfAnotherUserIsRefusedAndLogged) {
  // Only root may change to another user id, which the child process below has to do.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a sender as another user";
  StartAs(rmDesigner, {"EDIT"});
  TMainForm form;
  ASSERT_NE(form.Receiver(), nullptr);
  // Open the way through the file system, so that only the peer check stands
  // between the other user and the core.
  ::chmod(home.path().c_str(), 0711);
  ::chmod(home.file("run").c_str(), 0711);
  ::chmod(form.Receiver()->SocketPath().c_str(), 0666);
  // Copied before the fork, so the child needs nothing of the form but this string.
  const std::string socket = form.Receiver()->SocketPath();
  // The refusal is reported on stderr in this run mode; capturing starts before the fork so that
  // the report cannot be missed.
  testing::internal::CaptureStderr();
  pid_t child = ::fork();
  if (child == 0) {
    // The user id is given up last: once it is gone, the process may no longer change its groups.
    // Code 20 reports that the change failed. _exit ends the child at once, so it does not run on
    // into the rest of the test with its copy of the form.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(20);
    CopyDataMessage message;
    // The text has 11 characters and three zeros follow, hence 14. The length must be given, since
    // a string made from the literal alone would end at the first zero.
    message.data = std::string("-o /f/a.fom\0\0\0", 14);
    ::_exit(static_cast<int>(SendCopyDataToSocket(socket, message, 3000)));
  }
  int status = 0;
  // The receiver answers from this process's event loop. A blocking waitpid would stop that loop
  // and leave the child without an answer, so the parent polls with WNOHANG and processes events
  // in between.
  while (::waitpid(child, &status, WNOHANG) != child) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  QCoreApplication::processEvents();
  const std::string errors = testing::internal::GetCapturedStderr();
  // WEXITSTATUS has a meaning only for a child that ended by itself, so this must hold before the
  // code is compared.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(SendResult::Refused));
  EXPECT_TRUE(form.OpenedFormFiles().empty());
  EXPECT_NE(errors.find("a text from a process of another user was refused"), std::string::npos) << errors;
}

TEST_F(MainFormTest, TheFileToOpenIsOpenedAtTheDesignersFirstActivationOnly) {
  FileToOpen() = u"/forms/start.fom";
  SetRunMode(rmService);
  {
    TMainForm service;
    // The service's activation neither opens the file nor uses it up: the designer form built
    // afterwards still finds it.
    service.FormActivate();
    EXPECT_TRUE(service.OpenedFormFiles().empty());
  }
  SetRunMode(rmDesigner);
  TMainForm form;
  EXPECT_TRUE(form.OpenedFormFiles().empty());
  form.FormActivate();
  // The second activation must add nothing, so the list below holds the name once.
  form.FormActivate();
  EXPECT_EQ(form.OpenedFormFiles(), std::vector<std::string>{"/forms/start.fom"});
}

// --- shared helpers

TEST_F(MainFormTest, TheFormNameReachesTheDeviceEngineOnlyOutsideAPrintRun) {
  TMainForm form;
  form.SetCurrentFormName("/forms/a.fom");
  EXPECT_EQ(form.FFormFileName, "/forms/a.fom");
  EXPECT_EQ(form.FPageEngine->FormFileName(), "/forms/a.fom");
  EXPECT_EQ(form.FDeviceEngine->FormFileName(), "/forms/a.fom");
  // Set by hand in place of a real run. From here on a new name reaches the page engine only, and
  // the device engine keeps the name that was current before.
  form.FPrinting = true;
  form.SetCurrentFormName("/forms/b.fom");
  EXPECT_EQ(form.FPageEngine->FormFileName(), "/forms/b.fom");
  EXPECT_EQ(form.FDeviceEngine->FormFileName(), "/forms/a.fom");
}

TEST_F(MainFormTest, MoveSizeBlockByCommandTakesRulerUnits) {
  TMainForm form;
  TPlDiagDesigner& canvas = *form.DgrmDesignLayer;
  // Distances are measured from the pixel of the point 0,0, so the check does not depend on where
  // the canvas puts its origin: 1.5 inches are 1.5 * 96 = 144 pixels and 2 inches are 192.
  const TPoint origin = canvas.UnitsToPixelsPoint({0, 0});
  const TPoint target = canvas.UnitsToPixelsPoint({1.5, 2});
  // The design layer's rulers are in inches at 96 pixels per inch.
  ASSERT_EQ(target.x - origin.x, 144);
  ASSERT_EQ(target.y - origin.y, 192);
  struct Case {
    const char* command;
    TRect expected;
  };
  const TRect start{10, 20, 60, 50};
  // The start block is 50 wide and 30 high. "M" puts its top left corner at the target and keeps
  // that size; "S" keeps the corner at 10,20 and takes the target as width and height. With the
  // origin at 0,0, "S" therefore ends at 154,212. Case does not matter, and an unknown command
  // leaves the block as it is.
  const Case cases[] = {
      {"M", {target.x, target.y, target.x + 50, target.y + 30}},
      {"m", {target.x, target.y, target.x + 50, target.y + 30}},
      {"S", {10, 20, 10 + target.x, 20 + target.y}},
      {"s", {10, 20, 10 + target.x, 20 + target.y}},
      {"X", start},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // A new block for each case, so that one command's result is not the next one's start.
    auto* block = canvas.CreateDControl<TDiagramBlock>();
    canvas.AddDControl(block);
    block->SetBoundsRect(start);
    form.MoveSizeBlockByCommand(canvas, *block, c.command, 1.5, 2);
    EXPECT_EQ(block->BoundsRect(), c.expected);
  }
}

TEST_F(MainFormTest, NewFormAfterCreationLeavesTheWindowReady) {
  TMainForm form;
  // Name, modified flag and cover page are all set to something else first, so each check below
  // shows that NewForm resets it.
  form.SetCurrentFormName("/forms/a.fom");
  form.SetModified(true);
  form.FFaxCoverPage = "cover";
  form.NewForm();
  EXPECT_EQ(form.FUIState, uiReady);
  EXPECT_EQ(form.FFormFileName, "UNTITLED.FOM");
  EXPECT_FALSE(form.FModified);
  EXPECT_TRUE(form.FFaxCoverPage.empty());
  ASSERT_NE(form.DgrmDesignLayer->PrinterProperties(), nullptr);
  EXPECT_EQ(form.DgrmDesignLayer->PrinterProperties()->GetValue("TextOnly").AsBoolean(), false);
  EXPECT_EQ(form.DgrmDesignLayer->PrinterProperties()->GetValue("AlwaysUpdate").AsBoolean(), false);
}

// Only the built-in printer is listed: no scheduler answers.
class MainFormPrinterTest : public MainFormTest {
 protected:
  // The base's SetUp must be called here, since this override replaces it. The reload then drops a
  // printer list read earlier in the process.
  void SetUp() override {
    MainFormTest::SetUp();
    ReloadPrinterSettings();
  }
  // A member is built with the fixture, before SetUp runs, so the reload there already finds no
  // scheduler. It follows the base class, whose home folder supplies its path.
  test::NoScheduler noScheduler{home.file("no-scheduler.sock")};
};

TEST_F(MainFormPrinterTest, NewFormTakesTheCurrentPrintersSettings) {
  TMainForm form;
  // The form clears its blocks: each look goes through the layer.
  auto value = [&form](const char* name) { return form.DgrmDesignLayer->GetPrinterProperties().GetValue(name); };
  // Creation's empty form already holds the printer as it was then.
  EXPECT_EQ(value("Name").AsString(), kPdfFilePrinter);
  EXPECT_EQ(value("Copies").AsInteger(), 1);
  EXPECT_EQ(value("Orientation").AsInteger(), 0);

  // A name that NewForm has to overwrite; without it the name check below would pass on the value
  // left from creation.
  form.DgrmDesignLayer->GetPrinterProperties().SetValue("Name", "Old Printer");
  // These calls change the current printer and not the form, which takes the new values over only
  // when NewForm runs.
  ASSERT_TRUE(PrinterSettings().SetCopies(3));
  ASSERT_TRUE(PrinterSettings().SetLandscape(true));
  form.NewForm();
  EXPECT_EQ(value("Name").AsString(), kPdfFilePrinter);
  EXPECT_EQ(value("Copies").AsInteger(), 3);
  EXPECT_EQ(value("Orientation").AsInteger(), 1);
  EXPECT_EQ(value("PpiX").AsInteger(), 600);
  EXPECT_GT(form.DgrmDesignLayer->GetPrinterProperties().Binary().Size(), 0);
  // The form's own switches keep their new-form values.
  EXPECT_FALSE(value("TextOnly").AsBoolean());
  EXPECT_FALSE(value("AlwaysUpdate").AsBoolean());
}

// --- print run and script events

TEST_F(MainFormTest, CancelPrintingStopsTheRunAndTheDeviceScriptWait) {
  TMainForm form;
  // Started by hand in place of the wait for a device script. CancelPrinting has to stop it as
  // well, or the script would still start after the cancel.
  form.StartScriptTimer().SetEnabled(true);
  form.CancelPrinting();
  EXPECT_TRUE(form.FCancelled);
  EXPECT_FALSE(form.StartScriptTimer().Enabled());
}

TEST_F(MainFormTest, StoppingTheSpoolerCancelsTheRunInProgress) {
  StartAs(rmService, {"service"});
  TFormSpooler spooler(kServiceDisplayName);
  TMainForm form;
  form.StartScriptTimer().SetEnabled(true);
  // The form is not called here: stopping the spooler reaches it by itself and has the same two
  // effects as CancelPrinting.
  spooler.StopSpooling();
  EXPECT_TRUE(form.FCancelled);
  EXPECT_FALSE(form.StartScriptTimer().Enabled());
}

TEST_F(MainFormTest, ScriptEventsCancelTheRun) {
  SetRunMode(rmService);
  test::SyslogCatcher log(home.folder() + "syslog.sock");
  ASSERT_TRUE(OpenEventLog("PlenorQEN"));
  TMainForm form;
  form.StartScriptTimer().SetEnabled(true);
  form.ScriptCancel(*form.FPageEngine);
  EXPECT_TRUE(form.FCancelled);
  EXPECT_FALSE(form.StartScriptTimer().Enabled());
  // The cancel is also left in the page engine as a variable, under the name a page script uses to
  // ask for one.
  EXPECT_EQ(form.FPageEngine->GetVariable("_CancelPrint").AsText(), "1");

  // Flag and timer are put back, so that the checks after ScriptError show its own effect and not
  // what ScriptCancel left.
  form.FCancelled = false;
  form.StartScriptTimer().SetEnabled(true);
  form.ScriptError(*form.FDeviceEngine, "Main", 3, "Syntax Error");
  EXPECT_TRUE(form.FCancelled);
  EXPECT_FALSE(form.StartScriptTimer().Enabled());
  CloseEventLog();
  // Module, line and message must stand in one entry, so that a reader of the log can match them
  // to each other.
  EXPECT_TRUE(ReceiveEntryWith(log, {"Module: Main", "LineNo: 3", "Message: Syntax Error"}));
}

TEST_F(MainFormTest, TheDeviceScriptSeesTheJobAtItsStart) {
  TMainForm form;
  // The page total comes from FEndPage and the job's numbers from FJobInfo. Both ends count, so
  // pages 3 to 7 give a job total of 7 - 3 + 1 = 5.
  form.FEndPage = 9;
  form.FJobInfo.FirstPage = 3;
  form.FJobInfo.LastPage = 7;
  form.FFaxCoverPage = "cover.txt";
  form.ScriptStart(*form.FDeviceEngine);
  EXPECT_EQ(form.FDeviceEngine->GetVariable("_PageTotal").AsText(), "9");
  EXPECT_EQ(form.FDeviceEngine->GetVariable("_JobTotal").AsText(), "5");
  EXPECT_EQ(form.FDeviceEngine->GetVariable("_JobStart").AsText(), "3");
  EXPECT_EQ(form.FDeviceEngine->GetVariable("_JobEnd").AsText(), "7");
  EXPECT_EQ(form.FDeviceEngine->GetVariable("_FaxCoverPage").AsText(), "cover.txt");
  form.FScriptPending = true;
  // The end of the device script clears the pending flag.
  form.ScriptEnd(*form.FDeviceEngine);
  EXPECT_FALSE(form.FScriptPending);
}

// --- timers

class RecordingObserver : public TMainFormObserver {
 public:
  void FormNameChanged(const std::string& name) override { calls.push_back("name " + name); }
  void RefreshPageControls() override { calls.emplace_back("page controls"); }
  void RefreshFocusedObject() override { calls.emplace_back("focused object"); }
  void ScriptEnded() override { calls.emplace_back("script ended"); }
  // The calls in the order they came, so a test can compare order and number as well as kind.
  std::vector<std::string> calls;
};

TEST_F(MainFormTest, EachTimerStopsItselfInItsHandler) {
  TMainForm form;
  RecordingObserver observer;
  form.SetObserver(&observer);
  struct Case {
    const char* label;
    // A reference to the form's own timer, so Enabled() below tells the state after the handler
    // ran.
    TTimer& timer;
    void (TMainForm::*handler)();
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"Refresh", form.RefreshTimer(), &TMainForm::TimrRefreshTimer, {"page controls"}},
      {"StartScript", form.StartScriptTimer(), &TMainForm::TimrStartScriptTimer, {}},
      {"RefreshFocusedControl",
       form.RefreshFocusedControlTimer(),
       &TMainForm::TimrListMainEvents3Timer,
       {"focused object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    observer.calls.clear();
    // The handler is called directly after the restart, so the test neither waits for the interval
    // nor depends on it. It must switch the timer off itself, or it would run again after each
    // interval.
    TMainForm::RestartTimer(c.timer);
    EXPECT_TRUE(c.timer.Enabled());
    (form.*c.handler)();
    EXPECT_FALSE(c.timer.Enabled());
    EXPECT_EQ(observer.calls, c.calls);
  }
  observer.calls.clear();
  form.SetCurrentFormName("/forms/a.fom");
  form.ScriptEnd(*form.FPageEngine);
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"name /forms/a.fom", "script ended"}));
}

// --- settings of the machine

TEST(FontSpecsValueTest, ReplacesOnlyTheGivenParts) {
  struct Case {
    const char* value;
    const char* name;
    int size;
  };
  // The text before the first comma is the name and all the rest is the size, both trimmed. An
  // empty part keeps the value passed in, so ",12" leaves "Courier New". A size that is no number
  // gives 0 and not the old 11: in "Arial,12,b" the rest is "12,b", which is none.
  const Case cases[] = {
      {"Arial", "Arial", 11},
      {",12", "Courier New", 12},
      {" Arial , 14 ", "Arial", 14},
      {" , ", "Courier New", 11},
      {"Arial,x", "Arial", 0},
      {"Arial,12,b", "Arial", 0},
      {"Courier MonoThai,", "Courier MonoThai", 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::string name = "Courier New";
    int size = 11;
    ApplyFontSpecsValue(c.value, name, size);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(size, c.size);
  }
}

TEST_F(MainFormTest, ReadsTheMachineValuesInEveryRunMode) {
  RegWriteString(kRoot + "\\DDE", "Schedule", "1", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\DDE", "ScheduleTime", "21:30:00", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\Barcode", "EANOrigin", "40", HKEY_LOCAL_MACHINE);
  RegWriteInteger(kRoot + "\\Control Chars", "Bold", 20, HKEY_LOCAL_MACHINE);
  RegWriteInteger(kRoot + "\\Settings", "MaxTrack", 250, HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\Settings", "ClearTrackArray", "0", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\FontSpecs", "Default", "Arial", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\FontSpecs", "Thai", ",14", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\SendTo Devices", "Mail", "mail.zcr", HKEY_LOCAL_MACHINE);
  RegWriteString(kRoot + "\\SendTo Devices", "Archive", "archive.zcr", HKEY_LOCAL_MACHINE);
  for (std::uint8_t mode : {rmDesigner, rmService, rmMonitor}) {
    SCOPED_TRACE(int(mode));
    // The settings belong to the process, so they are emptied before each mode; otherwise the
    // second and third pass could succeed on what the first one read.
    MainWindowMachineSettings() = {};
    SetRunMode(mode);
    TMainForm form;
    const TMainWindowMachineSettings& machine = MainWindowMachineSettings();
    EXPECT_TRUE(machine.Schedule);
    EXPECT_EQ(machine.ScheduleTime, "21:30:00");
    EXPECT_EQ(machine.EANOrigin, "40");
    EXPECT_EQ(machine.UPCNumSys, "0");
    EXPECT_EQ(machine.Bold, 20);
    EXPECT_EQ(machine.Italic, 17);
    EXPECT_EQ(machine.Underline, 18);
    EXPECT_EQ(form.FMaxTrack, 250);
    EXPECT_FALSE(form.FClearTrackArray);
    // "Arial" has no size part, so 11 stays, and ",14" for Thai has no name, so "Courier MonoThai"
    // stays.
    EXPECT_EQ(form.DgrmTextLayer->LanguageFonts(ltDefault).Name, "Arial");
    EXPECT_EQ(form.DgrmTextLayer->LanguageFonts(ltDefault).Size, 11);
    EXPECT_EQ(form.DgrmTextLayer->LanguageFonts(ltThai).Name, "Courier MonoThai");
    EXPECT_EQ(form.DgrmTextLayer->LanguageFonts(ltThai).Size, 14);
    EXPECT_EQ(form.FSendToDevices.Count(), 2);
    EXPECT_EQ(form.FSendToDevices.Values("Mail"), "mail.zcr");
    EXPECT_EQ(form.FSendToDevices.Values("Archive"), "archive.zcr");
  }
}

TEST_F(MainFormTest, TheServiceWritesNoMachineValue) {
  RegWriteString(kRoot + "\\FontSpecs", "Default", "Arial", HKEY_LOCAL_MACHINE);
  const fs::path machine = home.file("registry/machine.reg");
  // Content and time are both compared: rewriting the file with the same values would pass the
  // first check and fail the second.
  const std::string before = test::ReadFile(machine);
  const auto stamp = fs::last_write_time(machine);
  SetRunMode(rmService);
  {
    // Destroyed before the comparison, so a write at the end of the form's life would show up too.
    TMainForm form;
    EXPECT_EQ(form.FUIState, uiReady);
  }
  EXPECT_EQ(test::ReadFile(machine), before);
  EXPECT_EQ(fs::last_write_time(machine), stamp);
}

TEST_F(MainFormTest, AttachedScriptsOfInstalledPrintersAreLoaded) {
  // An entry reads printer, script, flag, pause. Of the five below three are kept: the one with an
  // empty name and "Gone Printer" are dropped, while names that merely contain "PDF File" stay.
  // "Printer30" is found although the numbers before it have gaps.
  const std::string section = kRoot + "\\Attached Scripts";
  RegWriteString(section, "Printer0", "PDF File,/scripts/Fax.zcr,,5", HKEY_LOCAL_MACHINE);
  RegWriteString(section, "Printer1", "Gone Printer,gone.zcr,TRUE,1", HKEY_LOCAL_MACHINE);
  RegWriteString(section, "Printer2", ",,FALSE,", HKEY_LOCAL_MACHINE);
  RegWriteString(section, "Printer3", " WinFax PDF File , w.zcr", HKEY_LOCAL_MACHINE);
  RegWriteString(section, "Printer30", "My PDF File,x.zcr,false,soon", HKEY_LOCAL_MACHINE);
  TMainForm form;
  ASSERT_EQ(form.FAttachedScripts.size(), 3u);
  // The lookup ignores case.
  const TAttachedScript* pdf = form.FindAttachedScript("pdf file");
  ASSERT_NE(pdf, nullptr);
  EXPECT_EQ(pdf->Script, "/scripts/Fax.zcr");
  EXPECT_EQ(pdf->AutoFlag, "FALSE");
  EXPECT_EQ(pdf->Pause, 5);
  const TAttachedScript* fax = form.FindAttachedScript("WINFAX PDF FILE");
  ASSERT_NE(fax, nullptr);
  EXPECT_EQ(fax->Script, "w.zcr");
  // Neither this entry nor the one for "PDF File" gives a flag, yet this one ends as TRUE and that
  // one as FALSE. The script's name does not decide it, since that entry's script is Fax.zcr.
  EXPECT_EQ(fax->AutoFlag, "TRUE");
  EXPECT_EQ(fax->Pause, 0);
  const TAttachedScript* mine = form.FindAttachedScript("My PDF File");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->AutoFlag, "FALSE");
  // "soon" is no number, so the pause is 0, the same as for an entry without one.
  EXPECT_EQ(mine->Pause, 0);
  EXPECT_EQ(form.FindAttachedScript("Gone Printer"), nullptr);
}

// --- the font folder

TEST_F(MainFormTest, DestroyingTheCoreRemovesItsFontFolderAndNothingElse) {
  // Another process's font folder beside ours, with a font in it.
  const fs::path other = FsPath(MakePrivateTempFolder(ProcessTempFolder(), "plnfont"));
  // The folder has the same parent and prefix as the form's own, so a removal that went by prefix
  // instead of by the exact path would take this file too.
  test::WriteFile(other / "other.ttf", "font");
  fs::path ours;
  {
    SetRunMode(rmService);
    TMainForm form;
    ours = FsPath(form.FFontFolder);
    test::WriteFile(ours / "unpacked.ttf", "font");
    // A folder inside the folder shows that the removal goes all the way down.
    fs::create_directories(ours / "sub");
    test::WriteFile(ours / "sub" / "deeper.ttf", "font");
  }
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_EQ(test::ReadFile(other / "other.ttf"), "font");
  // Made by the test and not by a form, so the test has to remove it.
  fs::remove_all(other);
}

}  // namespace
}  // namespace plenor
