// Our text-to-binary conversion against a fixture made by Free Pascal's
// Classes unit, an independent implementation of the same format (see
// tests/fixtures/classes/fpc_text_to_binary.pas). The sample avoids the
// one rule where that implementation differs from the one we follow
// (it keeps strings with codes from 128 to 255 wide).

#include <gtest/gtest.h>

#include "platform/classes/text_form.h"
#include "test_classes.h"

namespace plenor::test {
namespace {

TEST(FpcFixtureTest, TextToBinaryMatchesFreePascal) {
  std::string text = ReadFixture("fpc_sample.txt");
  std::string expected = ReadFixture("fpc_sample.bin");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ObjectTextToBinary(text), expected);
}

TEST(FpcFixtureTest, FreePascalBinaryReadsAndRoundTrips) {
  RegisterTestClasses();
  std::string binary = ReadFixture("fpc_sample.bin");
  EXPECT_EQ(ObjectTextToBinary(ObjectBinaryToText(binary)), binary);
  TTestContainer root;
  EXPECT_TRUE(LoadBinary(binary, root).empty());
  TTestBlock* b = BlockNamed(root, "Block1");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->hint, "Cafe 'x'\r\nsecond");
  EXPECT_EQ(b->caption, u"Net \u0e3f");
  EXPECT_EQ(b->note.size(), 260u);
  EXPECT_EQ(b->cells.ItemAs<TTestCell>(1)->angle, 90.0);
  EXPECT_EQ(b->anchor, BlockNamed(root, "Block2"));
}

}  // namespace
}  // namespace plenor::test
