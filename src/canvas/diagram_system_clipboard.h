#pragma once
// The system clipboard as the canvas uses it: component text under the
// private marker format "Quillmap" plus the same text as plain text.
// Backed by Qt's clipboard; without a running GUI application the clipboard
// reads as empty and writes do nothing, so headless callers never fail.

#include <string>
#include <string_view>

namespace plenor {

// The MIME name of the marker format (Qt maps it to a clipboard format
// registered under the name "Quillmap" where formats are numbered).
const char* DiagramClipboardFormat();

bool ClipboardHasDiagramFormat();
// The plain text on the clipboard (Latin-1 bytes; our component text is ASCII).
std::string ClipboardDiagramText();
void SetClipboardDiagramText(std::string_view text);
void ClearSystemClipboard();

}  // namespace plenor
