// Conversions between images and QImage, and the clipboard round trip
// (offscreen platform).

#include "images/qt/image_qt.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "../image_file_tools.h"

namespace plenor {
namespace {

using test::PaintTestPicture;
using test::SamePixels;

QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "image_qt_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return app;
}

TEST(ImageQtTest, EveryFormatToQImageAndBack) {
  const QImage::Format expected[] = {QImage::Format_Mono,      QImage::Format_Indexed8, QImage::Format_Indexed8,
                                     QImage::Format_Indexed8,  QImage::Format_Indexed8, QImage::Format_RGB32};
  // 16-entry palettes come back as 256-entry images; a gray table as gray.
  const int back[] = {difBlackWhite, difGray256, difGray256, difColor256, difColor256, difTrueColor};
  for (int format = 0; format <= 5; ++format) {
    SCOPED_TRACE(format);
    TDibGraphic image;
    PaintTestPicture(image, 21, 9, format);
    image.SetXDpi(200);
    QImage q = DibToQImage(image);
    EXPECT_EQ(q.format(), expected[format]);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 21; ++x) ASSERT_EQ(q.pixel(x, y) & 0xFFFFFF, image.GetPixel(x, y));
    TDibGraphic copy;
    DibFromQImage(copy, q);
    EXPECT_EQ(copy.Format(), back[format]);
    EXPECT_TRUE(SamePixels(image, copy));
    EXPECT_EQ(copy.GetXDpi(), 200);
  }
}

TEST(ImageQtTest, OtherQtFormatsAreTrueColour) {
  for (QImage::Format f : {QImage::Format_RGB16, QImage::Format_ARGB32, QImage::Format_RGB888}) {
    QImage q(5, 3, f);
    q.fill(QColor(10, 200, 30));
    TDibGraphic image;
    DibFromQImage(image, q);
    EXPECT_EQ(image.Format(), difTrueColor);
    TRgbValue p = image.GetPixel(2, 1);
    EXPECT_NEAR(static_cast<int>(p >> 16), 10, 4);
    EXPECT_NEAR(static_cast<int>(p >> 8 & 0xFF), 200, 4);
  }
  QImage gray(4, 4, QImage::Format_Grayscale8);
  gray.fill(77);
  TDibGraphic image;
  DibFromQImage(image, gray);
  EXPECT_EQ(image.Format(), difGray256);
  EXPECT_EQ(image.GetPixelIndex(1, 1), 77);
  EXPECT_THROW(DibFromQImage(image, QImage()), EInvalidGraphic);
  EXPECT_TRUE(DibToQImage(TDibGraphic()).isNull());
}

TEST(ImageQtTest, ClipboardRoundTrip) {
  App();
  TDibGraphic image;
  PaintTestPicture(image, 12, 7, difTrueColor);
  SaveToClipboard(image);
  TDibGraphic pasted;
  LoadFromClipboard(pasted);
  EXPECT_TRUE(SamePixels(image, pasted));
  QGuiApplication::clipboard()->clear();
  try {
    LoadFromClipboard(pasted);
    ADD_FAILURE() << "empty clipboard accepted";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown clipboard format, 2");
  }
}

TEST(ImageQtTest, ClipboardFormatIsMonochromeOrTrueColour) {
  struct Case {
    int format;
    QImage::Format qt;
  } cases[] = {{difBlackWhite, QImage::Format_Mono},  {difGray16, QImage::Format_RGB32},
               {difGray256, QImage::Format_RGB32},    {difColor16, QImage::Format_RGB32},
               {difColor256, QImage::Format_RGB32},   {difTrueColor, QImage::Format_RGB32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TDibGraphic image;
    PaintTestPicture(image, 19, 6, c.format);
    int format = 0;
    QImage data;
    SaveToClipboardFormat(image, format, data);
    EXPECT_EQ(format, CF_BITMAP);
    EXPECT_EQ(data.format(), c.qt);
    ASSERT_EQ(data.size(), QSize(19, 6));
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 19; ++x) ASSERT_EQ(data.pixel(x, y) & 0xFFFFFF, image.GetPixel(x, y)) << x << "," << y;
  }
  TDibGraphic empty;
  int format = 0;
  QImage data;
  EXPECT_THROW(SaveToClipboardFormat(empty, format, data), EZedoduvoError);
}

TEST(ImageQtTest, MonochromeClipboardBitmapKeepsOnlyWhite) {
  // Two colours other than black and white: a device's monochrome bitmap
  // turns every colour but the white background black.
  TLogPalette palette;
  palette.palNumEntries = 2;
  palette.palPalEntry[0] = TPaletteEntry{255, 255, 255, 0};
  palette.palPalEntry[1] = TPaletteEntry{200, 0, 0, 0};
  TDibGraphic image;
  image.NewImage(3, 1, difBlackWhite, &palette);
  image.SetPixelIndex(1, 0, 1);
  int format = 0;
  QImage data;
  SaveToClipboardFormat(image, format, data);
  EXPECT_EQ(data.pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(data.pixel(1, 0) & 0xFFFFFF, 0u);
  EXPECT_EQ(data.pixel(2, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST(ImageQtTest, LoadFromClipboardFormatChecksTheFormat) {
  QImage data(2, 2, QImage::Format_RGB32);
  data.fill(QColor(1, 2, 3));
  TDibGraphic image;
  struct Case {
    int format;
    QImage data;
    const char* message;
  } bad[] = {{8, data, "Unknown clipboard format, 8"}, {CF_BITMAP, QImage(), "Unknown clipboard format, 2"}};
  for (const auto& c : bad) {
    try {
      LoadFromClipboardFormat(image, c.format, c.data);
      ADD_FAILURE() << c.message;
    } catch (const EInvalidGraphic& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(image.IsEmpty());
  LoadFromClipboardFormat(image, CF_BITMAP, data);
  EXPECT_EQ(image.GetPixel(1, 1), 0x010203u);
}

TEST(ImageQtTest, ClipboardRoundTripOfBlackAndWhiteAndClearsFrames) {
  App();
  TDibGraphic image;
  PaintTestPicture(image, 17, 5, difBlackWhite);
  SaveToClipboard(image);
  TDibGraphic pasted;
  pasted.AddFrame(std::make_unique<TDibGraphic>());
  LoadFromClipboard(pasted);
  EXPECT_EQ(pasted.FrameCount(), 0);
  EXPECT_EQ(pasted.Format(), difBlackWhite);
  EXPECT_TRUE(SamePixels(image, pasted));
}

TEST(ImageQtTest, IconsRoundTripThroughTheIconFile) {
  App();
  TDibGraphic image;
  PaintTestPicture(image, 40, 36, difTrueColor);
  QIcon icon = DibToQIcon(image);
  ASSERT_FALSE(icon.isNull());
  QImage shown = icon.pixmap(QSize(32, 32)).toImage();
  ASSERT_EQ(shown.size(), QSize(32, 32));
  // The icon shows the image's top-left 32 x 32 pixels.
  for (int y = 0; y < 32; y += 5)
    for (int x = 0; x < 32; x += 3) ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, image.GetPixel(x, y)) << x << "," << y;
  EXPECT_TRUE(DibToQIcon(TDibGraphic()).isNull());

  TDibGraphic back;
  back.AddFrame(std::make_unique<TDibGraphic>());
  DibFromQIcon(back, icon);
  EXPECT_EQ(back.FrameCount(), 0);
  EXPECT_EQ(back.Format(), difTrueColor);
  ASSERT_EQ(back.Width(), 32);
  for (int y = 0; y < 32; y += 5)
    for (int x = 0; x < 32; x += 3) ASSERT_EQ(back.GetPixel(x, y), image.GetPixel(x, y)) << x << "," << y;
  EXPECT_THROW(DibFromQIcon(back, QIcon()), EInvalidGraphic);
}

}  // namespace
}  // namespace plenor
