#pragma once
// Conversions between the drawing layer's values and Qt's (back-end use only).

#include <QColor>
#include <QPainterPath>
#include <QTransform>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/path_data.h"

namespace plenor {

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QTransform ToQTransform(const XForm& m) {
  return QTransform(m.eM11, m.eM12, m.eM21, m.eM22, m.eDx, m.eDy);
}
QPainterPath ToQPath(const PathData& path, int fillMode);

}  // namespace plenor
