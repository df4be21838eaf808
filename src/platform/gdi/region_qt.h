#pragma once
// A region's Qt form (back-end use only).

#include <QRegion>

#include "platform/gdi/region.h"

namespace plenor {

struct Region::Impl {
  QRegion region;
};

inline const QRegion& ToQRegion(const Region& region) { return region.impl().region; }

}  // namespace plenor
