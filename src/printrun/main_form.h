#pragma once
// The main window's core, present in every run mode: the two layers of the
// form, the two script engines, the print run's state, the three timers and
// the text receiver. In the designer a Qt window shows it; in the service and
// the monitor it exists without one and serves as print engine and script
// host.
//
// Life cycle: the constructor is FormCreate. It ends early, with FUIState
// still 0, when no default printer can be selected: the message goes through
// the application message routine and the application is told to
// terminate. The destructor is FormDestroy: the installed fonts are removed
// and the private font folder goes with everything in it.
//
// What only the designer does (its status strip, object list, dock panels)
// goes through TMainFormObserver, which the designer's window fills; the
// service and the monitor have none.
//
// The text receiver is the messenger window "TMainForm" titled with the
// caption. It accepts texts of the process's own user only (the messenger
// checks the peer); refused senders are logged.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/string_list.h"

namespace plenor {

class MessengerWindow;
class TBasicInterpreter;
class TDiagramControl;
class TFdWatch;
class TPlDgmPersistant;
class TPlDiagDesigner;
class TPlDiagTextLayer;
class TPlenorBasic;
class TqmDiagram;
class TScriptDialogs;
class TTimer;

inline constexpr const char* kMainFormClass = "TMainForm";
inline constexpr const char* kDesignerCaption = "Plenor12 Designer";
inline constexpr const char* kServiceCaption = "Plenor Service";
inline constexpr const char* kMonitorCaptionPrefix = "[Spooler] ";
inline constexpr const char* kUntitledForm = "UNTITLED.FOM";
inline constexpr const char* kNoDefaultPrinterSuffix = " - a default printer is required in order to run Plenor.";

// FUIState values.
inline constexpr std::uint8_t uiCreating = 0;
inline constexpr std::uint8_t uiClearing = 1;
inline constexpr std::uint8_t uiLoading = 2;
inline constexpr std::uint8_t uiCopyingSelection = 4;
inline constexpr std::uint8_t uiReady = 5;

// The machine values the designer's dialogs edit, kept for the process
// (section and value names of the settings tree as the members).
struct TMainWindowMachineSettings {
  bool Schedule = false;                  // DDE
  std::string ScheduleTime = "23:00:00";  // DDE
  std::string EANOrigin = "20";           // Barcode
  std::string UPCNumSys = "0";            // Barcode
  std::uint8_t Bold = 16;                 // Control Chars
  std::uint8_t Italic = 17;
  std::uint8_t Underline = 18;
};
TMainWindowMachineSettings& MainWindowMachineSettings();

// A "Name, Size" font value of the section FontSpecs applied to a font:
// the trimmed part before the first "," replaces the name when not empty;
// the trimmed part after it replaces the size (0 when not a number) when
// not empty.
void ApplyFontSpecsValue(const std::string& value, std::string& name, int& size);

// One printer's device script.
struct TAttachedScript {
  std::string Script;
  std::string AutoFlag;  // "TRUE" or "FALSE"
  int Pause = 0;         // seconds after each job
};

// The print run's device state (see the print run driver).
struct TPrintingInfo {
  std::uint8_t DeviceAction = 0;
  bool AutoLink = false;
  std::string ScriptFile;
  std::string AttachFolder;
  std::string TempPath;
  int PauseSeconds = 0;
};

// The current job of a print run.
struct TJobInfo {
  std::string FormFile;
  int FirstPage = 0;
  int LastPage = 0;
  int NextAttachment = 0;
  std::string LastAttachment;
};

// Receives what the core does that only the designer shows. Every method
// does nothing by default.
class TMainFormObserver {
 public:
  virtual ~TMainFormObserver() = default;
  // The current form file changed (the status panel PanlFormName).
  virtual void FormNameChanged(const std::string& /*name*/) {}
  // The "Refresh" timer fired: the lines-per-page spin is applied to the
  // text layer and the page spin follows the page count.
  virtual void RefreshPageControls() {}
  // The "RefreshFocusedControl" timer fired.
  virtual void RefreshFocusedObject() {}
  // A script run ended: the object list is refilled when it is shown.
  virtual void ScriptEnded() {}
};

class TMainForm {
 public:
  // The default-printer check: selects the system default printer and
  // raises when that fails. Replaceable for tests.
  using TDefaultPrinterCheck = std::function<void()>;
  static TDefaultPrinterCheck& DefaultPrinterCheck();

  // FormCreate for the process's run mode (RunMode()).
  TMainForm();
  // FormDestroy.
  ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  void SetObserver(TMainFormObserver* observer) { observer_ = observer; }

  const std::string& Caption() const { return caption_; }

  // The window became active (designer only): the first time, the file
  // handed to the program is opened.
  void FormActivate();

  // The received text: "-o <file>" opens the form, "SHUTDOWN" in the
  // service goes to the spooler; without start parameters nothing.
  void WMCopyData(const std::string& text);

  // Opens the form with the offer of its captured text. The designer's
  // file handling is not part of the core yet: the name is recorded and
  // reported on standard output ("Opening form: <file>").
  void OpenFormFile(const std::string& fileName, bool offerText);
  const std::vector<std::string>& OpenedFormFiles() const { return openedFormFiles_; }

  void SetCurrentFormName(const std::string& name);
  void SetModified(bool value) { FModified = value; }
  // An empty form: both layers cleared, the hidden property blocks with
  // their defaults, page 8.5 x 11 in with 0.5 in margins.
  void NewForm();
  // Moves ("M", "m") or sizes ("S", "s") the block to the point given in
  // the canvas's ruler units; any other command changes nothing.
  void MoveSizeBlockByCommand(TqmDiagram& canvas, TDiagramControl& block, const std::string& command, double x,
                              double y);
  void CancelPrinting();

  // Machine values of the settings tree (read in every run mode).
  void ReadWindowSettings();
  // The section "Attached Scripts" into FAttachedScripts; records of
  // printers that are not installed are dropped.
  void LoadAttachedScripts();
  // The record of the printer (case ignored), or nullptr.
  TAttachedScript* FindAttachedScript(const std::string& printerName);

  // Engine events.
  void ScriptStart(TBasicInterpreter& engine);
  void ScriptEnd(TBasicInterpreter& engine);
  void ScriptCancel(TBasicInterpreter& engine);
  void ScriptError(TBasicInterpreter& engine, const std::string& module, int line, const std::string& message);
  // The service's engine message handler: an information event.
  void WriteScriptMessageToEventLog(TBasicInterpreter& engine, const std::string& text);

  // The timer handlers, and the timers themselves.
  void TimrRefreshTimer();
  void TimrStartScriptTimer();
  void TimrListMainEvents3Timer();
  TTimer& RefreshTimer() { return *refreshTimer_; }
  TTimer& StartScriptTimer() { return *startScriptTimer_; }
  TTimer& RefreshFocusedControlTimer() { return *refreshFocusedTimer_; }
  // Fires one interval after the last restart.
  static void RestartTimer(TTimer& timer);

  // The receiver of texts; null when FormCreate ended early.
  MessengerWindow* Receiver() const { return receiver_.get(); }

  // --- components
  std::unique_ptr<TPlDiagDesigner> DgrmDesignLayer;
  std::unique_ptr<TPlDiagTextLayer> DgrmTextLayer;

  // --- fields (their start values as FormCreate sets them)
  TqmDiagram* FActiveLayer = nullptr;
  std::string FFormFileName;
  bool FModified = false;
  std::uint8_t FUIState = uiCreating;
  std::unique_ptr<TPlenorBasic> FDeviceEngine;
  std::unique_ptr<TPlenorBasic> FPageEngine;
  std::unique_ptr<TPlDgmPersistant> FPrinterProps;
  std::unique_ptr<TPlDgmPersistant> FAttachmentProps;
  TStringList FSendToDevices;
  std::vector<std::pair<std::string, TAttachedScript>> FAttachedScripts;
  TStringList FDeleteAfterPrint;
  std::vector<TDiagramControl*> FFieldBlocks;  // not owned
  TStringList FControlLines;
  TStringList FRpcsStatus;
  TStringList FFontFiles;
  std::string FFontFolder;
  TStringList FPasteIDs;
  std::string FControlFileName;
  std::string FFaxCoverPage;
  std::string FTempTextFile;
  std::string FInspectorItemName;
  std::string FPendingDesignClass;
  int FPendingFieldKind = 0;
  int FStartPage = 0;
  int FEndPage = 0;
  bool FPrinting = false;
  bool FPreviewing = false;
  bool FCancelled = false;
  bool FScriptPending = false;
  bool FShowProgress = false;
  int FMaxTrack = 100;
  bool FClearTrackArray = true;
  int FScriptWaitLimit = 300;
  bool FInteractivePrint = true;
  bool FFirstShow = false;
  std::string FProgramFolder;
  TPrintingInfo FPrintingInfo;
  TJobInfo FJobInfo;

 private:
  void CreateEngines();
  void BindEngine(TPlenorBasic& engine);
  void SetUpLayers();
  bool CheckDefaultPrinter();
  void CreateReceiver();

  std::string caption_;
  std::shared_ptr<TScriptDialogs> serviceDialogs_;
  TMainFormObserver* observer_ = nullptr;
  bool activated_ = false;
  std::vector<std::string> openedFormFiles_;
  std::unique_ptr<TTimer> refreshTimer_;
  std::unique_ptr<TTimer> startScriptTimer_;
  std::unique_ptr<TTimer> refreshFocusedTimer_;
  std::unique_ptr<MessengerWindow> receiver_;
  std::unique_ptr<TFdWatch> receiverWatch_;
  int refusedSenders_ = 0;
};

}  // namespace plenor
