#pragma once
// Identifier tables of the platform's integer and enumeration property
// types: colours, cursors, font charsets, and the font, pen, brush and
// alignment enumerations. Tables are built once and never freed.
//
// The colour constants and ColorToRGB are the shared ones of
// platform/colors.

#include <cstdint>

#include "platform/classes/property_table.h"
#include "platform/colors/colors.h"

namespace plenor {

const TIdentTable& ColorIdents();
const TIdentTable& CursorIdents();
const TIdentTable& CharsetIdents();
const TIdentTable& FontStyleIdents();   // set elements of TFontStyles
const TIdentTable& FontPitchIdents();
const TIdentTable& PenStyleIdents();
const TIdentTable& PenModeIdents();
const TIdentTable& BrushStyleIdents();
const TIdentTable& AlignmentIdents();


}  // namespace plenor
