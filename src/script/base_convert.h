#pragma once
// Whole numbers written in one base rewritten in another (bases 2 to 36,
// digits 0-9 then A-Z, letters in any case, an optional leading "-").

#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EBaseConvertError, Exception);

// Throws EBaseConvertError for a base outside 2 to 36, a character that is no
// digit of fromBase ("<c> is not a valid digit for mBase <fromBase>"), an
// empty number, or a value outside 64 bits.
std::string ConvertBase(int fromBase, int toBase, std::string_view text);

}  // namespace plenor
