// The process pass and the command words of the spooler, with the main
// window's core printing to the built-in "PDF File" printer: what each job
// leaves in result.log, the spool folder, "Failed/" and "Output/", how a
// job's end cut short is finished at the next start, and how the command
// file and the text channel steer the spooler.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/app/application.h"
#include "platform/printers/printer.h"
#include "platform/process/process.h"
#include "platform/rtl/sysutils.h"
#include "printrun/form_spooler.h"
#include "printrun/main_form.h"
#include "printrun/queue_names.h"
#include "support/pdf_words.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// One OnMessage call, kept with its type so that a test can tell an error from other messages.
struct Message {
  std::string text;
  TMsgDlgType type;
};

// A test writes its forms and queue files first and then calls Pass(), which builds the spooler on
// first use. What came of it is read back from disk through Printed(), Names() and Log(), and from
// the recorded messages. The tests call the timer handlers themselves instead of waiting for a
// tick.
class FormSpoolerProcessTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    // A negative result means the tool could not be run. The skip leaves SetUp before the form
    // exists, and TearDown still runs, so everything there must cope with null pointers.
    if (RunAndWaitArgv({"pdftotext", "-v"}, 60000) < 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ResetGlobalSettings();
    SetRunMode(rmService);
    for (const char* folder : {"Spooler", "Forms", "Backups", "scripts", "Queue"})
      fs::create_directories(home.file(folder));
    Printer().Reset();
    form = std::make_unique<TMainForm>();
    // The hook looks up onWait at each call, so a test can set, replace or clear it after the form
    // is built.
    form->FPageWait = [this](int) {
      if (onWait) onWait();
    };
  }
  // The spooler's OnMessage writes to messages, a member declared after spooler and so destroyed
  // before it. Resetting the spooler here keeps that target alive for as long as the spooler is.
  // The run mode is global and has to be put back for later tests.
  void TearDown() override {
    spooler.reset();
    form.reset();
    SetRunMode(rmDesigner);
  }

  // The spooler as the service makes it, spooling, detail log as asked.
  TFormSpooler& Spooler(bool detail = false) {
    // Only the first call builds the spooler, so detail has no effect once one exists. The
    // callback is set before the form list is read and spooling starts, so that messages from
    // those steps are recorded too.
    if (!spooler) {
      spooler = std::make_unique<TFormSpooler>("spooler under test");
      spooler->OnMessage = [this](const std::string& text, TMsgDlgType type) { messages.push_back({text, type}); };
      spooler->SetActnDebugOn_Checked(detail);
      spooler->RefreshFormList();
      spooler->StartSpooling();
    }
    return *spooler;
  }
  // Stands for a service restart: the new spooler knows only what the old one left on disk. It is
  // built with the detail log off, and messages recorded earlier stay in the list.
  void Restart() {
    spooler.reset();
    Spooler();
  }
  void Pass() { Spooler().ProcessFileTimerTimer(); }

  void MakeForm(const std::string& file, test::PrintFormSetup setup = {}) {
    // The default text comes from the file name up to its first dot, so "INVOICE2.FOM" shows
    // "FORM-INVOICE2" and a printed page tells which form was used.
    if (setup.shown.empty()) setup.shown = "FORM-" + file.substr(0, file.find('.'));
    setup.printer = kPdfFilePrinter;
    test::WritePrintForm(home.folder() + "Forms/" + file, setup);
  }
  fs::path Spool(const std::string& name) const { return home.file("Spooler") / name; }
  // A queue file of one page whose first line reads `first`.
  std::string Queue(const std::string& form, const std::string& file, const std::string& suffix,
                    const std::string& first = "PAGE-1") const {
    // Queue("INVOICE", "march.txt", "K3Q9ZA") gives "INVOICE!march.txt.~K3Q9ZA": the part before
    // "!" picks the form.
    const std::string name = form + "!" + file + ".~" + suffix;
    test::WriteFile(Spool(name), first + " of the capture\r\n");
    return name;
  }
  // Lists subfolders as well as files, so "Failed" shows up as an entry of the spool folder. The
  // names are sorted because directory iteration has no fixed order, and a missing folder gives
  // the same empty list as an empty one.
  std::vector<std::string> Names(const fs::path& folder) const {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Gives an empty string when the job has no PDF, which lets a test compare with "" to show that
  // nothing was printed.
  std::string Printed(const std::string& queue) {
    const fs::path pdf = home.file("Output/" + queue + "-1.pdf");
    return fs::exists(pdf) ? test::PdfText(pdf, 0, home.path()) : std::string();
  }
  // result.log's lines, each ended by CR LF.
  std::vector<std::string> Log() const {
    const std::string text = test::ReadFile(home.file("result.log"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With "a\r\nb\r\n" the loop takes "a" at 0 and "b" at 3, then leaves start at 6, the size of
    // the text. An unfinished last line would leave start short of the size and fail the check
    // below.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "a line without CR LF";
    return lines;
  }
  // Cuts the time off a result line, since it differs from run to run. A line without " at " is
  // kept whole.
  static std::string Lead(const std::string& line) { return line.substr(0, line.find(" at ")); }
  std::vector<std::string> Leads() const {
    std::vector<std::string> leads;
    for (const std::string& line : Log()) leads.push_back(Lead(line));
    return leads;
  }
  bool HasMessage(const std::string& part) const {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const Message& m) { return m.text.find(part) != std::string::npos; });
  }

  std::unique_ptr<TMainForm> form;
  std::unique_ptr<TFormSpooler> spooler;
  std::vector<Message> messages;
  std::function<void()> onWait;
};

TEST_F(FormSpoolerProcessTest, AJobPrintsWithItsFormAndEndsWithOneResultLine) {
  MakeForm("invoice.fom");  // found whatever the case of its name
  const std::string queue = Queue("INVOICE", "march.txt", "K3Q9ZA", "PAGE-7");
  test::WriteFile(Spool(QueuedControlName(queue)), "Copies=1\r\n");
  // The detail log must be asked for before the first Pass(), which would otherwise build the
  // spooler without it.
  Spooler(true);
  Pass();
  const std::string text = Printed(queue);
  EXPECT_NE(text.find("FORM-invoice"), std::string::npos) << text;
  EXPECT_NE(text.find("PAGE-7"), std::string::npos) << text;
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{}) << "queue, control, done file and marker gone";
  const std::vector<std::string> log = Log();
  // Three "Proc" lines from the detail log and the one result line.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Proc 1:\t\tFound file: " + queue);
  EXPECT_EQ(log[1], "Proc 2:\t\tFound form : INVOICE");
  EXPECT_EQ(log[2], "Proc 3:\t\tDelete queue: " + queue);
  // The inner replace puts a backslash before each ".", "!" and "~" of the queue name, so that a
  // dot matches only a dot. The time is checked by its shape, not its value.
  EXPECT_TRUE(
      std::regex_match(log[3], std::regex("Last Processed:\t" + std::regex_replace(queue, std::regex("[.!~]"), "\\$&") +
                                          " at \\d{1,2}/\\d{1,2}/\\d{4} \\d{1,2}:\\d{2}:\\d{2} [AP]M")))
      << log[3];
  EXPECT_FALSE(fs::exists(home.file("error.log")));
  Pass();
  EXPECT_EQ(Log().size(), 4u) << "printed once";
}

TEST_F(FormSpoolerProcessTest, EachQueueFileGoesToTheFormOfItsWholeName) {
  MakeForm("INVOICE.FOM");
  MakeForm("INVOICE2.FOM");
  const std::string a = Queue("INVOICE", "a.txt", "AAAAAA");
  const std::string b = Queue("INVOICE2", "b.txt", "BBBBBB");
  Pass();
  // The line end matters: "FORM-INVOICE2" also contains "FORM-INVOICE", so without it a job
  // printed with the wrong form would pass.
  EXPECT_NE(Printed(a).find("FORM-INVOICE\n"), std::string::npos) << Printed(a);
  EXPECT_NE(Printed(b).find("FORM-INVOICE2"), std::string::npos) << Printed(b);
  EXPECT_EQ(Leads(), (std::vector<std::string>{"Last Processed:\t" + a, "Last Processed:\t" + b}));
}

TEST_F(FormSpoolerProcessTest, TwentyJobsAPassAndAQueueFileWithoutItsFormWaitsWithoutTakingAPlace) {
  MakeForm("A.FOM");
  MakeForm("GONE.FOM");
  // The list must be read while GONE.FOM exists; otherwise the spooler would not know the form,
  // and the case of a listed form without its file would not arise.
  Spooler();  // GONE is listed, then its file goes
  fs::remove(home.file("Forms/GONE.FOM"));
  const std::string orphan = Queue("GONE", "x.txt", "000000");
  for (int i = 0; i < 30; ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%06d", i + 1);
    Queue("A", "f" + std::to_string(i) + ".txt", suffix);
  }
  Pass();
  // Of the 30 printable jobs 20 end in the first pass and 10 in the second. The waiting orphan
  // neither uses up one of the twenty nor gets a result line.
  EXPECT_EQ(Log().size(), 20u);
  Pass();
  EXPECT_EQ(Log().size(), 30u);
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{orphan});
  Pass();
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{orphan});
}

TEST_F(FormSpoolerProcessTest, AFormThatDoesNotLoadOrARunThatFailsSendsTheJobToFailed) {
  MakeForm("LOCKED.FOM", {.password = "secret", .passwordPrinting = true});
  MakeForm("BROKEN.FOM");
  const std::string locked = Queue("LOCKED", "a.txt", "AAAAAA");
  const std::string broken = Queue("BROKEN", "b.txt", "BBBBBB");
  test::WriteFile(Spool(QueuedControlName(broken)), "Copies=1\r\n");
  // The factory is shared by all forms, so it is put back right after the pass. The throw makes
  // the run itself fail after BROKEN has loaded, while LOCKED fails earlier, at its password.
  TMainForm::PrintDeviceFactory() = [](const PrinterSetup&) -> std::unique_ptr<PrinterDevice> {
    throw std::runtime_error("device gone");
  };
  Pass();
  TMainForm::PrintDeviceFactory() = [](const PrinterSetup& setup) { return std::make_unique<PrinterDevice>(setup); };
  std::vector<std::string> leads = Leads();
  // Sorted because the test does not depend on which of the two jobs is taken first.
  std::sort(leads.begin(), leads.end());
  EXPECT_EQ(leads, (std::vector<std::string>{"Failed to Process:\t" + broken, "Failed to Process:\t" + locked}));
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{"Failed"});
  // The control file moves along with its queue file, so the failed job stays complete.
  EXPECT_EQ(Names(home.file("Spooler/Failed")), (std::vector<std::string>{QueuedControlName(broken), broken, locked}));
  EXPECT_TRUE(HasMessage("Printing Error 001: " + home.folder() + "Forms/BROKEN.FOM, ")) << messages.size();
  EXPECT_TRUE(HasMessage("device gone"));
}

TEST_F(FormSpoolerProcessTest, AStopDuringAJobLeavesItQueuedAndItPrintsInFullLater) {
  MakeForm("A.FOM");
  std::string text;
  // Form feeds go between the pages and not before the first, so the capture has exactly five
  // pages.
  for (int p = 1; p <= 5; ++p) text += (p > 1 ? "\f" : "") + ("PAGE-" + std::to_string(p)) + " of the capture\r\n";
  const std::string queue = "A!long.txt.~LONG00";
  test::WriteFile(Spool(queue), text);
  int pages = 0;
  // The stop comes from inside the running pass, at the second page wait, when the job is partly
  // printed.
  onWait = [&] {
    if (++pages == 2) spooler->StopSpooling();
  };
  Pass();
  // A stopped job is not a failed one: it keeps its queue name, gets no result line and does not
  // go to "Failed".
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{queue});
  EXPECT_FALSE(fs::exists(home.file("Output/" + queue + "-1.pdf"))) << "the device job was abandoned";
  EXPECT_FALSE(fs::exists(home.file("result.log")));
  onWait = nullptr;
  spooler->StartSpooling();
  Pass();
  const std::string printed = Printed(queue);
  for (int p = 1; p <= 5; ++p) EXPECT_NE(printed.find("PAGE-" + std::to_string(p)), std::string::npos) << printed;
  EXPECT_EQ(Leads(), std::vector<std::string>{"Last Processed:\t" + queue});
}

// A job whose end was cut short: the next start finishes it as the marker
// says, and prints nothing twice.
TEST_F(FormSpoolerProcessTest, TheNextStartFinishesAJobCutShortAfterItsCommit) {
  // Each row is a state in which a job's end can be cut short. The marker comes first, then for a
  // printed job the done name, then the result line. What is already on disk must not be done
  // twice, and what is lacking must be made up.
  struct Row {
    const char* label;
    const char* marker;  // its contents
    bool queueFile;      // still under its queue name (else its done name)
    bool lineWritten;    // its result line already in result.log
    const char* lead;    // the line expected; nullptr: it prints again
    bool toFailed;
  } rows[] = {
      {"committed", "Last Processed", true, false, "Last Processed", false},
      {"done-named", "Last Processed", false, false, "Last Processed", false},
      {"logged", "Last Processed", false, true, "Last Processed", false},
      {"failed, committed", "Failed to Process", true, false, "Failed to Process", true},
      {"failed, logged", "Failed to Process", true, true, "Failed to Process", true},
      {"marker cut short", "", true, false, nullptr, false},
  };
  MakeForm("A.FOM");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The old spooler has to go before the folders are laid out, so that the Spooler() call below
    // is a real start that finds the leftovers.
    spooler.reset();
    fs::remove_all(home.file("Spooler"));
    fs::remove_all(home.file("Output"));
    fs::create_directories(home.file("Spooler"));
    fs::remove(home.file("result.log"));
    const std::string queue = Queue("A", "a.txt", "ABC123");
    test::WriteFile(Spool(QueuedControlName(queue)), "Copies=1\r\n");
    if (!row.queueFile) fs::rename(Spool(queue), Spool(DoneQueueName(queue)));
    test::WriteFile(Spool(CommitMarkerName(queue)), row.marker);
    // The time "x" marks a line written before the start. Leads() must still give one entry, so a
    // second line for the same job would fail the row.
    if (row.lineWritten) test::WriteFile(home.file("result.log"), std::string(row.lead) + ":\t" + queue + " at x\r\n");
    Spooler();
    Pass();
    // An empty marker names no result, so the job does not count as committed and is printed as if
    // new.
    if (row.lead == nullptr) {
      EXPECT_NE(Printed(queue).find("PAGE-1"), std::string::npos);
      EXPECT_EQ(Leads(), std::vector<std::string>{"Last Processed:\t" + queue});
      continue;
    }
    EXPECT_EQ(Printed(queue), "") << "not printed again";
    EXPECT_EQ(Leads(), std::vector<std::string>{std::string(row.lead) + ":\t" + queue});
    EXPECT_EQ(Names(home.file("Spooler")),
              row.toFailed ? std::vector<std::string>{"Failed"} : std::vector<std::string>{});
    if (row.toFailed) {
      EXPECT_EQ(Names(home.file("Spooler/Failed")), (std::vector<std::string>{QueuedControlName(queue), queue}));
    }
  }
}

TEST_F(FormSpoolerProcessTest, AQueueFileThatCannotBeRemovedIsReportedAndNotPrintedAgain) {
  MakeForm("A.FOM");
  const std::string queue = Queue("A", "a.txt", "ABC123");
  // A folder under the done name makes the rename fail, even for root.
  fs::create_directories(Spool(DoneQueueName(queue)) / "inside");
  Pass();
  EXPECT_TRUE(HasMessage("Cannot Delete File:" + queue));
  EXPECT_EQ(Leads(), std::vector<std::string>{"Last Processed:\t" + queue});
  // The first PDF is taken away so that one found after the next passes could only come from a
  // second printing.
  fs::remove(home.file("Output/" + queue + "-1.pdf"));
  Pass();
  Pass();
  EXPECT_FALSE(fs::exists(home.file("Output/" + queue + "-1.pdf")));
  EXPECT_EQ(Log().size(), 1u);
  // Nor after a start: the marker says it is done.
  fs::remove_all(Spool(DoneQueueName(queue)));
  Restart();
  Pass();
  EXPECT_FALSE(fs::exists(home.file("Output/" + queue + "-1.pdf")));
  EXPECT_EQ(Names(home.file("Spooler")), std::vector<std::string>{});
  EXPECT_EQ(Log().size(), 1u) << "its line is there already";
}

// --- command words

// Runs the message loop until pred holds (at most 5 s).
bool PumpUntil(const std::function<bool()>& pred) {
  // At most 500 rounds of 10 ms. The condition is tested before each round, so one that already
  // holds returns without running the loop, and once more at the end.
  for (int i = 0; i < 500 && !pred(); ++i) {
    ProcessMessages();
    ::usleep(10000);
  }
  return pred();
}

TEST_F(FormSpoolerProcessTest, TheCommandFileIsFoundInAnyCaseReadAndDeletedAndItsWordRuns) {
  struct Row {
    const char* label;
    const char* name;
    const char* text;
    bool spoolingAfter;  // once the loop ran
  } rows[] = {
      {"restart between blanks", "$Command$.TXT", "  restart  \r\nSTOP\r\n", true},
      {"stop", "$command$.txt", "STOP", false},
      {"empty first line", "$COMMAND$.txt", "\r\nSTOP\r\n", true},
      {"unknown word", "$command$.txt", "hello", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The "stop" row leaves spooling off, so each row switches it on again.
    Spooler().StartSpooling();
    test::WriteFile(Spool(row.name), row.text);
    Spooler().CheckFileTimerTimer();
    EXPECT_FALSE(fs::exists(Spool(row.name)));
    const std::string text = row.text;
    // Only the first line counts, and it is recorded untrimmed: "  restart  " keeps its blanks,
    // and the STOP on the line after it is not run.
    EXPECT_EQ(Spooler().ExecutedCommands().back(), text.substr(0, text.find_first_of("\r\n")));
    // A word stops spooling at once; an empty or unknown one leaves it on
    // and the checking goes on at the next tick.
    const bool known = Trim(text.substr(0, text.find_first_of("\r\n"))) == "restart" || text == "STOP";
    // Restart also reads as stopped here, because spooling resumes only once the message loop has
    // run; the last check of the row waits for that.
    EXPECT_EQ(Spooler().Spooling(), !known);
    EXPECT_EQ(Spooler().CheckFileTimer_Enabled(), Spooler().Spooling());
    EXPECT_TRUE(PumpUntil([&] { return Spooler().Spooling() == row.spoolingAfter; }));
  }
}

TEST_F(FormSpoolerProcessTest, ACommandFileOfAnotherUserOrALinkIsDeletedUnreadWithAnError) {
  Spooler();
  const fs::path target = home.file("target.txt");
  test::WriteFile(target, "STOP\r\n");
  // The link comes first because it needs no special rights; the skip for a user other than root
  // then drops only the second case.
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "link" : "other user");
    messages.clear();
    if (link) {
      fs::create_symlink(target, Spool("$command$.txt"));
    } else {
      test::WriteFile(Spool("$command$.txt"), "STOP\r\n");
      if (::getuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
      ASSERT_EQ(::chown(Spool("$command$.txt").c_str(), 4321, 4321), 0);
    }
    const std::size_t executed = Spooler().ExecutedCommands().size();
    Spooler().CheckFileTimerTimer();
    // symlink_status looks at the link itself and does not follow it, so a link left behind would
    // be seen whatever its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Spool("$command$.txt"))));
    EXPECT_EQ(test::ReadFile(target), "STOP\r\n") << "the link's target stays";
    EXPECT_EQ(Spooler().ExecutedCommands().size(), executed);
    EXPECT_TRUE(Spooler().Spooling());
    EXPECT_TRUE(Spooler().CheckFileTimer_Enabled()) << "checking goes on";
    // Since messages is cleared for each case, this means exactly one error per refused file.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, mtError);
    EXPECT_NE(messages[0].text.find("$command$.txt"), std::string::npos) << messages[0].text;
  }
}

TEST_F(FormSpoolerProcessTest, RefreshThroughTheTextChannelWaitsForTheRunningPassThenRebuildsTheFormList) {
  MakeForm("A.FOM");
  const std::string queue = Queue("A", "a.txt", "ABC123");
  Spooler();
  // Written after the spooler has read its list, so B can get into it only through a refresh.
  MakeForm("B.FOM");
  bool listDuringPass = true;
  onWait = [&] {
    spooler->WMCopyData("refresh");
    PumpUntil([] { return true; });
    listDuringPass = spooler->FormNames().IndexOf("B") < 0;
  };
  Pass();
  EXPECT_TRUE(listDuringPass) << "the list was not rebuilt under the pass";
  EXPECT_EQ(test::ReadFile(Spool(queue)), "PAGE-1 of the capture\r\n") << "the job was cancelled and stays";
  // The rebuild is left to the message loop, which gets its turn after the pass has returned.
  EXPECT_TRUE(PumpUntil([&] { return spooler->FormNames().IndexOf("B") >= 0; }));
  EXPECT_TRUE(spooler->Spooling());
  onWait = nullptr;
  Pass();
  EXPECT_EQ(Leads(), std::vector<std::string>{"Last Processed:\t" + queue});
}

}  // namespace
}  // namespace plenor
