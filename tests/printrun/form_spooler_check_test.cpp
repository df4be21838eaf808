// The check pass of the spooler over a spool folder in a temporary program
// folder, with forms written by the project's form writer; checked by the
// folder listings and by result.log with the detail log on.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "platform/paths/paths.h"
#include "printrun/form_spooler.h"
#include "printrun/queue_move.h"
#include "printrun/queue_names.h"
#include "support/form_key_fixture.h"
#include "support/oracle_run.h"

namespace plenor::test {
namespace {

namespace fs = std::filesystem;

// Drives TFormSpooler over a temporary spool folder and reads the outcome from folder listings,
// result.log and the messages it sends. Spooler() creates the object on its first call, reads the
// form list and starts spooling, so forms and settings are normally prepared before it; a form
// added later needs Refresh. Drop writes a file and dates it back, because a pass leaves a file
// that was written just now, and Pass then runs the timer handler once. TakeLog removes the log it
// reads, while messages pile up until a test clears them. The last two tests cover queue moves cut
// short by a kill.
struct Message {
  std::string text;
  TMsgDlgType type;
};

class FormSpoolerCheckTest : public FormKeyTest {
 protected:
  // One application object serves the whole suite, since Qt allows a single one at a time.
  static void SetUpTestSuite() {
    // QCoreApplication keeps a reference to argc and uses argv as long as it lives, so these must
    // outlast this function.
    static int argc = 1;
    static char name[] = "form_spooler_check_test";
    static char* argv[] = {name, nullptr};
    app_ = new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  void SetUp() override {
    ResetGlobalSettings();
    FormKeyTest::SetUp();
    for (const char* folder : {"Spooler", "Forms", "Backups"}) fs::create_directories(home.file(folder));
  }
  // The OnMessage handler writes to messages, which is declared after spooler and so would be
  // destroyed before it. Releasing the spooler here keeps the handler's target alive for as long
  // as the spooler exists.
  void TearDown() override { spooler.reset(); }

  // The spooler as the service makes it, spooling, with the detail log on.
  TFormSpooler& Spooler(bool start = true) {
    // Only the first call creates and configures the object. On later calls the start argument has
    // no effect, so a test that wants an idle spooler must pass false the first time.
    if (!spooler) {
      spooler = std::make_unique<TFormSpooler>("spooler under test");
      spooler->OnMessage = [this](const std::string& text, TMsgDlgType type) { messages.push_back({text, type}); };
      spooler->SetActnDebugOn_Checked(true);
      // The form list is read before spooling starts, so the first pass already has forms to
      // match.
      spooler->RefreshFormList();
      if (start) spooler->StartSpooling();
    }
    return *spooler;
  }
  // Needed after a form is written while the spooler exists, because its list was read at
  // creation.
  void Refresh() { Spooler().RefreshFormList(); }
  // Calls the timer's handler directly, so a pass runs at once, without an event loop or waiting.
  void Pass() { Spooler().CheckFileTimerTimer(); }

  fs::path Spool(const std::string& name) const { return home.file("Spooler") / name; }
  // A captured file, written a while ago (settled).
  void Drop(const std::string& name, const std::string& content) const {
    WriteFile(Spool(name), content);
    Age(name, 60);
  }
  void Age(const std::string& name, int seconds) const {
    // The first entry is the access time and the second the modification time; both are set to the
    // same moment in the past.
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    // The link itself would be dated, not the file it points to.
    ASSERT_EQ(::utimensat(AT_FDCWD, Spool(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  std::vector<std::string> SpoolNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.file("Spooler"))) names.push_back(entry.path().filename());
    // The order of a directory listing is unspecified, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Queue files of the spool folder ("!" and ".~" in the name), sorted.
  std::vector<std::string> Queued() const {
    std::vector<std::string> names;
    for (const std::string& name : SpoolNames()) {
      // A control file carries ".`" in place of ".~", so it is not counted here.
      if (name.find('!') != std::string::npos && name.find(".~") != std::string::npos) names.push_back(name);
    }
    return names;
  }
  // result.log's lines (each ended by CR LF); cleared afterwards.
  std::vector<std::string> TakeLog() const {
    const std::string text = ReadFile(home.file("result.log"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each turn moves start past one CR LF. For "a\r\nb\r\n", start goes 0, 3, 6 and ends equal to
    // the size; a last line without its ending would leave it short of that.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "a line without CR LF";
    fs::remove(home.file("result.log"));
    return lines;
  }
  // Returns what follows the prefix, so a test can compare the file names alone. An empty result
  // means no such line was logged.
  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
    }
    return found;
  }

  static QCoreApplication* app_;
  std::unique_ptr<TFormSpooler> spooler;
  std::vector<Message> messages;
};

QCoreApplication* FormSpoolerCheckTest::app_ = nullptr;

// A form name without "!", then "!", the captured name, and ".~" with six digits or capital
// letters.
const std::regex kQueueShape("^[^!]+!.+\\.~[0-9A-Z]{6}$");

TEST_F(FormSpoolerCheckTest, OneMatchedFileLogsEveryStepAndKeepsABackup) {
  // The key area fits the second line from column 3 over ten characters, "inv 01    ". The log
  // below shows it compared as INV01, so blanks are dropped and letters raised.
  MakeKeyForm("Forms/INV01.fom", 2, 3, 10);
  Drop("order.txt", "ACME Ltd\r\n  inv 01    total\r\n");
  Drop("order.txt.FCL", "Copies=2\r\n");
  ::chmod(Spool("order.txt").c_str(), 0640);
  Pass();
  const std::vector<std::string> queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  const std::string queue = queued[0];
  EXPECT_TRUE(std::regex_match(queue, std::regex("^INV01!order\\.txt\\.~[0-9A-Z]{6}$"))) << queue;
  // The last eight characters of the queue name are ".~" and the six-character suffix. The control
  // file shares that suffix: INV01!order.txt.~AB12CD goes with INV01!order.txt.`AB12CD.
  const std::string control = queue.substr(0, queue.size() - 8) + ".`" + queue.substr(queue.size() - 6);
  EXPECT_EQ(SpoolNames(), (std::vector<std::string>{control, queue}));  // "`" sorts before "~"
  EXPECT_EQ(ReadFile(Spool(queue)), "ACME Ltd\r\n  inv 01    total\r\n");
  EXPECT_EQ(ReadFile(Spool(control)), "Copies=2\r\n");
  EXPECT_EQ(ReadFile(home.file("Backups/order.txt")), "ACME Ltd\r\n  inv 01    total\r\n");
  EXPECT_EQ(ReadFile(home.file("Backups/order.txt.FCL")), "Copies=2\r\n");
  // The backup takes over the mode given to the captured file and not a default one.
  EXPECT_EQ(fs::status(home.file("Backups/order.txt")).permissions(), fs::perms(0640));

  const std::string spool = home.folder() + "Spooler/";
  // The whole log is compared, so the order of the steps is fixed too: the queue name is chosen
  // first, then the backup is made, and the rename comes last.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{
                           "Check 1:\t\tFound, Check Read-Only: order.txt",
                           "Check 1a:\tSet File Attribute to Normal: order.txt",
                           "Check 2:\t\tTest Open: order.txt",
                           "Check 3:\t\tLooking for Matched Key: order.txt",
                           "Check 4:\t\tComparing Key: Txt=INV01 Form=INV01 SecKey=$$$$$$$$",
                           "Check 4a:\t\tFound Matched Key: Txt=INV01 Form=INV01 SecKey=$$$$$$$$",
                           "Check 9:\t\tFound to queue: INV01",
                           "Check 11:\tGet Unique Queue Name.",
                           "Check 10:\tCopy to Backup: order.txt",
                           "Check 12:\tRename: " + spool + "order.txt," + spool + queue,
                       }));
  EXPECT_TRUE(messages.empty());
  // The file's owner write bit was added ("set to normal").
  EXPECT_EQ(fs::status(Spool(queue)).permissions(), fs::perms(0640));
}

TEST_F(FormSpoolerCheckTest, OrderOfHandlingAndNamesNeverQueued) {
  // A form named DEFAULT takes files that match no key, so whatever stays behind in this test was
  // held back for its name or its kind.
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  Drop("plain.txt", "plain text");
  Age("plain.txt", 3600);  // older than both marked files
  Drop("b^x.002", "second");
  Drop("a^x.001", "first");
  for (const char* name : {"report.FOM", "x.LCT", "y.F", "z.~AB12CD", "z.`AB12CD", "w.)AB12CD", ".part.txt"}) {
    Drop(name, "never queued");
  }
  Drop("noext", "no extension");
  // Backslashes are ordinary characters in a Linux file name. This must stay one name and not be
  // taken for a path that leaves the folder.
  Drop("a\\..\\b.txt", "one name");
  Drop(
      "fa\xC3\xA7"
      "ade.txt",
      "8-bit name");
  Drop("\xE6\x97\xA5\xE6\x9C\xAC.txt", "no 8-bit form");
  fs::create_directory(Spool("folder.txt"));
  WriteFile(home.file("secret.txt"), "not the spooler's");
  // A link, a FIFO and a folder all have acceptable names here, so just their kind can keep them
  // out of the queue.
  fs::create_symlink(home.file("secret.txt"), Spool("link.txt"));
  ASSERT_EQ(::mkfifo(Spool("pipe.txt").c_str(), 0600), 0);
  Pass();
  const std::vector<std::string> checked = Starting(TakeLog(), "Check 1:\t\tFound, Check Read-Only: ");
  ASSERT_EQ(checked.size(), 7u);
  // The marked files come first and in order, although they were dropped in reverse and plain.txt
  // is an hour old. Only these three positions are compared.
  EXPECT_EQ(std::vector<std::string>(checked.begin(), checked.begin() + 3),
            (std::vector<std::string>{"a^x.001", "b^x.002", "plain.txt"}));
  // The name without an 8-bit form is logged as the code page gives it.
  std::vector<std::string> queued = Queued();
  // Cuts off ".~" and the six-character suffix, which differs from run to run; the sort below is
  // needed since the names have changed.
  for (std::string& name : queued) name = name.substr(0, name.size() - 8);
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued,
            (std::vector<std::string>{"DEFAULT!a\\..\\b.txt", "DEFAULT!a^x.001", "DEFAULT!b^x.002",
                                      "DEFAULT!fa\xC3\xA7"
                                      "ade.txt",
                                      "DEFAULT!noext", "DEFAULT!plain.txt", "DEFAULT!\xE6\x97\xA5\xE6\x9C\xAC.txt"}));
  for (const char* name : {"report.FOM", "x.LCT", "y.F", "z.~AB12CD", "z.`AB12CD", "w.)AB12CD", ".part.txt", "link.txt",
                           "pipe.txt", "folder.txt"}) {
    // Asks about the entry itself, so the link is found as a link without regard to its target.
    EXPECT_TRUE(fs::exists(fs::symlink_status(Spool(name)))) << name;
  }
  EXPECT_EQ(ReadFile(home.file("secret.txt")), "not the spooler's");
  EXPECT_FALSE(fs::exists(home.file("Backups/link.txt")));
}

TEST_F(FormSpoolerCheckTest, NamesWithControlCharactersOrNotUtf8StayAndAreReportedOnce) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  Drop("line\nbreak.txt", "job one");
  // The lone byte E7 is not valid UTF-8, and the three bytes of the next name encode a surrogate,
  // which UTF-8 forbids.
  Drop("latin\xE7.txt", "job two");
  Drop("\xED\xA0\x80.txt", "a surrogate");
  Drop("fine.txt", "job three");
  Pass();
  // The second pass meets the same three files again and must add no further message.
  Pass();
  EXPECT_EQ(Queued().size(), 1u);
  for (const char* name : {"line\nbreak.txt", "latin\xE7.txt", "\xED\xA0\x80.txt"}) {
    EXPECT_TRUE(fs::exists(Spool(name))) << name;
  }
  ASSERT_EQ(messages.size(), 3u);
  std::vector<std::string> texts;
  for (const Message& m : messages) texts.push_back(m.text);
  // The order in which a pass meets the files is not fixed. After sorting, the name with the line
  // feed comes last, with that character shown as \x0A.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts[2],
            "Spooler leaves the file \"line\\x0Abreak.txt\" in the spool folder: its name holds control characters "
            "or is not UTF-8.");
  EXPECT_EQ(messages[0].type, mtWarning);
}

// A "Check 13" line stands for a file that was examined and matched nothing. Of 25 such files the
// first pass examines 20 and the second the other 5; after that they are skipped until they change
// or the form list is read again.
TEST_F(FormSpoolerCheckTest, TwentyExaminedPerPassAndUnmatchedFilesWaitForAChange) {
  MakeKeyForm("Forms/Invoice.fom", 0, 0, 0);
  for (int i = 0; i < 25; ++i) Drop("job" + std::to_string(100 + i) + ".txt", "nothing to match");
  Pass();
  EXPECT_EQ(Starting(TakeLog(), "Check 13:").size(), 20u);
  Pass();
  EXPECT_EQ(Starting(TakeLog(), "Check 13:").size(), 5u);
  // Unchanged files that matched nothing hold back nothing newer.
  Drop("Invoice.txt", "matched by its name");
  Pass();
  EXPECT_EQ(Starting(TakeLog(), "Check 13:").size(), 0u);
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_TRUE(std::regex_match(Queued()[0], kQueueShape));
  // A changed file is examined again, once.
  Drop("job107.txt", "nothing to match, longer");
  Pass();
  EXPECT_EQ(Starting(TakeLog(), "Check 13:").size(), 1u);
  Pass();
  EXPECT_TRUE(TakeLog().empty());
  // A new form list looks at every file again.
  Refresh();
  Pass();
  EXPECT_EQ(Starting(TakeLog(), "Check 13:").size(), 20u);

  // With a DEFAULT form 20 files go in the first pass, the rest in the next.
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  // Without this the running spooler would still work from the list that lacks DEFAULT.
  Refresh();
  Pass();
  // Invoice.txt was queued earlier, so the first pass makes 1 + 20 = 21 and the next one adds the
  // remaining 5.
  EXPECT_EQ(Queued().size(), 21u);
  Pass();
  EXPECT_EQ(Queued().size(), 26u);
}

TEST_F(FormSpoolerCheckTest, SameNameDroppedTwiceGetsTwoQueueNames) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  Drop("a.txt", "first copy");
  Pass();
  Drop("a.txt", "second copy");
  Pass();
  const std::vector<std::string> queued = Queued();
  ASSERT_EQ(queued.size(), 2u);
  for (const std::string& name : queued) EXPECT_TRUE(std::regex_match(name, kQueueShape)) << name;
  // The names differ in the suffix alone, which does not tell which copy came first, so the
  // contents are just required to differ.
  EXPECT_NE(ReadFile(Spool(queued[0])), ReadFile(Spool(queued[1])));
}

TEST_F(FormSpoolerCheckTest, FilesStillBeingWrittenWaitUntilTheySettle) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  WriteFile(Spool("growing.txt"), "");
  // A writer adding a byte now and then keeps the file from settling.
  std::string written;
  for (int i = 0; i < 5; ++i) {
    // Opened and closed for each byte: no writer holds the file during the pass, so the fresh
    // modification time alone must keep it waiting.
    const int fd = ::open(Spool("growing.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "x", 1), 1);
    ::close(fd);
    written += "x";
    Pass();
    EXPECT_EQ(Starting(TakeLog(), "Check 8:\t\tStill Locked: "), std::vector<std::string>{"growing.txt"});
    EXPECT_TRUE(Queued().empty());
  }
  // A writer holding the file open, however old its last write.
  Age("growing.txt", 60);
  {
    // The opposite case: the last write is 60 seconds old, but a descriptor open for writing is
    // still held while the pass runs.
    const int fd = ::open(Spool("growing.txt").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    Pass();
    ::close(fd);
  }
  EXPECT_EQ(Starting(TakeLog(), "Check 8:").size(), 1u);
  Pass();
  ASSERT_EQ(Queued().size(), 1u);
  // Queued once the descriptor is closed, with all five bytes that were added.
  EXPECT_EQ(ReadFile(Spool(Queued()[0])), written);
}

TEST_F(FormSpoolerCheckTest, ReadOnlyFiles) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  // With this off, a read-only file is reported and left as it is instead of being made writable.
  GlobalSettings().ClearFileAttributes = false;
  Drop("locked.txt", "read only");
  ::chmod(Spool("locked.txt").c_str(), 0444);
  Pass();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Output File, locked.txt, is set as Read-Only.\r\nSpooler will not be able to process this file.\r\n"
            "Please correct the problem and start Spooler again.");
  EXPECT_EQ(messages[0].type, mtError);
  // One such file stops spooling as a whole, timer included, and the file keeps its name.
  EXPECT_FALSE(Spooler().Spooling());
  EXPECT_FALSE(Spooler().CheckFileTimer_Enabled());
  EXPECT_EQ(SpoolNames(), std::vector<std::string>{"locked.txt"});
  EXPECT_EQ(Starting(TakeLog(), "Check 1b:\tFile is Read-Only: "), std::vector<std::string>{"locked.txt"});

  // Set to normal: the owner write bit is added, never through a link.
  GlobalSettings().ClearFileAttributes = true;
  WriteFile(home.file("outside.txt"), "x");
  ::chmod(home.file("outside.txt").c_str(), 0444);
  fs::create_symlink(home.file("outside.txt"), Spool("outside.txt"));
  // The failed pass above switched spooling off, so it has to be started again before another pass
  // does anything.
  Spooler().StartSpooling();
  Pass();
  ASSERT_EQ(Queued().size(), 1u);
  // 0444 with the owner write bit 0200 added is 0644; the bits for group and others stay as they
  // were.
  EXPECT_EQ(fs::status(Spool(Queued()[0])).permissions(), fs::perms(0644));
  // Adding the bit through the link would have changed this file, which lies outside the spool
  // folder.
  EXPECT_EQ(fs::status(home.file("outside.txt")).permissions(), fs::perms(0444));
}

TEST_F(FormSpoolerCheckTest, AFailedBackupIsReportedAndTheFileStillQueued) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  fs::remove_all(home.file("Backups"));
  // A plain file in place of the folder makes each copy into it fail, whatever rights the test
  // runs with.
  WriteFile(home.file("Backups"), "a file where the folder should be");
  Drop("job.txt", "to queue");
  Drop("job.txt.FCL", "Copies=1");
  Pass();
  ASSERT_EQ(Queued().size(), 1u);
  const std::vector<std::string> log = TakeLog();
  EXPECT_EQ(Starting(log, "Check 10a:\tBackup Fail: "), std::vector<std::string>{"job.txt"});
  EXPECT_EQ(Starting(log, "Check 10b:\tBackup Ctrl Fail: "), std::vector<std::string>{"job.txt.FCL"});
  // The text and its control file both fail to be backed up and both are logged, but a single
  // message is sent.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text,
            "Cannot Backup File: job.txt\r\nFile job.txt in the Backup Directory maybe set as Read-Only.");

  // No backup at all with BackupText off.
  GlobalSettings().BackupText = false;
  Drop("other.txt", "to queue");
  Pass();
  EXPECT_EQ(Queued().size(), 2u);
  // The short prefix also catches the 10a and 10b lines, so neither a backup nor a failed one was
  // logged.
  EXPECT_TRUE(Starting(TakeLog(), "Check 10").empty());
}

TEST_F(FormSpoolerCheckTest, ResultLogLimitAndDetailLogSwitch) {
  const struct {
    std::size_t size;
    bool appended;
  } cases[] = {{1000000, true}, {1000001, false}};
  for (const auto& c : cases) {
    WriteFile(home.file("result.log"), std::string(c.size, 'x'));
    // The spooler is made without starting it, so no line but this one is expected in the file.
    Spooler(false).WriteResultLog("Last Processed:\tx at y");
    const std::string text = ReadFile(home.file("result.log"));
    // The text has 22 characters, and CR LF makes 24. Appended to 1000000 bytes that gives
    // 1000024; in the new log it is 24.
    EXPECT_EQ(text.size(), (c.appended ? c.size : 0) + 24) << c.size;
    EXPECT_TRUE(text.ends_with("Last Processed:\tx at y\r\n"));
  }
  fs::remove(home.file("result.log"));
  Spooler(false).SetActnDebugOn_Checked(false);
  Spooler(false).StartSpooling();
  // With the switch off, a direct call must write nothing either, so the file is not even created.
  Spooler().WriteDetailLog("Check 1:\t\tFound");
  Drop("a.txt", "no form");
  Pass();
  EXPECT_FALSE(fs::exists(home.file("result.log")));
}

TEST_F(FormSpoolerCheckTest, SettingsReadAtCreation) {
  RegWriteInteger(std::string(kPlenorRegistryKey) + "\\Settings", "DebugLog", 1, HKEY_LOCAL_MACHINE);
  RegWriteInteger(std::string(kPlenorRegistryKey) + "\\Settings", "DelayStart", 3, HKEY_LOCAL_MACHINE);
  GlobalSettings()._8_3FileExt = true;
  // Built directly and not through Spooler(), which turns the detail log on itself and would hide
  // whether the DebugLog setting was read. The settings above must be written before this line.
  TFormSpooler made("spooler under test");
  EXPECT_TRUE(made.ActnDebugOn_Checked());
  EXPECT_EQ(made.StartDelay(), 3);
  // The other tests expect six-character suffixes; the 8.3 setting shortens them to two.
  EXPECT_EQ(made.QueueSuffixLength(), 2);
  EXPECT_EQ(made.ResultLogName(), home.folder() + "result.log");
}

TEST_F(FormSpoolerCheckTest, SpoolFoldersRefused) {
  const struct {
    const char* folder;
    bool starts;
  } cases[] = {{"/", false}, {"", false}, {"  ", false}, {"c:\\", false}, {"C:", false}, {"/var/spool/x/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    messages.clear();
    EssentialPaths().MonitorPath = c.folder;
    // Stopped first, so that the start below has to judge the new folder and cannot simply find
    // the spooler already running.
    Spooler(false).StopSpooling();
    Spooler(false).StartSpooling();
    EXPECT_EQ(Spooler(false).Spooling(), c.starts);
    EXPECT_EQ(Spooler(false).CheckFileTimer_Enabled(), c.starts);
    if (c.starts) {
      EXPECT_TRUE(messages.empty());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      // The text is the same for every refused folder, the empty one included; it does not show
      // the folder that was set.
      EXPECT_EQ(messages[0].text, "c:\\ cannot be used as a Spooling directory!");
      EXPECT_EQ(messages[0].type, mtError);
    }
  }
  // "c:\" from a Windows-style setting becomes the root.
  EXPECT_EQ(NormalizeWindowsPath("c:\\"), "/");
}

TEST_F(FormSpoolerCheckTest, APassThatRaisesIsLoggedAndTheTimerRunsAgain) {
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  // A folder under the log's name makes writing the first detail line fail in the middle of a
  // pass.
  fs::create_directory(home.file("result.log"));  // the detail log cannot be written
  Drop("a.txt", "job");
  Pass();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].text.starts_with("DoCheckFileProcess: ")) << messages[0].text;
  EXPECT_EQ(messages[0].type, mtError);
  // The error is reported as a message and does not end the spooling, unlike a read-only file.
  EXPECT_TRUE(Spooler().CheckFileTimer_Enabled());
  fs::remove(home.file("result.log"));
  // With the obstacle gone, the next pass queues the same file without a restart.
  Pass();
  EXPECT_EQ(Queued().size(), 1u);
}

// A queue move killed at each of its steps, then a restart: nothing lost,
// nothing queued twice, and a file of the same name dropped after the kill
// is never touched by the recovery.
TEST_F(FormSpoolerCheckTest, KilledAtEachStepOfAQueueMove) {
#ifndef PLENOR_TEST_HOOKS
  GTEST_SKIP() << "built without the test hooks";
#endif
  MakeKeyForm("Forms/DEFAULT.fom", 0, 0, 0);
  const std::string first = "first job\r\n";
  const std::string second = "second job, dropped after the kill\r\n";
  WriteFile(home.file("first.txt"), first);
  WriteFile(home.file("first.FCL"), "Copies=2\r\n");
  for (const char* point : kCrashPoints) {
    for (const bool dropAgain : {false, true}) {
      SCOPED_TRACE(std::string(point) + (dropAgain ? ", a.txt dropped again" : ""));
      // The old spooler is released before its folders are wiped, so each round starts with a new
      // object on empty folders.
      spooler.reset();
      for (const char* folder : {"Spooler", "Backups"}) {
        fs::remove_all(home.file(folder));
        fs::create_directories(home.file(folder));
      }
      Drop("a.txt", first);
      Drop("a.txt.FCL", "Copies=2\r\n");
      // Created before the fork, so the child has just the pass to run and the kill falls inside
      // the move.
      Spooler();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      // The crash point is set in the child's environment alone, so the parent's later passes run
      // through.
      if (child == 0) {
        ::setenv("PLENOR_TEST_CRASH_AT", point, 1);
        Pass();
        ::_exit(0);  // the crash point was never reached
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      // An ordinary exit means the named point was not reached, and the round would prove nothing.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      if (dropAgain) Drop("a.txt", second);

      // The restart: a new spooler starts spooling, then passes run.
      spooler.reset();
      Spooler();
      // Several passes, so that a file left over by the recovery gets its turn and a second
      // queueing of the same job would show.
      for (int i = 0; i < 3; ++i) Pass();
      std::vector<std::string> expected;
      int firstQueued = 0;
      for (const std::string& queue : Queued()) {
        // Only the first job had a control file, so only its queue file is expected to have a
        // partner.
        const std::string control = QueuedControlName(queue);
        if (ReadFile(Spool(queue)) == first) {
          ++firstQueued;
          EXPECT_TRUE(RunCapture({"cmp", home.file("first.txt").string(), Spool(queue).string()}).has_value());
          EXPECT_TRUE(RunCapture({"cmp", home.file("first.FCL").string(), Spool(control).string()}).has_value());
          expected.push_back(control);
        } else {
          EXPECT_EQ(ReadFile(Spool(queue)), second);
          EXPECT_TRUE(dropAgain);
        }
        expected.push_back(queue);
      }
      EXPECT_EQ(firstQueued, 1);
      EXPECT_EQ(Queued().size(), dropAgain ? 2u : 1u);
      std::sort(expected.begin(), expected.end());
      // The whole folder is compared, so leftovers of the move, such as claimed files, make this
      // fail.
      EXPECT_EQ(SpoolNames(), expected);
      const std::string backup = ReadFile(home.file("Backups/a.txt"));
      if (dropAgain) {
        // Both jobs are backed up under the same name, so either text may be there, but it has to
        // be complete.
        EXPECT_TRUE(backup == first || backup == second);
      } else {
        EXPECT_TRUE(RunCapture({"cmp", home.file("first.txt").string(), home.file("Backups/a.txt").string()}));
      }
      EXPECT_EQ(ReadFile(home.file("Backups/a.txt.FCL")), "Copies=2\r\n");
      EXPECT_EQ(fs::directory_iterator(home.file("Backups")) == fs::directory_iterator(), false);
      for (const auto& entry : fs::directory_iterator(home.file("Backups"))) {
        // The ".)" mark belongs to files in the middle of a move; none may remain among the
        // backups.
        EXPECT_EQ(entry.path().filename().string().find(".)"), std::string::npos) << entry.path();
      }
    }
  }
}

// In these names ".)" marks a claimed file, ".~" a queued one and ".`" its control file. A claimed
// file goes back to its captured name if no queue file exists, and is dropped if one does. It
// waits if a later file holds the captured name, since going back would replace that file.
TEST_F(FormSpoolerCheckTest, HalfDoneMovesAreFinishedOrUndone) {
  // Folder states a killed move leaves, and what the recovery makes of them.
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    // Must be listed in sorted order, because SpoolNames returns it so.
    std::vector<std::string> after;
  } cases[] = {
      {"a claimed control file alone goes back",
       {{"a.txt", "a"}, {"F!a.txt.)AAAAAA.FCL", "c"}},
       {"a.txt", "a.txt.FCL"}},
      {"a claimed file with its claimed control file goes back",
       {{"F!a.txt.)AAAAAA", "a"}, {"F!a.txt.)AAAAAA.FCL", "c"}},
       {"a.txt", "a.txt.FCL"}},
      {"a claimed file with its queued control file goes back",
       {{"F!a.txt.)AAAAAA", "a"}, {"F!a.txt.`AAAAAA", "c"}},
       {"a.txt", "a.txt.FCL"}},
      {"a claimed file beside its queue file goes",
       {{"F!a.txt.)AAAAAA", "a"}, {"F!a.txt.~AAAAAA", "q"}, {"F!a.txt.`AAAAAA", "c"}},
       {"F!a.txt.`AAAAAA", "F!a.txt.~AAAAAA"}},
      {"a half-written copy goes", {{"F!a.txt.)AAAAAA", "a"}, {"F!a.txt.)AAAAAA.)BBBBBB", "half"}}, {"a.txt"}},
      {"a later file of the captured name waits",
       {{"F!a.txt.)AAAAAA", "a"}, {"a.txt", "later"}},
       {"F!a.txt.)AAAAAA", "a.txt"}},
      {"names the spooler does not make stay", {{"x.)AAAAAA", "x"}, {"b.txt", "b"}}, {"b.txt", "x.)AAAAAA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(home.file("Spooler"));
    fs::create_directories(home.file("Spooler"));
    for (const auto& [name, content] : c.files) WriteFile(Spool(name), content);
    const int folder = ::open(home.file("Spooler").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Called directly on an open folder descriptor, without a spooler or forms, so the result
    // shows the recovery alone and no pass queues the files afterwards.
    RecoverQueueMoves(folder);
    ::close(folder);
    EXPECT_EQ(SpoolNames(), c.after);
    if (fs::exists(Spool("a.txt.FCL"))) {
      // The returned control file must carry the content of the claimed or queued one, whichever
      // of the two the row started with.
      EXPECT_EQ(ReadFile(Spool("a.txt.FCL")), "c");
    }
  }
}

}  // namespace
}  // namespace plenor::test
