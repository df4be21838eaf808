#include "printrun/main_form.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "canvas/diagram_block.h"
#include "canvas/diagram_utils.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_font_spec.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/text_layer.h"
#include "foundation/app_data_module.h"
#include "foundation/app_messenger.h"
#include "foundation/event_log_utils.h"
#include "foundation/font_pkg_utils.h"
#include "foundation/main_program.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "foundation/service_host.h"
#include "platform/app/application.h"
#include "platform/classes/graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/messenger/messenger.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sysutils.h"
#include "printrun/form_spooler.h"
#include "printrun/print_progress.h"
#include "script/plenor_basic.h"
#include "script/script_dialogs.h"

namespace plenor {
namespace {

TMainForm* mainFormInstance = nullptr;

constexpr int kRefreshInterval = 500;
constexpr int kStartScriptInterval = 1000;
constexpr int kRefreshFocusedInterval = 100;

std::unique_ptr<TTimer> MakeTimer(int interval, std::function<void()> handler) {
  auto timer = std::make_unique<TTimer>();
  timer->SetInterval(interval);
  timer->OnTimer = std::move(handler);
  return timer;
}

// Reports a problem of the core where the run mode keeps its log: the event
// log in the service, standard error elsewhere (no dialog for a text nobody
// asked for).
void LogWarning(const std::string& text) {
  if (!WriteEventLog(EVENTLOG_WARNING_TYPE, text, 1)) std::fprintf(stderr, "%s\n", text.c_str());
}

// The service's engines: without a display every script window answers
// Cancel and is logged; between statements the event loop takes its turn,
// so the stop request and the timers are served during a long script.
class TServiceScriptDialogs : public THeadlessScriptDialogs {
 public:
  TServiceScriptDialogs() : THeadlessScriptDialogs([](const std::string& line) { LogWarning(line); }, true) {}

 protected:
  void DoProcessMessages() override { plenor::ProcessMessages(); }
};

}  // namespace

TMainForm::TDefaultPrinterCheck& TMainForm::DefaultPrinterCheck() {
  static TDefaultPrinterCheck check = [] { Printer().SetPrinterIndex(-1); };
  return check;
}

TMainForm::TMainForm() {
  mainFormInstance = this;
  const bool designer = RunMode() == rmDesigner;
  // The replace settings start empty in every process with a main window.
  FUIState = uiCreating;
  GlobalSettings().ReplaceChars.clear();
  GlobalSettings().ReplaceCount = 0;
  refreshTimer_ = MakeTimer(kRefreshInterval, [this] { TimrRefreshTimer(); });
  startScriptTimer_ = MakeTimer(kStartScriptInterval, [this] { TimrStartScriptTimer(); });
  refreshFocusedTimer_ = MakeTimer(kRefreshFocusedInterval, [this] { TimrListMainEvents3Timer(); });
  SetUpLayers();
  FActiveLayer = DgrmDesignLayer.get();
  SetModified(false);
  FPrinterProps = std::make_unique<TPlDgmPersistant>();
  FAttachmentProps = std::make_unique<TPlDgmPersistant>();
  // Fonts of font packages go into a folder of this process alone.
  FFontFolder = MakePrivateTempFolder(ProcessTempFolder(), designer ? "plndfont" : "plnfont");
  CreateEngines();
  SetCurrentFormName(kUntitledForm);
  FProgramFolder = IncludeTrailingPathDelimiter(ProgramFolder());
  NewForm();
  // The barcode defaults before the settings are read.
  MainWindowMachineSettings().EANOrigin = "20";
  MainWindowMachineSettings().UPCNumSys = "0";
  LoadAttachedScripts();
  ReadWindowSettings();
  caption_ = kDesignerCaption;
  if (!CheckDefaultPrinter()) return;
  switch (RunMode()) {
    case rmService: caption_ = kServiceCaption; break;
    case rmDesigner:
      FFirstShow = true;
      SaveDefaultPrinterName();
      DgrmDesignLayer->ClearUndo();
      DgrmTextLayer->ClearUndo();
      break;
    default:
      SaveDefaultPrinterName();
      caption_ = kMonitorCaptionPrefix + caption_;
      break;
  }
  // The layers' fonts from the settings, in every run mode that got here.
  ApplyFontSpec(*DgrmDesignLayer, GlobalSettings().DesignFont, nullptr);
  ApplyFontSpec(*DgrmTextLayer, GlobalSettings().TextFont, nullptr);
  DgrmTextLayer->SetOemTranslate(GlobalSettings().OEMTranslate);
  CreateReceiver();
  FUIState = uiReady;
}

TMainForm::~TMainForm() {
  if (mainFormInstance == this) mainFormInstance = nullptr;
  receiverWatch_.reset();
  receiver_.reset();
  FAttachedScripts.clear();
  RemoveFontFiles(FFontFiles, false);
  // The folder is this process's own: it goes whole, and nothing outside it.
  if (!FFontFolder.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(FsPath(FFontFolder), ec);
  }
  FPageEngine.reset();
  FDeviceEngine.reset();
}

void TMainForm::SetUpLayers() {
  DgrmDesignLayer = std::make_unique<TPlDiagDesigner>();
  TPlDiagDesigner& design = *DgrmDesignLayer;
  design.SetPageWidth(8.5f);
  design.SetPageHeight(11.0f);
  design.LeftMargin = design.TopMargin = design.RightMargin = design.BottomMargin = 0.5f;
  for (TDiagramRuler* ruler : {&design.TopRuler, &design.LeftRuler}) {
    ruler->SetUnits(unInch);
    ruler->SetDivisions(8);
  }
  design.SnapGrid.SetSizeX(12);
  design.SnapGrid.SetSizeY(12);
  design.SnapGrid.SetActive(false);
  design.SetZoom(100);
  design.UseLocalClipboard = true;
  design.IgnoreScreenDPI = true;

  DgrmTextLayer = std::make_unique<TPlDiagTextLayer>();
  TPlDiagTextLayer& text = *DgrmTextLayer;
  text.Font().SetName("Courier New");
  text.SnapGrid.SetSizeX(9);
  text.SnapGrid.SetSizeY(17);
  text.SnapGrid.SetActive(true);
  text.SnapGrid.SetVisible(true);
  text.SnapGrid.SetSnapToRuler(true);
  text.DrawPageBorder = false;
  text.SetLanguageType(ltDefault);
  text.SetAutoFont(true);
  // Every page shown is merged into the form, with the page-process
  // script while a run prints (not while a form is being read into the
  // layers, nor into a layer that holds no form yet).
  text.OnPageChange = [this](TPlDiagTextLayer*, int) {
    if (FUIState == uiLoading) return;
    if (FPrinting) {
      UpdatePage(2);
    } else if (DgrmDesignLayer->FormProperties() != nullptr) {
      UpdatePage(0);
    }
  };
}

void TMainForm::CreateEngines() {
  if (RunMode() == rmService) serviceDialogs_ = std::make_shared<TServiceScriptDialogs>();
  FDeviceEngine = std::make_unique<TPlenorBasic>();
  FPageEngine = std::make_unique<TPlenorBasic>();
  BindEngine(*FDeviceEngine);
  BindEngine(*FPageEngine);
  // What a page-process script sets ("_LoadForm", "background[n]", its
  // own counters) is read after its run and kept for the next page: its
  // variables go only when the run or the designer clears them.
  FPageEngine->SetClearLocalsAtEnd(false);
}

void TMainForm::BindEngine(TPlenorBasic& engine) {
  if (RunMode() == rmService) {
    engine.OnMessage = [this](TBasicInterpreter& sender, const std::string& text) {
      WriteScriptMessageToEventLog(sender, text);
    };
    engine.SetMessagesOn(false);
    engine.SetDialogs(serviceDialogs_);
  }
  engine.OnStart = [this](TBasicInterpreter& sender) { ScriptStart(sender); };
  engine.OnError = [this](TBasicInterpreter& sender, const std::string& module, int line, const std::string& message) {
    ScriptError(sender, module, line, message);
  };
  engine.OnCancel = [this](TBasicInterpreter& sender) { ScriptCancel(sender); };
  engine.OnEnd = [this](TBasicInterpreter& sender) { ScriptEnd(sender); };
}

bool TMainForm::CheckDefaultPrinter() {
  try {
    DefaultPrinterCheck()();
    return true;
  } catch (const std::exception& e) {
    ShowOrLogMessage(std::string(e.what()) + kNoDefaultPrinterSuffix, mtError);
  }
  // Without a printer nothing can be printed: the process ends with a
  // failure rather than running on as if it could.
  Terminate(1);
  return false;
}

void TMainForm::CreateReceiver() {
  receiver_ = std::make_unique<MessengerWindow>(
      kMainFormClass, caption_, [this](const CopyDataMessage& message) { WMCopyData(GetCopyDataText(message)); });
  receiverWatch_ = std::make_unique<TFdWatch>(receiver_->Fd(), [this] {
    receiver_->Dispatch();
    if (receiver_->RefusedCount() > refusedSenders_) {
      refusedSenders_ = receiver_->RefusedCount();
      LogWarning(caption_ + ": a text from a process of another user was refused");
    }
  });
}

void TMainForm::FormActivate() {
  if (RunMode() != rmDesigner || activated_) return;
  activated_ = true;
  if (!FileToOpen().empty()) {
    OpenFormFile(WideToAnsi(FileToOpen()), true);
    FileToOpen().clear();
  }
}

void TMainForm::WMCopyData(const std::string& text) {
  if (ServiceParams().empty()) return;
  const std::size_t blank = text.find(' ');
  const std::string command = UpperCase(Trim(text.substr(0, blank)));
  const std::string rest = blank == std::string::npos ? std::string() : text.substr(blank + 1);
  if (command == "-O") {
    const std::string fileName = Trim(rest);
    if (!fileName.empty()) OpenFormFile(fileName, true);
  } else if (command == "SHUTDOWN" && RunMode() == rmService) {
    try {
      if (TFormSpooler* spooler = FormSpooler()) spooler->ExecuteSpoolerCommand("SHUTDOWN");
    } catch (const std::exception&) {
      // The sender only asked; a failing stop is the spooler's to report.
    }
  }
}

void TMainForm::OpenFormFile(const std::string& fileName, bool /*offerText*/) {
  openedFormFiles_.push_back(fileName);
  std::printf("Opening form: %s\n", fileName.c_str());
  std::fflush(stdout);
}

void TMainForm::SetCurrentFormName(const std::string& name) {
  FFormFileName = name;
  if (observer_ != nullptr) observer_->FormNameChanged(name);
  FPageEngine->SetFormFileName(name);
  if (!FPrinting) FDeviceEngine->SetFormFileName(name);
}

void TMainForm::NewForm() {
  const std::uint8_t state = FUIState;
  FUIState = uiClearing;
  FFaxCoverPage.clear();
  DgrmDesignLayer->ClearForm(true);
  DgrmDesignLayer->ClearUndo();
  DgrmTextLayer->Clear(true);
  DgrmTextLayer->ClearUndo();
  DgrmDesignLayer->SetPageWidth(8.5f);
  DgrmDesignLayer->SetPageHeight(11.0f);
  DgrmDesignLayer->LeftMargin = DgrmDesignLayer->TopMargin = 0.5f;
  DgrmDesignLayer->RightMargin = DgrmDesignLayer->BottomMargin = 0.5f;
  SetFormPropertyDefaults(DgrmDesignLayer->GetFormProperties());
  TPlDgmPersistant& printer = DgrmDesignLayer->GetPrinterProperties();
  SetPrinterPropertyDefaults(printer);
  printer.SetValue("TextOnly", false);
  printer.SetValue("AlwaysUpdate", false);
  // A new form prints on the current printer as it is set up now.
  StorePrinterProperties(&printer, false);
  LoadAttachmentDefaults(DgrmDesignLayer->GetAttachmentProperties());
  DgrmTextLayer->Clear(true);
  DgrmTextLayer->SetLinesPerPage(66);
  DgrmTextLayer->GotoPage(1);
  DgrmTextLayer->SetPageBreakMode(tpBoth);
  DgrmTextLayer->SetAutoFont(true);
  DgrmTextLayer->SetLanguageType(GlobalSettings().DefaultLanguage);
  SetCurrentFormName(kUntitledForm);
  SetModified(false);
  // During creation the window is not ready until FormCreate says so.
  FUIState = state == uiCreating ? uiCreating : uiReady;
}

void TMainForm::MoveSizeBlockByCommand(TqmDiagram& canvas, TDiagramControl& block, const std::string& command, double x,
                                       double y) {
  auto* shape = dynamic_cast<TCustomDiagramBlock*>(&block);
  if (shape == nullptr) return;
  const TPoint point = canvas.UnitsToPixelsPoint({x, y});
  if (command == "M" || command == "m") {
    shape->SetLeft(point.x);
    shape->SetTop(point.y);
  } else if (command == "S" || command == "s") {
    shape->SetWidth(point.x);
    shape->SetHeight(point.y);
  }
}

void TMainForm::CancelPrinting(TPrintOutcome reason) {
  if (!FCancelled) cancelReason_ = reason;
  FCancelled = true;
  if (RunMode() != rmService) AddDetail("*** Cancel Printing " + DateToStr(Now()) + " " + TimeToStr(Now()) + " ***");
  startScriptTimer_->SetEnabled(false);
  FDeviceEngine->Stop();
}

// --- engine events

void TMainForm::ScriptStart(TBasicInterpreter& engine) {
  if (&engine != FDeviceEngine.get()) return;
  engine.SetVariable("_FaxCoverPage", TScriptValue(FFaxCoverPage));
  engine.SetVariable("_PageTotal", TScriptValue(double(FEndPage)), true);
  engine.SetVariable("_JobTotal", TScriptValue(double(FJobInfo.LastPage - FJobInfo.FirstPage + 1)), true);
  engine.SetVariable("_JobStart", TScriptValue(double(FJobInfo.FirstPage)), true);
  engine.SetVariable("_JobEnd", TScriptValue(double(FJobInfo.LastPage)), true);
}

void TMainForm::ScriptEnd(TBasicInterpreter& /*engine*/) {
  FScriptPending = false;
  if (observer_ != nullptr) observer_->ScriptEnded();
}

void TMainForm::ScriptCancel(TBasicInterpreter& /*engine*/) {
  if (!FCancelled) cancelReason_ = TPrintOutcome::CancelledByScript;
  FCancelled = true;
  FPageEngine->SetVariable("_CancelPrint", TScriptValue(1.0));
  startScriptTimer_->SetEnabled(false);
}

void TMainForm::ScriptError(TBasicInterpreter& /*engine*/, const std::string& module, int line,
                            const std::string& message) {
  if (!FCancelled) {
    cancelReason_ = TPrintOutcome::Failed;
    FPrintResult.Message = message;
  }
  FCancelled = true;
  startScriptTimer_->SetEnabled(false);
  if (RunMode() == rmService) {
    WriteEventLogFmt(EVENTLOG_ERROR_TYPE, "Module: %s\r\nLineNo: %d\r\nMessage: %s", {module, line, message});
  }
}

void TMainForm::WriteScriptMessageToEventLog(TBasicInterpreter& /*engine*/, const std::string& text) {
  WriteEventLog(EVENTLOG_INFORMATION_TYPE, text, 1);
}

// --- timers

void TMainForm::RestartTimer(TTimer& timer) {
  timer.SetEnabled(false);
  timer.SetEnabled(true);
}

void TMainForm::TimrRefreshTimer() {
  refreshTimer_->SetEnabled(false);
  if (observer_ != nullptr) observer_->RefreshPageControls();
}

// Device scripts are not started by the print run yet, so nothing waits
// for their windows: the event only ends itself.
void TMainForm::TimrStartScriptTimer() { startScriptTimer_->SetEnabled(false); }

void TMainForm::TimrListMainEvents3Timer() {
  refreshFocusedTimer_->SetEnabled(false);
  if (observer_ != nullptr) observer_->RefreshFocusedObject();
}

TMainForm* MainForm() { return mainFormInstance; }

}  // namespace plenor
