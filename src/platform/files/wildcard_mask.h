#pragma once
// File-name masks with the wildcard rules of the system's original
// platform, for every folder listing the system filters by a mask.
//
// '*' matches any run of characters (dots included), '?' exactly one; other
// characters match themselves with ASCII letter case ignored. A mask part
// ".*" at the end of the mask also matches a name without extension, so
// "*.*" and "*.*.*.*" match every name and "order.*" matches "order".

#include <string_view>

namespace plenor {

bool MatchesWildcardMask(std::string_view name, std::string_view mask);

}  // namespace plenor
