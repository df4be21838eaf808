// The designer's Print and Print Preview: the run prints a copy of the form
// saved beforehand, and that copy is loaded again afterwards, so whatever
// the run changed (merged texts, resolved links, script changes, forms a
// chain loaded in its place) is undone.

#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_file.h"
#include "formmodel/text_layer.h"
#include "foundation/desktop_control.h"
#include "images/dib_graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/rtl/scope_exit.h"
#include "printrun/main_form.h"
#include "printrun/print_preview.h"

namespace plenor {
namespace {

// The platform's temporary-file service keeps three letters of "Plnm".
constexpr const char* kTempFormPrefix = "Pln";
constexpr const char* kControlFileExt = ".FCL";
constexpr int kReloadOptions = lfoSelectPrinter | lfoForPrinting | lfoNoPassword | lfoApplyPrinter;

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(FsPath(name), ec);
}

int PagePixels(float inches) { return int(std::nearbyint(double(inches) * kScreenDpi)); }

}  // namespace

// The copy is written as the form stands: its description and thumbnail
// are those of the form, not of the temporary file.
std::string TMainForm::SaveToTempFile() {
  if (DgrmDesignLayer->DControlCount() == 0) return {};
  const std::string folder = GetTempFolder();
  if (folder.empty()) return {};
  const std::string file = MakeTempFileName(folder, kTempFormPrefix);
  if (file.empty()) return {};
  try {
    SaveFomFile(DgrmDesignLayer.get(), DgrmTextLayer.get(), AnsiToWide(file), false);
  } catch (...) {
    RemoveFile(file);
    throw;
  }
  return file;
}

void TMainForm::PrintOrPreview(bool preview) {
  // 1. and 2.
  const int zoom = DgrmDesignLayer->GetZoom();
  if (DgrmDesignLayer->IsEditing()) DgrmDesignLayer->CloseEditor(true, false);
  if (observer_ != nullptr && !observer_->AskSaveChanges()) return;
  // 3.
  const bool modified = FModified;
  const std::string formName = FFormFileName;
  const std::string tempFile = SaveToTempFile();
  if (observer_ != nullptr) observer_->SetMainWindowVisible(false);

  // 7. The form as it was, whatever happened in the run.
  const auto restore = [&] {
    if (!tempFile.empty()) {
      LoadForm(tempFile, kReloadOptions);
      DgrmDesignLayer->SetZoom(zoom);
      DgrmTextLayer->GotoPage(1);
      if (observer_ != nullptr) observer_->RefreshObjectList();
      SetModified(modified);
      RemoveFile(tempFile);
    }
    SetCurrentFormName(formName);
    if (observer_ != nullptr) observer_->SetMainWindowVisible(true);
  };

  try {
    // 4.
    const std::string textFile = WideToAnsi(DgrmTextLayer->TextFileName());
    std::string controlFile;
    if (!textFile.empty() && FileExists(textFile + kControlFileExt)) controlFile = textFile + kControlFileExt;
    if (preview) {
      // 5. The preview goes when its window closes, also after an error.
      const TScopeExit release{[this] {
        ReleaseFormPrintPreview();
        FPreviewing = false;
      }};
      TFormPrintPreview& pages = FormPrintPreview();
      pages.BeginPreview(PagePixels(DgrmDesignLayer->PageWidth()), PagePixels(DgrmDesignLayer->PageHeight()));
      FPreviewing = true;
      PrintIt(false, true, controlFile);
      FPreviewing = false;
      pages.EndPreview();
      if (observer_ != nullptr) observer_->ShowPrintPreview(pages);
    } else {
      // 6.
      Printer().Refresh();
      PrintIt(FInteractivePrint, true, controlFile);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace plenor
