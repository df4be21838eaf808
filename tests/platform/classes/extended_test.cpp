// 80-bit Extended conversions, checked against the x87 long double of the
// build machine where it has that format.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "platform/classes/filer.h"

namespace plenor {
namespace {

// Checks the conversions between double and the 10-byte Extended form, first on known byte
// patterns, then on random bits. Where long double has the x87 format, its own conversions are the
// reference; elsewhere that comparison is skipped.
constexpr bool kLongDoubleIsX87 = std::numeric_limits<long double>::digits == 64;

TExtendedBytes X87Bytes(long double v) {
  TExtendedBytes b{};
  std::memcpy(b.data(), &v, 10);
  return b;
}

TEST(ExtendedTest, KnownEncodings) {
  struct Case {
    double value;
    TExtendedBytes bytes;
  };
  // Low byte first: 64 mantissa bits, then exponent and sign. 8.5 is 1.0625 * 2^3, so the exponent
  // is 16383 + 3 = 0x4002 and the top mantissa byte is 0x88.
  const std::vector<Case> cases = {
      {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00}},
      {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x80}},
      {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
      {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
      {8.5, {0, 0, 0, 0, 0, 0, 0, 0x88, 0x02, 0x40}},
      {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DoubleToExtended(c.value), c.bytes) << c.value;
    EXPECT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(c.bytes)), std::bit_cast<uint64_t>(c.value)) << c.value;
  }
  EXPECT_TRUE(std::isnan(ExtendedToDouble(DoubleToExtended(std::nan("")))));
}

TEST(ExtendedTest, EveryDoubleSurvivesARoundTrip) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    uint64_t bits = rng();
    double d = std::bit_cast<double>(bits);
    if (std::isnan(d)) continue;
    TExtendedBytes e = DoubleToExtended(d);
    ASSERT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(e)), bits);
    if (kLongDoubleIsX87) {
      ASSERT_EQ(e, X87Bytes(static_cast<long double>(d))) << d;
    }
  }
  for (double d : {5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, -4.9e-324})
    EXPECT_EQ(ExtendedToDouble(DoubleToExtended(d)), d);
}

TEST(ExtendedTest, NarrowingRoundsLikeTheHardware) {
  if (!kLongDoubleIsX87) GTEST_SKIP() << "long double is not x87 here";
  std::mt19937_64 rng(99);
  // Doubles reach from about 2^-1074 to just under 2^1024, so exponents up to 1100 either side of
  // the bias also give overflow to infinity and underflow to zero.
  std::uniform_int_distribution<int> exponent(16383 - 1100, 16383 + 1100);
  for (int i = 0; i < 200000; ++i) {
    TExtendedBytes e{};
    // The top mantissa bit is explicit in this format and set for normal numbers.
    uint64_t m = rng() | (uint64_t{1} << 63);
    // A normal double keeps 53 of the 64 mantissa bits. 0x400 in the low 11 is exactly half a
    // step, where the even neighbor must win.
    if (i % 7 == 0) m = (m & ~uint64_t{0x7FF}) | 0x400;  // exact halves
    std::memcpy(e.data(), &m, 8);
    unsigned se = static_cast<unsigned>(exponent(rng)) | ((rng() & 1) ? 0x8000u : 0u);
    e[8] = static_cast<uint8_t>(se);
    e[9] = static_cast<uint8_t>(se >> 8);
    long double x;
    std::memcpy(&x, e.data(), 10);
    double expected = static_cast<double>(x);
    ASSERT_EQ(std::bit_cast<uint64_t>(ExtendedToDouble(e)), std::bit_cast<uint64_t>(expected)) << i;
    ASSERT_EQ(LongDoubleToExtended(ExtendedToLongDouble(e)), e);
  }
}

}  // namespace
}  // namespace plenor
