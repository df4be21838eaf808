#pragma once
// The windows a script can open (PRINT and INPUT windows, message boxes,
// folder and file choosers, the console), seen by the engine only through
// this interface. The windowed program supplies a Qt implementation; the
// service and tests use THeadlessScriptDialogs or a scripted double.
//
// Every call is modal: it returns when the user has answered. An
// implementation without a display must answer at once (Cancel) and never
// wait.

#include <functional>
#include <memory>
#include <string>

namespace plenor {

class TScriptDialogs {
 public:
  virtual ~TScriptDialogs() = default;

  // PRINT window captioned "Print"; true for OK, false for Cancel.
  virtual bool ShowPrint(const std::string& text) = 0;
  // INPUT window captioned "Input"; value holds the current value on entry
  // and the edited text after OK. True for OK.
  virtual bool ShowInput(const std::string& prompt, std::string& value) = 0;
  // Message dialog: type 1 warning, 2 error, 3 information, 4 confirmation;
  // buttons 0 OK, 1 OK and Cancel, 2 Yes and No. True for OK or Yes.
  virtual bool MessageDialog(const std::string& text, int type, int buttons) = 0;
  // The engine's own error box (an OK button only).
  virtual void ShowError(const std::string& text) = 0;
  // Folder chooser; true and the folder when one was chosen.
  virtual bool SelectDirectory(const std::string& start, const std::string& title, std::string& folder) = 0;
  // Open-file chooser titled "Select a File"; true and the file when chosen.
  virtual bool OpenFile(const std::string& filter, const std::string& fileName, const std::string& folder,
                        std::string& chosen) = 0;
  // The console window of the process (output mode 1).
  virtual void OpenConsole() = 0;  // creates (when missing), clears and shows it
  virtual void CloseConsole() = 0;
  virtual void AddConsoleLine(const std::string& text) = 0;
  // Lets the application handle pending events between statements. Only
  // dialogs made with an event loop (handlesMessages) run anything here;
  // without one nothing can look at the engine between statements, and
  // the engine may run a whole SUB/FUNC of plain assignments as one step.
  void ProcessMessages() {
    if (handlesMessages_) DoProcessMessages();
  }
  bool HandlesMessages() const { return handlesMessages_; }

 protected:
  explicit TScriptDialogs(bool handlesMessages = false) : handlesMessages_(handlesMessages) {}
  // The event loop's turn; called only when handlesMessages was given.
  virtual void DoProcessMessages() {}

 private:
  bool handlesMessages_;
};

// No display: every modal window answers Cancel at once (an error box is just
// dropped), and each such answer writes one line naming the window to the
// error sink (standard error unless given). Console lines go to the sink too.
class THeadlessScriptDialogs : public TScriptDialogs {
 public:
  using TSink = std::function<void(const std::string& line)>;
  explicit THeadlessScriptDialogs(TSink errorSink = {});

  bool ShowPrint(const std::string& text) override;
  bool ShowInput(const std::string& prompt, std::string& value) override;
  bool MessageDialog(const std::string& text, int type, int buttons) override;
  void ShowError(const std::string& text) override;
  bool SelectDirectory(const std::string& start, const std::string& title, std::string& folder) override;
  bool OpenFile(const std::string& filter, const std::string& fileName, const std::string& folder,
                std::string& chosen) override;
  void OpenConsole() override {}
  void CloseConsole() override {}
  void AddConsoleLine(const std::string& text) override;

 protected:
  // For a process with an event loop but no display (the service): the
  // subclass runs the loop's turn in DoProcessMessages.
  THeadlessScriptDialogs(TSink errorSink, bool handlesMessages);

 private:
  void Refuse(const std::string& window, const std::string& text);
  TSink sink_;
};

// The dialogs a new top-level engine starts with (headless by default).
std::shared_ptr<TScriptDialogs> DefaultScriptDialogs();
void SetDefaultScriptDialogs(std::shared_ptr<TScriptDialogs> dialogs);

}  // namespace plenor
