#pragma once
// The lookup plug-in "LookupAdo.zpg": the database behind the special fields
// that look values up. Loaded at start-up from the folder "Plugins" beside
// the program; the lookup is offered exactly when LookupAdoLoaded() is true.
// Every wrapper answers 0 or "" without calling anything when the plug-in is
// not loaded or lacks that function; exceptions of a plug-in call pass on.

#include <string>
#include <string_view>

namespace plenor {

// Loads folder + "LookupAdo.zpg", or with an empty folder the program
// folder's "Plugins/LookupAdo.zpg" (names found ignoring case), when it
// exists. True when the plug-in is loaded.
bool LookupAdoLoad(std::string_view folder);
bool LookupAdoLoaded();
// Opens the plug-in's own database editor; 0 when not loaded.
int LookupAdoExecute();
// Re-opens the plug-in's database; nothing when not loaded.
void LookupAdoReOpen();
// Positions on the record whose key field holds the value; 0 when not loaded.
int LookupAdoLocate(std::string_view keyField, std::string_view value);
// The field's value of the current record (at most 300 characters); "" when not loaded.
std::string LookupAdoFieldAsString(std::string_view fieldName);
// 1 when the field is true; 0 when not loaded.
int LookupAdoFieldAsBoolean(std::string_view fieldName);
void LookupAdoUnInitialize();
// LookupAdoUnInitialize, then frees the plug-in; the loaded flag goes false.
void LookupAdoUnload();

}  // namespace plenor
