#pragma once
// Small operations that the designer, the print run, the script bridge and
// the older-format reader share: block lookups, the default printer, the
// form password prompt, property access by name for scripts, image file
// information, and a few parsers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canvas/text_cells.h"
#include "platform/gdi/canvas.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/variant.h"

namespace plenor {

// A property addressed by a path it cannot take, or one that cannot be set.
PLENOR_DECLARE_EXCEPTION(EPropertyError, Exception);

class TComponent;
class TDiagramControl;
class TPersistent;
class TPlDiagDesigner;
class TqmDiagram;

// --- block lookups: the first match in the canvas's control order ---

// Name compared without regard to ASCII letter case.
TDiagramControl* FindBlockByName(const TqmDiagram& canvas, std::string_view name);
TDiagramControl* FindBlockByID(const TqmDiagram& canvas, int32_t id);
// Blocks only: lines and property holders never match.
TDiagramControl* FindBlockByTag(const TqmDiagram& canvas, int32_t tag);
bool HasControlWithID(const TqmDiagram& canvas, int32_t id);

// --- default printer ---

// The platform's default printer when it has one (empty on any error);
// else the "DefaultPrinter" setting, read from the machine's settings when
// their "Settings" key exists, else from the user's. The service has no
// interactive default printer of its own.
std::string GetDefaultPrinterName();
// Writes the current default printer's name as "DefaultPrinter" into the
// user's and then the machine's settings; errors are ignored.
void SaveDefaultPrinterName();

// --- form password ---

// Shows the form password prompt. Returns false when it is cancelled;
// else entry holds what was typed.
class TFormPasswordPrompt {
 public:
  virtual ~TFormPasswordPrompt() = default;
  virtual bool Prompt(std::string& entry) = 0;
};
// Installs the process's prompt (nullptr: none, every ask answers false)
// and returns the previous one.
std::shared_ptr<TFormPasswordPrompt> SetFormPasswordPrompt(std::shared_ptr<TFormPasswordPrompt> prompt);
// Whether the user knows the stored password (a digest, or the clear text
// of an older form): one or two attempts, chosen at random. In the service
// nothing is shown: "Password Required for This Form" goes to the event
// log and the answer is false. Never raises.
bool AskFormPassword(std::string_view storedPassword);

// --- property access by name (the scripts' getobjpropex/setobjpropex) ---

// Reads (set false) or writes (set true) the published property named by
// the part of propertyName before its first "." (case-insensitive); for an
// object property the part after it names an ordinal property of that
// object. False when the component is null or has no such property.
// Raises EVariantTypeCastError when a value cannot be converted and
// EPropertyError when an ordinal property is addressed with a sub-property.
bool SetObjectProperty(bool set, TPersistent* component, std::string_view propertyName, TVariant& value);
// SetObjectProperty on the control of that name on the canvas (any
// control, hidden property blocks included), then on its partner when the
// control lacks the property. False when no control has the name.
bool SetHiddenBlockProperty(bool set, const TqmDiagram& canvas, std::string_view blockName, TVariant& value,
                            std::string_view propertyName);

// --- image files ---

struct TImageFileInfo {
  double XDpi = 0;
  double YDpi = 0;
  int Width = 0;
  int Height = 0;
  uint8_t Format = 0;     // TDibImageFormat
  uint8_t PageCount = 1;  // pages of a TIFF file, else 1
  // The TIFF's compression (TTiffCompressionOption); 1 for other file types.
  uint8_t TiffCompression = 1;
};
// Loads the image with the class registered for its extension; a
// resolution of 0 keeps the default. Errors of the image library propagate.
TImageFileInfo GetImageFileInfo(const std::string& fileName, double defaultXDpi, double defaultYDpi);

// --- files ---

// Writes line + CR LF at the end of the file (a new, empty file with
// create; else the file must exist). Raises EFOpenError / EFCreateError.
void AppendTextToFile(const std::string& fileName, std::string_view line, bool create);
// The trimmed name when it exists, else FormPath + its file name part when
// that exists, else defaultName.
std::string ResolveFormFolderFile(std::string_view fileName, const std::string& defaultName);
// Fixed background: the picture of the file when it exists, else none.
void SetDesignBackground(TqmDiagram& canvas, const std::string& fileName, bool visible);

// --- parsers ---

// "RIGHT"/"R", "CENTER"/"C" (any case); anything else is left.
TAlignment ParseAlignment(std::string_view text);
// Bold, italic, underline, strike-out for "B", "I", "U", "S" anywhere in
// the text (any case); the other styles go.
void ParseFontStyle(TFont& font, std::string_view text);
// Not blank, and the first character (untrimmed) lies between "A" and "z".
bool StartsWithLetter(std::string_view text);
// value held within low..high.
int ClampInt(int value, int low, int high);
// The printer name asks for a print-ready file ("CreatePrintReadyFile").
bool IsPrintReadyRequest(std::string_view text);

// --- script menus ---

// Caption (file name without extension, "_" as blanks) and full path of
// each "*.zks" file of the folder, sorted by file name; the
// designer makes a menu item of each.
std::vector<std::pair<std::string, std::string>> ScriptMenuFiles(std::string_view folder);

// --- special-field captions ---

// "code=caption" lines of the special-field kinds in the designer's order;
// filled on first use.
const TStringList& SpecialFieldCaptionList();

}  // namespace plenor
