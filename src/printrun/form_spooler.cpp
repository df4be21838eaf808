#include "printrun/form_spooler.h"

#include <cstdio>

#include "foundation/app_messenger.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "foundation/service_host.h"
#include "platform/app/application.h"
#include "platform/messenger/messenger.h"

namespace plenor {
namespace {

TFormSpooler* spoolerInstance = nullptr;

std::string StorageKey() { return std::string(kPlenorRegistryKey) + "\\" + kFormSpoolerSection; }

}  // namespace

TFormSpooler::TFormSpooler(const std::string& title) : checkTimer_(std::make_unique<TTimer>()) {
  startMinimized_ = RegReadString(StorageKey(), kStartMinimizedValue, "False", HKEY_CURRENT_USER) == "True";
  checkTimer_->SetInterval(GlobalSettings().QueueInterval > 0 ? GlobalSettings().QueueInterval : 1000);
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

void TFormSpooler::StartSpooling() { checkTimer_->SetEnabled(true); }

void TFormSpooler::StopSpooling() { checkTimer_->SetEnabled(false); }

void TFormSpooler::RefreshFormList() { forms_.RefreshFormList(EssentialPaths().FormPath); }

bool TFormSpooler::Spooling() const { return checkTimer_->Enabled(); }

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
