#pragma once
// Forms of the older format (576-byte records, form versions up to 48) are
// read, never written: the converter builds the current form model from
// such a file (design blocks, crop boxes, anchors and the hidden property
// blocks) as if a current-format file had been read, so that saving the
// form writes the current format.
//
// The old password, stored scrambled, becomes the form's password digest at
// once; nothing keeps or writes the scrambled text. Two-dimensional barcode
// records are passed over (with the text after them) until the form model
// has their blocks.

#include <string>

#include "formmodel/designer_canvas.h"
#include "formmodel/text_layer.h"
#include "platform/rtl/string_list.h"

namespace plenor {

// Reads the older-format file into both canvases, replacing their items
// (the design layer keeps its settings). sendToDevices, the "SendTo
// Devices" settings list, decides whether pages are rendered for the
// form's send-to device. A form of a newer version than 48 is reported
// through the application message routine and loads no object. Errors are
// EFomFileError naming the file and record; on every exit the design
// layer's loading count is restored and the layers are paired.
void ConvertOldFomFile(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer, const std::string& fileName,
                       const TStringList* sendToDevices);

}  // namespace plenor
