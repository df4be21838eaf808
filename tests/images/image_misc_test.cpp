#include "images/image_misc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

TEST(ImageMisc, ReportPercentCallsOncePerValue) {
  std::vector<int> seen;
  TPercentDoneEvent event = [&](void*, int p) { seen.push_back(p); };
  int last = -1;
  for (int i = 0; i <= 7; ++i) last = ReportPercent(nullptr, i, 0, last, 7, event);
  EXPECT_EQ(seen, (std::vector<int>{0, 14, 28, 42, 57, 71, 85, 100}));
  seen.clear();
  last = ReportPercent(nullptr, 5, 0, 100, 7, event);
  EXPECT_EQ(last, 71);
  EXPECT_EQ(ReportPercent(nullptr, 50, 0, last, 7, event), 100);   // clamped
  EXPECT_EQ(ReportPercent(nullptr, -5, 0, 100, 7, event), 0);
  EXPECT_EQ(ReportPercent(nullptr, 3, 5, 100, 5, event), 0);      // empty range
  EXPECT_EQ(ReportPercent(nullptr, 3, 0, 100, 4, {}), 0);          // no handler
}

TEST(ImageMisc, TruncationHelpers) {
  struct Case {
    double value;
    int trunc, ceil, floor;
  } cases[] = {
      {2.5, 2, 3, 2}, {-2.5, -2, -2, -3}, {3.0, 3, 3, 3}, {-0.1, 0, 0, -1}, {0.0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SafeTrunc(c.value), c.trunc) << c.value;
    EXPECT_EQ(CeilValue(c.value), c.ceil) << c.value;
    EXPECT_EQ(FloorValue(c.value), c.floor) << c.value;
  }
  for (double bad : {1e20, -1e20, std::numeric_limits<double>::quiet_NaN()}) {
    try {
      SafeTrunc(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "ImMisc unit: Error in SafeTrunc.");
    }
  }
}

TEST(ImageMisc, RoundToDecimalsGoesThroughDecimalText) {
  EXPECT_DOUBLE_EQ(RoundToDecimals(90.004, 3), 90.004);
  EXPECT_DOUBLE_EQ(RoundToDecimals(90.0049999, 3), 90.005);
  EXPECT_DOUBLE_EQ(RoundToDecimals(1.23456, 2), 1.23);
  EXPECT_DOUBLE_EQ(RoundToDecimals(-1.5, 0), -2.0);
}

TEST(ImageMisc, FormatDateAndTimeWithPatterns) {
  TDateTime when = EncodeDate(2024, 3, 7) + EncodeTime(14, 5, 9, 0);
  std::string shortDate = FormatSettings().ShortDateFormat;
  EXPECT_EQ(FormatDateWith("yyyy-mm-dd", when), "2024-03-07");
  EXPECT_EQ(FormatTimeWith("hh:nn:ss", when), "14:05:09");
  EXPECT_EQ(FormatSettings().ShortDateFormat, shortDate);
}

TEST(ImageMisc, AddBackslash) {
  EXPECT_EQ(AddBackslash(""), "/");
  EXPECT_EQ(AddBackslash("/tmp"), "/tmp/");
  EXPECT_EQ(AddBackslash("/tmp/"), "/tmp/");
  EXPECT_EQ(AddBackslash("C:"), "C:");
}

TEST(ImageMisc, RectAndIntHelpers) {
  struct Rect {
    int Left, Top, Right, Bottom;
  } r{2, 3, 10, 4};
  EXPECT_EQ(RectWidthIncl(r), 9);
  EXPECT_EQ(RectHeightIncl(r), 2);
  EXPECT_EQ(LimitInt(5, 0, 3), 3);
  EXPECT_EQ(LimitInt(-5, 0, 3), 0);
  int a = 1, b = 2;
  SwapInt(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_TRUE(AllBitsSet(0b1110, 0b0110));
  EXPECT_FALSE(AllBitsSet(0b1010, 0b0110));
}

class CreateTempFileTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    saved_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TMPDIR", home.path().c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  std::optional<std::string> saved_;
};

TEST_F(CreateTempFileTest, CreatesPrivateFilesWithUnpredictableNames) {
  std::set<std::string> names;
  for (int i = 0; i < 5; ++i) {
    std::string name = CreateTempFile("img", "tif");
    EXPECT_EQ(ExtractFilePath(name), home.folder());
    EXPECT_EQ(ExtractFileName(name).substr(0, 3), "img");
    EXPECT_EQ(ExtractFileExt(name), ".tif");
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 5u);
  EXPECT_EQ(ExtractFileExt(CreateTempFile("p", ".pcx")), ".pcx");
  EXPECT_EQ(ExtractFileExt(CreateTempFile("p", "")), "");
}

TEST_F(CreateTempFileTest, MissingTemporaryFolderRaises) {
  ::setenv("TMPDIR", (home.path() / "gone").c_str(), 1);
  try {
    CreateTempFile("x", "tmp");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ImMisc.CreateTempFile.GetTempPath failed");
  }
}

}  // namespace
}  // namespace plenor
