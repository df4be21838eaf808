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

int CheckInterval() { return GlobalSettings().QueueInterval > 0 ? GlobalSettings().QueueInterval : 1000; }

// A spool folder whose files the spooler must never take: none, the root,
// or the root of drive C as a Windows-style setting gives it.
bool RefusedSpoolFolder(const std::string& folder) {
  const std::string text = LowerCase(Trim(folder));
  return text.empty() || text == "/" || text == "c:\\" || text == "c:" || text == "c:/";
}

}  // namespace

TFormSpooler::TFormSpooler(const std::string& title) : checkTimer_(std::make_unique<TTimer>()) {
  startMinimized_ = RegReadString(StorageKey(), kStartMinimizedValue, "False", HKEY_CURRENT_USER) == "True";
  resultLogName_ = ProgramFolder() + "result.log";
  {
    TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
    debugOn_ = ini.ReadBool(kSettingsSection, "DebugLog", false);
    startDelay_ = ini.ReadInteger(kSettingsSection, "DelayStart", 0);
  }
  checkTimer_->OnTimer = [this] { CheckFileTimerTimer(); };
  ApplySpoolerSettings();
  receiver_ = std::make_unique<MessengerWindow>("TFormSpooler", title, [this](const CopyDataMessage& message) {
    std::string text = GetCopyDataText(message);
    commands_.push_back(text);
    if (OnCommand) OnCommand(text);
  });
  receiverWatch_ = std::make_unique<TFdWatch>(receiver_->Fd(), [this] { receiver_->Dispatch(); });
  spoolerInstance = this;
}

TFormSpooler::~TFormSpooler() {
  if (spoolerInstance == this) spoolerInstance = nullptr;
  receiverWatch_.reset();
  receiver_.reset();
}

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
}

void TFormSpooler::StopSpooling() {
  spooling_ = false;
  checkTimer_->SetEnabled(false);
  // A print run in progress stops at its next page.
  if (TMainForm* form = MainForm()) form->CancelPrinting();
}

void TFormSpooler::ActnStopExecute() { StopSpooling(); }

void TFormSpooler::ActnStartExecute() {
  RefreshFormList();
  StartSpooling();
}

bool TFormSpooler::IsSpoolerServiceRunning() const {
  if (const TDorvService* service = SpoolerService()) return spooling_ && service->Running();
  return spooling_;
}

void TFormSpooler::ApplySpoolerSettings() {
  queueSuffixLength_ = GlobalSettings()._8_3FileExt ? kShortQueueSuffixLength : kQueueSuffixLength;
  checkTimer_->SetInterval(CheckInterval());
  RefreshFormList();
}

void TFormSpooler::RefreshFormList() {
  forms_.OnMessage = OnMessage;
  forms_.RefreshFormList(EssentialPaths().FormPath);
  unmatched_.clear();
}

void TFormSpooler::CheckFileTimerTimer() {
  checkTimer_->SetEnabled(false);
  checkTimer_->SetInterval(CheckInterval());
  try {
    DoCheckFileProcess();
  } catch (const std::exception& e) {
    Report(std::string("DoCheckFileProcess: ") + e.what(), mtError);
  }
  if (spooling_) checkTimer_->SetEnabled(true);
}

bool TFormSpooler::CheckFileTimer_Enabled() const { return checkTimer_->Enabled(); }

void TFormSpooler::WriteResultLog(const std::string& line) {
  const int64_t size = FileExists(resultLogName_) ? GetFileLength(resultLogName_) : -1;
  const bool afresh = size < 0 || size > kResultLogLimit;
  TFileStream log(resultLogName_, afresh ? fmCreate : uint16_t(fmOpenWrite | fmShareDenyNone));
  log.Seek(0, TSeekOrigin::soEnd);
  const std::string text = line + "\r\n";
  log.WriteBuffer(text.data(), int64_t(text.size()));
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

void TFormSpooler::ExecuteSpoolerCommand(const std::string& command) {
  executed_.push_back(command);
  std::printf("Spooler command: %s\n", command.c_str());
  std::fflush(stdout);
  if (OnSpoolerCommand) OnSpoolerCommand(command);
}

TFormSpooler* FormSpooler() { return spoolerInstance; }

}  // namespace plenor
