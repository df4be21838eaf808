// The print run: its state, the order of its steps, the linked-form chains
// and the clean-up.

#include <malloc.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "canvas/diagram.h"
#include "formmodel/block_values.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_layer.h"
#include "foundation/app_data_module.h"
#include "foundation/desktop_control.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/app/application.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "printrun/print_progress.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

constexpr const char* kErrorLog = "error.log";
constexpr const char* kPrintResults = "PrintResults.txt";        // IDS_23
constexpr const char* kCircularLink = "Circular Link Found!: ";  // IDS_20
constexpr std::int64_t kTrimAbove = 20000000;

std::string NowText() {
  const TDateTime now = Now();
  return DateToStr(now) + " " + TimeToStr(now);
}

// The form's link, resolved as the chain follows it; the resolved name is
// written back into the form.
std::string ResolveLink(TPlDiagDesigner& design, const std::string& defaultName) {
  TPlDgmPersistant& form = design.GetFormProperties();
  const std::string resolved = ResolveFormFolderFile(form.GetValue("LinkFormName").AsString(), defaultName);
  // A link that resolves to nothing is written back as empty, so HasLink is false afterwards.
  form.SetValue("LinkFormName", resolved);
  return resolved;
}

bool HasLink(TPlDiagDesigner& design) {
  return !design.GetFormProperties().GetValue("LinkFormName").AsString().empty();
}

// Case-insensitive membership of a form file in the chain.
bool InChain(const std::vector<std::string>& chain, const std::string& file) {
  for (const std::string& f : chain)
    if (AnsiSameText(f, file)) return true;
  return false;
}

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(FsPath(name), ec);
}

}  // namespace

// Returns a reference to the one stored factory, so assigning to it changes the device that
// BeginPrinterJob creates from then on.
TMainForm::TPrintDeviceFactory& TMainForm::PrintDeviceFactory() {
  static TPrintDeviceFactory factory = [](const PrinterSetup& setup) { return std::make_unique<PrinterDevice>(setup); };
  return factory;
}

void TMainForm::AddDetail(const std::string& text) {
  if (progress_) progress_->AddDetailLine(text);
}

void TMainForm::SetStatus(const std::string& text, int line) {
  if (progress_) progress_->SetStatus(text, line);
}

void TMainForm::Wait(int milliseconds) {
  if (FPageWait) {
    FPageWait(milliseconds);
  } else {
    WaitWithMessages(milliseconds, false);
  }
}

// Records the run's failure (the first reason wins) and reports it.
void TMainForm::Fail(const std::string& message) {
  if (FPrintResult.Outcome != TPrintOutcome::Failed) {
    FPrintResult.Outcome = TPrintOutcome::Failed;
    FPrintResult.Message = message;
  }
  // Later failures are still reported, although the result keeps the first.
  ShowOrLogMessage(message, mtError);
}

std::string TMainForm::JobFileName() const {
  return FQueueFileName.empty() ? WideToAnsi(DgrmTextLayer->TextFileName()) : FQueueFileName;
}

// Runs one print from reset to clean-up. State left by the previous run is cleared first, then the
// scripts, the break fields and the progress display are set up, and the pages print under one
// guard. EndRunCleanUp follows both a normal end and a caught error, and it sets the final outcome
// for a cancelled run.
void TMainForm::PrintIt(bool interactive, bool showProgress, const std::string& controlFile) {
  // 1. The run's state.
  FNewJobNeeded = true;
  FScriptWaitCount = 0;
  FAwaitedWindowTitle.clear();
  FCancelled = false;
  cancelReason_ = TPrintOutcome::Stopped;
  FPrintResult = {};
  FPrintingInfo.PauseSeconds = 0;
  FPrintingInfo.ScriptFile.clear();
  FPrintingInfo.AutoLink = false;
  FPrintingInfo.AttachFolder = EssentialPaths().QueuePath;
  FDeleteAfterPrint.Clear();
  FPrintMethod = 0;
  FSendToDevice.clear();
  FJobInfo.NextAttachment = 1;
  FJobInfo.LastAttachment.clear();
  FControlFileName.clear();
  FControlLines.Clear();
  FRpcsStatus.Clear();
  FShowProgress = showProgress && RunMode() != rmService;
  deviceJobs_ = 0;
  // The run's own temporary folder: the clean-up removes it, and nothing
  // of another run or process.
  try {
    runTempFolder_ = MakePrivateTempFolder(ProcessTempFolder(), "PrintRun-");
  } catch (const std::exception& e) {
    runTempFolder_.clear();
    Fail(std::string("PrintIt(): ") + e.what());
    // Leaves before FPrinting is set and without EndRunCleanUp, which needs the progress object
    // that does not exist yet.
    return;
  }
  FPrintingInfo.TempPath = runTempFolder_;

  // 2. Scripts start afresh.
  StartScriptTimer().SetEnabled(false);
  FScriptPending = false;
  for (TPlenorBasic* engine : {FDeviceEngine.get(), FPageEngine.get()}) {
    engine->ClearLocals();
    engine->ClearGlobals();
  }
  TPlenorBasic::SetSharedVariable("_Attachments", TScriptValue(std::string()));
  // Cleared so that a title set by an earlier run's script does not reach PrepareGeneralDevice.
  TPlenorBasic::SetSharedVariable("_PrinterTitle", TScriptValue(std::string()));

  // 3. Break fields start afresh.
  ResetSpecialFieldValues(*DgrmDesignLayer);
  FPrinting = true;

  // 4. The progress window.
  progress_ = std::make_unique<TFormPrinting>();
  progress_->OnCancel = [this] { CancelPrinting(TPrintOutcome::Stopped); };
  // Must come before the first AddDetail: lines added while the pane is closed are dropped.
  progress_->SetDetailVisible(GlobalSettings().ShowDetail);
  AddDetail("*** Begin Printing Process " + NowText() + " ***");

  // 5. to 10. under one guard.
  const std::string errorLog = FProgramFolder + kErrorLog;
  try {
    DgrmTextLayer->FirstPage();
    FStartPage = int(DgrmDesignLayer->GetFormProperties().GetValue("StartPage").AsInteger());
    FEndPage = DgrmTextLayer->PageCount();
    FJobDevice.clear();
    FJobCopies = 0;
    FPrintingInfo.DeviceAction = 0;
    // 7. The run's printer; errors leave the current one.
    try {
      if (RunMode() == rmService) {
        SelectPrinterByName(GetDefaultPrinterName());
      } else {
        // Index -1 selects the default printer.
        Printer().SetPrinterIndex(-1);
      }
      StorePrinterProperties(FPrinterProps.get(), false);
    } catch (const std::exception&) {
    }
    // 8.
    FPrinterProps->SetValue("AlwaysUpdate", false);
    FPrinterProps->SetValue("TextOnly", false);
    FJobInfo.FormFile = FFormFileName;
    FJobInfo.FirstPage = 0;
    FJobInfo.LastPage = 0;
    // 9. A control file that changed the paper keeps the run's printer
    // values: the form does not replace them.
    int mode = 0;
    if (!controlFile.empty()) {
      // The form's printer values are the base to which the control file's changes are applied.
      FPrinterProps->Assign(DgrmDesignLayer->GetPrinterProperties());
      if (ApplyControlFile(controlFile)) mode = 2;
    }
    // 10.
    const bool hasPages = DgrmTextLayer->TextStream() != nullptr && DgrmTextLayer->PageCount() > 0;
    // BeginFormPrinting comes first in the condition, so the form is begun even when there is no
    // page to print. A start page of 5 in a text of 3 pages prints nothing.
    if (BeginFormPrinting({}, interactive, mode, {}, 0, false) && hasPages && FStartPage <= FEndPage) {
      // Names the job while its pages print. EndRunCleanUp removes the file, so it stays behind
      // only if the process ends before that.
      WriteFileAtomic(errorLog, JobFileName() + " at " + NowText() + "\r\n");
      if (HasLink(*DgrmDesignLayer)) {
        PrintLinkedChain();
      } else {
        PrintPages(FStartPage, FEndPage, true, true);
      }
    }
  } catch (const std::exception& e) {
    Fail(std::string("PrintIt(): ") + e.what());
  }
  EndRunCleanUp();
}

// Closes or abandons the job, releases the device, deletes temporary files and writes the results,
// in that order. The device must be gone before the run's folder is removed, because PrintJobSetup
// gave it that folder to work in.
void TMainForm::EndRunCleanUp() {
  // 11. Always: the open job ends, or is abandoned when it cannot.
  // A failed or stopped run abandons its open job: nothing half done is
  // handed on as printed.
  RemoveFile(FProgramFolder + kErrorLog);
  // A cancel has not reached the outcome yet, so FCancelled is tested too. A script's own cancel
  // is the exception: the pages printed so far are finished as a normal job.
  const bool abandon = FPrintResult.Outcome == TPrintOutcome::Failed ||
                       (FCancelled && cancelReason_ != TPrintOutcome::CancelledByScript);
  // FinishDevice is not tried for an abandoned job. When it is tried and fails, it records the
  // failure and the job is aborted after all.
  if (abandon || !FinishDevice()) DgrmDesignLayer->AbortPrint();
  DgrmDesignLayer->SetPrintDevice(nullptr);
  printDevice_.reset();
  if (RunMode() == rmDesigner) SetMarkersVisible(true);
  for (int i = 0; i < FDeleteAfterPrint.Count(); ++i) {
    const std::string& file = FDeleteAfterPrint[i];
    DeletePrintedImage(file);
    // The companion file goes only where the image itself may go.
    if (FileExists(file + ".ocr")) DeletePrintedImage(file + ".ocr");
  }
  if (!runTempFolder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(FsPath(runTempFolder_), ec);
    runTempFolder_.clear();
  }

  // 12. The results.
  AddDetail("*** End Printing Process " + NowText() + " ***");
  std::string results;
  // Read before progress_ is reset. With the detail pane closed there are no lines, and the
  // results file is written empty.
  for (const std::string& line : progress_->DetailLines()) results += line + "\r\n";
  try {
    WriteFileAtomic(FProgramFolder + kPrintResults, results);
  } catch (const std::exception& e) {
    ShowOrLogMessage(e.what(), mtError);
  }
  // From here on AddDetail and SetStatus do nothing.
  progress_.reset();

  // 13.
  TrimWorkingSetIfAbove(kTrimAbove);
  FPrinting = false;
  // A failure already recorded is not replaced by the cancel reason.
  if (FPrintResult.Outcome != TPrintOutcome::Failed && FCancelled) {
    FPrintResult.Outcome = cancelReason_;
    if (cancelReason_ == TPrintOutcome::Failed && FPrintResult.Message.empty())
      FPrintResult.Message = "The script failed";
  }
}

// Prints the text with a chain of forms, each naming the next in its LinkFormName. The mode is
// read once from the first form, so the LinkMode of later forms has no effect. The first form must
// already be begun.
void TMainForm::PrintLinkedChain() {
  std::vector<std::string> chain;
  const int linkMode = int(DgrmDesignLayer->GetFormProperties().GetValue("LinkMode").AsInteger());
  switch (linkMode) {
    // The loop prints the forms that have a link, and the call after it prints the last one. For
    // A, B, C it prints A and B inside the loop and C behind it.
    case 0: {  // "Normal": every form prints all pages, one after the other.
      chain.push_back(FFormFileName);
      bool stopped = false;
      while (HasLink(*DgrmDesignLayer) && !FCancelled) {
        PrintPages(FStartPage, FEndPage, true, true);
        const std::string next = ResolveLink(*DgrmDesignLayer, {});
        // The current form has just been printed, so stopped keeps the call after the loop from
        // printing it again.
        if (next.empty()) {
          stopped = true;
          break;
        }
        // Ends this form's job and sets FNewJobNeeded, so the next form starts a new one.
        FinishDevice();
        const bool begun = BeginFormPrinting(next, false, 0, {}, 0, false);
        FPrinterProps->SetValue("AlwaysUpdate", false);
        if (!begun) {
          stopped = true;
          break;
        }
        // Checked on the loaded form's own name. For A, B, A the forms A and B print, then A is
        // found in the chain and does not print again.
        if (InChain(chain, FFormFileName)) {
          ShowOrLogMessage(kCircularLink + FFormFileName, mtError);
          stopped = true;
          break;
        }
        chain.push_back(FFormFileName);
      }
      if (!stopped && !FCancelled) PrintPages(FStartPage, FEndPage, true, true);
      break;
    }
    // A circle is no error in this mode, since the page count ends the loop: A and B linked to
    // each other print pages 1 to 4 as A, B, A, B.
    case 1: {  // "Advance Page": the start page with the first form, each following page with the next.
      PrintPages(FStartPage, FStartPage, true, false);
      std::string previous = ResolveLink(*DgrmDesignLayer, {});
      if (previous.empty()) break;
      for (int page = FStartPage + 1; page <= FEndPage && !FCancelled; ++page) {
        const std::string next = DgrmDesignLayer->GetFormProperties().GetValue("LinkFormName").AsString();
        if (BeginFormPrinting(next, false, 1, {}, 0, false)) {
          PrintPages(page, page, true, true);
          // A form without a link names itself and prints the remaining pages.
          if (ResolveLink(*DgrmDesignLayer, previous).empty()) break;
        }
        // Kept as the default for the next ResolveLink. If A links to B and B has no link, page 2
        // prints with B, B's own name is written in as its link, and page 3 loads B again.
        previous = DgrmDesignLayer->GetFormProperties().GetValue("LinkFormName").AsString();
      }
      break;
    }
    // Two pages with forms A and B come out as A1, B1, A2, B2. The chain restarts on each page, so
    // meeting the same form again on the next page is not taken for a circle.
    case 2: {  // "Collate": every page with every form of the chain.
      const std::string first = FFormFileName;
      for (int page = FStartPage; page <= FEndPage && !FCancelled; ++page) {
        chain.assign(1, FFormFileName);
        bool lastBegun = true;
        while (HasLink(*DgrmDesignLayer)) {
          // The third argument is true only for the first form of each page.
          PrintPages(page, page, chain.size() == 1, false);
          const std::string next = ResolveLink(*DgrmDesignLayer, {});
          if (next.empty()) {
            lastBegun = false;
            break;
          }
          // Tested before loading, unlike in the first mode. The break leaves only the inner loop,
          // so the next page starts over and a circular chain is reported again there.
          if (InChain(chain, next)) {
            ShowOrLogMessage(kCircularLink + next, mtError);
            lastBegun = false;
            break;
          }
          if (!BeginFormPrinting(next, false, 1, {}, 0, true)) {
            lastBegun = false;
            break;
          }
          chain.push_back(FFormFileName);
        }
        // Prints the form that ends the chain. It is skipped when the loop broke off, because the
        // current form had already printed this page or the next one could not begin.
        if (lastBegun) PrintPages(page, page, chain.size() == 1, false);
        // Goes back to the first form for the next page; after the last page no reload is needed.
        if (page < FEndPage && !BeginFormPrinting(first, false, 1, {}, 0, true)) break;
      }
      break;
    }
    default: break;
  }
}

}  // namespace plenor
