#include "script/syn_highlighter_zks.h"

#include <gtest/gtest.h>

namespace plenor {
namespace {

TEST(HighlighterRegistrationTest, RegistersTheScriptHighlighterOnce) {
  RegisterHighlighters();
  RegisterHighlighters();
  EXPECT_EQ(RegisteredHighlighters(), std::vector<std::string>{"TSynHighlighterZKS"});
}

}  // namespace
}  // namespace plenor
