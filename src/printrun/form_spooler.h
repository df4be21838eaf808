#pragma once
// The spooler window's logic, present in the monitor and in the service
// (where no window exists). It receives the text channel's command words,
// keeps the "Start Minimized" choice in the current user's hive, and in the
// service takes over the service object's start and stop handlers, which
// start and stop the spooling.
//
// The spooling passes themselves belong to the print run and are not part of
// this object yet: starting and stopping switch its check timer only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printrun/spooler_form_list.h"

namespace plenor {

class MessengerWindow;
class TDorvService;
class TFdWatch;
class TTimer;

// The section of the current user's hive that keeps the window's storage.
inline constexpr const char* kFormSpoolerSection = "TFormSpooler";
inline constexpr const char* kStartMinimizedValue = "ActnStartMinimized_Checked";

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

  void StartSpooling();
  void StopSpooling();
  bool Spooling() const;

  // Reads the forms folder (FormPath) anew into FormList and FormNames.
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
  bool startMinimized_ = false;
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
