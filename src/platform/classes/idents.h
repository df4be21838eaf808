#pragma once
// Identifier tables of the platform's integer and enumeration property
// types: colours, cursors, font charsets, and the font, pen, brush and
// alignment enumerations. Tables are built once and never freed.
//
// System colours are 0x80000000 | index (older streams) or 0xFF000000 |
// index; ColorToRGB maps them through a fixed table so that drawing does not
// depend on a desktop theme.

#include <cstdint>

#include "platform/classes/property_table.h"

namespace plenor {

inline constexpr int32_t clNone = 0x1FFFFFFF;
inline constexpr int32_t clDefault = 0x20000000;
inline constexpr int32_t clSystemColor = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clWhite = 0xFFFFFF;
inline constexpr int32_t clBtnFace = clSystemColor | 15;
inline constexpr int32_t clWindow = clSystemColor | 5;
inline constexpr int32_t clWindowText = clSystemColor | 8;
inline constexpr int32_t clBtnHighlight = clSystemColor | 20;

const TIdentTable& ColorIdents();
const TIdentTable& CursorIdents();
const TIdentTable& CharsetIdents();
const TIdentTable& FontStyleIdents();   // set elements of TFontStyles
const TIdentTable& FontPitchIdents();
const TIdentTable& PenStyleIdents();
const TIdentTable& PenModeIdents();
const TIdentTable& BrushStyleIdents();
const TIdentTable& AlignmentIdents();

// 0x00BBGGRR for any colour: RGB values as they are, system colours from the
// fixed table, clNone and clDefault as black (callers that treat them
// specially test for them first).
uint32_t ColorToRGB(int32_t color);

}  // namespace plenor
