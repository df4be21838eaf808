#pragma once
// The value of a design block: what the print run writes into it from the
// captured text under its crop box, and what scripts and lookup fields read
// back. Each block kind keeps its value in its own place: a barcode's data,
// an image's file, a special field's current (or default) text, any other
// block's first text cell.
//
// An image's value names a picture file. The name comes from captured text,
// so only regular files are taken, and an image block that deletes its file
// after printing deletes it only inside the folders meant for such images.

#include <string>
#include <string_view>

namespace plenor {

class TDiagramControl;

// Texts framed around an e-mail recipient's value (the "Pad E-mail"
// dialog, older forms); empty at start.
std::string& EmailPadLeft();
std::string& EmailPadRight();

// The block's value; empty for lines and property holders.
std::u16string GetBlockValue(TDiagramControl* block);
// Writes the value into the block. A two-dimensional barcode that cannot
// hold the whole text takes as many characters as its capacity allows; an
// image loads the file the text names (see ResolveImageFileName). Errors of
// loading a named picture propagate.
void SetBlockValue(TDiagramControl* block, const std::u16string& text);

// The picture file a value names: the name (or the part between its first
// two double quotes) as it stands, in the image folder, in the spool
// folder's "ImageQueue", or in the image folder with each known picture
// extension; else defaultName when that file exists; else empty. Only
// regular files count.
std::string ResolveImageFileName(std::string_view text, const std::string& defaultName);

// Deletes a printed image file when it lies, after resolving links, inside
// the image folder, the spool folder's "ImageQueue" or a folder of the
// "DeleteAfterPrintFolders" setting; any other file is kept and an event-log
// warning says so. True when the file was deleted.
bool DeletePrintedImage(const std::string& fileName);

}  // namespace plenor
