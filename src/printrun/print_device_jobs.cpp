// Device jobs of the print run on printers: the preparation of a job, its
// printer document, its end, and the progress line of each page.

#include <algorithm>
#include <climits>
#include <exception>
#include <string>

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/special_fields.h"
#include "foundation/app_data_module.h"
#include "foundation/desktop_control.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "foundation/vendor_printer_helper.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "printrun/print_progress.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

// Field kinds that PrepareGeneralDevice and PreparePreview hand to GetSpecialFieldText to read a
// field's text from the form.
constexpr int kPrinterProfileKind = 9750;
constexpr int kPrinterCopiesKind = 9751;
constexpr int kFaxNumberKind = 9902;
constexpr int kLookupKind = 9999;
constexpr int kProgressWait = 10;

}  // namespace

// Closes the open job and settles the printer, copies and title for the next one. The order
// matters: the open job must end while its own printer is still selected, and FinishDevice sets
// FNewJobNeeded, so the flag can be cleared only after it.
TDevicePrepareResult TMainForm::PrepareGeneralDevice() {
  // 1.
  if (!FinishDevice()) return dprAbort;
  // Tested after FinishDevice because its pause serves messages, so the user can cancel in the
  // middle of it.
  if (FCancelled) return dprCancelled;
  // 2.
  FNewJobNeeded = false;
  // 3. The page may name a profile and copies.
  const std::string profile = WideToAnsi(GetSpecialFieldText(*DgrmDesignLayer, kPrinterProfileKind, true));
  // Text that is not a number counts as 0, and 0 or less leaves the Copies property as it is.
  const int copies = StrToIntDef(Trim(WideToAnsi(GetSpecialFieldText(*DgrmDesignLayer, kPrinterCopiesKind, true))), 0);
  LoadPrinterProfile(profile);
  // Set after the profile is loaded, so the page's own count has the last word.
  if (copies > 0) FPrinterProps->SetValue("Copies", copies);
  // 4. and 5.
  FPrinterProps->SetValue("Name", SelectPrinterByName(FPrinterProps->GetValue("Name").AsString()));
  // Copies come from captured text: never more than the printer takes.
  const int copiesMax = std::max(1, Printer().Caps().CopiesMax);
  // With a limit of 99, a request for 500 copies becomes 99 and the cut is noted in the details.
  // The limit itself is at least 1, so a driver that reports 0 still gets one copy.
  if (FPrinterProps->GetValue("Copies").AsInteger() > copiesMax) {
    AddDetail(Format("  Copies %d limited to %d", {int(FPrinterProps->GetValue("Copies").AsInteger()), copiesMax}));
    FPrinterProps->SetValue("Copies", copiesMax);
  }
  ApplyPrinterProperties(*FPrinterProps);
  // 6. The control file's status lines for the printer-vendor interface.
  if (FRpcsStatus.Count() > 0) ApplyRpcsStatusList(FPrinterProps->GetValue("Name").AsString(), FRpcsStatus);
  RpcsLoadDevmode();
  // 7. A script's title for the job.
  const std::string title = Trim(FPageEngine->GetVariable("_PrinterTitle").AsText());
  // An empty script title leaves jobTitle_ alone; BeginPrinterJob passes it to BeginPrint.
  if (!title.empty()) jobTitle_ = title;
  // 8.
  std::string device, driver, port;
  TDevModeHandle devMode;
  Printer().GetPrinter(device, driver, port, devMode);
  FJobDevice = device;
  FJobCopies = int(FPrinterProps->GetValue("Copies").AsInteger());
  AddDetail(Format("Prepare General Device: %s", {device}));
  return dprReady;
}

// Lookup fields are filled first, before the form is validated and before the detail line reads a
// lookup field. A refused form has already had the earlier job closed, and FNewJobNeeded stays
// set.
TDevicePrepareResult TMainForm::PreparePreview() {
  FillLookupFields(*DgrmDesignLayer);
  if (!FinishDevice()) return dprAbort;
  if (FCancelled) return dprCancelled;
  if (!ValidateForm(FPrintMethod)) return dprRefused;
  FNewJobNeeded = false;
  AddDetail(
      Format("Prepare Preview: %s %s", {WideToAnsi(GetSpecialFieldText(*DgrmDesignLayer, kLookupKind, false)),
                                        WideToAnsi(GetSpecialFieldText(*DgrmDesignLayer, kFaxNumberKind, false))}));
  FJobDevice = FSendToDevice;
  return dprReady;
}

// Each call counts as one device job of the run, so call it once per job: the number goes into the
// PDF name.
PrinterSetup TMainForm::PrintJobSetup() {
  PrinterSetup setup = CurrentPrinterSetup();
  setup.workFolder = runTempFolder_;
  ++deviceJobs_;
  // A spooled job's "PDF File" output is named after its queue file, so
  // that printing it again replaces it.
  if (setup.printer == kPdfFilePrinter && !FQueueFileName.empty()) {
    const std::string folder = ProgramFolder() + "Output/";
    ForceDirectories(folder);
    // The extension of the queue file stays in the name: "job7.fcl" gives "job7.fcl-1.pdf", then
    // "job7.fcl-2.pdf" for the second job. PrintIt sets the counter to 0, so a repeated run
    // arrives at the same names.
    setup.outputFile =
        folder + ExtractFileName(NormalizeWindowsPath(FQueueFileName)) + "-" + std::to_string(deviceJobs_) + ".pdf";
  }
  return setup;
}

// The canvas holds a plain pointer to the device, so it is detached before the assignment destroys
// the old device. The new one must be attached before BeginPrint.
void TMainForm::BeginPrinterJob() {
  DgrmDesignLayer->SetPrintDevice(nullptr);
  printDevice_ = PrintDeviceFactory()(PrintJobSetup());
  DgrmDesignLayer->SetPrintDevice(printDevice_.get());
  DgrmDesignLayer->BeginPrint(jobTitle_);
}

// Ends the open printer document, if there is one, and reports success. Errors derived from
// std::exception do not leave this method: they become a false result, on which
// PrepareGeneralDevice aborts and EndRunCleanUp abandons the job.
bool TMainForm::FinishDevice() {
  try {
    // Set before anything can throw, so a failed close also asks for a new job.
    FNewJobNeeded = true;
    if (FPreviewing) {
      AddDetail("Finish Preview");
    } else if (DgrmDesignLayer->IsPrinting()) {
      AddDetail("Finish Device");
      DgrmDesignLayer->EndPrint();
      PauseAfterJob();
    }
    FDeviceEngine->SetFormFileName(FFormFileName);
    return true;
  } catch (const std::exception& e) {
    const std::string message = Format("Error Closing Device: %s", {std::string(e.what())});  // IDS_118
    // An earlier failure keeps its message, as in Fail.
    if (FPrintResult.Outcome != TPrintOutcome::Failed) {
      FPrintResult.Outcome = TPrintOutcome::Failed;
      FPrintResult.Message = message;
    }
    // With a progress window the error goes to the details, and only the designer shows a message
    // as well. The service, or a call without a progress window, reports it directly.
    if (RunMode() == rmService || progress_ == nullptr) {
      ShowOrLogMessage(message, mtError);
    } else {
      AddDetail(message);
      if (RunMode() == rmDesigner) ShowOrLogMessage(message, mtError);
    }
    return false;
  }
}

void TMainForm::PrintDuplexPage() {
  const std::string duplex = Trim(DgrmDesignLayer->GetFormProperties().GetValue("DuplexFormName").AsString());
  if (duplex.empty() || FCancelled) return;
  // Any folder in the property is dropped: "D:\Old\Back.fom" is looked for as "Back.fom" in the
  // form folder.
  const std::string file = FindFileNoCase(IncludeTrailingPathDelimiter(EssentialPaths().FormPath),
                                          ExtractFileName(NormalizeWindowsPath(duplex)));
  if (!FileExists(file)) return;
  // The page's own form comes back whatever happens to its back.
  const std::string remembered = FFormFileName;
  const auto restore = [&] {
    BeginFormPrinting(remembered, false, 2, {}, 0, false);
    SetStatus({}, 1);
  };
  try {
    if (BeginFormPrinting(file, false, 2, {}, 0, true)) {
      SetStatus("Printing Duplex Page: " + file, 1);
      UpdatePage(2);
      DgrmDesignLayer->PrintPage();
      // Collected while the back is still loaded, because restore puts the front form in its
      // place.
      CollectDeleteAfterPrintImages();
    }
  } catch (...) {
    try {
      restore();
    } catch (const std::exception&) {
      // The first error is the one the run reports.
    }
    throw;
  }
  // Also runs when the back could not begin. An error here goes to the caller.
  restore();
}

// The pause an automated device asks for after each job; timers and the
// Cancel button are served meanwhile.
void TMainForm::PauseAfterJob() {
  const int seconds = FPrintingInfo.PauseSeconds;
  if (seconds <= 0) return;
  SetStatus("Pause for " + std::to_string(seconds) + " secs.", 1);
  // Capped so that the product fits an int: 3000000 seconds becomes 2147483 seconds, or 2147483000
  // ms.
  const int milliseconds = std::min(seconds, INT_MAX / 1000) * 1000;
  if (FPageWait) {
    FPageWait(milliseconds);
  } else {
    WaitWithMessages(milliseconds, true);
  }
  // Clears the action line; an empty text adds no detail line.
  SetStatus("", 1);
}

void TMainForm::ShowPageProgress(const std::string& deviceName, int page, int copies) {
  SetStatus(Format("-Processing Page: %s %d of %d Copies: %d", {deviceName, page, FEndPage, copies}), 2);
  Wait(kProgressWait);
}

}  // namespace plenor
