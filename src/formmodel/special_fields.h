#pragma once
// Special fields: design blocks whose value the system itself uses. The
// kind is a code of 9000 or more in the block's Tag: form key, printer and
// copies per page, fax name and number, e-mail recipient and sender,
// subject, notes, archive keys, break fields (a change starts a new print
// job) and the lookup key that fills other fields from the lookup plug-in.
//
// Text cells of a special field: 0 the current value, 1 the previous
// page's value (break detection), 2 the default value.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/string_list.h"

namespace plenor {

class TDiagramControl;
class TPlDgmCustomSpecialField;
class TPlDiagTextLayer;
class TqmDiagram;

// The e-mail address an empty recipient gets when "AlwaysFaxToSystem" is
// on: reserved and never delivered.
inline constexpr const char16_t* kNoRecipientAddress = u"nobody@invalid";

// "code=name" lines of the kinds, filled on first use.
const TStringList& SpecialFieldNames();
// The name of the kind; defaultName when the code has none.
std::string GetSpecialFieldName(int code, const std::string& defaultName);

// Pairs each item of the design layer with the text layer's item of the
// same ID (nullptr when none) and styles the special fields that have one.
void LinkSpecialFields(TqmDiagram& designer, TPlDiagTextLayer& textLayer);
// Name, text, restrictions, colour and break flags by kind; the crop box
// partner takes the colour, the kind and no clipboard.
void StyleSpecialField(TPlDgmCustomSpecialField& field);

// The trimmed value of the first special field of that kind; empty when
// none; a blank value with usePrevious gives the previous page's value.
std::u16string GetSpecialFieldText(const TqmDiagram& designer, int32_t kind, bool usePrevious);
// Records this page's break values of one group (the printer fields or the
// others) and answers whether one changed from a non-empty previous value
// (letter case ignored): the print run starts a new job there.
bool UpdateBreakFieldValues(const TqmDiagram& designer, bool printerGroup);
// Empties the previous and default values of every special field.
void ResetSpecialFieldValues(const TqmDiagram& designer);
// Fills the fax name and number, e-mail recipient, subject and notes fields
// that hold a value from the lookup plug-in's record of the lookup field's
// key (when that record is active). The key is handed to the plug-in as a
// value only.
void FillLookupFields(const TqmDiagram& designer);

// prefix + the registered caption of the block's class without blanks,
// made unique on the canvas.
std::string MakeUniqueBlockName(const TqmDiagram& designer, const TDiagramControl& block, std::string_view prefix);

}  // namespace plenor
