#pragma once
// Fonts of forms and font package files (.FPK): a font package is a
// container file with the signature "MEROVANFPK" whose stored files are
// fonts. Its fonts are unpacked into a private font folder and installed for
// this process only (fontconfig, and Qt when a GUI application runs) for the
// time of a print run; the caller keeps the list of installed files and
// hands it to RemoveFontFiles afterwards.

#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/string_list.h"

namespace plenor {

// "Invalid Font Package File(): " followed by the reason.
PLENOR_DECLARE_EXCEPTION(EFontPackageError, Exception);

inline constexpr std::string_view kFontPackageSignature = "MEROVANFPK";

// True when a font family of that name is installed (case ignored).
bool FontInstalled(std::string_view faceName);
// The full path of the first installed font whose name starts with the face
// name (case ignored); empty when none.
std::string FindFontFile(std::string_view faceName);

// Unpacks the package into targetFolder and installs each unpacked file whose
// file name is not an installed family, adding its path to installed. Nothing
// happens when the package does not exist. With removeFirst the fonts in
// installed are removed first. Any failure raises EFontPackageError.
void InstallFontPackage(std::string_view packageFile, std::string_view targetFolder, TStringList& installed,
                        bool removeFirst);
// Uninstalls and deletes every font file of the list and empties it; with
// broadcast, tells the font-change listeners.
void RemoveFontFiles(TStringList& files, bool broadcast);

}  // namespace plenor
