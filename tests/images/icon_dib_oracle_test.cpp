// Icons and packed DIB blocks against outside tools: icoutils' icotool
// lists and makes icons, ImageMagick reads our DIB blocks.

#include <gtest/gtest.h>

#include "image_file_tools.h"
#include "images/dib_blocks.h"
#include "images/icon_graphic.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::HaveTool;
using test::PaintTestPicture;
using test::RunTool;

class IconDibOracleTest : public test::TempHomeTest {
 protected:
  std::string Path(const std::string& name) const { return home.file(name).string(); }
};

TEST_F(IconDibOracleTest, SavedIconIsListedByIcotool) {
  if (!HaveTool("icotool")) GTEST_SKIP() << "icotool (icoutils) missing";
  TIconGraphic image;
  PaintTestPicture(image, 100, 50, difTrueColor);
  TMemoryStream stream;
  image.SaveToStream(stream);
  test::WriteBytes(Path("ours.ico"), test::StreamBytes(stream));
  std::string list = test::ToolOutput({"icotool", "-l", Path("ours.ico")}, Path("list.txt"));
  EXPECT_EQ(list, "--icon --index=1 --width=32 --height=32 --bit-depth=24 --palette-size=0\n");
}

TEST_F(IconDibOracleTest, IcotoolIconsLoadOverTheBackgroundAndPngEntriesAreRefused) {
  if (!HaveTool("icotool") || !HaveTool("convert")) GTEST_SKIP() << "icotool or convert missing";
  // A red square with a transparent 4-pixel border.
  ASSERT_EQ(RunTool({"convert", "-size", "24x24", "xc:red", "-bordercolor", "none", "-border", "4",
                     "PNG32:" + Path("in.png")}),
            0);
  ASSERT_EQ(RunTool({"icotool", "-c", "-o", Path("made.ico"), Path("in.png")}), 0);
  TIconGraphic image;
  image.IconBackground = 0x0000FF;
  image.LoadFromFile(Path("made.ico"));
  EXPECT_EQ(image.Width(), 32);
  EXPECT_EQ(image.GetPixel(1, 1), 0x0000FFu);
  EXPECT_EQ(image.GetPixel(16, 16), 0xFF0000u);

  ASSERT_EQ(RunTool({"icotool", "-c", "-r", Path("in.png"), "-o", Path("png.ico")}), 0);
  TIconGraphic png;
  try {
    png.LoadFromFile(Path("png.ico"));
    ADD_FAILURE() << "PNG entry loaded";
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "PNG compressed icon images are not supported");
  }
}

TEST_F(IconDibOracleTest, DibBlocksAreReadByImageMagick) {
  if (!HaveTool("convert")) GTEST_SKIP() << "convert missing";
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 37, 11, format);
    TDibBlock block = SaveToDibHandle(image);
    test::WriteBytes(Path("block.dib"), std::string(block.begin(), block.end()));
    ASSERT_EQ(RunTool({"convert", "DIB:" + Path("block.dib"), "-depth", "8", "rgb:" + Path("out.rgb")}), 0);
    EXPECT_EQ(test::MaxRgbDifference(image, test::ReadBytes(Path("out.rgb"))), 0);
  }
}

}  // namespace
}  // namespace plenor
