// The print preview's page store: the multi-page TIFF file it keeps (read
// back by tiffinfo), the page and zoom buttons with their bounds, the
// status texts, and the file's removal with the preview.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "print_run_tools.h"
#include "printrun/print_preview.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

constexpr TRgbValue kWhite = 0xFFFFFF;
constexpr TRgbValue kBlack = 0x000000;

class PrintPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunAndWaitArgv({"tiffinfo"}, 60000) < 0) GTEST_SKIP() << "tiffinfo (libtiff-tools) is not installed";
  }
  void TearDown() override { ReleaseFormPrintPreview(); }

  // A preview of `pages` pages of 40 x 30 pixels; page n has a black pixel
  // at (n, n).
  TFormPrintPreview& MakePreview(int pages) {
    TFormPrintPreview& preview = FormPrintPreview();
    preview.BeginPreview(40, 30);
    for (int n = 1; n <= pages; ++n) {
      preview.PageImage->SetPixel(n, n, kBlack);
      preview.AddPage();
    }
    preview.EndPreview();
    return preview;
  }
};

TEST_F(PrintPreviewTest, PagesGoIntoOneTiffFileInTheProcessTemporaryFolder) {
  TFormPrintPreview& preview = MakePreview(3);
  EXPECT_EQ(preview.PreviewFile, ProcessTempFolder() + "PLN1.TIF");
  EXPECT_EQ(test::TiffPages(preview.PreviewFile), "40x30 40x30 40x30");
  EXPECT_EQ(preview.PageCount, 3);
  EXPECT_EQ(preview.CurrentPage, 1);
  EXPECT_EQ(preview.PageText(), "1 of 3");
  EXPECT_EQ(preview.ZoomText(), "Fit to Page");
  // Each stored page is what was painted on it: the image is white again
  // after each page, so page 2 has only its own mark.
  for (int page : {1, 2, 3}) {
    SCOPED_TRACE(page);
    if (page > 1) preview.PageButtonClick(pbNext);
    const TTiffGraphic& shown = preview.ShownImage();
    ASSERT_FALSE(shown.IsEmpty());
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(shown.GetPixel(n, n), n == page ? kBlack : kWhite) << n;
    EXPECT_EQ(shown.GetXDpi(), 96);
  }
  EXPECT_EQ(preview.PageImage->GetPixel(3, 3), kWhite) << "the page image is white for the next page";

  // A new preview replaces the old file.
  preview.BeginPreview(20, 10);
  preview.AddPage();
  preview.EndPreview();
  EXPECT_EQ(test::TiffPages(preview.PreviewFile), "20x10");
  EXPECT_EQ(preview.PageText(), "1 of 1");
}

TEST_F(PrintPreviewTest, PageButtonsStayWithinTheFile) {
  struct Row {
    int from;
    TPreviewPageButton button;
    int to;
  } rows[] = {
      {1, pbPrevious, 1}, {3, pbNext, 3}, {2, pbNext, 3}, {2, pbPrevious, 1}, {2, pbFirst, 1}, {1, pbLast, 3},
  };
  TFormPrintPreview& preview = MakePreview(3);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.from << " button " << int(row.button));
    preview.CurrentPage = row.from;
    preview.PageButtonClick(row.button);
    EXPECT_EQ(preview.CurrentPage, row.to);
    EXPECT_EQ(preview.PageText(), std::to_string(row.to) + " of 3");
    EXPECT_EQ(preview.ShownImage().GetPixel(row.to, row.to), kBlack) << "the page shown is that page";
  }
  preview.CurrentPage = 3;
  preview.PageButtonClick(pbPrevious);
  EXPECT_EQ(preview.PageText(), "2 of 3");
}

TEST_F(PrintPreviewTest, ZoomStaysBetween25And400Percent) {
  struct Row {
    const char* label;
    int from;  // 0: fitted
    TPreviewZoomButton button;
    const char* text;
  } rows[] = {
      {"in at 400", 400, zbZoomIn, "400 %"},
      {"out at 25", 25, zbZoomOut, "25 %"},
      {"in at 100", 100, zbZoomIn, "125 %"},
      {"out at 50", 50, zbZoomOut, "25 %"},
      {"actual size", 250, zbActualSize, "100 %"},
      // Fitted into a view half the page's size, the page shows at 50 %.
      {"in from fitted", 0, zbZoomIn, "75 %"},
  };
  TFormPrintPreview& preview = MakePreview(1);
  preview.SetViewportSize(20, 15);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    preview.FitPageClick();
    EXPECT_EQ(preview.ZoomText(), "Fit to Page");
    if (row.from > 0) {
      preview.ZoomButtonClick(zbActualSize);
      while (preview.ZoomPercent() < row.from) preview.ZoomButtonClick(zbZoomIn);
      while (preview.ZoomPercent() > row.from) preview.ZoomButtonClick(zbZoomOut);
      ASSERT_EQ(preview.ZoomPercent(), row.from);
    }
    preview.ZoomButtonClick(row.button);
    EXPECT_EQ(preview.ZoomMode(), zmPercent);
    EXPECT_EQ(preview.ZoomText(), row.text);
  }
}

TEST_F(PrintPreviewTest, APreviewWithoutPagesShowsNone) {
  TFormPrintPreview& preview = FormPrintPreview();
  preview.BeginPreview(40, 30);
  preview.EndPreview();
  EXPECT_TRUE(preview.ShownImage().IsEmpty());
  EXPECT_EQ(preview.PageText(), "1 of 1");
  preview.PageButtonClick(pbLast);
  EXPECT_EQ(preview.CurrentPage, 1);
}

TEST_F(PrintPreviewTest, TheFileGoesWithThePreview) {
  const std::string file = MakePreview(2).PreviewFile;
  ASSERT_TRUE(FileExists(file));
  ReleaseFormPrintPreview();
  EXPECT_FALSE(fs::exists(FsPath(file)));
  // The accessor makes a new preview afterwards.
  EXPECT_EQ(FormPrintPreview().PageText(), "1 of 1");
}

}  // namespace
}  // namespace plenor
