// The page loop: every page of a range is brought up, merged and sent to
// the device of the form's print method, with a new device job where one
// is needed.

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_layer.h"
#include "images/gdi/dib_paint_session.h"
#include "platform/app/application.h"
#include "platform/codepage/codepage.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "printrun/print_preview.h"
#include "printrun/print_progress.h"
#include "printrun/printer_text_file.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

constexpr int kPageWait = 50;
constexpr int kTextOnlyWait = 100;
constexpr int kPreviewIcon = 4;

// The progress window's icon for the print method.
int ProgressIcon(std::uint8_t printMethod, const TPrintingInfo& info) {
  switch (printMethod) {
    case 0: return !info.ScriptFile.empty() || info.AutoLink ? 1 : 0;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

std::string ReadTrimmed(TPlenorBasic& engine, const char* name) { return Trim(engine.GetVariable(name).AsText()); }

}  // namespace

void TMainForm::PrintPages(int fromPage, int toPage, bool registerJobStart, bool newSheet) {
  FScriptWaitLimit = 300;
  if (DgrmTextLayer->TextStream() == nullptr || DgrmTextLayer->PageCount() < 1 || FCancelled) return;
  if (FShowProgress && progress_) {
    progress_->SetIcon(FPreviewing ? kPreviewIcon : ProgressIcon(FPrintMethod, FPrintingInfo));
    progress_->Show();
    ProcessMessages();
  }
  if (FPreviewing) {
    PrintPreviewLoop(fromPage, toPage, registerJobStart);
    return;
  }
  if (FPrintMethod != 0) return;  // only printers print here yet; other methods send nothing
  if (FPrinterProps->GetValue("TextOnly").AsBoolean()) {
    PrintTextOnly(fromPage, toPage);
  } else {
    PrintGeneralLoop(fromPage, toPage, registerJobStart, newSheet);
  }
}

// Called once the device or preview is ready, so FirstPage names the page that opened the job
// while the loops move LastPage along. If pages 3 and 6 of a range each open a job, FirstPage is
// first 3, then 6.
void TMainForm::RegisterJobStart(int page, bool registerJobStart) {
  if (!registerJobStart) return;
  if (FClearTrackArray) ClearPageScriptVariables();
  FJobInfo.FirstPage = page;
}

// Both groups of break fields are evaluated on every page, so that both
// keep their values current.
bool TMainForm::NewJobNeededForPage(bool printerGroups) {
  bool changed = UpdateBreakFieldValues(*DgrmDesignLayer, false);
  // The call stands left of || so that it runs even when the first group has changed; the other
  // way round it would be skipped and this group would keep old values.
  if (printerGroups) changed = UpdateBreakFieldValues(*DgrmDesignLayer, true) || changed;
  return FNewJobNeeded || changed;
}

void TMainForm::PrintGeneralLoop(int fromPage, int toPage, bool registerJobStart, bool /*newSheet*/) {
  // Carries the device result from page to page. It starts as ready so that a range which needs no
  // new job prints on into the open one. A result other than ready, cancelled or abort passes over
  // this page and those after it, until a page needs a new job and gets a ready device.
  TDevicePrepareResult last = dprReady;
  for (int page = fromPage; page <= toPage && !FCancelled; ++page) {
    ProcessMessages();
    Wait(kPageWait);
    PreparePrintPage(page);
    // Preparing a page runs anchors and can start printing another form, so the flag is read again
    // before a job is opened for this page.
    if (FCancelled) break;
    if (NewJobNeededForPage(true)) {
      last = PrepareGeneralDevice();
      if (last == dprCancelled) break;
      if (last == dprAbort) return;
      if (last == dprReady) {
        BeginPrinterJob();
        RegisterJobStart(page, registerJobStart);
      }
    }
    // A page that continues the open job needs no new sheet here: every
    // printed page is a sheet of its own.
    if (last == dprReady) {
      ShowPageProgress(FPrinterProps->GetValue("Name").AsString(), page,
                       int(FPrinterProps->GetValue("Copies").AsInteger()));
      SetPageScriptVariables(page);
      UpdateBlockTexts();
      DgrmDesignLayer->PrintPage();
      CollectDeleteAfterPrintImages();
      PrintDuplexPage();
      RestoreBlockTexts();
    }
    // Pages that were passed over count too: in a range 2 to 4 with no ready device for 3 and 4,
    // LastPage still ends at 4.
    FJobInfo.LastPage = page;
  }
}

// Every page of a preview is shown, whatever the form prints to; a
// preview the form check refused still shows its pages.
void TMainForm::PrintPreviewLoop(int fromPage, int toPage, bool registerJobStart) {
  TFormPrintPreview& preview = FormPrintPreview();
  for (int page = fromPage; page <= toPage && !FCancelled; ++page) {
    ProcessMessages();
    Wait(kPageWait);
    PreparePrintPage(page);
    if (FCancelled) break;
    if (NewJobNeededForPage(false)) {
      const TDevicePrepareResult result = PreparePreview();
      if (result == dprCancelled) break;
      if (result == dprAbort) return;
      if (result == dprReady) RegisterJobStart(page, registerJobStart);
    }
    ShowPageProgress("Preview", page, 1);
    SetPageScriptVariables(page);
    UpdateBlockTexts();
    {
      // The inner block destroys the session before AddPage runs, so painting on PageImage has
      // ended by then.
      TDibPaintSession session(*preview.PageImage);
      DgrmDesignLayer->PaintToCanvas(session.Canvas(), {0, 0}, pmBitmap, 1.0);
    }
    preview.AddPage();
    RestoreBlockTexts();
    FJobInfo.LastPage = page;
  }
}

void TMainForm::PrintTextOnly(int fromPage, int toPage) {
  // The device must outlive text, which keeps a reference to it. No break fields are looked at on
  // this path, so the whole range is one job.
  printDevice_ = PrintDeviceFactory()(PrintJobSetup());
  TPrinterTextFile text(*printDevice_, jobTitle_);
  RegisterJobStart(fromPage, true);
  for (int page = fromPage; page <= toPage && !FCancelled; ++page) {
    ProcessMessages();
    Wait(kTextOnlyWait);
    ShowPageProgress(FPrinterProps->GetValue("Name").AsString(), page,
                     int(FPrinterProps->GetValue("Copies").AsInteger()));
    DgrmTextLayer->GotoPage(page);
    const TWideStringList& lines = DgrmTextLayer->Lines();
    for (int i = 0; i < lines.Count(); ++i) text.WriteLine(lines[i]);
    SetPageScriptVariables(page);
    UpdateBlockTexts();
    // The last page is left for Close to end. With FEndPage 3, pages 1 and 2 get a form feed here
    // and page 3 does not.
    if (page < FEndPage) text.FormFeed();
    RestoreBlockTexts();
    FJobInfo.LastPage = page;
  }
  // This also runs after a cancel, which ends the job normally with the pages written so far. An
  // exception skips it, and the destructor of text then drops the job.
  text.Close();
}

// Runs the anchors, moves to the page, then reads three script variables that can ask for another
// form, printer or number of copies. Empty text and "0" both mean no request, and copies that are
// not a number become 0.
void TMainForm::PreparePrintPage(int page) {
  RunAnchors(true);
  DgrmTextLayer->GotoPage(page);
  TPlenorBasic& engine = *FPageEngine;
  const std::string loadForm = ReadTrimmed(engine, "_LoadForm");
  const std::string printerName = ReadTrimmed(engine, "_LoadPrinterName");
  const int copies = StrToIntDef(ReadTrimmed(engine, "_LoadPrinterCopies"), 0);
  const bool asked =
      (!loadForm.empty() && loadForm != "0") || (!printerName.empty() && printerName != "0") || copies != 0;
  if (!asked) return;
  // A request that names the form being printed is dropped whole, printer and copies included, so
  // the form does not start itself again from its own page. Folders and letter case do not count.
  if (AnsiSameText(ExtractFileName(NormalizeWindowsPath(loadForm)),
                   ExtractFileName(NormalizeWindowsPath(FFormFileName))))
    return;
  const std::string form = loadForm == "0" ? std::string() : loadForm;
  const std::string profile = printerName == "0" ? std::string() : printerName;
  BeginFormPrinting(form, false, 1, profile, copies, false);
  UpdatePage(2);
}

}  // namespace plenor
