#pragma once
// Fonts installed for the process from font package files.
//
// A font file added here joins fontconfig's application font set of the
// process's current configuration, so every later fontconfig query of the
// process sees its families; removing it takes it out again. Nothing is
// installed for other processes or users. Listeners hear of every change (the
// window layer hands the files to Qt, caches drop their matches).
// Thread-safe. File names are 8-bit ANSI texts.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

// Adds a font file; false when fontconfig cannot read it as a font.
bool AddPrivateFontFile(std::string_view ansiName);
// Removes a font file added before; false when it was not added.
bool RemovePrivateFontFile(std::string_view ansiName);
// The font files added and not yet removed, in the order added.
std::vector<std::string> PrivateFontFiles();

// True when fontconfig lists a family of that name, ignoring case.
bool FontFamilyInstalled(std::string_view faceName);
// The full path of the first font (ordered by full name) whose full name or
// family starts with the face name, ignoring case; empty when none.
std::string FontFileForFace(std::string_view faceName);

// Called after fonts were added or removed: file (ANSI) and whether added.
using FontChangeListener = std::function<void(const std::string& file, bool added)>;
int AddFontChangeListener(FontChangeListener listener);
void RemoveFontChangeListener(int id);
// Tells the listeners that the set of fonts changed (file empty).
void BroadcastFontChange();

}  // namespace plenor
