// The view in a real window on a private X server: what the screen shows,
// read back by ImageMagick's import, is the diagram's picture of the page,
// the rulers and a selected block with its handles (the screenshot stays in
// the build folder as diagram_view_screen.png for a look); smooth scrolling
// runs on the window's timer; an item's hint shows as a tool tip.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <QApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include "canvas/diagram.h"
#include "canvas/diagram_block.h"
#include "canvas/windows/diagram_view.h"
#include "platform/desktop/xvfb_session.h"
#include "support/qt_app_test.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so"; }

namespace plenor::test {
namespace {

class ScreenTest : public QtAppTest<QApplication> {
 protected:
  static void SetUpTestSuite() {
    session_ = new XvfbSession();
    if (!session_->running()) return;
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QtAppTest::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    QtAppTest::TearDownTestSuite();
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    if (!session_->running()) GTEST_SKIP() << "Xvfb is not available";
    RegisterDiagramBlock();
    diagram = form.CreateComponent<TqmDiagram>();
    diagram->SetPageWidth(4);
    diagram->SetPageHeight(3);
    diagram->TopRuler.SetVisible(true);
    diagram->LeftRuler.SetVisible(true);
    block = diagram->CreateDControl<TDiagramBlock>();
    diagram->AddDControl(block);
    block->SetBoundsRect({100, 80, 220, 160});
    block->Brush().SetColor(clYellow);
    view = std::make_unique<DiagramView>(*diagram);
    view->resize(600, 450);
    view->show();
    while (!view->windowHandle() || !view->windowHandle()->isExposed())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  void TearDown() override {
    view.reset();
    if (diagram) form.DestroyComponent(diagram);
  }

  static XvfbSession* session_;
  TComponent form;
  TqmDiagram* diagram = nullptr;
  TDiagramBlock* block = nullptr;
  std::unique_ptr<DiagramView> view;
};
XvfbSession* ScreenTest::session_ = nullptr;

// The window as the X server holds it, through ImageMagick.
QImage Screenshot(WId window, const std::string& file) {
  pid_t pid = SpawnProgram({"import", "-window", std::to_string(window), file});
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// Pixels of the client area (inside the one-pixel frame of the window)
// that differ from the picture.
int PixelsDiffering(const QImage& window, const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += window.pixel(x + 1, y + 1) != picture.pixel(x, y);
  return n;
}

TEST_F(ScreenTest, PageRulersAndASelectedBlockWithHandles) {
  block->SetSelected(true);
  // The window manager may still place and size the window: screenshots
  // are taken until one shows the view's present picture.
  const std::string file = std::string(PLENOR_TEST_BINARY_DIR) + "/diagram_view_screen.png";
  QImage shot, picture;
  for (int attempt = 0; attempt < 20; ++attempt) {
    view->repaint();
    QCoreApplication::processEvents();
    // A read-back on the window kit's own connection: the server has drawn
    // everything the view sent before the screenshot is taken.
    view->screen()->grabWindow(view->winId());
    shot = Screenshot(view->winId(), file);
    picture = view->Picture().convertToFormat(QImage::Format_RGB32);
    if (!shot.isNull() && shot.size() == view->size() && PixelsDiffering(shot, picture) == 0) break;
  }
  ASSERT_FALSE(shot.isNull()) << "import failed";
  ASSERT_EQ(shot.size(), view->size());
  // The client area (inside the one-pixel frame) is the diagram's picture.
  EXPECT_EQ(PixelsDiffering(shot, picture), 0);
  EXPECT_EQ(shot.pixelColor(0, 0), QColor(128, 128, 128));  // BorderColor

  auto at = [&](TPoint client) { return shot.pixelColor(client.x + 1, client.y + 1); };
  const QColor black(0, 0, 0), yellow(255, 255, 0), blue(0, 0, 255);
  // The page outline: diagram (0, 0, 384, 288) behind the 16-pixel rulers,
  // with its shadow to the right and below.
  const TRect page = diagram->DiagramToClientRect({0, 0, 384, 288});
  EXPECT_EQ(page, (TRect{16, 16, 400, 304}));
  EXPECT_EQ(at({250, page.top}), black);
  EXPECT_EQ(at({page.right - 1, 250}), black);
  EXPECT_EQ(at({page.right + 1, 250}), black);
  EXPECT_EQ(at({250, page.bottom + 1}), black);
  EXPECT_EQ(at({page.right + 10, 250}), QColor(255, 255, 255));
  // Both rulers: a corner in the top ruler's colour, ticks and labels on them.
  EXPECT_EQ(at({5, 5}), QColor(255, 255, 255));
  int topInk = 0, leftInk = 0;
  for (int i = 20; i < 400; ++i) {
    for (int k = 1; k < 15; ++k) {
      topInk += at({i, k}) == black;
      leftInk += at({k, i}) == black;
    }
  }
  EXPECT_GT(topInk, 50);
  EXPECT_GT(leftInk, 50);
  // The block, filled yellow, with its handles inverted on it.
  const TRect b = diagram->DiagramToClientRect(block->BoundsRect());
  EXPECT_EQ(at({(b.left + b.right) / 2 - 20, (b.top + b.bottom) / 2}), yellow);
  for (TPoint corner : {TPoint{b.left, b.top}, TPoint{b.right, b.bottom}}) {
    const TPoint inside{corner.x + (corner.x == b.left ? 2 : -2), corner.y + (corner.y == b.top ? 2 : -2)};
    EXPECT_EQ(at(inside), blue) << inside.x << "," << inside.y;
  }
}

TEST_F(ScreenTest, SmoothPageDownMovesByFortyTwelveTimes) {
  TDiagramScrollBar& bar = diagram->VertScrollBar;
  bar.Smooth = true;
  bar.SetRange(4000);  // a long diagram: the whole page step fits
  diagram->SetAutoScroll(false);
  bar.SetRange(4000);
  std::vector<int> positions;
  const auto repaint = diagram->OnRepaint;
  diagram->OnRepaint = [&](TqmDiagram* d) {
    positions.push_back(bar.Position());
    repaint(d);
  };
  const int page = bar.PageIncrement();
  ASSERT_GE(page, 12);
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  while (bar.SmoothScrolling()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  std::vector<int> expected;
  for (int i = 1; i <= 12; ++i) expected.push_back(page / 12 * i);
  EXPECT_EQ(positions, expected);
  EXPECT_EQ(bar.Position(), page);
  EXPECT_EQ(view->verticalScrollBar()->value(), page);
  // The page increment of a client area of 534 pixels is 480: 40 a step.
  view->resize(view->width(), view->height() + 534 - view->viewport()->height());
  while (view->viewport()->height() != 534) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  EXPECT_EQ(bar.PageIncrement(), 480);
  positions.clear();
  view->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  while (bar.SmoothScrolling()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  expected.clear();
  for (int i = 1; i <= 12; ++i) expected.push_back(page + 40 * i);
  EXPECT_EQ(positions, expected);
}

TEST_F(ScreenTest, ToolTipShowsTheItemsHint) {
  block->Hint = "Customer number";
  block->SetShowHint(true);
  // Shown at once, not faded in on a timer.
  QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
  QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
  const TRect b = diagram->DiagramToClientRect(block->BoundsRect());
  const QPoint p((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  QHelpEvent help(QEvent::ToolTip, p, view->viewport()->mapToGlobal(p));
  // The pointer's own moves (it rests outside the block) would hide the
  // tip: they are handled first, and the tip is looked at as it shows.
  QCoreApplication::processEvents();
  QApplication::sendEvent(view->viewport(), &help);
  EXPECT_TRUE(help.isAccepted());
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Customer number"));
}

// The in-place editor is see-through: over the yellow block the screen
// shows the block's fill and the editor's dark text, and none of the white
// an edit control would paint behind its text (the screenshot stays in the
// build folder as diagram_view_editor.png).
TEST_F(ScreenTest, TheInPlaceEditorShowsItsTextOverTheDiagramsDrawing) {
  TTextCell* cell = block->DefaultTextCell();
  ASSERT_NE(cell, nullptr);
  cell->SetText(u"Total");
  cell->Font().SetSize(20);
  cell->Font().SetColor(clBlack);
  diagram->EditCell(cell);
  QPlainTextEdit* edit = view->Editor();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->isVisible());
  const std::string file = std::string(PLENOR_TEST_BINARY_DIR) + "/diagram_view_editor.png";
  const QColor yellow(255, 255, 0);
  QImage shot;
  QRect area;
  int dark = 0, filled = 0, other = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    view->repaint();
    QCoreApplication::processEvents();
    view->screen()->grabWindow(view->winId());
    shot = Screenshot(view->winId(), file);
    if (shot.isNull() || shot.size() != view->size()) continue;
    // Where the editor lies once it has placed itself over the cell, inside
    // the block's outline (the editor is a pixel wider than the cell).
    const TRect b = diagram->DiagramToClientRect(block->BoundsRect());
    const QRect inside = QRect(QPoint(b.left + 1, b.top + 1), QPoint(b.right - 2, b.bottom - 2)).translated(1, 1);
    area = QRect(edit->mapTo(view.get(), QPoint(0, 0)), edit->size()) & inside;
    dark = filled = other = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        if (c == yellow)
          ++filled;
        else if (c.lightness() < 128)
          ++dark;
        else if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
          ++other;  // white or near it: an opaque background
      }
    if (dark > 0) break;
  }
  ASSERT_FALSE(shot.isNull()) << "import failed";
  ASSERT_GT(area.height(), 10);
  EXPECT_GT(dark, 20);                  // the text
  EXPECT_GT(filled, area.width() * 5);  // the block shows through
  EXPECT_EQ(other, 0);
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(diagram->IsEditing());
}

}  // namespace
}  // namespace plenor::test
