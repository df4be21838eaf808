#pragma once
// The translation plug-in "Translate.zpg": converts a captured file by a map
// file that is not one of the system's own ".FMP" maps. Loaded at start-up
// from the folder "Plugins" beside the program; the map translation by
// plug-in is offered exactly when TranslateLoaded() is true. Wrappers answer
// 0 or do nothing when the plug-in is not loaded or lacks that function.

#include <string_view>

namespace plenor {

// Loads the program folder's "Plugins/Translate.zpg" when it exists.
bool TranslateLoad();
bool TranslateLoaded();
// Converts the input file by the map into the output file; the result is the
// plug-in's (callers load the output file); 0 when not loaded.
int DoTranslate(std::string_view mapFile, std::string_view inputFile, std::string_view outputFile);
// Opens the plug-in's map editor on the file; nothing when not loaded.
void TranslateEditMap(std::string_view mapFile);
void TranslateUnInitialize();
// TranslateUnInitialize, then frees the plug-in; the loaded flag goes false.
void TranslateUnload();

}  // namespace plenor
