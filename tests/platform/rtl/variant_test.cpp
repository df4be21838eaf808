#include "platform/rtl/variant.h"

#include <gtest/gtest.h>

#include <optional>

namespace plenor {
namespace {

// Each value with what it converts to; nullopt: the conversion raises.
TEST(Variant, ConvertsByTheClassLibraryRules) {
  struct Case {
    TVariant value;
    std::string text;
    std::optional<int64_t> integer;
    std::optional<bool> boolean;
  } cases[] = {
      {TVariant(0), "0", 0, false},
      {TVariant(int64_t(-7)), "-7", -7, true},
      {TVariant(true), "True", -1, true},
      {TVariant(false), "False", 0, false},
      {TVariant("12"), "12", 12, true},
      {TVariant(" 12"), " 12", 12, true},
      {TVariant("2.5"), "2.5", 2, true},  // rounded to the even neighbour
      {TVariant("3.5"), "3.5", 4, true},
      {TVariant("true"), "true", std::nullopt, true},
      {TVariant("FALSE"), "FALSE", std::nullopt, false},
      {TVariant("0"), "0", 0, false},
      {TVariant(""), "", std::nullopt, std::nullopt},
      {TVariant("secret"), "secret", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value.AsString(), c.text);
    if (c.integer) {
      EXPECT_EQ(c.value.AsInteger(), *c.integer);
    } else {
      EXPECT_THROW(c.value.AsInteger(), EVariantTypeCastError);
    }
    if (c.boolean) {
      EXPECT_EQ(c.value.AsBoolean(), *c.boolean);
    } else {
      EXPECT_THROW(c.value.AsBoolean(), EVariantTypeCastError);
    }
  }
}

TEST(Variant, CastErrorNamesTheTypesNotTheValue) {
  try {
    TVariant("hunter2").AsInteger();
    FAIL() << "no exception";
  } catch (const EVariantTypeCastError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Int64)");
  }
}

// Numbers and wide texts, as the scripts' property access hands them over.
TEST(Variant, FloatsAndWideTexts) {
  EXPECT_EQ(TVariant(2.5).AsInteger(), 2);
  EXPECT_EQ(TVariant(3.5).AsInteger(), 4);
  EXPECT_DOUBLE_EQ(TVariant("1.25").AsFloat(), 1.25);
  EXPECT_DOUBLE_EQ(TVariant(7).AsFloat(), 7);
  EXPECT_THROW(TVariant("x").AsFloat(), EVariantTypeCastError);
  EXPECT_THROW(TVariant(1e300).AsInteger(), EVariantTypeCastError);
  EXPECT_TRUE(TVariant(0.5).AsBoolean());
  EXPECT_EQ(TVariant(std::u16string(u"12")).AsInteger(), 12);
  EXPECT_EQ(TVariant(std::u16string(u"abc")).AsString(), "abc");
  EXPECT_EQ(TVariant("abc").AsWideString(), u"abc");
}

}  // namespace
}  // namespace plenor
