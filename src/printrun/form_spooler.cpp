/*
 * Runs the spooler from timers and from command words sent by other programs. Starting first
 * recovers the queue, then enables a check timer and a process timer; each tick switches its own
 * timer off, runs its pass and switches it on again only while spooling_ holds. A command word
 * stops spooling at once, and its remaining work waits in pending_ until passDepth_ is back at 0,
 * when a command timer carries it out. Nothing is freed or restarted under a running pass, because
 * passes pump messages and commands can arrive inside them.
 */
#include "printrun/form_spooler.h"

#include <cstdio>
#include <exception>

#include "foundation/app_data_module.h"
#include "foundation/app_messenger.h"
#include "foundation/file_utilities.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "foundation/service_host.h"
#include "platform/app/application.h"
#include "platform/messenger/messenger.h"
#include "platform/paths/paths.h"
#include "platform/registry/reg_ini_file.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "printrun/queue_names.h"
#include "printrun/spooler_texts.h"

namespace plenor {
namespace {

TFormSpooler* spoolerInstance = nullptr;

std::string StorageKey() { return std::string(kPlenorRegistryKey) + "\\" + kFormSpoolerSection; }

// A setting of zero or less falls back to the default in milliseconds, so a missing interval
// cannot make the timer spin.
int CheckInterval() { return GlobalSettings().QueueInterval > 0 ? GlobalSettings().QueueInterval : 1000; }
int ProcessInterval() { return GlobalSettings().SpoolInterval > 0 ? GlobalSettings().SpoolInterval : 2000; }

// RESTART starts spooling again this long after it stopped it.
constexpr int kRestartDelayMs = 1000;

// Expects the word trimmed and in upper case. STOP has no step of its own in RunPendingCommands,
// as the stopping happens on receipt.
bool KnownCommand(const std::string& word) {
  return word == "SHUTDOWN" || word == "RESTART" || word == "REFRESH" || word == "STOP";
}

// A spool folder whose files the spooler must never take: none, the root,
// or the root of drive C as a Windows-style setting gives it.
bool RefusedSpoolFolder(const std::string& folder) {
  const std::string text = LowerCase(Trim(folder));
  return text.empty() || text == "/" || text == "c:\\" || text == "c:" || text == "c:/";
}

}  // namespace

TFormSpooler::TFormSpooler(const std::string& title)
    : checkTimer_(std::make_unique<TTimer>()),
      processTimer_(std::make_unique<TTimer>()),
      commandTimer_(std::make_unique<TTimer>()),
      restartTimer_(std::make_unique<TTimer>()) {
  startMinimized_ = RegReadString(StorageKey(), kStartMinimizedValue, "False", HKEY_CURRENT_USER) == "True";
  resultLogName_ = ProgramFolder() + "result.log";
  {
    TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
    debugOn_ = ini.ReadBool(kSettingsSection, "DebugLog", false);
    startDelay_ = ini.ReadInteger(kSettingsSection, "DelayStart", 0);
  }
  checkTimer_->OnTimer = [this] { CheckFileTimerTimer(); };
  processTimer_->OnTimer = [this] { ProcessFileTimerTimer(); };
  commandTimer_->SetInterval(0);
  commandTimer_->OnTimer = [this] { RunPendingCommands(); };
  restartTimer_->SetInterval(kRestartDelayMs);
  // The timer turns itself off first, so one RESTART gives one start.
  restartTimer_->OnTimer = [this] {
    restartTimer_->SetEnabled(false);
    ActnStartExecute();
  };
  // Uses the timers created above, and loads the forms before the receiver exists, so that no
  // command arrives ahead of them.
  ApplySpoolerSettings();
  receiver_ = std::make_unique<MessengerWindow>(
      "TFormSpooler", title, [this](const CopyDataMessage& message) { WMCopyData(GetCopyDataText(message)); });
  // The watch needs the receiver's descriptor, so it is created after it.
  receiverWatch_ = std::make_unique<TFdWatch>(receiver_->Fd(), [this] { receiver_->Dispatch(); });
  spoolerInstance = this;
}

TFormSpooler::~TFormSpooler() {
  // A spooler created later keeps its own registration.
  if (spoolerInstance == this) spoolerInstance = nullptr;
  // The watch goes before the receiver, since its callback uses the receiver and its descriptor.
  receiverWatch_.reset();
  receiver_.reset();
}

// The handlers hold this object's pointer, so it must live for as long as the service can call
// them.
void TFormSpooler::AttachService(TDorvService& service) {
  service.OnStart = [this](TDorvService&, bool& started) {
    StartSpooling();
    started = true;
  };
  service.OnStop = [this](TDorvService&, bool& stopped) {
    StopSpooling();
    stopped = true;
  };
}

void TFormSpooler::StartSpooling() {
  if (RefusedSpoolFolder(EssentialPaths().MonitorPath)) {
    Report(SpoolerText("IDS_5"), mtError);
    return;
  }
  RecoverQueue();
  spooling_ = true;
  // The first start waits the start delay; later ticks keep the interval.
  checkTimer_->SetInterval(!delayDone_ && startDelay_ > 0 ? startDelay_ * 1000 : CheckInterval());
  delayDone_ = true;
  checkTimer_->SetEnabled(true);
  processTimer_->SetInterval(ProcessInterval());
  processTimer_->SetEnabled(true);
}

void TFormSpooler::StopSpooling() {
  // Cleared first: a running pass sees it at its next check and ends, and its tick does not enable
  // the timer again.
  spooling_ = false;
  checkTimer_->SetEnabled(false);
  processTimer_->SetEnabled(false);
  // A stop also cancels a restart still waiting for its second.
  restartTimer_->SetEnabled(false);
  // A print run in progress stops at its next page.
  if (TMainForm* form = MainForm()) form->CancelPrinting();
}

void TFormSpooler::ActnStopExecute() { StopSpooling(); }

void TFormSpooler::ActnStartExecute() {
  RefreshFormList();
  StartSpooling();
}

bool TFormSpooler::IsSpoolerServiceRunning() const {
  // Inside the service both flags must hold, so a pass also ends when only the service has
  // stopped.
  if (const TDorvService* service = SpoolerService()) return spooling_ && service->Running();
  return spooling_;
}

void TFormSpooler::ApplySpoolerSettings() {
  queueSuffixLength_ = GlobalSettings()._8_3FileExt ? kShortQueueSuffixLength : kQueueSuffixLength;
  checkTimer_->SetInterval(CheckInterval());
  processTimer_->SetInterval(ProcessInterval());
  RefreshFormList();
}

void TFormSpooler::RefreshFormList() {
  // Handed over on every refresh, because OnMessage may be set after the constructor's first one.
  forms_.OnMessage = OnMessage;
  forms_.RefreshFormList(EssentialPaths().FormPath);
  unmatched_.clear();
}

void TFormSpooler::CheckFileTimerTimer() {
  // The pass pumps messages, so a timer left on could start the same pass inside itself.
  checkTimer_->SetEnabled(false);
  checkTimer_->SetInterval(CheckInterval());
  ++passDepth_;
  // A command file's word decides about the timer: the pass does not run
  // in this tick.
  bool command = false;
  try {
    command = CheckForCommandFile();
    if (!command) DoCheckFileProcess();
  } catch (const std::exception& e) {
    Report(std::string("DoCheckFileProcess: ") + e.what(), mtError);
  }
  --passDepth_;
  // A known word stopped spooling; after any other the checking goes on.
  if (spooling_) checkTimer_->SetEnabled(true);
  SchedulePendingCommands();
}

void TFormSpooler::ProcessFileTimerTimer() {
  processTimer_->SetEnabled(false);
  // This tick can fall inside a check pass. The depth is then 2, and pending commands wait for the
  // outer pass to end.
  ++passDepth_;
  try {
    DoPrintProcess();
  } catch (const std::exception& e) {
    Report(std::string("DoPrintProcess: ") + e.what(), mtError);
  }
  --passDepth_;
  if (spooling_) processTimer_->SetEnabled(true);
  SchedulePendingCommands();
}

bool TFormSpooler::ProcessFileTimer_Enabled() const { return processTimer_->Enabled(); }

bool TFormSpooler::CheckFileTimer_Enabled() const { return checkTimer_->Enabled(); }

void TFormSpooler::WriteResultLog(const std::string& line) {
  const int64_t size = FileExists(resultLogName_) ? GetFileLength(resultLogName_) : -1;
  // A missing file gives size -1 and is created. A log of exactly 1000000 bytes is still appended
  // to; one byte more starts it afresh.
  const bool afresh = size < 0 || size > kResultLogLimit;
  TFileStream log(resultLogName_, afresh ? fmCreate : uint16_t(fmOpenWrite | fmShareDenyNone));
  log.Seek(0, TSeekOrigin::soEnd);
  const std::string text = line + "\r\n";
  log.WriteBuffer(text.data(), int64_t(text.size()));
  log.Flush();
}

void TFormSpooler::WriteDetailLog(const std::string& line) {
  if (debugOn_) WriteResultLog(line);
}

void TFormSpooler::Report(const std::string& message, TMsgDlgType type) const {
  if (OnMessage) {
    OnMessage(message, type);
  } else {
    ShowOrLogMessage(message, type);
  }
}

void TFormSpooler::SetActnStartMinimized_Checked(bool checked) {
  startMinimized_ = checked;
  RegWriteString(StorageKey(), kStartMinimizedValue, checked ? "True" : "False", HKEY_CURRENT_USER);
}

void TFormSpooler::WMCopyData(const std::string& text) {
  commands_.push_back(text);
  if (OnCommand) OnCommand(text);
  ExecuteSpoolerCommand(text);
}

void TFormSpooler::ExecuteSpoolerCommand(const std::string& command) {
  executed_.push_back(command);
  if (OnSpoolerCommand) OnSpoolerCommand(command);
  const std::string word = UpperCase(Trim(command));
  if (!KnownCommand(word)) return;
  // Every word stops spooling at once, so a job in print is cancelled now;
  // what frees or restarts anything waits for the passes to end.
  const bool wasSpooling = spooling_ || restartTimer_->Enabled();
  StopSpooling();
  pending_.push_back({word, wasSpooling});
  SchedulePendingCommands();
}

void TFormSpooler::SchedulePendingCommands() {
  if (!pending_.empty() && passDepth_ == 0) commandTimer_->SetEnabled(true);
}

void TFormSpooler::RunPendingCommands() {
  commandTimer_->SetEnabled(false);
  // The command timer may fire while a pass pumps messages.
  if (passDepth_ > 0) return;  // the pass's end schedules them again
  std::vector<TPendingCommand> commands;
  // Swapped out first, so that commands arriving while these run go into a fresh list and do not
  // disturb the loop.
  commands.swap(pending_);
  for (const TPendingCommand& command : commands) {
    if (command.word == "SHUTDOWN") {
      if (TDorvService* service = SpoolerService()) {
        service->Controller(SERVICE_CONTROL_STOP);
      } else {
        Terminate(0);
      }
    } else if (command.word == "RESTART") {
      // Stopped again because a REFRESH earlier in the same batch may just have started spooling.
      StopSpooling();
      restartTimer_->SetEnabled(true);
    } else if (command.word == "REFRESH") {
      RefreshFormList();
      if (command.wasSpooling) StartSpooling();
    }
  }
}

TFormSpooler* FormSpooler() { return spoolerInstance; }

}  // namespace plenor
