#include "designer/windows/design_cursors.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>

#include <functional>

#include "platform/cursors/screen_cursors.h"

namespace plenor {
namespace {

// Each line in black over a white rim, so the cursor shows on dark and
// light backgrounds alike.
void DrawRimmed(QPainter& painter, int width, const std::function<void()>& draw) {
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::SquareCap));
  draw();
  painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::SquareCap));
  draw();
}

QPixmap NewPicture() {
  QPixmap picture(kDesignCursorSize, kDesignCursorSize);
  picture.fill(Qt::transparent);
  return picture;
}

// A magnifier whose lens is centred on the hot spot (12, 12), where the
// zoom centres, with "+" or "-" in the lens.
QCursor Magnifier(bool plus) {
  QPixmap picture = NewPicture();
  QPainter painter(&picture);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPoint(12, 12), 9, 9);
  DrawRimmed(painter, 3, [&] { painter.drawLine(19, 19, 28, 28); });
  DrawRimmed(painter, 1, [&] {
    painter.drawLine(8, 12, 16, 12);
    if (plus) painter.drawLine(12, 8, 12, 16);
  });
  painter.end();
  return QCursor(picture, 12, 12);
}

// A cross hair whose crossing is the hot spot (8, 8), where the new block's
// corner goes, beside a small block.
QCursor Adding() {
  QPixmap picture = NewPicture();
  QPainter painter(&picture);
  DrawRimmed(painter, 1, [&] {
    painter.drawLine(1, 8, 15, 8);
    painter.drawLine(8, 1, 8, 15);
  });
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::white);
  painter.drawRect(14, 16, 14, 10);
  painter.end();
  return QCursor(picture, 8, 8);
}

}  // namespace

void LoadDesignCursors() {
  TScreenCursors& cursors = ScreenCursors();
  cursors.Set(crZoomIn, Magnifier(true));    // "CURSOR_ZOOMIN"
  cursors.Set(crZoomOut, Magnifier(false));  // "CURSOR_ZOOMOUT"
  cursors.Set(crAdding, Adding());           // "CURSOR_ADDING"
}

}  // namespace plenor
