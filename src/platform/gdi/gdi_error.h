#pragma once
// The drawing layer's exception: bad arguments that cannot be drawn (a DIB
// whose sizes do not match its bits, an impossible device size).

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EGdiError, Exception);

}  // namespace plenor
