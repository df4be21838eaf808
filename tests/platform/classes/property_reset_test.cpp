// ResetPublishedProperties: every kind of published value back to a new
// object's, the stored rules of the object whose stream follows, and the
// reset followed by that stream as a full copy of its values.

#include <gtest/gtest.h>

#include <functional>

#include "test_classes.h"

namespace plenor::test {
namespace {

// The published and defined properties as the writer puts them: equal
// bytes mean equal streamed values.
std::string PropertiesOf(const TPersistent& instance) {
  TStringStream out;
  {
    // FlushBuffer is not called here, so the writer has to go out of scope before DataString is
    // read; hence the inner block.
    TWriter writer(out);
    writer.WriteProperties(instance);
  }
  return out.DataString();
}

// Ownership of the new graphic moves into the picture, replacing whatever it held.
void SetPictureBytes(TTestBlock& b, const std::string& bytes) {
  auto g = std::make_unique<TTestGraphic>();
  g->bytes = bytes;
  b.picture.SetGraphic(std::move(g));
}

struct ResetCase {
  const char* label;
  // The second block is there for the Reference case, which needs something to point at; the other
  // cases ignore it.
  std::function<void(TTestBlock&, TTestBlock& other)> change;
};

// Each change must move the value away from that of a new block, not merely away from zero. Ratio,
// for instance, starts at 2.0, so setting it to 0 is a real change.
const ResetCase kResetCases[] = {
    {"Integer", [](TTestBlock& b, TTestBlock&) { b.left = 7; }},
    {"IntegerWithoutDefault", [](TTestBlock& b, TTestBlock&) { b.height = 3; }},
    {"Int64", [](TTestBlock& b, TTestBlock&) { b.big = int64_t{1} << 40; }},
    {"Enum", [](TTestBlock& b, TTestBlock&) { b.kind = 2; }},
    {"Bool", [](TTestBlock& b, TTestBlock&) { b.visible = false; }},
    {"Set", [](TTestBlock& b, TTestBlock&) { b.restrictions = 0b101; }},
    {"Tag", [](TTestBlock& b, TTestBlock&) { b.SetTag(12); }},
    {"FloatZero", [](TTestBlock& b, TTestBlock&) { b.ratio = 0; }},
    {"Single", [](TTestBlock& b, TTestBlock&) { b.pageWidth = 2.5f; }},
    {"Date", [](TTestBlock& b, TTestBlock&) { b.stamp = 45000.5; }},
    {"String", [](TTestBlock& b, TTestBlock&) { b.hint = "x"; }},
    {"WideString", [](TTestBlock& b, TTestBlock&) { b.caption = u"Net \u20ac"; }},
    {"StringList", [](TTestBlock& b, TTestBlock&) { b.lines = {"a", "b"}; }},
    {"NestedString", [](TTestBlock& b, TTestBlock&) { b.font.name = "Arial"; }},
    // The new pen's style differs from the declared default.
    {"NestedDeclaredDefault", [](TTestBlock& b, TTestBlock&) { b.pen.style = 0; }},
    {"Collection", [](TTestBlock& b, TTestBlock&) { b.cells.Add(); }},
    {"Reference", [](TTestBlock& b, TTestBlock& other) { b.anchor = &other; }},
    {"PictureData", [](TTestBlock& b, TTestBlock&) { SetPictureBytes(b, "GIF89a"); }},
};

class PropertyResetTest : public ::testing::TestWithParam<ResetCase> {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

// Compares streamed bytes instead of fields, so a value left behind in any streamed property shows
// up, not just the one that was changed.
TEST_P(PropertyResetTest, ValueReturnsToANewObjects) {
  TComponent owner;
  auto* block = owner.CreateComponent<TTestBlock>();
  block->SetName("Block1");
  auto* other = owner.CreateComponent<TTestBlock>();
  other->SetName("Other");
  const TTestBlock fresh;
  GetParam().change(*block, *other);
  // Guards against a case whose change never reaches the stream; the comparison after the reset
  // would then pass without proving anything.
  ASSERT_NE(PropertiesOf(*block), PropertiesOf(fresh));

  ResetPublishedProperties(*block);
  EXPECT_EQ(PropertiesOf(*block), PropertiesOf(fresh));
  // The name is not among the bytes compared above, so it is checked separately: a reset keeps the
  // object's identity.
  EXPECT_EQ(block->Name(), "Block1");
}

// The label becomes part of the test name, so labels must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, PropertyResetTest, ::testing::ValuesIn(kResetCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PropertyResetRulesTest, OnlyWhatTheOtherStreamHoldsIsReset) {
  TTestContainer target;
  target.pageWidth = 3;
  target.zoom = 50;
  TTestContainer source;
  source.zoom = 200;
  // PageWidth is always stored, so 3 goes back to the constructor's 8.5. Zoom is declared
  // StoredNever, so the 50 stays although source holds 200.
  ResetPublishedProperties(target, &source);
  EXPECT_FLOAT_EQ(target.pageWidth, 8.5f);
  EXPECT_EQ(target.zoom, 50);  // never streamed, so never reset

  // A nested object's rules are asked of the other object's nested one.
  TTestBlock block, writesAngle, leavesAngle;
  // Angle is stored only when it is not 0. The stream of leavesAngle would lack it, so 0.5 must
  // survive; writesAngle holds 1, so the second reset brings the angle to 0.
  block.angle = 0.5;
  block.font.name = "Arial";
  writesAngle.angle = 1;
  ResetPublishedProperties(block, &leavesAngle);
  EXPECT_EQ(block.angle, 0.5);
  EXPECT_EQ(block.font.name, "MS Sans Serif");
  ResetPublishedProperties(block, &writesAngle);
  EXPECT_EQ(block.angle, 0);
}

// A stream omits values equal to their declared defaults, such as Visible = true in source.
// Reading alone would leave the target's false in place, so the reset must come first and supply
// what the stream leaves out.
TEST(PropertyResetRulesTest, ResetThenReadCopiesDefaultsToo) {
  TComponent owner;
  auto* target = owner.CreateComponent<TTestBlock>();
  target->visible = false;
  target->ratio = 0;
  target->font.name = "Arial";
  target->pen.style = 0;
  target->lines = {"old"};
  target->cells.Add();
  SetPictureBytes(*target, "old");
  TTestBlock source;
  source.left = 4;
  source.hint = "new";

  ResetPublishedProperties(*target, &source);
  LoadBinary(SaveBinary(source), *target);
  EXPECT_EQ(PropertiesOf(*target), PropertiesOf(source));
  EXPECT_TRUE(target->picture.Empty());
}

// A new one anchors to a block of its own.
class TSelfAnchoredBlock : public TTestBlock {
  PLENOR_CLASS_INFO
 public:
  // The anchor points at a component owned by the new object, so it is valid only as long as that
  // object lives.
  TSelfAnchoredBlock() { anchor = CreateComponent<TTestBlock>(); }
};
const TClassInfo& TSelfAnchoredBlock::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TSelfAnchoredBlock>("TSelfAnchoredBlock", &TTestBlock::StaticClassInfo()).Build();
  return *info;
}

// Copying the anchor of a temporary new object would leave a pointer to a block that dies with it,
// so null is expected instead.
TEST(PropertyResetRulesTest, ReferenceIntoTheNewObjectBecomesNil) {
  TSelfAnchoredBlock block;
  ResetPublishedProperties(block);
  EXPECT_EQ(block.anchor, nullptr);
}

TEST(PropertyResetRulesTest, ClassWithoutFactoryCannotBeReset) {
  TCollection cells(TTestCell::StaticClassInfo());
  EXPECT_THROW(ResetPublishedProperties(cells), EConvertError);
}

}  // namespace
}  // namespace plenor::test
