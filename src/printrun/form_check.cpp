// The check of a form before it prints to a fax printer: the fax number
// must come from a field, and the user may go on anyway.

#include "canvas/diagram.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/app_data_module.h"
#include "foundation/message_dialogs.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"

namespace plenor {
namespace {

constexpr int kFaxNumberKind = 9902;
constexpr int kLookupKind = 9999;

// The window's texts IDS_51, IDS_65, IDS_66, IDS_67, IDS_55, IDS_69.
std::string MissingFaxFieldsText() {
  return std::string("Missing Required Fields...     ") + "\r\r\n" + "You must have one of the following fields for" +
         "\r\n" + "Fax Automation:" + "\r\n\r\n" + "  - Company-Lookup (used to lookup Fax Number)" + "\r\n" +
         "    or" + "\r\n" + "  - Fax Number";
}
constexpr const char* kProceedAnyway = "Do you still want to proceed form without correcting the error?";  // IDS_70

}  // namespace

bool TMainForm::ValidateForm(std::uint8_t printMethod) {
  TqmDiagram& design = *DgrmDesignLayer;
  if (design.DControlCount() == 0) return true;
  bool faxNumber = false;
  bool lookup = false;
  for (int i = 0; i < design.DControlCount(); ++i) {
    const auto* field = dynamic_cast<const TPlDgmCustomSpecialField*>(design.DControls(i));
    if (field == nullptr) continue;
    faxNumber = faxNumber || field->Tag() == kFaxNumberKind;
    lookup = lookup || field->Tag() == kLookupKind;
  }
  bool result = true;
  if (printMethod == 0) {
    const std::string printer = UpperCase(DgrmDesignLayer->GetPrinterProperties().GetValue("Name").AsString());
    const bool faxPrinter = printer.find("FAX") != std::string::npos || printer.find("FAC") != std::string::npos;
    if (faxPrinter && !faxNumber && !lookup) {
      ShowOrLogMessage(MissingFaxFieldsText(), mtWarning);
      result = false;
    }
  }
  if (!result) result = ShowOrLogMessage(kProceedAnyway, mtConfirmation) == mrYes;
  return result;
}

}  // namespace plenor
