#include "platform/files/wildcard_mask.h"

#include <vector>

namespace plenor {
namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// True when the rest of the mask from pos can match the empty text: only
// '*' and ".*" parts remain.
bool MatchesEmpty(std::string_view mask, std::size_t pos) {
  while (pos < mask.size()) {
    if (mask[pos] == '*') {
      ++pos;
    } else if (mask[pos] == '.' && pos + 1 < mask.size() && mask[pos + 1] == '*') {
      pos += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool MatchesWildcardMask(std::string_view name, std::string_view mask) {
  // Table over (mask position, name position), filled from the ends, so a
  // mask of many stars stays linear in the name length per mask character.
  const std::size_t m = mask.size();
  const std::size_t n = name.size();
  std::vector<char> next(n + 1, 0);
  std::vector<char> cur(n + 1, 0);
  // Row m: the empty mask matches only the empty rest of the name.
  for (std::size_t j = 0; j <= n; ++j) next[j] = (j == n);
  for (std::size_t i = m; i-- > 0;) {
    const char c = mask[i];
    cur[n] = MatchesEmpty(mask, i);
    for (std::size_t j = n; j-- > 0;) {
      if (c == '*') {
        cur[j] = next[j] || cur[j + 1];
      } else if (c == '?') {
        cur[j] = next[j + 1];
      } else {
        cur[j] = FoldAscii(c) == FoldAscii(name[j]) && next[j + 1];
      }
    }
    std::swap(cur, next);
  }
  return next[0] != 0;
}

}  // namespace plenor
