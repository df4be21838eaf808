#include "foundation/main_program.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>

#include "foundation/app_data_module.h"
#include "foundation/app_messenger.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/plugin_binding.h"
#include "foundation/printer_mgr.h"
#include "foundation/ps_pdf_converter.h"
#include "foundation/queue_files.h"
#include "foundation/registry_settings.h"
#include "foundation/rpcs_printer_library.h"
#include "foundation/run_mode.h"
#include "platform/app/application.h"
#include "platform/codepage/codepage.h"
#include "platform/instance/instance.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"
#include "platform/service/daemon.h"

namespace plenor {

std::u16string& FileToOpen() {
  static std::u16string file;
  return file;
}

namespace {

std::optional<TInstanceGuard> instanceMutex;
// The service's description, filled by the main routine.
TDorvServiceInfo ServiceInfo;

void FillServiceInfo() {
  ClearServiceInfo(ServiceInfo);
  ServiceInfo.Interactive = false;
  ServiceInfo.DisplayName = kServiceDisplayName;
  ServiceInfo.ParamWord = "service";
  ServiceInfo.StartType = SERVICE_AUTO_START;
  ServiceInfo.AskLogonAccount = false;
}

// Drains the stop signals and hands each one on.
template <typename OnStop>
std::unique_ptr<TFdWatch> WatchStopSignals(TStopSignals& signals, OnStop onStop) {
  return std::make_unique<TFdWatch>(signals.fd(), [&signals, onStop] {
    bool any = false;
    while (signals.TakePending() != 0) any = true;
    if (any) onStop();
  });
}

// What a windowed run that finds no display would have shown, for its
// message on standard error.
std::string WindowedModeName(const std::vector<std::string>& params) {
  const std::string first = params.empty() ? std::string() : UpperCase(params[0]);
  if (first == "EDIT") return "the form designer";
  if (first == "CLEAN") return "the queue clean-up (it asks before it removes the queue files)";
  if (!params.empty() && params[0] == "service") return "the spooler monitor (the service is not installed)";
  return "the spooler monitor";
}

int RunServiceMode(TMainProgramHooks& hooks, TStopSignals& signals) {
  FileToOpen().clear();
  SetRunMode(rmService);
  if (!AcquireServiceLock()) {
    std::fprintf(stderr, "%s: the service already runs\n", kProgramName);
    return 1;
  }
  hooks.CreateApplication(false);
  hooks.SetApplicationTitle(kServiceDisplayName);
  OpenEventLog();
  auto watch = WatchStopSignals(signals, [] {
    if (TDorvService* service = SpoolerService()) service->Controller(SERVICE_CONTROL_STOP);
  });
  bool ran = false;
  {
    auto dataModule = std::make_unique<TDModRegistration>();
    auto spooler = hooks.CreateSpoolerWindow();
    auto mainForm = hooks.CreateMainForm();
    WriteEventLog(EVENTLOG_INFORMATION_TYPE, "Plenor Service Starts", 1);
    ran = RunServiceApplication();
    WriteEventLog(EVENTLOG_INFORMATION_TYPE, "Plenor Service Shutdowns", 1);
    mainForm.reset();
    spooler.reset();
  }
  CloseEventLog();
  return ran ? 0 : 1;
}

int RunWindowed(const std::vector<std::string>& params, TMainProgramHooks& hooks, TStopSignals& signals) {
  std::string first = params.empty() ? std::string() : UpperCase(params[0]);
  std::string second = params.size() > 1 ? params[1] : std::string();
  // Registering the event source shows nothing, so it also works where no
  // display is; every other windowed mode needs one.
  const bool windows = WindowSystemAvailable();
  if (!windows && first != "ADDEVENT") {
    std::fprintf(stderr, "%s: no display: %s needs a window; set DISPLAY (or QT_QPA_PLATFORM)\n", kProgramName,
                 WindowedModeName(params).c_str());
    return 1;
  }
  hooks.CreateApplication(windows);
  hooks.SetApplicationTitle(kDesignerTitle);
  if (windows) hooks.InstallMessageDialogs();
  auto watch = WatchStopSignals(signals, [] { Terminate(0); });
  FileToOpen().clear();

  auto dataModule = std::make_unique<TDModRegistration>();
  dataModule->LoadGuiLanguage();
  std::unique_ptr<TAppModule> splash = windows ? hooks.CreateSplash() : nullptr;
  SetRunMode(rmMonitor);

  std::unique_ptr<TAppModule> designerTools;
  std::unique_ptr<TAppModule> spooler;
  std::unique_ptr<TAppModule> mainForm;
  TAppModule* mainWindow = nullptr;
  bool showMainForm = true;

  if (first == "EDIT") {
    SetRunMode(rmDesigner);
    if (CheckSingleInstance(kEditorMutex)) {
      splash.reset();
      HandFileToRunningDesigner(second);
      CloseInstanceMutex();
      return 0;
    }
    if (second.empty()) splash->Show();
    ProcessMessages();
    designerTools = hooks.CreateDesignerTools();
    mainForm = hooks.CreateMainForm();
    mainWindow = mainForm.get();
    FileToOpen() = AnsiToWide(second);
  } else if (first == "CLEAN") {
    SetRunMode(rmClean);
    splash->Show();
    ProcessMessages();
    splash.reset();
    if (ShowOrLogMessage("Remove all queue files?", mtConfirmation) == mrYes) ClearMonitorTempFiles();
    return 0;
  } else if (first == "ADDEVENT") {
    if (!EventSourceInstalled()) InstallEventSource();
    return 0;
  }

  if (RunMode() == rmMonitor) {
    hooks.SetApplicationTitle(kMonitorTitle);
    if (CheckSingleInstance(kSpoolerMutex)) {
      splash.reset();
      CloseInstanceMutex();
      return 0;
    }
    splash->Show();
    ProcessMessages();
    showMainForm = !ReadStartMinimized();
    spooler = hooks.CreateSpoolerWindow();
    mainWindow = spooler.get();
    ProcessMessages();
    mainForm = hooks.CreateMainForm();
  }

  splash.reset();
  if (showMainForm && mainWindow != nullptr) mainWindow->Show();
  int exitCode = RunMessageLoop();
  mainForm.reset();
  spooler.reset();
  designerTools.reset();
  CloseInstanceMutex();
  return exitCode;
}

int RunProgram(const std::vector<std::string>& params, TMainProgramHooks& hooks) {
  // Before any thread exists, so that every thread leaves the stop signals
  // to the main loop.
  TStopSignals signals;
  // The units' start-up: the printer settings object from the current
  // printer, the others', then the printer vendor's library and the
  // PostScript and PDF converter (each when present).
  PrinterSettings();
  hooks.RegisterUnits();
  LoadGlobalSettings();
  FillServiceInfo();
  int result = InitServiceApplication(ServiceInfo, params);
  const bool serviceRun =
      result == kServiceObjectMade && !IsServiceInstallMode() && !params.empty() && params[0] == "service";
  // The service loads code only from files that pass the trust check, and
  // that holds from its first library on: the vendor's library and the
  // converter are looked up on the search path only once the run mode is
  // known.
  if (serviceRun) SetPluginTrustRequired(true);
  RpcsLoad();
  // The converter lies beside the program, a folder the program's library
  // search path names first.
  VgPsFlowLoad();
  if (result == kServiceObjectMade && IsServiceInstallMode()) {
    if (!EventSourceInstalled()) InstallEventSource();
    return RunServiceApplication() ? 0 : 1;
  }
  if (serviceRun) return RunServiceMode(hooks, signals);
  if (result == kInstallCancelled) return 1;
  return RunWindowed(params, hooks, signals);
}

}  // namespace

int PlenorMain(const std::vector<std::string>& params, TMainProgramHooks& hooks) {
  try {
    return RunProgram(params, hooks);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", kProgramName, e.what());
    if (RunMode() == rmService) WriteEventLog(EVENTLOG_ERROR_TYPE, e.what(), 1);
    return 1;
  }
}

bool ReadStartMinimized() {
  return RegReadString(std::string(kPlenorRegistryKey) + "\\TFormSpooler", "ActnStartMinimized_Checked", "False",
                       HKEY_CURRENT_USER) == "True";
}

bool CheckSingleInstance(std::string_view name) {
  instanceMutex.reset();
  instanceMutex.emplace(name);
  return instanceMutex->OtherInstanceRuns();
}

void CloseInstanceMutex() { instanceMutex.reset(); }

void HandFileToRunningDesigner(const std::string& fileName) {
  if (fileName.empty()) return;
  if (!FileExists(fileName)) {
    ShowOrLogMessage(Format("File not Found - %s", {fileName}), mtError);
    return;
  }
  std::string fullName = fileName;
  if (fullName.front() != kPathDelim) {
    std::error_code ec;
    auto folder = std::filesystem::current_path(ec);
    if (!ec) fullName = IncludeTrailingPathDelimiter(AnsiFileName(folder)) + fileName;
  }
  SendTextToWindow("", kDesignerTitle, "-o " + fullName);
}

}  // namespace plenor
