#include "formmodel/special_fields.h"

#include "canvas/diagram.h"
#include "canvas/diagram_registry.h"
#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_utilities.h"
#include "formmodel/text_layer.h"
#include "foundation/app_strings.h"
#include "foundation/lookup_ado_loader.h"
#include "foundation/plenor_global.h"
#include "platform/codepage/codepage.h"
#include "platform/colors/colors.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr int32_t kLookup = 9999;

TPlDgmCustomSpecialField* SpecialFieldOfKind(const TqmDiagram& designer, int32_t kind) {
  return dynamic_cast<TPlDgmCustomSpecialField*>(FindBlockByTag(designer, kind));
}

TTextCell* Cell(TDiagramControl& block, int index) {
  while (block.TextCells().Count() <= index) block.TextCells().Add()->SetText(u"");
  return block.TextCells().Items(index);
}

template <class F>
void ForEachSpecialField(const TqmDiagram& designer, F f) {
  for (int i = 0; i < designer.DControlCount(); ++i)
    if (auto* field = dynamic_cast<TPlDgmCustomSpecialField*>(designer.DControls(i))) f(*field);
}

}  // namespace

const TStringList& SpecialFieldNames() {
  static const TStringList names = [] {
    TStringList list;
    for (const char* line :
         {"9999=Lookup", "9902=FaxNumber", "9801=EMailTo", "9910=Break1", "9911=Break2", "9912=Break3", "9899=FormKey",
          "9903=Subject", "9904=Notes", "9802=EmailFrom", "9901=Name", "9750=PrinterProfile", "9751=PrinterCopies",
          "9700=Archive1", "9701=Archive2", "9702=Archive3"})
      list.Add(line);
    return list;
  }();
  return names;
}

std::string GetSpecialFieldName(int code, const std::string& defaultName) {
  const int index = SpecialFieldNames().IndexOfName(IntToStr(code));
  return index < 0 ? defaultName : SpecialFieldNames().ValueFromIndex(index);
}

void LinkSpecialFields(TqmDiagram& designer, TPlDiagTextLayer& textLayer) {
  for (int i = 0; i < designer.DControlCount(); ++i) {
    TDiagramControl* item = designer.DControls(i);
    item->Partner = FindBlockByID(textLayer, item->ID());
    if (!item->Partner) continue;
    item->Partner->Partner = item;
    if (auto* field = dynamic_cast<TPlDgmCustomSpecialField*>(item)) StyleSpecialField(*field);
  }
}

void StyleSpecialField(TPlDgmCustomSpecialField& field) {
  auto* box = dynamic_cast<TPlDgmCropBox*>(field.Partner);
  const std::string name = GetSpecialFieldName(field.Tag(), field.Name());
  // A second field of a kind keeps its own name: a form holding two must
  // still open.
  TComponent* sameName = field.Owner() ? field.Owner()->FindComponent(name) : nullptr;
  if (!sameName || sameName == &field) field.SetName(name);
  Cell(field, 0)->SetText(AnsiToWide(field.Name()));
  field.SetRestrictions(field.Restrictions() | RestrictionBit(crNoRotation) | RestrictionBit(crNoClipboard));
  const int32_t kind = field.Tag();
  TColor color = clMaroon;
  if (kind >= 9700 && kind <= 9702) {
    color = clOlive;
  } else if (kind == 9750 || kind == 9751) {
    color = clBlue;
    field.PrinterBreak = true;
    field.SetBreakPrintJob(true);
  } else if (kind == 9899) {
    color = clRed;
  } else if ((kind >= 9910 && kind <= 9912) || kind == kLookup) {
    color = clRed;
    field.SetBreakPrintJob(true);
  }
  field.Font().SetColor(color);
  if (box) {
    box->Brush().SetColor(color);
    box->SetTag(kind);
    box->SetRestrictions(box->Restrictions() | RestrictionBit(crNoClipboard));
  }
}

std::u16string GetSpecialFieldText(const TqmDiagram& designer, int32_t kind, bool usePrevious) {
  TDiagramControl* field = FindBlockByTag(designer, kind);
  if (!field) return {};
  std::u16string value = Trim(GetBlockValue(field));
  if (value.empty() && usePrevious) value = Cell(*field, 1)->Text();
  return value;
}

bool UpdateBreakFieldValues(const TqmDiagram& designer, bool printerGroup) {
  bool changed = false;
  ForEachSpecialField(designer, [&](TPlDgmCustomSpecialField& field) {
    if (field.PrinterBreak != printerGroup || !field.BreakPrintJob()) return;
    const std::u16string value = Trim(GetBlockValue(&field));
    if (field.IgnoreEmpty() && value.empty()) return;
    const std::u16string previous = Trim(Cell(field, 1)->Text());
    if (WideSameText(value, previous)) return;
    Cell(field, 1)->SetText(value);
    if (!previous.empty()) changed = true;
  });
  return changed;
}

void ResetSpecialFieldValues(const TqmDiagram& designer) {
  ForEachSpecialField(designer, [](TPlDgmCustomSpecialField& field) {
    Cell(field, 1)->SetText(u"");
    Cell(field, 2)->SetText(u"");
  });
}

void FillLookupFields(const TqmDiagram& designer) {
  TPlDgmCustomSpecialField* lookup = SpecialFieldOfKind(designer, kLookup);
  if (!lookup) return;
  const std::u16string value = GetBlockValue(lookup);
  if (value.empty()) return;
  const std::string key = WideToAnsi(Trim(value));
  bool lookedUp = false;
  bool active = false;
  const struct {
    int32_t kind;
    const char* column;
  } fills[] = {{9901, "Contact"}, {9902, "FaxNumber"}, {9801, "Email"}, {9903, "Subject"}, {9904, "Notes"}};
  for (const auto& fill : fills) {
    TPlDgmCustomSpecialField* field = SpecialFieldOfKind(designer, fill.kind);
    if (!field || GetBlockValue(field).empty()) continue;
    TTextCell* fallback = Cell(*field, 2);
    fallback->SetText(u"");
    if (!lookedUp) {
      active = LookupAdoLocate("Lookup", key) != 0 && LookupAdoFieldAsBoolean("Active") == 1;
      lookedUp = true;
    }
    if (active) fallback->SetText(Trim(AnsiToWide(LookupAdoFieldAsString(fill.column))));
    if (GlobalSettings().AlwaysFaxToSystem && Trim(fallback->Text()).empty()) {
      if (fill.kind == 9902) fallback->SetText(u"Empty");
      if (fill.kind == 9801) fallback->SetText(kNoRecipientAddress);
    }
  }
}

std::string MakeUniqueBlockName(const TqmDiagram& designer, const TDiagramControl& block, std::string_view prefix) {
  std::string base(prefix);
  if (const TRegDControl* entry = RegDControlList().FindByID(block.ClassName())) base += RemoveSpaces(entry->Caption);
  return designer.UniqueControlName(&block, base);
}

}  // namespace plenor
