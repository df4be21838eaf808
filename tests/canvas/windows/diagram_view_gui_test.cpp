#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QPixmap>
#include <QToolTip>
#include <QWheelEvent>

#include "platform/cursors/screen_cursors.h"
#include "view_fixture.h"

namespace plenor::test {
namespace {

using DiagramViewTest = ViewTest;

TEST_F(DiagramViewTest, TheViewShowsTheDiagramsPaintingInsideItsBorder) {
  AddBlock({50, 50, 150, 100})->SetSelected(true);
  diagram->TopRuler.SetVisible(true);
  Paint();
  // The client area is the view less its one-pixel frame.
  EXPECT_EQ(Viewport()->geometry().topLeft(), QPoint(1, 1));
  EXPECT_EQ(diagram->ClientWidth(), Viewport()->width());
  EXPECT_EQ(diagram->ClientHeight(), Viewport()->height());
  // The picture is exactly what the diagram paints for its window.
  RasterDevice expected(Viewport()->width(), Viewport()->height());
  diagram->PaintWindow(expected);
  EXPECT_EQ(view->Picture(), expected.Image());
  // And the screen shows the picture.
  const QImage shown = Viewport()->grab().toImage().convertToFormat(expected.Image().format());
  EXPECT_EQ(shown, expected.Image());

  // The frame follows BorderColor.
  EXPECT_EQ(view->grab().toImage().pixelColor(0, 0), QColor(128, 128, 128));
  diagram->SetBorderColor(clRed);
  Paint();
  const QImage framed = view->grab().toImage();
  EXPECT_EQ(framed.pixelColor(0, 0), QColor(255, 0, 0));
  EXPECT_EQ(framed.pixelColor(framed.width() - 1, framed.height() / 2), QColor(255, 0, 0));
}

// The window's frame by BorderStyle and Ctl3D: none, a one-pixel line in
// BorderColor, or a two-pixel sunken edge; the diagram's client area is
// what the frame leaves.
TEST_F(DiagramViewTest, BorderStyleAndCtl3DFrameTheWindow) {
  struct Row {
    const char* name;
    TBorderStyle style;
    bool ctl3D;
    int frame;
    bool borderColour;
  } rows[] = {
      {"none", bsNone, false, 0, false},
      {"single", bsSingle, false, 1, true},
      {"single, 3D", bsSingle, true, 2, false},
      {"none, 3D", bsNone, true, 0, false},
  };
  diagram->SetBorderColor(clRed);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    diagram->SetBorderStyle(row.style);
    diagram->SetCtl3D(row.ctl3D);
    Paint();
    EXPECT_EQ(Viewport()->geometry().topLeft(), QPoint(row.frame, row.frame));
    EXPECT_EQ(diagram->ClientWidth(), Viewport()->width());
    EXPECT_EQ(diagram->ClientHeight(), Viewport()->height());
    const QImage shot = view->grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, shot.height() / 2) == QColor(255, 0, 0), row.borderColour);
    // The picture fills the client area right up to the frame.
    RasterDevice expected(Viewport()->width(), Viewport()->height());
    diagram->PaintWindow(expected);
    EXPECT_EQ(view->Picture(), expected.Image());
  }
}

TEST_F(DiagramViewTest, ScrollBarsCarryTheDiagramsRangesPagesAndPositions) {
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    for (bool horizontal : {true, false}) {
      const TDiagramScrollBar& model = horizontal ? diagram->HorzScrollBar : diagram->VertScrollBar;
      const QScrollBar* bar = horizontal ? view->horizontalScrollBar() : view->verticalScrollBar();
      EXPECT_EQ(bar->maximum(), model.ComputedRange());
      EXPECT_EQ(bar->pageStep(), model.ControlSize(true, false));
      EXPECT_EQ(bar->value(), model.Position());
      EXPECT_EQ(bar->isVisibleTo(view.get()), model.Shown());
    }
  };
  // A letter page with four inches around it scrolls both ways.
  check("letter page");
  EXPECT_TRUE(view->verticalScrollBar()->isVisibleTo(view.get()));
  EXPECT_EQ(diagram->VertScrollBar.Range(), Rnd(96 * 15.0));

  diagram->SetZoom(200);
  QCoreApplication::processEvents();
  check("zoomed");
  EXPECT_EQ(diagram->VertScrollBar.Range(), 2 * Rnd(96 * 15.0));

  diagram->VertScrollBar.SetPosition(500);
  QCoreApplication::processEvents();
  check("scrolled");

  // A page small enough to fit: nothing scrolls, no bar is shown.
  diagram->SetZoom(100);
  diagram->SetPageWidth(0.1f);
  diagram->SetPageHeight(0.1f);
  diagram->SetZoom(5);
  QCoreApplication::processEvents();
  check("fits");
  EXPECT_FALSE(view->verticalScrollBar()->isVisibleTo(view.get()));
  EXPECT_EQ(diagram->ClientHeight(), Viewport()->height());
}

TEST_F(DiagramViewTest, MouseEditsReachTheDiagram) {
  auto* a = AddBlock({50, 50, 150, 100});
  a->Cursor = crHandPoint;
  std::vector<std::string> log;
  diagram->OnDControlDblClick = [&](TqmDiagram*, TDiagramControl* c) { log.push_back("dblclick " + c->Name()); };
  Paint();
  // Hovering shows the item's cursor.
  QTest::mouseMove(Viewport(), {100, 75});
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseMove(Viewport(), {300, 250});
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);

  QTest::mousePress(Viewport(), Qt::LeftButton, {}, {100, 75});
  EXPECT_EQ(diagram->MouseState(), msMoving);
  QTest::mouseMove(Viewport(), {120, 85});
  QTest::mouseMove(Viewport(), {130, 95});
  QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, {130, 95});
  EXPECT_EQ(a->BoundsRect(), (TRect{80, 70, 180, 120}));
  EXPECT_EQ(diagram->UndoActionName(), "move");

  QTest::mouseDClick(Viewport(), Qt::LeftButton, {}, {130, 95});
  EXPECT_EQ(log, (std::vector<std::string>{"dblclick " + a->Name()}));

  // Leaving the window gives the screen its own cursor back.
  QTest::mouseMove(Viewport(), {120, 85});
  EXPECT_EQ(diagram->ScreenCursor(), crHandPoint);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(Viewport(), &leave);
  EXPECT_EQ(diagram->ScreenCursor(), crDefault);
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(DiagramViewTest, ArrowKeysComeToTheDiagram) {
  auto* a = AddBlock({50, 50, 150, 100});
  auto* b = AddBlock({50, 200, 150, 250});
  a->SetSelected(true);
  view->setFocus();
  QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(a->BoundsRect(), (TRect{51, 50, 151, 100}));
  QTest::keyClick(view.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(a->BoundsRect(), (TRect{51, 50, 151, 101}));
  QTest::keyClick(view.get(), Qt::Key_Down);
  EXPECT_TRUE(b->Selected());
  EXPECT_FALSE(a->Selected());
  // Arrow keys do not scroll the view behind the diagram's back.
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
}

TEST_F(DiagramViewTest, ToolTipShowsTheItemsHintOverItsBox) {
  auto* a = AddBlock({50, 50, 150, 100});
  a->Hint = "Total amount";
  a->SetShowHint(true);
  auto* quiet = AddBlock({200, 50, 300, 100});
  quiet->Hint = "Not shown";
  Paint();
  // The text of the tip shown, empty when the event was turned down.
  auto ask = [&](QPoint p) {
    QHelpEvent help(QEvent::ToolTip, p, Viewport()->mapToGlobal(p));
    QApplication::sendEvent(Viewport(), &help);
    QCoreApplication::processEvents();
    return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(ask({100, 75}), QStringLiteral("Total amount"));
  EXPECT_EQ(ask({250, 75}), QString());   // ShowHint off
  EXPECT_EQ(ask({300, 250}), QString());  // no item
}

TEST_F(DiagramViewTest, WheelScrollsOnlyTheBarMouseWheelModeNames) {
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(100, 100), Viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport(), &event);
    QCoreApplication::processEvents();
  };
  wheel(-120);
  EXPECT_EQ(diagram->VertScrollBar.Position(), 0);
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);
  diagram->MouseWheelMode = mwVertical;
  wheel(-120);
  EXPECT_EQ(diagram->VertScrollBar.Position(), 8);
  EXPECT_EQ(view->verticalScrollBar()->value(), 8);
  wheel(120);
  EXPECT_EQ(diagram->VertScrollBar.Position(), 0);
  diagram->MouseWheelMode = mwHorizontal;
  wheel(-120);
  EXPECT_EQ(diagram->HorzScrollBar.Position(), 8);
  EXPECT_EQ(view->horizontalScrollBar()->value(), 8);
}

TEST_F(DiagramViewTest, ScreenCursorNumbersMapToQtShapes) {
  struct Row {
    int cursor;
    Qt::CursorShape shape;
  } rows[] = {
      {crDefault, Qt::ArrowCursor},      {crCross, Qt::CrossCursor},    {crIBeam, Qt::IBeamCursor},
      {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor}, {crSizeNWSE, Qt::SizeFDiagCursor},
      {crSizeWE, Qt::SizeHorCursor},     {crHourGlass, Qt::WaitCursor}, {crHandPoint, Qt::PointingHandCursor},
      {crSizeAll, Qt::SizeAllCursor},    {crNo, Qt::ForbiddenCursor},   {42, Qt::ArrowCursor},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DiagramCursorShape(row.cursor), row.shape) << row.cursor;
    diagram->SetScreenCursor(row.cursor);
    EXPECT_EQ(Viewport()->cursor().shape(), row.shape) << row.cursor;
  }
}

TEST_F(DiagramViewTest, AFilledCursorSlotGivesItsOwnCursor) {
  QPixmap picture(16, 16);
  picture.fill(Qt::black);
  ScreenCursors().Set(7, QCursor(picture, 3, 5));
  diagram->SetScreenCursor(7);
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(Viewport()->cursor().hotSpot(), QPoint(3, 5));
  // An empty slot falls back to the arrow.
  diagram->SetScreenCursor(8);
  EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace plenor::test
