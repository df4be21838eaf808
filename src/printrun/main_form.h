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

#include "platform/gdi_core/gdi_types.h"
#include "platform/rtl/string_list.h"

namespace plenor {

class MessengerWindow;
class PrinterDevice;
struct PrinterSetup;
class TBasicInterpreter;
class TFormPrinting;
class TFormPrintPreview;
class TDiagramControl;
class TFdWatch;
class TPicture;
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

// The options of TMainForm::LoadForm (bits).
inline constexpr int lfoSelectPrinter = 1;
inline constexpr int lfoForPrinting = 2;
inline constexpr int lfoNoPassword = 4;
inline constexpr int lfoApplyPrinter = 8;

// The answer of a device preparation of the print run.
enum TDevicePrepareResult : std::uint8_t { dprRefused = 1, dprAbort = 2, dprReady = 3, dprCancelled = 4 };

// How a print run ended, for the caller that must record the job: every
// page sent; cancelled by a script ("_CancelPrint", a script's cancel);
// interrupted by a stop request (the Cancel button, the spooler's stop);
// or failed (the run raised, a device job could not be begun or ended, or
// the printer refused a job). Message: the reported reason.
enum class TPrintOutcome : std::uint8_t { Done, CancelledByScript, Stopped, Failed };
struct TPrintResult {
  TPrintOutcome Outcome = TPrintOutcome::Done;
  std::string Message;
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
  // The designer's print entry: the question before the changes are
  // printed (false: the user cancelled), the main window hidden while the
  // run prints, the preview shown modally, the object list refilled after
  // the form was reloaded.
  virtual bool AskSaveChanges() { return true; }
  virtual void SetMainWindowVisible(bool /*visible*/) {}
  virtual void ShowPrintPreview(TFormPrintPreview& /*preview*/) {}
  virtual void RefreshObjectList() {}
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
  // Cancels the run in progress; a script's request says so.
  void CancelPrinting(TPrintOutcome reason = TPrintOutcome::Stopped);

  // --- the print run
  // Prints every page of the loaded text with the loaded form and the forms
  // linked to it; failures are reported and recorded in PrintResult().
  void PrintIt(bool interactive, bool showProgress, const std::string& controlFile);
  const TPrintResult& PrintResult() const { return FPrintResult; }
  // Loads a form file (TLoadFormOptions bits); false when it cannot be
  // loaded or its password is refused: then it must not be printed.
  bool LoadForm(const std::string& fileName, int options);
  bool BeginFormPrinting(const std::string& formName, bool interactive, int mode, const std::string& profileName,
                         int copies, bool newSheet);
  void PrintPages(int fromPage, int toPage, bool registerJobStart, bool newSheet);
  void PreparePrintPage(int page);
  TDevicePrepareResult PrepareGeneralDevice();
  TDevicePrepareResult PreparePreview();
  // The designer's Print (false) and Print Preview (true): the run prints a
  // copy of the form, and the form is reloaded as it was afterwards.
  void PrintOrPreview(bool preview);
  // The form saved for the print run in a new file of the process's
  // temporary folder; empty when the form has no block or no file could
  // be made.
  std::string SaveToTempFile();
  // The check of a fax printer's form: false when the user stops.
  bool ValidateForm(std::uint8_t printMethod);
  bool FinishDevice();
  void ShowPageProgress(const std::string& deviceName, int page, int copies);
  // Applies the control file of the captured text (missing: nothing);
  // true when it changed the paper or orientation of a form that prints to
  // a printer.
  bool ApplyControlFile(const std::string& fileName);
  // The attachment values of the control lines into FAttachmentProps.
  void ApplyAttachmentOverrides();
  // Unpacks the package's fonts into FFontFolder and installs them for the
  // process; errors go to the message routine.
  void LoadFontPackage(const std::string& fileName);
  std::string ResolvePrinterProfileFile(const std::string& name) const;
  void LoadPrinterProfile(const std::string& name);
  void SetMarkersVisible(bool visible);
  // Merges the shown text page into the form. Mode 0: every text-layer
  // object; mode 1: the selected ones that are not anchors; mode 2: the
  // anchors first, then every object, the page-process script and the
  // page's background picture. request (mode 2 with a script):
  // "_LoadForm,_LoadPrinterName,copies".
  void UpdatePage(int mode, std::string* request = nullptr);
  void MergeTextObject(TDiagramControl& object);
  void RunAnchors(bool restore);
  void CollectFieldBlocks();
  void CollectDeleteAfterPrintImages();
  // The page's text and field values as shared variables "_TextPage[n]"
  // and "_<block>[n]"; ClearPageScriptVariables removes those of the
  // current job's pages (the special fields' stay).
  void SetPageScriptVariables(int page);
  void ClearPageScriptVariables();
  // The text templates of the unlinked blocks evaluated for the shown
  // page, and the blocks' texts given back after it printed.
  void UpdateBlockTexts();
  void RestoreBlockTexts();
  // The block's text, or the override a control file's run gives it.
  std::u16string GetScriptOverrideText(TDiagramControl& block, const std::u16string& text);
  // The back of the printed page with the form's "DuplexFormName".
  void PrintDuplexPage();
  // The progress window of the run (null outside a run).
  TFormPrinting* FormPrinting() const { return progress_.get(); }

  // The print run's printer device for a job; tests install devices that
  // fail. The default makes the platform's printer device.
  using TPrintDeviceFactory = std::function<std::unique_ptr<PrinterDevice>(const PrinterSetup&)>;
  static TPrintDeviceFactory& PrintDeviceFactory();
  // The waits between pages and the pause after a job (milliseconds); the
  // default handles messages while it waits. Tests make them short.
  std::function<void(int milliseconds)> FPageWait;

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
  bool FNewJobNeeded = false;
  std::uint8_t FPrintMethod = 0;
  std::string FSendToDevice;
  std::string FJobDevice;
  int FJobCopies = 0;
  std::string FAwaitedWindowTitle;
  int FScriptWaitCount = 0;
  // The queue file the run prints (the job's identity in "error.log" and
  // the name of its "PDF File" output); empty: the text layer's file.
  std::string FQueueFileName;
  TPrintResult FPrintResult;

 private:
  void CreateEngines();
  void BindEngine(TPlenorBasic& engine);
  void SetUpLayers();
  bool CheckDefaultPrinter();
  void CreateReceiver();
  // Print run parts.
  void PrintLinkedChain();
  void PrintGeneralLoop(int fromPage, int toPage, bool registerJobStart, bool newSheet);
  void PrintTextOnly(int fromPage, int toPage);
  void PrintPreviewLoop(int fromPage, int toPage, bool registerJobStart);
  void PauseAfterJob();
  void RegisterJobStart(int page, bool registerJobStart);
  bool NewJobNeededForPage(bool printerGroups);
  void BeginPrinterJob();
  PrinterSetup PrintJobSetup();
  void EndRunCleanUp();
  void RunPageProcessScript(std::string* request);
  void ShowPageBackground();
  std::u16string ExpandBlockTemplate(const std::u16string& text);
  void AddDetail(const std::string& text);
  void SetStatus(const std::string& text, int line);
  void Wait(int milliseconds);
  void Fail(const std::string& message);
  std::string JobFileName() const;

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
  std::unique_ptr<TFormPrinting> progress_;
  std::unique_ptr<PrinterDevice> printDevice_;
  std::string jobTitle_;
  std::string runTempFolder_;
  int deviceJobs_ = 0;
  TPrintOutcome cancelReason_ = TPrintOutcome::Stopped;
  // Blocks whose texts UpdateBlockTexts changed, with what they held:
  // RestoreBlockTexts gives exactly these back.
  struct TChangedBlockText {
    TDiagramControl* block = nullptr;  // not owned
    std::u16string text;               // cell 0
    bool templated = false;            // cell 1 held the template
    bool cell1Added = false;
    std::u16string cell1;
    Rect cell1Rect{};
  };
  std::vector<TChangedBlockText> changedBlockTexts_;
  // The "_background_" block shows the picture of one page only: what it
  // showed before (null: the run made the block) comes back on the next.
  bool backgroundShown_ = false;
  std::unique_ptr<TPicture> backgroundBefore_;
};

// The process's main window core while it exists, else nullptr.
TMainForm* MainForm();

}  // namespace plenor
