// The spooler service end to end: the real program as a service, captured
// files dropped into its spool folder, forms from the project's form
// writer printing to a capture queue of a private CUPS scheduler. Checked
// by result.log, the spool, backups and "Failed/" folders, the scheduler's
// jobs and their documents (pdftotext), and the event log's entries.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apps/program_process.h"
#include "foundation/app_messenger.h"
#include "foundation/main_program.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "foundation/service_host.h"
#include "platform/messenger/messenger.h"
#include "platform/printers/private_cupsd.h"
#include "platform/process/process.h"
#include "platform/service/service_control.h"
#include "printrun/form_spooler.h"
#include "printrun/queue_move.h"
#include "support/pdf_words.h"
#include "support/print_forms.h"
#include "support/qt_app_test.h"
#include "support/syslog_catcher.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

class SpoolingTest : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    if (!test::PrivateCupsd::Available()) GTEST_SKIP() << "cupsd is not installed";
    if (RunAndWaitArgv({"pdftotext", "-v"}, 60000) < 0) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    ::setenv(kSystemdUnitDirEnv, home.file("units").c_str(), 1);
    cupsd.emplace();
    ASSERT_NO_FATAL_FAILURE(cupsd->Start());
    const fs::path ppd = PLENOR_TEST_SOURCE_DIR "/platform/printers/plenor_office.ppd";
    ASSERT_NO_FATAL_FAILURE(cupsd->AddQueues(ppd));
    ASSERT_NO_FATAL_FAILURE(cupsd->AddCaptureQueue("capture", ppd));
    for (const char* folder : {"Spooler", "Forms", "Backups"}) fs::create_directories(home.file(folder));
    ASSERT_EQ(test::RunProgram({"-install", "-silent"}, home.file("install")), 0);
    Setting("QueueInterval", 100);
    Setting("SpoolInterval", 100);
  }
  void TearDown() override {
    service.reset();
    ::unsetenv(kSystemdUnitDirEnv);
    cupsd.reset();
  }

  static void Setting(const std::string& name, int value) {
    RegWriteInteger(std::string(kPlenorRegistryKey) + "\\Settings", name, value, HKEY_LOCAL_MACHINE);
  }
  // A form printing to the capture queue: its shown text, then line 1 of
  // each captured page.
  void MakeForm(const std::string& name, test::PrintFormSetup setup = {}) {
    if (setup.shown.empty()) setup.shown = "FORM-" + name;
    if (setup.printer.empty()) setup.printer = "capture";
    test::WritePrintForm(home.folder() + "Forms/" + name + ".FOM", setup);
  }
  // Starts the service, with a crash point armed when named.
  void StartService(const char* crashAt = nullptr) {
    if (crashAt != nullptr) ::setenv("PLENOR_TEST_CRASH_AT", crashAt, 1);
    service = std::make_unique<test::ProgramProcess>(std::vector<std::string>{"service"},
                                                     home.file("service-" + std::to_string(++starts)));
    ::unsetenv("PLENOR_TEST_CRASH_AT");
  }
  fs::path Spool(const std::string& name) const { return home.file("Spooler") / name; }
  // A captured file as a capture client leaves it: written under a dot
  // name, then renamed.
  void Drop(const std::string& name, const std::string& content) const {
    test::WriteFile(Spool("." + name), content);
    fs::rename(Spool("." + name), Spool(name));
  }
  static std::string Pages(int count, const std::string& first = "PAGE") {
    std::string text;
    for (int p = 1; p <= count; ++p)
      text += (p > 1 ? "\f" : "") + first + "-" + std::to_string(p) + " of the capture\r\n";
    return text;
  }
  std::vector<std::string> SpoolNames(const std::string& below = {}) const {
    std::vector<std::string> names;
    const fs::path folder = home.file("Spooler") / below;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // result.log's lines, each ended by CR LF.
  std::vector<std::string> LogLines() const {
    const std::string text = test::ReadFile(home.file("result.log"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  // The queue names of the result lines with the lead ("Last Processed").
  std::vector<std::string> Logged(const std::string& lead = kLastProcessed) const {
    std::vector<std::string> names;
    const std::string prefix = lead + ":\t";
    for (const std::string& line : LogLines()) {
      if (line.starts_with(prefix)) names.push_back(line.substr(prefix.size(), line.rfind(" at ") - prefix.size()));
    }
    return names;
  }
  bool WaitForLogged(std::size_t count, const std::string& lead = kLastProcessed, int timeoutMs = 30000) const {
    return test::WaitFor([&] { return Logged(lead).size() >= count; }, timeoutMs);
  }
  std::vector<int> Jobs() { return cupsd->Jobs("capture", "all"); }
  std::map<std::string, std::string> JobAttributes(int id) { return cupsd->JobAttributes("capture", id); }
  // The text of a job's document, once the scheduler has it.
  std::string JobText(int id) {
    if (!cupsd->WaitForCapturedJob("capture", id)) return {};
    return test::PdfText(cupsd->Captured() / ("job-" + std::to_string(id) + ".pdf"), 0, home.path());
  }
  // Reads event log entries until one holds the text.
  bool ReceiveEntry(const std::string& text) {
    for (std::string entry = log->Receive(); !entry.empty(); entry = log->Receive()) {
      if (entry.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // What the test saw, for a failure's message.
  std::string Seen() const {
    std::string text = "spool folder:";
    for (const std::string& name : SpoolNames()) text += " " + name;
    text += "\nresult.log:\n" + test::ReadFile(home.file("result.log"));
    if (service) text += "service errors:\n" + service->Err();
    return text;
  }

  std::optional<test::PrivateCupsd> cupsd;
  // The event log's test sink, for the tests that read it (the service
  // waits for a sink nobody reads).
  std::optional<test::SyslogCatcher> log;
  std::unique_ptr<test::ProgramProcess> service;
  int starts = 0;
};

// Files matched by form key, by file name and as DEFAULT each give one job
// of their form, one backup and one result line; a file no form matches
// stays until the form list holds DEFAULT.
TEST_F(SpoolingTest, DroppedFilesPrintByKeyByNameAndAsDefaultWithOneResultLineEach) {
  MakeForm("INV01", {.keyRow = 2, .keyColumn = 3, .keyWidth = 10});
  MakeForm("REPORT");
  StartService();
  Drop("order.txt", "KEYED-1 of the capture\r\n  inv 01    total\r\n");
  Drop("report.txt", Pages(1, "NAMED"));
  Drop("stray.txt", Pages(1, "STRAY"));
  ASSERT_TRUE(WaitForLogged(2)) << Seen();

  // DEFAULT arrives; the text channel's "refresh" reads the forms again.
  MakeForm("DEFAULT");
  EXPECT_EQ(SpoolNames(), std::vector<std::string>{"stray.txt"}) << "no form for it yet";
  ASSERT_TRUE(SendTextToWindow("TFormSpooler", kServiceDisplayName, "refresh"));
  ASSERT_TRUE(WaitForLogged(3)) << Seen();

  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  const std::map<std::string, std::string> forms = {
      {"order.txt", "INV01"}, {"report.txt", "REPORT"}, {"stray.txt", "DEFAULT"}};
  std::map<std::string, std::string> queued;  // file -> queue name
  for (const std::string& line : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m,
                                 std::regex(R"(Last Processed:\t(([A-Z0-9]+)!(.+)\.~[0-9A-Z]{6}) at )"
                                            R"(\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{2}:\d{2} [AP]M)")))
        << line;
    EXPECT_EQ(forms.at(m[3]), m[2]) << line;
    queued[m[3]] = m[1];
  }
  EXPECT_EQ(test::ReadFile(home.file("result.log")).substr(test::ReadFile(home.file("result.log")).size() - 2), "\r\n");

  const std::vector<int> ids = Jobs();
  ASSERT_EQ(ids.size(), 3u);
  std::map<std::string, std::string> texts;  // job-name -> document text
  for (int id : ids) texts[JobAttributes(id)["job-name"]] = JobText(id);
  const std::map<std::string, std::string> pageLine = {
      {"INV01", "KEYED-1"}, {"REPORT", "NAMED-1"}, {"DEFAULT", "STRAY-1"}};
  for (const auto& [form, first] : pageLine) {
    SCOPED_TRACE(form);
    ASSERT_EQ(texts.count("Plenor - " + form + ".FOM"), 1u);
    const std::string& text = texts["Plenor - " + form + ".FOM"];
    EXPECT_NE(text.find("FORM-" + form), std::string::npos) << text;
    EXPECT_NE(text.find(first), std::string::npos) << text;
  }
  for (const auto& [file, form] : forms) EXPECT_TRUE(fs::exists(home.file("Backups") / file)) << file;
  EXPECT_EQ(SpoolNames(), std::vector<std::string>{}) << "no queue, done or marker file left";
}

// A captured file with its control file: the control file is queued
// beside the capture and steers its job, the paper width and length of
// the form's custom paper reaching the scheduler as the job's media, and
// a block's override replacing the text captured for it.
TEST_F(SpoolingTest, AControlFileWithPrintWidthAndABlockOverrideReachesItsJob) {
  // A queue whose driver takes custom page sizes.
  const fs::path office = PLENOR_TEST_SOURCE_DIR "/platform/printers/plenor_office.ppd";
  test::WriteFile(home.file("custom.ppd"), test::ReadFile(office) +
                                               "*VariablePaperSize: True\n"
                                               "*MaxMediaWidth: \"1440\"\n"
                                               "*MaxMediaHeight: \"1440\"\n"
                                               "*HWMargins: 0 0 0 0\n"
                                               "*CustomPageSize True: \"pop pop pop "
                                               "<</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n"
                                               "*ParamCustomPageSize Width: 1 points 72 1440\n"
                                               "*ParamCustomPageSize Height: 2 points 72 1440\n"
                                               "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
                                               "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
                                               "*ParamCustomPageSize Orientation: 5 int 0 3\n");
  ASSERT_NO_FATAL_FAILURE(cupsd->AddCaptureQueue("custom", home.file("custom.ppd")));
  // The form's paper is the user-defined size (256) whose width and length
  // the control file gives.
  MakeForm("DEFAULT", {.printer = "custom", .printerValues = {{"PaperSize", 256}}});
  StartService();
  // The control file first, so the capture is never seen without it.
  Drop("order.txt.FCL", "printwidth=8.5\r\nprintheight=5.5\r\n_Field1=OVERRIDDEN BY CONTROL\r\n");
  Drop("order.txt", Pages(1, "CAPTURED"));
  ASSERT_TRUE(WaitForLogged(1)) << Seen();
  EXPECT_EQ(Logged(kFailedToProcess), std::vector<std::string>{});

  const std::vector<int> ids = cupsd->Jobs("custom", "all");
  ASSERT_EQ(ids.size(), 1u) << Seen();
  ASSERT_TRUE(cupsd->WaitForCapturedJob("custom", ids[0]));
  std::map<std::string, std::string> attrs = cupsd->JobAttributes("custom", ids[0]);
  EXPECT_EQ(attrs["job-name"], "Plenor - DEFAULT.FOM");
  EXPECT_EQ(attrs["media"], "custom_215.9x139.7mm_215.9x139.7mm");
  const std::string text =
      test::PdfText(cupsd->Captured() / ("job-" + std::to_string(ids[0]) + ".pdf"), 0, home.path());
  EXPECT_NE(text.find("FORM-DEFAULT"), std::string::npos) << text;
  EXPECT_NE(text.find("OVERRIDDEN BY CONTROL"), std::string::npos) << text;
  EXPECT_EQ(text.find("CAPTURED"), std::string::npos) << text;
  // The control file went with its capture: backed up, then deleted.
  EXPECT_TRUE(fs::exists(home.file("Backups") / "order.txt"));
  EXPECT_TRUE(fs::exists(home.file("Backups") / "order.txt.FCL"));
  EXPECT_EQ(SpoolNames(), std::vector<std::string>{}) << Seen();
  EXPECT_EQ(service->Terminate(), 0);
}

// The process pass: whole form names, a queue file whose form is gone, 20
// jobs a pass, the detail lines, a run that fails and a protected form.
TEST_F(SpoolingTest, TheProcessPassEdgeCases) {
  Setting("DebugLog", 1);
  MakeForm("INVOICE");
  MakeForm("INVOICE2");
  MakeForm("GONE");
  MakeForm("LOCKED", {.password = "secret", .passwordPrinting = true});
  MakeForm("REFUSED", {.printer = "refusing"});
  ASSERT_EQ(cupsd->Run({"lpadmin", "-p", "refusing", "-v", "file:///dev/null", "-E"}), 0) << cupsd->Output();
  ASSERT_EQ(cupsd->Run({"cupsreject", "refusing"}), 0) << cupsd->Output();
  fs::remove(home.file("Forms/GONE.FOM"));  // its queue file waits
  // Queue files as the check pass leaves them; the oldest first.
  const std::string gone = "GONE!x.txt.~000000";
  Drop(gone, Pages(1));
  Drop("INVOICE!a.txt.~AAAAAA", Pages(1, "A"));
  Drop("INVOICE2!b.txt.~BBBBBB", Pages(1, "B"));
  for (int i = 0; i < 28; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "INVOICE!f%02d.txt.~F%05d", i, i);
    Drop(name, Pages(1, "F"));
  }
  Drop("LOCKED!l.txt.~LLLLLL", Pages(1));
  Drop("REFUSED!r.txt.~RRRRRR", Pages(1));
  Drop("REFUSED!r.txt.`RRRRRR", "Copies=1\r\n");
  log.emplace(home.folder() + "syslog.sock");
  StartService();
  ASSERT_TRUE(WaitForLogged(30)) << Seen();
  ASSERT_TRUE(WaitForLogged(2, kFailedToProcess)) << Seen();

  // Each file to the form of its whole name.
  std::map<std::string, std::string> texts;
  for (int id : Jobs()) texts[JobAttributes(id)["job-name"]] += JobText(id);
  EXPECT_NE(texts["Plenor - INVOICE2.FOM"].find("B-1"), std::string::npos);
  EXPECT_EQ(texts["Plenor - INVOICE2.FOM"].find("A-1"), std::string::npos);
  EXPECT_EQ(Jobs().size(), 30u);

  // The orphan is seen once per pass: 20 jobs between its first two sightings.
  const std::vector<std::string> lines = LogLines();
  std::vector<std::size_t> sightings;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "Proc 1:\t\tFound file: " + gone) sightings.push_back(i);
  }
  ASSERT_GE(sightings.size(), 2u);
  EXPECT_EQ(std::count_if(lines.begin() + long(sightings[0]), lines.begin() + long(sightings[1]),
                          [](const std::string& l) { return l.starts_with("Last Processed:\t"); }),
            20);
  const std::string a = "INVOICE!a.txt.~AAAAAA";
  const auto at = std::find(lines.begin(), lines.end(), "Proc 1:\t\tFound file: " + a);
  ASSERT_NE(at, lines.end());
  EXPECT_EQ(*(at + 1), "Proc 2:\t\tFound form : INVOICE");
  EXPECT_EQ(*(at + 2), "Proc 3:\t\tDelete queue: " + a);
  EXPECT_TRUE((at + 3)->starts_with("Last Processed:\t" + a + " at ")) << *(at + 3);

  std::vector<std::string> failed = Logged(kFailedToProcess);
  std::sort(failed.begin(), failed.end());
  EXPECT_EQ(failed, (std::vector<std::string>{"LOCKED!l.txt.~LLLLLL", "REFUSED!r.txt.~RRRRRR"}));
  EXPECT_EQ(SpoolNames("Failed"),
            (std::vector<std::string>{"LOCKED!l.txt.~LLLLLL", "REFUSED!r.txt.`RRRRRR", "REFUSED!r.txt.~RRRRRR"}));
  EXPECT_EQ(SpoolNames(), (std::vector<std::string>{"Failed", gone}));
  EXPECT_TRUE(ReceiveEntry("Password Required for This Form"));
  EXPECT_TRUE(ReceiveEntry("Printing Error 001: " + home.folder() + "Forms/REFUSED.FOM, "));
  EXPECT_EQ(service->Terminate(), 0);
}

// Command words through the command file (restart, an empty word, stop)
// and the text channel (shutdown).
TEST_F(SpoolingTest, TheCommandFileRestartsOrStopsTheSpooler) {
  MakeForm("DEFAULT");
  StartService();
  Drop("a.txt", Pages(1));
  ASSERT_TRUE(WaitForLogged(1)) << Seen();

  Drop("$COMMAND$.TXT", "  restart  \r\n");
  ASSERT_TRUE(test::WaitFor([&] { return !fs::exists(Spool("$COMMAND$.TXT")); }));
  Drop("b.txt", Pages(1));
  ASSERT_TRUE(WaitForLogged(2)) << "result.log goes on after the restart\n" << Seen();

  Drop("$command$.txt", "\r\nSTOP\r\n");
  ASSERT_TRUE(test::WaitFor([&] { return !fs::exists(Spool("$command$.txt")); }));
  Drop("c.txt", Pages(1));
  ASSERT_TRUE(WaitForLogged(3)) << "nothing ran: spooling goes on";

  Drop("$command$.txt", "stop");
  ASSERT_TRUE(test::WaitFor([&] { return !fs::exists(Spool("$command$.txt")); }));
  Drop("d.txt", Pages(1));
  EXPECT_FALSE(WaitForLogged(4, kLastProcessed, 2000)) << "no new job while spooling is stopped";
  EXPECT_EQ(SpoolNames(), std::vector<std::string>{"d.txt"});
  EXPECT_TRUE(service->Running());

  // Stopped, the spooler reads no command file; the text channel still
  // reaches it.
  ASSERT_TRUE(SendTextToWindow("TFormSpooler", kServiceDisplayName, "SHUTDOWN"));
  EXPECT_EQ(service->Wait(), 0) << Seen();
  EXPECT_EQ(Jobs().size(), 3u);
}

// A capture and a command file waiting together: the tick that finds the
// command file runs its word and no check pass. With STOP the capture stays
// as it was dropped, and a file the check pass warns about (its name holds
// a control character; the oldest, so looked at first) brings no warning
// until RESTART, after which the capture prints.
TEST_F(SpoolingTest, ACommandFileBesideACaptureTakesTheTickAndTheCaptureStaysUnclaimed) {
  MakeForm("DEFAULT");
  // All are there before the first tick.
  const std::string odd = "odd\x01name.txt";
  Drop(odd, Pages(1));
  fs::last_write_time(Spool(odd), fs::file_time_type::clock::now() - std::chrono::hours(1));
  Drop("waiting.txt", Pages(1, "WAITING"));
  Drop("$Command$.txt", "STOP\r\n");
  log.emplace(home.folder() + "syslog.sock");
  StartService();
  ASSERT_TRUE(test::WaitFor([&] { return !fs::exists(Spool("$Command$.txt")); })) << Seen();
  EXPECT_FALSE(WaitForLogged(1, kLastProcessed, 2000)) << Seen();
  EXPECT_EQ(SpoolNames(), (std::vector<std::string>{odd, "waiting.txt"})) << "not claimed, no queue file";
  EXPECT_EQ(Jobs(), std::vector<int>{});
  for (std::string entry = log->Receive(1000); !entry.empty(); entry = log->Receive(1000)) {
    EXPECT_EQ(entry.find("Spooler leaves the file"), std::string::npos) << "a check pass ran: " << entry;
  }

  ASSERT_TRUE(SendTextToWindow("TFormSpooler", kServiceDisplayName, "RESTART"));
  EXPECT_TRUE(ReceiveEntry("Spooler leaves the file \"odd\\x01name.txt\""));
  ASSERT_TRUE(WaitForLogged(1)) << Seen();
  const std::vector<int> ids = Jobs();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(JobText(ids[0]).find("WAITING-1"), std::string::npos);
  EXPECT_EQ(service->Terminate(), 0);
}

// SIGTERM while a long job prints: the service ends at once, nothing of
// the job reaches the scheduler, and after the next start it prints once,
// in full.
TEST_F(SpoolingTest, SigtermDuringALongJobCancelsItAndTheNextStartPrintsItInFull) {
  MakeForm("DEFAULT");
  StartService();
  Drop("long.txt", Pages(100));
  ASSERT_TRUE(test::WaitFor([&] { return fs::exists(home.file("error.log")); })) << Seen();
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(service->Terminate(), 0) << Seen();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  EXPECT_EQ(Jobs(), std::vector<int>{});
  EXPECT_EQ(LogLines(), std::vector<std::string>{});
  ASSERT_EQ(SpoolNames().size(), 1u);

  StartService();
  ASSERT_TRUE(WaitForLogged(1, kLastProcessed, 60000)) << Seen();
  const std::vector<int> ids = Jobs();
  ASSERT_EQ(ids.size(), 1u);
  const std::string text = JobText(ids[0]);
  for (int p : {1, 50, 100}) EXPECT_NE(text.find("PAGE-" + std::to_string(p) + " "), std::string::npos) << p;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 100);
  EXPECT_EQ(service->Terminate(), 0);
}

// SIGKILL mid-job and at every named step of the queue move and of a
// job's end, then a start: the file prints, once when the kill came after
// the job's commit, and has one result line.
TEST_F(SpoolingTest, AKillAtAnyStepLosesNoJobAndAfterTheCommitPrintsNothingAgain) {
  MakeForm("A");
  std::vector<std::string> points(std::begin(kCrashPoints), std::end(kCrashPoints));
  points.push_back("mid-job");
  points.insert(points.end(), std::begin(kJobEndCrashPoints), std::end(kJobEndCrashPoints));
  for (const std::string& point : points) {
    SCOPED_TRACE(point);
    ASSERT_EQ(cupsd->Run({"cancel", "-a", "-x", "capture"}), 0) << cupsd->Output();
    fs::remove(home.file("result.log"));
    const bool midJob = point == "mid-job";
    StartService(midJob ? nullptr : point.c_str());
    Drop("a.txt", Pages(midJob ? 40 : 1));
    if (midJob) {
      ASSERT_TRUE(test::WaitFor([&] { return fs::exists(home.file("error.log")); })) << Seen();
      ::kill(service->pid(), SIGKILL);
    }
    ASSERT_EQ(service->Wait(), 128 + SIGKILL) << Seen();
    // The start finishes or prints the job; the folder is empty after it.
    StartService();
    ASSERT_TRUE(test::WaitFor([&] { return !Logged().empty() && SpoolNames().empty(); }, 60000)) << Seen();
    const std::vector<std::string> logged = Logged();
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(Jobs().size(), 1u) << "printed once";
    EXPECT_EQ(service->Terminate(), 0);
  }
}

// The soak's size: short in CI; PLENOR_SOAK_FILES and PLENOR_SOAK_KILLS
// ask for a longer run (200 and 20 take some minutes).
int SoakSize(const char* name, int ciValue) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : ciValue;
}

// Files dropped while the service is killed at random moments and started
// again: every file has exactly one result line, its document reached the
// scheduler, and the spool folder ends empty.
TEST_F(SpoolingTest, SoakDropsAndKillsLoseNoFileAndLogEachOnce) {
  const int kKills = SoakSize("PLENOR_SOAK_KILLS", 6);
  const int kFiles = std::max(SoakSize("PLENOR_SOAK_FILES", 30), kKills);
  MakeForm("DEFAULT");
  std::mt19937 random(20261217);
  int dropped = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    StartService();
    const int batch = kill + 1 == kKills ? kFiles - dropped : kFiles / kKills;
    for (int i = 0; i < batch; ++i, ++dropped) {
      char name[32];
      std::snprintf(name, sizeof name, "soak%03d.txt", dropped);
      Drop(name, "TAG" + std::to_string(dropped) + "- of the capture\r\n");
    }
    // The kill comes once the service has logged a random part of what
    // waits, or at once.
    const std::size_t target =
        Logged().size() + std::uniform_int_distribution<std::size_t>(0, std::size_t(batch))(random);
    test::WaitFor([&] { return Logged().size() >= target; }, 20000);
    ::kill(service->pid(), SIGKILL);
    service->Wait();
  }
  StartService();
  ASSERT_TRUE(test::WaitFor([&] { return Logged().size() >= std::size_t(kFiles) && SpoolNames().empty(); }, 120000))
      << Seen();
  EXPECT_EQ(service->Terminate(), 0);

  std::map<std::string, int> lines;  // captured file -> result lines
  for (const std::string& queue : Logged()) {
    const std::size_t bang = queue.find('!');
    ++lines[queue.substr(bang + 1, queue.rfind(".~") - bang - 1)];
  }
  EXPECT_EQ(lines.size(), std::size_t(kFiles));
  for (const auto& [file, count] : lines) EXPECT_EQ(count, 1) << file;
  EXPECT_TRUE(Logged(kFailedToProcess).empty());
  // A kill between the scheduler's accepting a job and its commit prints
  // that job again: at most one more job per kill.
  const std::vector<int> ids = Jobs();
  EXPECT_GE(ids.size(), std::size_t(kFiles));
  EXPECT_LE(ids.size(), std::size_t(kFiles + kKills));
  std::set<int> tags;
  for (int id : ids) {
    const std::string text = JobText(id);
    const std::size_t at = text.find("TAG");
    if (at != std::string::npos) tags.insert(std::atoi(text.c_str() + at + 3));
  }
  EXPECT_EQ(tags.size(), std::size_t(kFiles)) << "every document reached the scheduler";
}

}  // namespace
}  // namespace plenor
