#include "platform/files/wildcard_mask.h"

#include <string>

#include <gtest/gtest.h>

namespace plenor {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};

TEST(WildcardMask, MatchesAsFolderListingsDo) {
  const MaskCase cases[] = {
      // "*.*" and the spool folder's "*.*.*.*" take every name.
      {"plain.txt", "*.*", true},
      {"noext", "*.*", true},
      {"noext", "*.*.*.*", true},
      {"a.b.c.d.e", "*.*.*.*", true},
      {"a^x.001", "*.*.*.*", true},
      {".hidden", "*.*.*.*", true},
      // A trailing ".*" also takes a name without extension.
      {"order", "order.*", true},
      {"order.txt", "order.*", true},
      {"orders", "order.*", false},
      // Letter case is ignored; other characters must match.
      {"REPORT.FOM", "*.fom", true},
      {"report.fom", "*.FOM", true},
      {"report.fomx", "*.fom", false},
      {"report.fo", "*.fom", false},
      // Queue names.
      {"INV!a.txt.~AB12CD", "*.~*", true},
      {"INV!a.txt.`AB12CD", "*.~*", false},
      {"a~b", "*.~*", false},
      // '?' is exactly one character.
      {"a1.txt", "a?.txt", true},
      {"a.txt", "a?.txt", false},
      {"a12.txt", "a?.txt", false},
      // A ".*" inside the mask is a dot and a star, nothing more.
      {"ab", "a.*b", false},
      {"a.xb", "a.*b", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      // Bytes outside ASCII compare as they are.
      {"fa\xC3\xA7"
       "ade.txt",
       "*.TXT", true},
      {"\xC3\xA7.txt", "\xC3\x87.txt", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MatchesWildcardMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
  }
}

TEST(WildcardMask, ManyStarsOnLongNamesStayQuick) {
  // Backtracking matchers take exponential time here; this one answers at once.
  const std::string name(4000, '.');
  EXPECT_FALSE(MatchesWildcardMask(name + "x", "*.*.*.*.*.*.*.*.*.*.*.*y"));
  EXPECT_TRUE(MatchesWildcardMask(name, "*.*.*.*.*.*.*.*.*.*.*.*"));
}

}  // namespace
}  // namespace plenor
