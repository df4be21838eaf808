#pragma once
// Form files (".FOM", templates ".FTM"): the design layer and the text
// layer of a form, stored as two component streams one after the other,
// both binary ("TPF0") or both in the text object form ("object" ... "end").
//
// The end of the first stream is found by reading it: a text or picture in
// the design layer may hold any bytes, the text layer's class name too.
// A save writes the whole file under a temporary name beside the form and
// renames it into place, so a failed save leaves the old form as it was.
// Form files come from users and other machines: an open either completes
// or raises an EFomFileError naming the file (and, where known, the part
// and offset), and then leaves both canvases empty, so that nothing can
// take a half-read form for the form.

#include <functional>
#include <string>

#include "formmodel/designer_canvas.h"
#include "formmodel/text_layer.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/string_list.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EFomFileError, EFileError);

// True when the file is of the older format: its first three bytes
// (upper-cased, up to a zero byte) are neither "TPF" nor "OBJ". A file that
// cannot be read counts as older.
bool IsOldFomFormat(const std::u16string& fileName);

// Opens a form file of either format (the older one through
// old_fom_converter.h) into both canvases: the text layer's LinesPerPage
// becomes 66; a file of 10 bytes or less (or one that cannot be opened)
// raises "Form "%s" is not valid!" with the file's bare name; tag-document
// blocks (and their partners on the text layer) are dropped; both undo
// histories start anew. sendToDevices is the "SendTo Devices" list the
// older format's converter takes.
void OpenFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::string& fileName,
                 const TStringList* sendToDevices);
// Reads a current-format file into both canvases: the design layer
// (hidden blocks found again afterwards), then the text layer, then the
// special fields are linked.
void LoadFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::u16string& fileName);
// Writes both canvases as one form file; a form with a password is always
// written in binary form.
void SaveFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::u16string& fileName, bool binary);

// Pairs the blocks of the design layer with their partners on the text
// layer after a form was read; unset until the form utilities install it.
using TLinkSpecialFieldsProc = std::function<void(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer)>;
void SetLinkSpecialFieldsProc(TLinkSpecialFieldsProc proc);

}  // namespace plenor
