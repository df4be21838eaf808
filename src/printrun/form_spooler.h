#pragma once
// The spooler window's logic, present in the monitor and in the service
// (where no window exists). It receives the text channel's command words,
// keeps the "Start Minimized" choice in the current user's hive, and in the
// service takes over the service object's start and stop handlers, which
// start and stop the spooling: the check timer runs the check pass, which
// matches the captured files of the spool folder to forms and moves them
// into the queue; the process timer runs the process pass, which prints
// each queue file with its form and logs it in result.log beside the
// program.
//
// End of a job: a commit marker records the outcome once the run's last
// device job was accepted; then the queue file takes its done name, the
// result line is appended and flushed, and the files go (a failed job's
// queue and control files into "Failed/" of the spool folder). Spooling
// starts by finishing every job whose marker is found, so a crash after the
// commit prints nothing twice and a crash before it prints the job again in
// full.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/message_dialogs.h"
#include "printrun/spooler_form_list.h"

namespace plenor {

class MessengerWindow;
class TDorvService;
class TFdWatch;
class TTimer;

// The section of the current user's hive that keeps the window's storage.
inline constexpr const char* kFormSpoolerSection = "TFormSpooler";
inline constexpr const char* kStartMinimizedValue = "ActnStartMinimized_Checked";

// result.log starts afresh when it has grown beyond this many bytes.
inline constexpr std::int64_t kResultLogLimit = 1000000;
// Listing entries examined for a match in one check pass.
inline constexpr int kCheckPassFiles = 20;
// Queue files printed in one process pass.
inline constexpr int kProcessPassFiles = 20;
// The command file of the spool folder (its name found in any case).
inline constexpr const char* kCommandFileName = "$command$.txt";
// Where the jobs that could not be printed go, below the spool folder.
inline constexpr const char* kFailedFolderName = "Failed";
// The result lines' leads.
inline constexpr const char* kLastProcessed = "Last Processed";
inline constexpr const char* kFailedToProcess = "Failed to Process";

// The crash points of a job's end, in order (see TestCrashPoint): the
// commit marker was written; the queue file has its done name; the result
// line was written; the done and control files were deleted.
inline constexpr const char* kJobEndCrashPoints[] = {"committed", "done-named", "logged", "deleted"};

// How a queued job ended.
enum class TJobOutcome : std::uint8_t { Printed, Failed, Stopped };

class TFormSpooler {
 public:
  // Registers the text channel's receiver (class "TFormSpooler", the title
  // given) and loads the window storage. Needs the Qt application object.
  explicit TFormSpooler(const std::string& title);
  ~TFormSpooler();
  TFormSpooler(const TFormSpooler&) = delete;
  TFormSpooler& operator=(const TFormSpooler&) = delete;

  // Replaces the service's start and stop handlers with the spooler's own.
  void AttachService(TDorvService& service);

  // Starts the check and process timers; refused with IDS_5 (as an error)
  // when the spool folder (MonitorPath) is empty, the root or "c:\". Jobs
  // whose end was cut short are finished, and half-done queue moves of an
  // earlier run are finished or undone, first.
  void StartSpooling();
  void StopSpooling();
  bool Spooling() const { return spooling_; }
  // The menu actions "Stop" and "Start" (start refreshes the form list).
  void ActnStopExecute();
  void ActnStartExecute();
  // The service's own running flag in the service; elsewhere whether
  // spooling is on. The passes end early when it turns false.
  bool IsSpoolerServiceRunning() const;
  // Queue name length and check interval from the settings, then the form
  // list.
  void ApplySpoolerSettings();

  // The check timer's tick: the check pass with the timer off; a pass that
  // raises is logged as an error and the timer runs again while spooling.
  void CheckFileTimerTimer();
  // The check pass over the spool folder.
  void DoCheckFileProcess();
  bool CheckFileTimer_Enabled() const;

  // The process timer's tick: the process pass with the timer off.
  void ProcessFileTimerTimer();
  // The process pass: up to kProcessPassFiles queue files printed.
  void DoPrintProcess();
  bool ProcessFileTimer_Enabled() const;
  // Prints one queue file of the spool folder with the form file (the real
  // name on disk) through the main window; controlFile is the queued
  // control file's path or empty. Exceptions reach the caller.
  TJobOutcome PrintQueuedFile(const std::string& formFile, const std::string& queueName,
                              const std::string& controlFile);
  // Set to end the running process pass after its current file.
  bool ResetPrintPass = false;

  // Reads and deletes the spool folder's command file and runs its first
  // line's word; true when one was found and read. A command file that is
  // no regular file owned by this process's user or root is deleted with
  // an error and false.
  bool CheckForCommandFile();
  // The text channel's message: the text is a command word.
  void WMCopyData(const std::string& text);

  // Appends the line and CR LF to result.log, which starts afresh when it
  // is missing or larger than kResultLogLimit bytes. Input-output errors
  // raise.
  void WriteResultLog(const std::string& line);
  // WriteResultLog only with the detail log ("Detail Log", setting
  // "DebugLog") on.
  void WriteDetailLog(const std::string& line);
  const std::string& ResultLogName() const { return resultLogName_; }
  bool ActnDebugOn_Checked() const { return debugOn_; }
  void SetActnDebugOn_Checked(bool checked) { debugOn_ = checked; }
  // Seconds the first start of spooling waits (setting "DelayStart").
  int StartDelay() const { return startDelay_; }
  int QueueSuffixLength() const { return queueSuffixLength_; }
  // Set to end the running check pass after its current file.
  bool ResetCheckPass = false;
  // How long a captured file must stay unmodified before it is taken.
  std::chrono::milliseconds SettleTime{250};
  // Where the spooler's messages go; ShowOrLogMessage unless set.
  std::function<void(const std::string& message, TMsgDlgType type)> OnMessage;

  // Reads the forms folder (FormPath) anew into FormList and FormNames;
  // captured files that matched no form are examined again.
  void RefreshFormList();
  const std::vector<TSpoolerForm>& FormList() const { return forms_.FormList(); }
  const TStringList& FormNames() const { return forms_.FormNames(); }
  TSpoolerFormList& Forms() { return forms_; }

  // The "Start Minimized" action; setting it stores "True" or "False".
  bool ActnStartMinimized_Checked() const { return startMinimized_; }
  void SetActnStartMinimized_Checked(bool checked);

  // The command words received so far (the channel's texts, in order).
  const std::vector<std::string>& ReceivedCommands() const { return commands_; }
  // Called for every received text after it was recorded.
  std::function<void(const std::string& text)> OnCommand;

  // Runs a spooler command word (trimmed, any case): SHUTDOWN ends the
  // service (in the monitor the program), STOP stops spooling, RESTART
  // stops it and starts it again a second later, REFRESH stops it, reads
  // the form list anew and starts it again when it ran. The stop is at once
  // (a job in print is cancelled and stays queued); the rest runs from the
  // message loop once no pass is running. Other words do nothing. The word
  // is recorded and handed to OnSpoolerCommand first, whose exceptions
  // reach the caller.
  void ExecuteSpoolerCommand(const std::string& command);
  const std::vector<std::string>& ExecutedCommands() const { return executed_; }
  std::function<void(const std::string& command)> OnSpoolerCommand;

 private:
  // What became of one listed file in the check pass.
  enum class TCheckResult { Passed, Examined, StopPass };
  struct TFileState {
    std::int64_t size = 0;
    std::int64_t modified = 0;  // ns
    std::uint64_t inode = 0;
    bool operator==(const TFileState&) const = default;
  };
  static TFileState FileState(const struct stat& st);
  bool KnownUnmatched(std::string_view name, const struct stat& st) const;
  TCheckResult CheckFile(int folderFd, const std::string& name);
  void QueueFile(int folderFd, const std::string& name, const std::string& workFile, const std::string& formName,
                 bool hasControl);
  bool BackupFile(int sourceFd, const std::string& name);
  void Report(const std::string& message, TMsgDlgType type) const;
  void RecoverQueue();
  // The process pass's parts.
  std::string FindFormName(const std::string& queueName, bool& stopped);
  void ProcessQueueFile(int folderFd, const std::string& queueName, const std::string& formName);
  // After the commit: the done name (or "Failed/"), the result line (when
  // recovering only when result.log lacks it), the deletes, the marker.
  void EndJob(int folderFd, const std::string& queueName, bool recovering, const char* lead);
  void FinishEndedJobs(int folderFd);
  void FinishEndedJob(int folderFd, const std::string& queueName);
  bool MoveToFailed(int folderFd, const std::string& queueName, bool hasControl);
  bool ResultLogHas(const std::string& lead, const std::string& queueName) const;
  // Deferred command words.
  struct TPendingCommand {
    std::string word;
    bool wasSpooling = false;
  };
  void RunPendingCommands();
  void SchedulePendingCommands();

  bool startMinimized_ = false;
  bool spooling_ = false;
  bool debugOn_ = false;
  bool delayDone_ = false;
  int startDelay_ = 0;
  int queueSuffixLength_ = 6;
  std::string resultLogName_;
  // Captured files that matched no form, as they were then.
  std::map<std::string, TFileState, std::less<>> unmatched_;
  // Names reported as unusable (each once).
  std::set<std::string> unusableNames_;
  TSpoolerFormList forms_;
  std::vector<std::string> commands_;
  std::vector<std::string> executed_;
  std::unique_ptr<TTimer> checkTimer_;
  std::unique_ptr<TTimer> processTimer_;
  // Runs the deferred command words; starts spooling after RESTART.
  std::unique_ptr<TTimer> commandTimer_;
  std::unique_ptr<TTimer> restartTimer_;
  std::vector<TPendingCommand> pending_;
  // Passes running now (a pass pumps messages, so the other one can run
  // inside it).
  int passDepth_ = 0;
  // Queue files printed whose files could not be removed: not printed again
  // by this process.
  std::set<std::string> doneQueueNames_;
  std::unique_ptr<MessengerWindow> receiver_;
  std::unique_ptr<TFdWatch> receiverWatch_;
};

// The process's spooler window while it exists, else nullptr.
TFormSpooler* FormSpooler();

}  // namespace plenor
