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

}  // namespace
}  // namespace plenor
