// Metafiles played onto a page of the document device: old Windows
// metafiles are converted and fill the page (pdftoppm renders them), broken
// ones are refused with the place named, and the player's notices arrive
// as numbered messages.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document_support.h"
#include "emf_builder.h"
#include "pdf_oracle.h"
#include "platform/rtl/file_error.h"
#include "render_compare.h"

namespace plenor {
namespace {

using test::TestDevice;

std::vector<std::uint8_t> Fixture(const char* name) {
  std::ifstream in(std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/wmf/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page of 400 x 300 points holding the metafile; answers the file.
std::string PageWith(const std::vector<std::uint8_t>& metafile, TestDevice& device, const std::string& path) {
  device.Filename = path;
  device.StartDoc(400, 300, 0, 72);
  device.StartPage(400, 300, 72, 72, 0);
  device.DrawMetafile(metafile, 0);
  device.EndPage();
  device.EndDoc();
  test::PdfOracle::Check(path);
  return path;
}

TEST(PdfDeviceMetafileTest, OldWindowsMetafileFillsThePage) {
  test::RenderCompare render;
  // Both pictures are 400 x 300 logical units: one sized by its placeable
  // header (200 x 150 pixels at 96 dpi), one by its window extent (400 x
  // 300 pixels). Either fills the page.
  for (const char* name : {"scene_placeable.wmf", "scene_window.wmf"}) {
    SCOPED_TRACE(name);
    TestDevice device;
    const std::string path = PageWith(Fixture(name), device, render.home.file("wmf.pdf").string());
    for (const std::string& message : device.messages)
      EXPECT_TRUE(message.starts_with("11 ")) << "a notice, nothing worse: " << message;
    // At 36 dpi the page is 200 x 150 pixels, one for two logical units.
    const test::Image image = render.Render(path, 36);
    ASSERT_EQ(image.width, 200);
    ASSERT_EQ(image.height, 150);
    const struct {
      const char* what;
      int x, y;
      COLORREF colour;
    } samples[] = {{"outside the frame", 100, 2, RGB(255, 255, 255)},
                   {"frame fill", 100, 140, RGB(255, 255, 192)},
                   {"triangle", 40, 20, RGB(255, 0, 0)},
                   {"square", 25, 75, RGB(0, 160, 0)},
                   {"ellipse", 167, 35, RGB(0, 160, 0)},
                   {"frame edge", 5, 75, RGB(0, 0, 0)}};
    for (const auto& s : samples) EXPECT_EQ(image.At(s.x, s.y), s.colour) << s.what;
  }
}

TEST(PdfDeviceMetafileTest, BrokenOldMetafileIsRefusedWithItsPlace) {
  test::TempHome home;
  std::vector<std::uint8_t> wmf = Fixture("scene_placeable.wmf");
  ASSERT_GT(wmf.size(), 44u);
  // The first record after the headers, at byte 40, claims 65535 words.
  wmf[40] = wmf[41] = 0xFF;
  wmf[42] = wmf[43] = 0;
  TestDevice device;
  device.Filename = home.file("broken.pdf").string();
  device.CompressStreamMethod = wpCompressNone;
  device.StartDoc(400, 300, 0, 72);
  device.StartPage(400, 300, 72, 72, 0);
  try {
    device.DrawMetafile(wmf, 0);
    ADD_FAILURE() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Text(), "Invalid metafile");
    EXPECT_EQ(e.Place().Offset, 40);
    EXPECT_EQ(e.Place().Detail, "record size of 65535 words does not fit the data");
  }
  // Nothing was drawn, and the document still ends as a whole file.
  device.EndPage();
  device.EndDoc();
  test::PdfOracle::Check(device.Filename);
  EXPECT_EQ(ReadFileBytes(device.Filename).find(" re"), std::string::npos);
  EXPECT_THROW(
      {
        TestDevice other;
        other.StartDoc(400, 300, 0, 72);
        other.StartPage(400, 300, 72, 72, 0);
        other.DrawMetafile(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, 0);
      },
      Exception)
      << "neither EMF nor WMF";
}

// Glyph outlines of a path-drawn text are a path being written while the
// metafile goes on; an image placed then goes beside the path, not between
// its operators.
TEST(PdfDeviceMetafileTest, ImagePlacedWhileAGlyphPathIsOpenStaysOutsideIt) {
  std::ifstream in(
      std::string(PLENOR_TEST_SOURCE_DIR) + "/fuzz/corpus/pdf_player/image_placed_while_a_glyph_path_is_open.emf",
      std::ios::binary);
  const std::vector<std::uint8_t> emf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(emf.empty());
  test::TempHome home;
  TestDevice device;
  device.Filename = home.file("image_in_path.pdf").string();
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  device.DrawMetafile(emf, 600);
  device.EndPage();
  device.EndDoc();
  test::PdfOracle::Check(device.Filename);
  // The page's content as qpdf decodes it.
  const QJsonObject json = test::PdfOracle::Json(device.Filename);
  const QString ref = json["pages"].toArray()[0].toObject()["contents"].toArray()[0].toString();
  const std::string content = test::RunCapture({"qpdf", "--show-object=" + ref.section(' ', 0, 0).toStdString(),
                                                "--filtered-stream-data", device.Filename})
                                  .value_or("");
  EXPECT_GT(test::CountToken(content, "Do"), 0) << "the image is placed";
  EXPECT_TRUE(test::PathsInOrder(content)) << content;
}

TEST(PdfDeviceMetafileTest, PlayerNoticesAreMessageEleven) {
  test::EmfBuilder emf;
  emf.Add(test::kEmrSelectObject, {99});  // no object 99
  emf.Add(test::kEmrRectangle, {10, 10, 100, 100});
  TestDevice device;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  device.DrawMetafile(emf.Finish(), 0);
  device.EndPage();
  device.Finish();
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_TRUE(device.messages[0].starts_with("11 Metafile record 1 (type 37, at byte ")) << device.messages[0];
}

}  // namespace
}  // namespace plenor
