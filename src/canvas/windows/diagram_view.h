#pragma once
// The window of a diagram: a scroll area whose picture the diagram paints.
//
// The view keeps a raster picture of its client area; the diagram paints
// into it (paint mode 0) and draws its drag feedback on it inverting, and
// the view's paint only copies it to the screen. While feedback is shown
// the picture is not painted anew (that would leave the feedback's erasing
// to scribble on a fresh picture); the diagram's end of the operation
// invalidates it again. Mouse, key, wheel and leave events go to the
// diagram's editing; its scroll bars drive the view's, its screen cursor
// becomes the view's cursor, its items' hints become tool tips, and its
// in-place editor is a see-through text edit laid over the viewport.
//
// The diagram must outlive the view; the view unhooks itself when it goes.

#include <memory>

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

#include "canvas/diagram.h"
#include "platform/gdi/raster_device.h"

class QPlainTextEdit;
class QScrollBar;

namespace plenor {

class DiagramMemoEdit;

// The Qt cursor shape for one of the screen's built-in cursor numbers; an
// arrow for numbers without one. The view takes a number's cursor from the
// screen's cursor slots (platform/cursors) first.
Qt::CursorShape DiagramCursorShape(int cursor);

class DiagramView : public QAbstractScrollArea {
 public:
  explicit DiagramView(TqmDiagram& diagram, QWidget* parent = nullptr);
  ~DiagramView() override;
  DiagramView(const DiagramView&) = delete;
  DiagramView& operator=(const DiagramView&) = delete;

  TqmDiagram& Diagram() const { return diagram_; }
  // The picture of the client area as the diagram last painted it, with
  // any feedback drawn since.
  const QImage& Picture() const { return picture_->Image(); }
  // The in-place editor's control once the diagram has opened it.
  QPlainTextEdit* Editor() const;

 protected:
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The diagram scrolls by its own positions: nothing is shifted here.
  void scrollContentsBy(int, int) override {}

 private:
  void Press(QMouseEvent* event, TShiftState extra);
  void Hook();
  void Unhook();
  // Frames the window as the diagram's BorderStyle and Ctl3D say.
  void ApplyBorder();
  void NewPicture(int width, int height);
  void Render();
  void Invalidate();
  void RepaintNow();
  void ShowFeedback();
  void SyncScrollBars();
  void SyncBar(QScrollBar* bar, TDiagramScrollBar& model, bool horizontal);
  void ScrollAction(bool horizontal, int action);
  void ThumbReleased(bool horizontal);
  void SmoothTick();
  void ApplyCursor();

  TqmDiagram& diagram_;
  std::unique_ptr<RasterDevice> picture_;
  std::unique_ptr<TCanvas> controlCanvas_;
  bool dirty_ = true;
  bool syncing_ = false;
  bool resync_ = false;
  QTimer smoothTimer_;
  QPointer<DiagramMemoEdit> editor_;
};

}  // namespace plenor
