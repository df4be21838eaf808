#pragma once
// The overprint plug-in "Overprint.zpg": converts a captured file before it
// is loaded when the form names no map. Loaded and initialized at start-up
// from the folder "Plugins" beside the program; the conversion is offered
// exactly when OverprintLoaded() is true. Wrappers answer 0 or do nothing
// when the plug-in is not loaded or lacks that function.

#include <string_view>

namespace plenor {

// Loads the program folder's "Plugins/Overprint.zpg" when it exists.
bool OverprintLoad();
bool OverprintLoaded();
// Calls the plug-in's initialization; raises EPluginError when the plug-in
// reports a failure.
void OverprintInitialize();
// Converts the input file into the output file; the result is the
// plug-in's; 0 when not loaded.
int DoOverprint(std::string_view inputFile, std::string_view outputFile);
// Frees the plug-in (the program itself leaves it to the end of the process).
void OverprintUnload();

}  // namespace plenor
