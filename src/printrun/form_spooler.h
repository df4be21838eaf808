#pragma once
// The spooler window's logic, present in the monitor and in the service
// (where no window exists). It receives the text channel's command words,
// keeps the "Start Minimized" choice in the current user's hive, and in the
// service takes over the service object's start and stop handlers, which
// start and stop the spooling: the check timer runs the check pass, which
// matches the captured files of the spool folder to forms and moves them
// into the queue, and writes result.log beside the program.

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

  // Starts the check timer; refused with IDS_5 (as an error) when the
  // spool folder (MonitorPath) is empty, the root or "c:\". Half-done queue
  // moves of an earlier run are finished or undone first.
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

  // Runs a spooler command word ("SHUTDOWN" from the main window). The
  // commands are not part of this object yet: the word is recorded and
  // reported on standard output ("Spooler command: <word>"), then handed to
  // OnSpoolerCommand, whose exceptions reach the caller.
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
  std::unique_ptr<MessengerWindow> receiver_;
  std::unique_ptr<TFdWatch> receiverWatch_;
};

// The process's spooler window while it exists, else nullptr.
TFormSpooler* FormSpooler();

}  // namespace plenor
