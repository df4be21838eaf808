#include "designer/windows/design_cursors.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QImage>

#include "platform/cursors/screen_cursors.h"
#include "support/qt_app_test.h"

namespace plenor {
namespace {

using DesignCursorsTest = test::QtAppTest<QGuiApplication>;

TEST_F(DesignCursorsTest, FillTheThreeSlotsWithTheirHotSpots) {
  ASSERT_EQ(ScreenCursors().Find(crZoomIn), nullptr);
  LoadDesignCursors();
  struct Row {
    int slot;
    QPoint hotSpot;
  } rows[] = {{1, {12, 12}}, {2, {12, 12}}, {3, {8, 8}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.slot);
    const QCursor* cursor = ScreenCursors().Find(row.slot);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->shape(), Qt::BitmapCursor);
    EXPECT_EQ(cursor->hotSpot(), row.hotSpot);
    const QImage picture = cursor->pixmap().toImage();
    EXPECT_EQ(picture.size(), QSize(kDesignCursorSize, kDesignCursorSize));
    // The point that acts is drawn, the corner around it is see-through.
    EXPECT_EQ(qAlpha(picture.pixel(row.hotSpot)), 255);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
  }
  // Zoom in and out differ by the sign's upright stroke only.
  const QImage in = ScreenCursors().Find(crZoomIn)->pixmap().toImage();
  const QImage out = ScreenCursors().Find(crZoomOut)->pixmap().toImage();
  EXPECT_EQ(in.pixel(12, 9), qRgb(0, 0, 0));
  EXPECT_EQ(out.pixel(12, 9), qRgb(255, 255, 255));
  EXPECT_EQ(ScreenCursors().Find(4), nullptr);
}

}  // namespace
}  // namespace plenor
