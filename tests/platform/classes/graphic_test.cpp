// The graphic class list and the picture's copies of graphics.

#include "platform/classes/graphic.h"

#include <gtest/gtest.h>

#include "test_classes.h"

namespace plenor::test {
namespace {

// A graphic that cannot be created by its class table.
class TAbstractGraphic : public TGraphic {
  PLENOR_CLASS_INFO
 public:
  // Declaring this constructor takes away the default one, so the class can be built directly, as
  // in TAbstractGraphic abstract(1), but not without an argument.
  explicit TAbstractGraphic(int) {}
  bool Empty() const override { return true; }
  int Width() const override { return 0; }
  int Height() const override { return 0; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}
};
// The parent passed here is TGraphic, so the class is a graphic by descent and is refused only
// because it cannot be created.
const TClassInfo& TAbstractGraphic::StaticClassInfo() {
  static const auto info = TClassBuilder<TAbstractGraphic>("TAbstractGraphic", &TGraphic::StaticClassInfo()).Build();
  return *info;
}

class GraphicClassTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
};

TEST_F(GraphicClassTest, ClassesAreFoundByNameWithoutRegardToCase) {
  for (const char* name : {"TTestGraphic", "ttestgraphic", "TTESTGRAPHIC"}) {
    EXPECT_EQ(GetGraphicClass(name), &TTestGraphic::StaticClassInfo()) << name;
    std::unique_ptr<TGraphic> g = CreateGraphic(name);
    ASSERT_NE(dynamic_cast<TTestGraphic*>(g.get()), nullptr) << name;
    EXPECT_TRUE(g->Empty());
  }
  EXPECT_EQ(GetGraphicClass("TNoSuchGraphic"), nullptr);
  EXPECT_EQ(CreateGraphic("TNoSuchGraphic"), nullptr);
  // The overload that takes class info answers null for a class that is not a graphic; it does not
  // throw as registration does.
  EXPECT_NE(CreateGraphic(TTestGraphic::StaticClassInfo()), nullptr);
  EXPECT_EQ(CreateGraphic(TTestBlock::StaticClassInfo()), nullptr);
}

// Each case fails for a different reason but with the same wording: not derived from TGraphic,
// derived but not creatable, and the base class itself.
TEST_F(GraphicClassTest, OnlyCreatableGraphicClassesAreRegistered) {
  struct Case {
    const TClassInfo* cls;
    const char* message;
  } cases[] = {{&TTestBlock::StaticClassInfo(), "TTestBlock is not a graphic class"},
               {&TAbstractGraphic::StaticClassInfo(), "TAbstractGraphic is not a graphic class"},
               {&TGraphic::StaticClassInfo(), "TGraphic is not a graphic class"}};
  for (const auto& c : cases) {
    try {
      RegisterGraphicClass(*c.cls);
      // Reached only when registration did not throw.
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_THROW(RegisterGraphicFileFormat(TGraphicFileFormat::gfGif, *c.cls), EConvertError);
    // Two refused registrations have run by now, and neither may leave the name behind in the
    // list.
    EXPECT_EQ(GetGraphicClass(c.cls->ClassName()), nullptr);
  }
}

TEST_F(GraphicClassTest, PictureAssignCopiesThroughTheGraphicsAssign) {
  TTestGraphic source;
  source.bytes = "abc";
  TPicture picture;
  picture.Assign(source);
  auto* copy = dynamic_cast<TTestGraphic*>(picture.Graphic());
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &source);
  EXPECT_EQ(copy->bytes, "abc");
  // The width of a TTestGraphic is its byte count, so "abc" gives 3.
  EXPECT_EQ(copy->Width(), 3);

  TPicture second;
  second.Assign(picture);
  ASSERT_NE(second.Graphic(), nullptr);
  EXPECT_NE(second.Graphic(), picture.Graphic());
  EXPECT_EQ(dynamic_cast<TTestGraphic*>(second.Graphic())->bytes, "abc");
  // Assigning an empty picture must drop the graphic already held, not keep it.
  second.Assign(TPicture());
  EXPECT_EQ(second.Graphic(), nullptr);

  TAbstractGraphic abstract(1);
  try {
    // The refusal has to come before the old graphic is given up, since the last check still finds
    // "abc".
    picture.Assign(abstract);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TAbstractGraphic to a TPicture");
  }
  EXPECT_EQ(dynamic_cast<TTestGraphic*>(picture.Graphic())->bytes, "abc");  // unchanged
}

}  // namespace
}  // namespace plenor::test
