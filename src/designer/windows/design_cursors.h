#pragma once
// The designer's own cursors, drawn here rather than shipped as files: a
// magnifier with "+" ("CURSOR_ZOOMIN"), one with "-" ("CURSOR_ZOOMOUT") and
// a cross hair beside a small block ("CURSOR_ADDING"). Needs a
// QGuiApplication.

namespace plenor {

// The screen's cursor slots the designer fills.
inline constexpr int crZoomIn = 1, crZoomOut = 2, crAdding = 3;
// The size of each cursor picture (square).
inline constexpr int kDesignCursorSize = 32;

// Puts the three cursors into the screen's cursor slots 1, 2 and 3
// (platform/cursors/screen_cursors.h).
void LoadDesignCursors();

}  // namespace plenor
