#include "canvas/windows/diagram_view.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include "canvas/diagram_memo.h"
#include "canvas/windows/diagram_memo_edit.h"
#include "foundation/windows/qt_text.h"
#include "platform/cursors/screen_cursors.h"
#include "platform/gdi/qt_convert.h"

namespace plenor {

namespace {

TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
  TShiftState s = 0;
  if (mods & Qt::ShiftModifier) s |= ssShift;
  if (mods & Qt::ControlModifier) s |= ssCtrl;
  if (mods & Qt::AltModifier) s |= ssAlt;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
  }
}

// The system's key number of a Qt key; 0 for keys the diagram has no use
// for.
int VirtualKeyOf(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return kVkF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Insert: return kVkInsert;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_Backspace: return kVkBack;
    default: return 0;
  }
}

}  // namespace

Qt::CursorShape DiagramCursorShape(int cursor) {
  static constexpr struct {
    int cursor;
    Qt::CursorShape shape;
  } kShapes[] = {
      {crDefault, Qt::ArrowCursor},      {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},
      {crCross, Qt::CrossCursor},        {crIBeam, Qt::IBeamCursor},        {crSizeNESW, Qt::SizeBDiagCursor},
      {crSizeNS, Qt::SizeVerCursor},     {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},
      {crUpArrow, Qt::UpArrowCursor},    {crHourGlass, Qt::WaitCursor},     {crDrag, Qt::DragMoveCursor},
      {crNoDrop, Qt::ForbiddenCursor},   {crHSplit, Qt::SplitHCursor},      {crVSplit, Qt::SplitVCursor},
      {crMultiDrag, Qt::DragCopyCursor}, {crSQLWait, Qt::WaitCursor},       {crNo, Qt::ForbiddenCursor},
      {crAppStart, Qt::BusyCursor},      {crHelp, Qt::WhatsThisCursor},     {crHandPoint, Qt::PointingHandCursor},
      {crSizeAll, Qt::SizeAllCursor},
  };
  for (const auto& s : kShapes)
    if (s.cursor == cursor) return s.shape;
  return Qt::ArrowCursor;
}

DiagramView::DiagramView(TqmDiagram& diagram, QWidget* parent) : QAbstractScrollArea(parent), diagram_(diagram) {
  setObjectName(QStringLiteral("Diagram"));
  ApplyBorder();
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Qt's bars do not overlap the frame: showing one takes exactly its own
  // thickness from the client area.
  diagram_.SystemScrollBarSize = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  diagram_.BorderAdjust = 0;
  smoothTimer_.setInterval(diagram_.VertScrollBar.Delay);
  connect(&smoothTimer_, &QTimer::timeout, this, [this] { SmoothTick(); });
  connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int a) { ScrollAction(true, a); });
  connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this](int a) { ScrollAction(false, a); });
  connect(horizontalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { ThumbReleased(true); });
  connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, [this] { ThumbReleased(false); });
  NewPicture(std::max(1, viewport()->width()), std::max(1, viewport()->height()));
  Hook();
  diagram_.SetHandleAllocated(true);
  diagram_.SetClientSize(viewport()->width(), viewport()->height());
  SyncScrollBars();
  ApplyCursor();
}

DiagramView::~DiagramView() { Unhook(); }

void DiagramView::Hook() {
  diagram_.OnInvalidate = [this](TqmDiagram*) { Invalidate(); };
  diagram_.OnRepaint = [this](TqmDiagram*) { RepaintNow(); };
  diagram_.OnScrollBarsChanged = [this](TqmDiagram*) { SyncScrollBars(); };
  diagram_.OnFocusRequest = [this](TqmDiagram*) {
    if (isVisible()) setFocus();
  };
  diagram_.OnScreenCursorChange = [this](TqmDiagram*) { ApplyCursor(); };
  diagram_.OnCreateEditorWindow = [this](TDiagramMemo& memo) {
    auto* edit = new DiagramMemoEdit(memo, viewport());
    editor_ = edit;
    return DiagramMemoEdit::Window(edit);
  };
  diagram_.SetControlCanvas(controlCanvas_.get());
}

void DiagramView::Unhook() {
  diagram_.OnInvalidate = nullptr;
  diagram_.OnRepaint = nullptr;
  diagram_.OnScrollBarsChanged = nullptr;
  diagram_.OnFocusRequest = nullptr;
  diagram_.OnScreenCursorChange = nullptr;
  diagram_.OnCreateEditorWindow = nullptr;
  diagram_.SetControlCanvas(nullptr);
  diagram_.SetHandleAllocated(false);
}

QPlainTextEdit* DiagramView::Editor() const { return editor_.data(); }

void DiagramView::NewPicture(int width, int height) {
  controlCanvas_.reset();
  picture_ = std::make_unique<RasterDevice>(width, height);
  controlCanvas_ = std::make_unique<TCanvas>(*picture_);
  diagram_.SetControlCanvas(controlCanvas_.get());
  dirty_ = true;
}

void DiagramView::Render() {
  diagram_.PaintWindow(*picture_);
  dirty_ = false;
}

void DiagramView::ApplyBorder() {
  // A single border: two pixels of sunken edge with Ctl3D, else one pixel
  // painted in BorderColor (event below).
  const bool single = diagram_.BorderStyle() == bsSingle, edge = single && diagram_.Ctl3D();
  const int style = !single ? int(QFrame::NoFrame)
                    : edge  ? QFrame::Panel | QFrame::Sunken
                            : QFrame::Box | QFrame::Plain;
  const int width = edge ? 2 : 1;
  if (frameStyle() == style && lineWidth() == width) return;
  setFrameStyle(style);
  setLineWidth(width);
}

void DiagramView::Invalidate() {
  ApplyBorder();
  dirty_ = true;
  viewport()->update();
  update();  // the frame follows BorderColor
}

void DiagramView::ShowFeedback() {
  // What the diagram drew on the picture (feedback, ruler markers) reaches
  // the screen with the next paint.
  viewport()->update();
}

void DiagramView::RepaintNow() {
  // The diagram asks for its picture at once; with feedback on it the
  // picture waits for the end of the operation, as a late paint would.
  if (diagram_.FeedbackShown())
    dirty_ = true;
  else
    Render();
  viewport()->update();
}

bool DiagramView::event(QEvent* event) {
  if (event->type() == QEvent::Paint && frameShape() == QFrame::Box) {
    QPainter painter(this);
    painter.setPen(ToQColor(ColorToRGB(diagram_.BorderColor())));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    return true;
  }
  return QAbstractScrollArea::event(event);
}

bool DiagramView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave: {
      const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
      diagram_.MouseLeave({p.x(), p.y()});
      ShowFeedback();
      return true;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      std::string hint;
      TRect r;
      if (diagram_.HintAt({help->pos().x(), help->pos().y()}, hint, r) && !hint.empty()) {
        QToolTip::showText(help->globalPos(), AnsiToQString(hint), viewport(),
                           QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
      } else {
        QToolTip::hideText();
        event->ignore();
      }
      return true;
    }
    default: return QAbstractScrollArea::viewportEvent(event);
  }
}

void DiagramView::paintEvent(QPaintEvent*) {
  if (dirty_ && !diagram_.FeedbackShown()) Render();
  QPainter painter(viewport());
  painter.drawImage(0, 0, picture_->Image());
}

void DiagramView::resizeEvent(QResizeEvent*) {
  const int w = viewport()->width(), h = viewport()->height();
  if (w != picture_->Image().width() || h != picture_->Image().height()) NewPicture(std::max(1, w), std::max(1, h));
  diagram_.SetClientSize(w, h);
  Invalidate();
}

void DiagramView::Press(QMouseEvent* event, TShiftState extra) {
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  diagram_.MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | extra, p.x(), p.y());
  ShowFeedback();
}

void DiagramView::mousePressEvent(QMouseEvent* event) { Press(event, 0); }

// The second press of a double-click carries the double-click flag.
void DiagramView::mouseDoubleClickEvent(QMouseEvent* event) { Press(event, ssDouble); }

void DiagramView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  diagram_.MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  ShowFeedback();
}

void DiagramView::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  const QPoint p = event->position().toPoint();
  diagram_.MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  ShowFeedback();
}

void DiagramView::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
  if (delta == 0) {
    event->ignore();
    return;
  }
  const QPoint p = event->position().toPoint();
  if (diagram_.DoMouseWheel(delta < 0, ShiftOf(event->modifiers(), event->buttons()), {p.x(), p.y()}))
    event->accept();
  else
    event->ignore();  // MouseWheelMode off: the wheel is not the diagram's
}

void DiagramView::keyPressEvent(QKeyEvent* event) {
  const int key = VirtualKeyOf(event->key());
  if (!key) {
    event->ignore();
    return;
  }
  diagram_.KeyDown(key, ShiftOf(event->modifiers(), Qt::NoButton));
  ShowFeedback();
  event->accept();
}

// --- scroll bars ---

void DiagramView::SyncScrollBars() {
  if (syncing_) {
    // Showing or hiding a bar resizes the client area, which updates the
    // diagram's bars again: go round once more.
    resync_ = true;
    return;
  }
  syncing_ = true;
  for (int pass = 0; pass < 4; ++pass) {
    resync_ = false;
    SyncBar(horizontalScrollBar(), diagram_.HorzScrollBar, true);
    SyncBar(verticalScrollBar(), diagram_.VertScrollBar, false);
    if (!resync_) break;
  }
  syncing_ = false;
}

void DiagramView::SyncBar(QScrollBar* bar, TDiagramScrollBar& model, bool horizontal) {
  {
    const QSignalBlocker block(bar);
    bar->setRange(0, model.ComputedRange());
    bar->setPageStep(std::max(1, model.ControlSize(true, false)));
    bar->setSingleStep(std::max(1, model.Increment()));
    bar->setTracking(model.Tracking);
    if (!bar->isSliderDown()) bar->setValue(model.Position());
  }
  const Qt::ScrollBarPolicy policy = model.Shown() ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (horizontal && horizontalScrollBarPolicy() != policy) setHorizontalScrollBarPolicy(policy);
  if (!horizontal && verticalScrollBarPolicy() != policy) setVerticalScrollBarPolicy(policy);
}

void DiagramView::ScrollAction(bool horizontal, int action) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  TDiagramScrollBar& model = horizontal ? diagram_.HorzScrollBar : diagram_.VertScrollBar;
  TScrollCode code;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    case QAbstractSlider::SliderMove:
      // Without Tracking the thumb moves alone until it is let go.
      if (!model.Tracking) return;
      code = scTrack;
      break;
    default: return;
  }
  diagram_.ScrollMessage(model.Kind(), code, bar->sliderPosition());
  bar->setSliderPosition(model.Position());
  if (model.SmoothScrolling()) {
    smoothTimer_.setInterval(std::max(0, model.Delay));
    smoothTimer_.start();
  }
  Invalidate();
}

void DiagramView::ThumbReleased(bool horizontal) {
  QScrollBar* bar = horizontal ? horizontalScrollBar() : verticalScrollBar();
  TDiagramScrollBar& model = horizontal ? diagram_.HorzScrollBar : diagram_.VertScrollBar;
  diagram_.ScrollMessage(model.Kind(), scPosition, bar->sliderPosition());
  SyncScrollBars();
  Invalidate();
}

void DiagramView::SmoothTick() {
  bool more = false;
  for (TDiagramScrollBar* bar : {&diagram_.HorzScrollBar, &diagram_.VertScrollBar})
    if (bar->SmoothScrolling()) more = bar->SmoothStep() || more;
  if (!more) {
    smoothTimer_.stop();
    Invalidate();
  }
}

void DiagramView::ApplyCursor() {
  const int cursor = diagram_.ScreenCursor();
  if (cursor == crDefault) {
    viewport()->unsetCursor();
  } else if (const QCursor* own = ScreenCursors().Find(cursor)) {
    viewport()->setCursor(*own);
  } else {
    viewport()->setCursor(DiagramCursorShape(cursor));
  }
}

}  // namespace plenor
