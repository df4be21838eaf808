#pragma once
// Forms for print-run tests, written by the project's own form writer: a
// block that shows the form's name at one inch from the page corner, and a
// block that takes the text of line 1 (columns 1 to 20) of each captured
// page through its crop box, one inch lower. Optional special fields: a
// break field over line 2 and a printer-copies field over line 3. The form
// and printer properties are set as the row says.

#include <string>
#include <utility>
#include <vector>

#include "canvas/diagram_block.h"
#include "formmodel/crop_box.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/special_fields.h"
#include "formmodel/text_layer.h"
#include "platform/codepage/codepage.h"
#include "support/form_classes.h"

namespace plenor::test {

struct PrintFormSetup {
  std::string shown{};  // the text the form prints as its name
  std::string link{};   // "LinkFormName"
  int linkMode = 0;
  int printMethod = 0;
  int startPage = 1;
  std::string printer{};  // "Name" of the printer properties
  int copies = 1;
  bool textOnly = false;
  bool alwaysUpdate = false;
  std::string password{};
  bool passwordPrinting = false;
  bool breakField = false;                                   // a BreakPrintJob field over line 2
  bool copiesField = false;                                  // a printer-copies field over line 3
  std::string profileField{};                                // a printer-profile field with this text, empty: none
  std::vector<std::pair<std::string, int>> printerValues{};  // further printer properties
  bool imageField = false;  // an image over line 2 (its file name), deleted after printing
  std::string font{};       // the face of the shown name; empty: Arial
  // A form key over line keyRow from cell keyColumn, keyWidth cells wide
  // (0: none).
  int keyRow = 0;
  int keyColumn = 0;
  int keyWidth = 0;
  std::string pageScript{};  // "PageProcessScript"
};

// The pixel rectangle of the text layer's cells (columns and lines from 1).
inline TRect CellRect(TPlDiagTextLayer& text, int column, int line, int width, int height = 1) {
  const TDoubleRect r = {double(column), double(line), double(column + width), double(line + height)};
  return text.UnitsToPixelsRect(r);
}

inline TCustomDiagramBlock* AddShownText(TPlDiagDesigner& design, TRect r, const std::u16string& text) {
  auto* block = design.CreateDControl<TDiagramBlock>();
  design.AddDControl(block);
  block->SetBoundsRect(r);
  TTextCell* cell = block->DefaultTextCell();
  cell->SetBounds(0, 0, 100, 100);
  cell->SetAlignment(taLeftJustify);
  cell->SetVertAlign(vaTop);
  cell->SetText(text);
  block->Font().SetName("Arial");
  block->Font().SetSize(10);
  return block;
}

// Pairs a design block with a new crop box over the cells.
inline TPlDgmCropBox* AddCropBoxFor(TPlDiagTextLayer& text, TDiagramControl& block, TRect cells) {
  auto* box = text.CreateDControl<TPlDgmCropBox>();
  text.AddDControl(box);
  box->SetBoundsRect(cells);
  box->SetID(block.ID());
  box->SetTrimFlag(1);
  return box;
}

inline void WritePrintForm(const std::string& file, const PrintFormSetup& setup) {
  RegisterFormClasses();
  TComponent owner;
  auto* design = owner.CreateComponent<TPlDiagDesigner>();
  auto* text = owner.CreateComponent<TPlDiagTextLayer>();
  design->ClearForm(true);
  text->Font().SetName("Courier New");
  TPlDgmPersistant& form = design->GetFormProperties();
  SetFormPropertyDefaults(form);
  form.SetValue("LinkFormName", setup.link);
  form.SetValue("LinkMode", setup.linkMode);
  form.SetValue("PrintMethod", setup.printMethod);
  form.SetValue("StartPage", setup.startPage);
  if (!setup.password.empty()) form.SetValue("Password", setup.password);
  form.SetValue("PasswordPrinting", setup.passwordPrinting);
  if (!setup.pageScript.empty()) form.SetValue("PageProcessScript", setup.pageScript);
  TPlDgmPersistant& printer = design->GetPrinterProperties();
  SetPrinterPropertyDefaults(printer);
  printer.SetValue("Name", setup.printer);
  printer.SetValue("Copies", setup.copies);
  printer.SetValue("TextOnly", setup.textOnly);
  printer.SetValue("AlwaysUpdate", setup.alwaysUpdate);
  for (const auto& [name, value] : setup.printerValues) printer.SetValue(name, value);

  auto* shown = AddShownText(*design, {96, 96, 600, 130}, AnsiToWide(setup.shown));
  if (!setup.font.empty()) shown->Font().SetName(setup.font);
  auto* field = AddShownText(*design, {96, 192, 600, 226}, u"");
  field->SetName("Field1");
  AddCropBoxFor(*text, *field, CellRect(*text, 1, 1, 20));
  const auto special = [&](int kind, int line, const std::u16string& value) {
    auto* f = design->CreateDControl<TPlDgmSpecialField>();
    design->AddDControl(f);
    f->SetTag(kind);
    f->SetBoundsRect({96, 288 + 40 * line, 600, 320 + 40 * line});
    StyleSpecialField(*f);
    f->DefaultTextCell()->SetText(value);
    if (line > 0) AddCropBoxFor(*text, *f, CellRect(*text, 1, line, 20));
    return f;
  };
  if (setup.breakField) special(9910, 2, u"")->SetBreakPrintJob(true);
  if (setup.imageField) {
    auto* image = design->CreateDControl<TPlDgmImage>();
    design->AddDControl(image);
    image->SetBoundsRect({96, 600, 200, 700});
    image->SetDeleteAfterPrint(true);
    AddCropBoxFor(*text, *image, CellRect(*text, 1, 2, 60));
  }
  if (setup.copiesField) special(9751, 3, u"");
  if (setup.keyWidth > 0) {
    auto* key = design->CreateDControl<TPlDgmFormKey>();
    design->AddDControl(key);
    key->SetTag(9899);
    key->SetBoundsRect({600, 10, 700, 30});
    AddCropBoxFor(*text, *key, CellRect(*text, setup.keyColumn, setup.keyRow, setup.keyWidth));
  }
  if (!setup.profileField.empty()) special(9750, 0, AnsiToWide(setup.profileField));
  SaveFomFile(design, text, AnsiToWide(file), false);
}

}  // namespace plenor::test
