// Loading a form for the print run and the designer, and the set-up of each
// form that prints: its print method, printer, profile and copies, and
// whether its pages continue the open device job.

#include <exception>

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/printer_profiles.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_anchor.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

constexpr int kPrinterProfileKind = 9750;
constexpr int kPrinterCopiesKind = 9751;

// Every block of the design layer shown or hidden: only the designer shows
// blocks at all.
void SetDesignBlocksVisible(TqmDiagram& design, bool visible) {
  if (RunMode() != rmDesigner) return;
  for (int i = 0; i < design.DControlCount(); ++i)
    if (auto* block = dynamic_cast<TCustomDiagramBlock*>(design.DControls(i))) block->SetVisible(visible);
}

// The integer of a text, or the default when it is none.
int IntegerOf(const std::u16string& text, int defaultValue) {
  return StrToIntDef(Trim(WideToAnsi(text)), defaultValue);
}

}  // namespace

bool TMainForm::LoadForm(const std::string& fileName, int options) {
  FUIState = uiLoading;
  // What pointed into the layers goes with them.
  FFieldBlocks.clear();
  changedBlockTexts_.clear();
  backgroundShown_ = false;
  backgroundBefore_.reset();
  TPlenorBasic::SetSharedVariable("_ControlContent", TScriptValue(std::string()));
  bool result = false;
  try {
    ResetSpecialFieldValues(*DgrmDesignLayer);
    OpenFomFile(DgrmDesignLayer.get(), DgrmTextLayer.get(), fileName, &FSendToDevices);
    DgrmDesignLayer->FindPropertyBlocks();
    result = true;
    TPlDgmPersistant& form = DgrmDesignLayer->GetFormProperties();
    const std::string password = form.GetValue("Password").AsString();
    if (!password.empty()) {
      SetDesignBlocksVisible(*DgrmDesignLayer, false);
      bool ask = true;
      if (options & lfoForPrinting) ask = !(options & lfoNoPassword) && form.GetValue("PasswordPrinting").AsBoolean();
      if (ask) result = AskFormPassword(password);
      if (result) SetDesignBlocksVisible(*DgrmDesignLayer, true);
    }
    TPlDgmPersistant& printer = DgrmDesignLayer->GetPrinterProperties();
    if (options & lfoSelectPrinter) printer.SetValue("Name", SelectPrinterByName(printer.GetValue("Name").AsString()));
    if (options & lfoApplyPrinter) ApplyPrinterProperties(printer);
    if (!(DgrmDesignLayer->IsBackgroundStored() && !DgrmDesignLayer->Background.Picture().Empty()))
      SetDesignBackground(*DgrmDesignLayer, form.GetValue("BackGroundImage").AsString(),
                          form.GetValue("ShowBackGround").AsBoolean());
  } catch (const std::exception&) {
    result = false;
  }
  FUIState = uiReady;
  return result;
}

bool TMainForm::BeginFormPrinting(const std::string& formName, bool /*interactive*/, int mode,
                                  const std::string& profileName, int copies, bool /*newSheet*/) {
  // 1. The form to load, when one is named.
  if (!formName.empty()) {
    if (!LoadForm(formName, lfoForPrinting)) return false;
    SetCurrentFormName(formName);
  }
  // 2.
  CollectFieldBlocks();
  // 3. The read-form condition.
  TPlDgmPersistant& formPrinter = DgrmDesignLayer->GetPrinterProperties();
  const bool readForm = mode == 0 || (mode == 1 && formPrinter.GetValue("AlwaysUpdate").AsBoolean());
  if (readForm) {
    TPlDgmPersistant& form = DgrmDesignLayer->GetFormProperties();
    FPrintMethod = std::uint8_t(form.GetValue("PrintMethod").AsInteger());
    FSendToDevice = form.GetValue("SendToDevice").AsString();
    FAttachmentProps->Assign(DgrmDesignLayer->GetAttachmentProperties());
    ApplyAttachmentOverrides();
  }
  bool result = false;
  bool newJob = false;
  if (FPreviewing) {
    // 4.
    newJob = readForm || FJobDevice != FSendToDevice;
    result = true;
  } else if (FPrintMethod == 0) {
    // 5. A printer.
    std::string profile = profileName;
    if (profile.empty()) profile = WideToAnsi(GetSpecialFieldText(*DgrmDesignLayer, kPrinterProfileKind, true));
    int jobCopies = copies;
    if (jobCopies <= 0) jobCopies = IntegerOf(GetSpecialFieldText(*DgrmDesignLayer, kPrinterCopiesKind, true), copies);
    FPrinterProps->SetValue("TextOnly", formPrinter.GetValue("TextOnly").AsBoolean());
    FPrinterProps->SetValue("AlwaysUpdate", formPrinter.GetValue("AlwaysUpdate").AsBoolean());
    if (readForm && !formPrinter.GetValue("Name").AsString().empty()) FPrinterProps->Assign(formPrinter);
    LoadPrinterProfile(profile);
    if (jobCopies > 0) FPrinterProps->SetValue("Copies", jobCopies);
    // The print dialog of an interactive run belongs to the designer's
    // window; every run here decides without asking.
    const std::string printerName = FPrinterProps->GetValue("Name").AsString();
    const int printerCopies = int(FPrinterProps->GetValue("Copies").AsInteger());
    newJob = !AnsiSameText(FJobDevice, printerName) || (FJobCopies > 0 && FJobCopies != printerCopies) ||
             (mode == 1 && FPrinterProps->GetValue("AlwaysUpdate").AsBoolean()) || mode == 0;
    // A page that continues the job is printed on a sheet of its own
    // anyway: every printed page is a new sheet of the job.
    result = true;
    jobTitle_ = "Plenor - " + ExtractFileName(NormalizeWindowsPath(formName.empty() ? FFormFileName : formName));
  } else if (FPrintMethod == 2) {
    // 6. A send-to device.
    newJob = readForm || FJobDevice != FSendToDevice;
    result = true;
  }
  // 7.
  if (newJob) FNewJobNeeded = true;
  if (result) SetMarkersVisible(false);
  return result;
}

std::string TMainForm::ResolvePrinterProfileFile(const std::string& name) const {
  std::string file = NormalizeWindowsPath(Trim(name));
  if (file.find('.') == std::string::npos) file += ".ppf";
  // Captured text may name the profile: only a regular file is taken, and
  // a relative name only from the scripts folder, never from the working
  // directory.
  if (!file.empty() && file[0] == '/' && FileExists(file)) return file;
  file = IncludeTrailingPathDelimiter(EssentialPaths().ScriptPath) + ExtractFileName(file);
  if (FileExists(file)) return file;
  return {};
}

void TMainForm::LoadPrinterProfile(const std::string& name) {
  if (name.empty()) return;
  const std::string file = ResolvePrinterProfileFile(name);
  if (!file.empty()) {
    AddDetail(Format("  Profile Name: %s", {file}));
    if (plenor::LoadPrinterProfile(file, *FPrinterProps)) {
      AddDetail("  Profile Loaded: \"" + file + "\", \"" + FPrinterProps->GetValue("Name").AsString() + "\"");
    } else {
      AddDetail("  FAIL to Load Profile: \"" + file + "\"");
    }
    return;
  }
  AddDetail(Format("  Printer Name: %s", {name}));
  FPrinterProps->SetValue("Name", name);
}

void TMainForm::SetMarkersVisible(bool visible) {
  TqmDiagram& design = *DgrmDesignLayer;
  for (int i = 0; i < design.DControlCount(); ++i) {
    TDiagramControl* control = design.DControls(i);
    if (dynamic_cast<TPlDgmAnchor*>(control) || dynamic_cast<TPlDgmCustomSpecialField*>(control))
      control->SetVisible(visible);
  }
}

}  // namespace plenor
