#pragma once
// TqmDiagram: the canvas model. It keeps the items in paint order, the
// block and line lists, the selection, the groups, identifiers and names,
// the view settings (zoom, rulers, snap grid, scroll bars, paint mode) and
// the coordinate conversions. It has no window: a view attaches through
// OnInvalidate and OnRepaint and feeds it abstract events.
//
// Items are components owned by the diagram's owner (the form) — or by the
// diagram itself when it has none — so names are unique across every
// canvas of one form; the diagram keeps references and frees its items on
// Clear and on destruction. Brackets (update, selection, loading, extent)
// are closed on every exit path. Events are fired only when assigned; an
// exception of a handler reaches the caller.

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "canvas/diagram_background.h"
#include "canvas/diagram_control.h"
#include "canvas/diagram_drag.h"
#include "canvas/diagram_utils.h"
#include "canvas/diagram_view_settings.h"
#include "platform/classes/idents.h"
#include "platform/classes/persistent.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi_printer/printer_device.h"
#include "platform/rtl/streams.h"

namespace plenor {

class TDiagramUndoStack;
class TDiagramMemo;
class TDiagramMemoWindow;
class TPicture;

// A job for the process's current printer (Printer()): its name,
// resolution, paper, orientation and copies as its device mode says, and
// the job options that carry the device mode to the queue.
PrinterSetup CurrentPrinterSetup();

enum TDiagramPaintMode : unsigned char { pmScreen = 0, pmPrinter = 1, pmPrinterPage = 2, pmBitmap = 3, pmMetafile = 4 };
enum TMouseWheelMode { mwOff, mwHorizontal, mwVertical };
// The border of the diagram's window. A single border is a sunken edge with
// Ctl3D, else a one-pixel line in BorderColor.
enum TBorderStyle : unsigned char { bsNone, bsSingle };
// The editing state of the mouse (MouseState). 5, 9 and 10 are never
// entered.
enum TDiagramMouseState : unsigned char {
  msIdle = 0,
  msRubberBand = 1,
  msInserting = 2,
  msInsertArmed = 3,
  msMoving = 4,
  msHandleDrag = 6,
  msNodeInsertArmed = 7,
  msNodeInserting = 8,
  msLinkPointClicked = 11,
  msZoomArmed = 12,
  msZooming = 13
};

// The system clipboard's marker format for canvas items ("Quillmap"): the
// items travel as component text beside it.
const std::string& DiagramClipboardFormat();

class TqmDiagram : public TComponent {
  PLENOR_CLASS_INFO
 public:
  using TNotifyEvent = std::function<void(TqmDiagram*)>;
  using TDControlEvent = std::function<void(TqmDiagram*, TDiagramControl*)>;
  using TBlockEvent = std::function<void(TqmDiagram*, TCustomDiagramBlock*)>;
  using TLinkEvent = std::function<void(TqmDiagram*, TCustomDiagramLine*)>;
  using TDiagramLinkEvent = std::function<void(TqmDiagram*, TDiagramControl*, TCustomDiagramLine*, TLinkPoint*)>;
  using TAcceptAnchorEvent = std::function<void(TqmDiagram*, TLinkPoint*, TLinkPoint*, bool&)>;
  using TDrawLinkPointEvent = std::function<void(TqmDiagram*, TCanvas&, TLinkPoint*, TPoint, bool&)>;
  using TSetCtrlNameEvent = std::function<void(TqmDiagram*, TDiagramControl*, const std::string&, bool&)>;
  using TUndoRedoEvent = std::function<void(TqmDiagram*, const std::string&)>;
  using TDControlListEvent = std::function<void(TqmDiagram*, const std::vector<TDiagramControl*>&)>;
  using TDControlMouseEvent = std::function<void(TqmDiagram*, TDiagramControl*, TMouseButton, TShiftState, int, int)>;
  using TDControlMouseMoveEvent = std::function<void(TqmDiagram*, TDiagramControl*, TShiftState, int, int)>;
  using TAcceptLinkEvent = std::function<void(TqmDiagram*, TCustomDiagramLine*, TLinkPoint*, TLinkPoint*, bool&)>;
  using TDiagramPosEvent = std::function<void(TqmDiagram*, int, int)>;
  using TCloseEditorEvent = std::function<void(TqmDiagram*, TTextCell*, bool)>;
  using TMouseEvent = std::function<void(TqmDiagram*, TMouseButton, TShiftState, int, int)>;
  using TMouseMoveEvent = std::function<void(TqmDiagram*, TShiftState, int, int)>;
  using TKeyEvent = std::function<void(TqmDiagram*, int&, TShiftState)>;
  using TMouseWheelUpDownEvent = std::function<void(TqmDiagram*, TShiftState, TPoint, bool&)>;

  TqmDiagram();
  ~TqmDiagram() override;

  // --- virtual operations overridden by the form model's canvases ---
  virtual void Clear(bool clearSettings);
  virtual void PushUndo(const std::string& name, bool silent = false);
  virtual int ScreenDPI() const { return IgnoreScreenDPI ? 96 : screenDPI_; }
  virtual int GetZoom() const;
  virtual void SetZoom(int value);
  void ResetSettings();
  void Loaded() override;

  // --- streaming (diagram_streaming.cpp) ---
  // Writes the diagram as a binary component stream with an empty root name:
  // its run-time settings and every item in paint order.
  virtual void SaveToStream(TStream& stream);
  // Replaces the items and streamed settings by the stream's. On a read
  // error the diagram is left without items (none half-read stays, so it
  // cannot pass for the stream's content), its settings return to what they
  // were and the error reaches the caller.
  virtual void LoadFromStream(TStream& stream);
  void GetChildren(const TGetChildProc& proc, TComponent* root) override;
  TComponent* GetChildOwner() override;
  // From another diagram: its streamed settings, defaults included (and, in
  // design state, its items) through a memory stream; anything else: the
  // platform's rule.
  void Assign(const TPersistent& source) override;
  bool IsSaving() const { return saving_; }
  bool IsCopying() const { return copying_; }

  // --- snapshot undo (diagram_undo.cpp) ---
  TDiagramUndoStack& UndoStack() { return *undoStack_; }
  void ClearUndo();
  virtual void Undo(bool silent = false);
  virtual void Redo(bool silent = false);
  std::string UndoActionName() const;
  std::string RedoActionName() const;

  // --- clipboard (diagram_clipboard.cpp) ---
  void CopyToClipboard(bool silent = false);
  void CutToClipboard(bool silent = false);
  void Paste(bool silent = false);
  virtual void PasteFromClipboard();
  virtual void PasteFromLocal();
  void CopyToSystemClipboard();
  void CopyToLocal();
  void ClearClipboard();
  bool CanPaste() const;
  TMemoryStream& LocalClipboard() { return localClipboard_; }
  // Reads a binary component stream into the diagram, adding its items and
  // keeping the diagram's own settings (the shared part of both pastes).
  void PasteFromStream(TStream& stream);

  // --- items and lists ---
  int DControlCount() const { return int(dControls_.size()); }
  TDiagramControl* DControls(int i) const { return At(dControls_, i); }
  int BlockCount() const { return int(blocks_.size()); }
  TCustomDiagramBlock* Blocks(int i) const { return At(blocks_, i); }
  int LinkCount() const { return int(links_.size()); }
  TCustomDiagramLine* Links(int i) const { return At(links_, i); }
  int IndexOfDControl(const TDiagramControl* c) const;
  void AddDControl(TDiagramControl* c);
  // Creates an item owned by the child owner, named and identified; not yet
  // on the diagram. nullptr for a class that cannot be created.
  TDiagramControl* CreateDControl(const TClassInfo* cls, const std::string& dControlID);
  template <class T>
  T* CreateDControl(const std::string& dControlID = "") {
    return dynamic_cast<T*>(CreateDControl(&T::StaticClassInfo(), dControlID));
  }
  std::string UniqueControlName(const TDiagramControl* c, const std::string& base) const;
  int32_t NewDControlID();
  TDiagramControl* FindDControl(const std::string& name) const;
  TDiagramControl* FindDControlByID(int32_t id) const;
  TComponent* ChildOwner() { return Owner() ? Owner() : this; }
  // Frees an item (it leaves every list first).
  void DestroyDControl(TDiagramControl* c);

  // Called by items as they join and leave.
  void AddBlock(TCustomDiagramBlock* b);
  void RemoveBlock(TCustomDiagramBlock* b);
  void AddLink(TCustomDiagramLine* l);
  void RemoveLink(TCustomDiagramLine* l);
  void InsertDControl(TDiagramControl* c);
  void RemoveDControl(TDiagramControl* c);

  // --- hit tests (diagram coordinates) ---
  TDiagramControl* FindDControlAt(TPoint p, int kind = 0) const;
  TStretchHandle* FindHandleAt(TPoint p) const;
  TLinkPoint* FindLinkPointAt(TPoint p, const TDiagramControl* exclude, bool onlyCollapsable, bool skipSelected) const;
  TLinkPoint* FindClickedLinkPoint(TPoint p) const { return FindLinkPointAt(p, nullptr, true, false); }

  // --- selection ---
  int SelectedCount() const { return int(selecteds_.size()); }
  TDiagramControl* Selecteds(int i) const { return At(selecteds_, i); }
  void BeginSelectionChange();
  void EndSelectionChange();
  void DControlSelected(TDiagramControl* c);
  void DControlUnselected(TDiagramControl* c);
  void SelectAll();
  void UnselectAll();
  void SelectGroupMembers();

  // --- groups ---
  std::string NewGroupID();
  void GroupSelecteds();
  void UngroupSelecteds();
  void RebuildGroups();
  void RemoveFromGroups(TDiagramControl* c);
  const std::vector<std::pair<std::string, TDiagramControl*>>& GroupList() const { return groups_; }

  // --- paint order and deletion ---
  void BringToFront(TDiagramControl* c);
  void SendToBack(TDiagramControl* c);
  void BringSelectedToFront();
  void SendSelectedToBack();
  void MoveDControlOrder(TDiagramControl* c, int delta);
  void FreeSelecteds(TControlRestrictions keepMask);
  void DeleteSelecteds(bool silent);

  // --- locks and notifications ---
  void BeginUpdate() { ++updateLock_; }
  void EndUpdate();
  void Redraw();
  void BeginExtentChange() { ++extentLock_; }
  void EndExtentChange();
  void BeginLoading() { ++loadingCount_; }
  void EndLoading() {
    if (loadingCount_ > 0) --loadingCount_;
  }
  bool IsLoadingDiagram() const { return loadingCount_ > 0 || IsLoading(); }
  // Inside BeginLoading/EndLoading only (not a stream read).
  bool InLoadingBracket() const { return loadingCount_ > 0; }
  bool IsDestroyingDiagram() const { return destroying_; }
  void Modified();
  bool Redrawn() const { return redrawn_; }
  void ClearRedrawn() { redrawn_ = false; }

  // --- link helpers called by items ---
  bool AcceptAnchor(TLinkPoint* linkPoint, TLinkPoint* anchor);
  void DoDrawLinkPoint(TCanvas& canvas, TLinkPoint* lp, TPoint p, bool& done);
  void DoLinkAdded(TDiagramControl* c, TCustomDiagramLine* line, TLinkPoint* lp);
  void DoLinkRemoved(TDiagramControl* c, TCustomDiagramLine* line, TLinkPoint* lp);
  bool CanSetCtrlName(TDiagramControl* c, const std::string& name);

  // --- settings ---
  int ActiveLayers() const { return activeLayers_; }
  void SetActiveLayers(int v);
  bool IsLayerActive(int layer) const { return layer == 0 || (activeLayers_ >> (layer & 31) & 1) != 0; }
  bool ShowLinkPoints() const { return showLinkPoints_; }
  void SetShowLinkPoints(bool v);
  bool AutomaticNodes() const { return automaticNodes_; }
  void SetAutomaticNodes(bool v);
  bool AutoScroll() const { return autoScroll_; }
  void SetAutoScroll(bool v);
  float PageWidth() const { return pageWidth_; }
  void SetPageWidth(float v);
  float PageHeight() const { return pageHeight_; }
  void SetPageHeight(float v);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool v);
  TFont& Font() { return font_; }
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor v);
  // The view frames its window anew on the next invalidation.
  TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TBorderStyle v);
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool v);

  bool IgnoreScreenDPI = false;
  bool PaintLinesFirst = false;
  float LeftMargin = 0.5f, TopMargin = 0.5f, RightMargin = 0.5f, BottomMargin = 0.5f;
  TMouseWheelMode MouseWheelMode = mwOff;
  std::string NamePrefix = "CLP___";
  bool UseLocalClipboard = false;
  bool StoreBackground = false;
  // Cursors: over a link point a drag can attach to, kept for panning, and
  // in zoom mode.
  int LinkCursor = crHandPoint;
  int PanCursor = crHandPoint;
  int ZoomCursor = crDefault;

  // --- mouse and keyboard editing (diagram_editing.cpp) ---
  // Events of the diagram's window, client pixels. The view calls these;
  // each ends with the matching platform event (OnMouseDown, ...).
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  void MouseMove(TShiftState shift, int x, int y);
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  void KeyDown(int key, TShiftState shift);
  // The pointer left the window at `client`.
  void MouseLeave(TPoint client);
  // The wheel: the platform events first, then MouseWheelMode; answers
  // whether the wheel was used.
  bool DoMouseWheel(bool down, TShiftState shift, TPoint client);
  TDiagramMouseState MouseState() const { return mouseState_; }
  // Arms insertion of an item of the class registered under `id` (a
  // TDiagramBlock when there is none); answers the new mouse state.
  TDiagramMouseState StartInsertingDControl(const std::string& id, bool keepInserting);
  TDiagramMouseState StartInsertingDControlClass(const TClassInfo* cls, bool keepInserting);
  void CancelInsertingDControl();
  // The item waiting to be inserted (not yet on the diagram), or nullptr.
  TDiagramControl* PendingDControl() const { return pending_; }
  void StartZooming(bool zoomOut);
  void CancelZooming();
  void CancelPanning();
  void MoveSelectedBy(int dx, int dy);
  // Every selected resizable block grows by dx, dy, kept at its minimum
  // size.
  void ResizeSelectedBy(int dx, int dy);
  // Direction 0 up, 1 left, 2 down, 3 right.
  void SelectNearestBlock(int direction);
  void SelectInRect(const TRect& r);
  TRect SelectedBlocksRect() const;
  virtual void LinkPointClicked(TLinkPoint* linkPoint);
  virtual bool AcceptLink(TCustomDiagramLine* line, TLinkPoint* anchor1, TLinkPoint* anchor2);
  // Marks the edges of r (client pixels) across each visible ruler in
  // penMode: the top ruler at both X values, the left one at both Y values.
  void MarkRulersRect(TCanvas& canvas, const TRect& r, TPenMode penMode);
  // Whether a client point lies on a shown ruler.
  bool IsOnRuler(TPoint client) const;
  // The hint of the item at a client point, with its bounding box in client
  // pixels; false when no item there shows a hint.
  bool HintAt(TPoint client, std::string& hint, TRect& clientRect) const;
  // Drag feedback drawn inverting is on the window. A fresh picture now
  // would lose it and its erasing would draw it back, so the view paints
  // anew only once it is gone.
  bool FeedbackShown() const;

  // The canvas for drag feedback, bound to the view's picture of the window
  // (not owned; nullptr: no feedback is drawn).
  TCanvas* ControlCanvas() const { return controlCanvas_; }
  void SetControlCanvas(TCanvas* canvas) { controlCanvas_ = canvas; }
  // The cursor the screen shows (0: every window its own), as the mouse
  // editing sets it; OnScreenCursorChange tells the view.
  int ScreenCursor() const { return screenCursor_; }
  void SetScreenCursor(int cursor);

  // --- in-place editor (diagram_editing.cpp) ---
  // The editor is open.
  bool IsEditing() const;
  TDiagramMemo* InplaceEditor() const { return memo_.get(); }
  // The cell the open editor edits (nullptr when none is open).
  TTextCell* EditingCell() const;
  void EditTextCell(TTextCell* cell);
  void StartEditing(TDiagramControl* control);
  void EditCell(TTextCell* cell);
  void CloseEditor(bool accept, bool focus);

  // --- painting and printing (diagram_paint.cpp) ---
  // Paints the whole diagram in the present paint mode.
  virtual void Paint(TCanvas& canvas);
  // Paints the window: a canvas bound to the view's device context for
  // this one paint, in paint mode 0.
  virtual void PaintWindow(DeviceContext& dc);
  // Paints in `mode` with `origin`; the paint state is restored on every
  // exit, exceptions included.
  void PaintDiagram(TCanvas& canvas, unsigned char mode, TPoint origin);
  // Paints onto another canvas (modes 3 and 4) at `scale` screen pixels to
  // target pixels; zoom, paint mode, print scale, origin and ratios are
  // restored afterwards, also when painting fails.
  void PaintToCanvas(TCanvas& canvas, TPoint origin, unsigned char mode, double scale);
  // Printer pixels per screen pixel, from the canvas's printer.
  void UpdatePrinterRatio();
  // The printer's pixels per inch while printing, else ScreenDPI.
  int DPI();
  // The canvas's printer (not owned). Until one is set, BeginPrint makes
  // one for the process's current printer (Printer()) and keeps it until
  // the next job. Changing it while printing raises EPrinter.
  PrinterDevice* PrintDevice() const { return printDevice_; }
  void SetPrintDevice(PrinterDevice* device);
  // Starts a print job named `title`; EPrinter when a job is running or
  // the printer cannot start one.
  void BeginPrint(const std::string& title = "Document");
  // Prints the diagram as the job's next page (started and ended here),
  // diagram (0, 0) on the sheet's physical corner, clipped to the
  // printable area; EPrinter outside BeginPrint ... EndPrint.
  void PrintPage();
  // Ends the job; EPrinter with the printer's reason when it cannot be
  // finished (the job is gone then).
  void EndPrint();
  // Abandons the open job: nothing is printed, no file is left.
  void AbortPrint();
  bool IsPrinting() const { return printing_; }
  bool IsPainting() const { return painting_; }
  // Grey marks at the corners of a block's unrotated bounds, turned with it.
  void DrawBlockBounds(TCanvas& canvas, TCustomDiagramBlock* block);
  void DrawCornerMarks(TCanvas& canvas, const TRect& r);
  // Clip helpers for items: a region replaces any clip of the canvas.
  static void SetClipRegion(TCanvas& canvas, const Region& region);
  static void ClearClipRegion(TCanvas& canvas);
  static bool PictureIsEmpty(const TPicture& picture);
  bool DrawBounds() const { return drawBounds_; }
  void SetDrawBounds(bool v);
  TPoint PaintOrigin() const { return paintOrigin_; }
  double PrinterRatioX() const { return printerRatioX_; }
  double PrinterRatioY() const { return printerRatioY_; }
  double PrintScale() const { return printScale_; }

  TColor Color = clWindow;
  bool DrawPageBorder = true;

  // --- coordinates, zoom and scrolling ---
  TPoint DiagramToClient(TPoint p) const;
  TPoint DiagramToClient(TDoublePoint p) const;
  TPoint ClientToDiagram(TPoint p) const;
  TRect DiagramToClientRect(const TRect& r) const;
  TRect ClientToDiagramRect(const TRect& r) const;
  TPointArray DiagramToClientPoints(const TPointArray& pts) const;
  TPoint DiagramOrigin() const { return DiagramToClient(TPoint{0, 0}); }
  TPoint RulerOffset() const { return {LeftRuler.VisibleSize(), TopRuler.VisibleSize()}; }
  int ScaleByZoom(int length) const;
  double ScaleByZoom(double length) const;
  double CurrentScale() const;
  double PixelsToUnits(const TDiagramRuler& ruler, int pixels) const;
  int UnitsToPixels(const TDiagramRuler& ruler, double units) const;
  TDoublePoint PixelsToUnitsPoint(TPoint p) const;
  TPoint UnitsToPixelsPoint(TDoublePoint p) const;
  TDoubleRect PixelsToUnitsRect(const TRect& r) const;
  TRect UnitsToPixelsRect(const TDoubleRect& r) const;
  TPoint SnapPoint(TPoint p) const;
  TPoint SnapClientPoint(TPoint p) const;
  void SnapBlock(TDiagramControl* c);
  void SnapSelected();
  void ZoomInRect(const TRect& r);
  void ZoomOutRect(const TRect& r);
  void UpdateExtent();
  void UpdateScrollBars();
  bool UpdatingScrollBars() const { return inUpdateScrollBars_; }
  // A scroll message of the window's bar of that kind (the view sends the
  // bars' messages here, so that canvases can follow scrolling).
  virtual void ScrollMessage(TScrollBarKind kind, TScrollCode code, int thumbPosition);
  // Answers whether the wheel was used.
  bool MouseWheel(bool down);
  double ZoomFactor() const { return zoom_; }
  unsigned char PaintMode() const { return paintMode_; }
  // Paint state of one paint (printing and export set these).
  void SetPaintState(unsigned char mode, TPoint origin, double ratioX = 1, double ratioY = 1, double printScale = 1);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientSize(int w, int h);
  void SetScreenDPI(int dpi) { screenDPI_ = dpi > 0 ? dpi : 96; }
  // The screen's resolution, whatever IgnoreScreenDPI says.
  int ScreenPixelsPerInch() const { return screenDPI_; }

  TDiagramRuler TopRuler{this, roHorizontal};
  TDiagramRuler LeftRuler{this, roVertical};
  TSnapGrid SnapGrid{this};
  TDiagramBackground Background{this};
  // Whether Background is streamed.
  virtual bool IsBackgroundStored() const { return true; }
  // The view reports that its window exists (or is gone); the rulers then
  // fit their labels.
  bool HandleAllocated() const { return handleAllocated_; }
  void SetHandleAllocated(bool v);
  TDiagramScrollBar HorzScrollBar{this, sbHorizontal};
  TDiagramScrollBar VertScrollBar{this, sbVertical};
  // The system's scroll bar thickness and the window border adjustment.
  int SystemScrollBarSize = 17;
  int BorderAdjust = 1;

  // --- events ---
  TBlockEvent OnInsertBlock;
  TLinkEvent OnInsertLink;
  TDControlEvent OnInsertDControl, OnRemoveDControl, OnSelectDControl, OnUnselectDControl;
  TNotifyEvent OnSelectionChanging, OnSelectionChanged, OnModified, OnBeforeDelete;
  TDiagramLinkEvent OnLinkAdded, OnLinkRemoved;
  TAcceptAnchorEvent OnAcceptAnchor;
  TDrawLinkPointEvent OnDrawLinkPoint;
  TSetCtrlNameEvent OnSetCtrlName;
  TUndoRedoEvent OnBeforePushUndoStack;
  TUndoRedoEvent OnBeforeUndo, OnAfterUndo, OnBeforeRedo, OnAfterRedo;
  TDControlListEvent OnAfterCopy, OnBeforePaste, OnAfterPaste;
  TNotifyEvent OnBeforeCut;
  TDControlMouseEvent OnDControlMouseDown, OnDControlMouseUp;
  TDControlMouseMoveEvent OnDControlMouseMove;
  TDControlEvent OnDControlClick, OnDControlDblClick;
  TBlockEvent OnBlockMouseEnter, OnBlockMouseLeave;
  TNotifyEvent OnBeforeMove, OnAfterMove, OnBeforeResize, OnAfterResize, OnMoveSizeWithKeyboard;
  TDiagramPosEvent OnMoving, OnDControlResizing;
  TAcceptLinkEvent OnAcceptLink;
  TCloseEditorEvent OnCloseEditor;
  // The platform's events of the window.
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TMouseWheelUpDownEvent OnMouseWheelDown, OnMouseWheelUp;
  // The view: invalidate the window; repaint now (the window's picture is
  // redone before the call returns); the scroll bars' values changed; give
  // the window the focus; the screen cursor changed; make the in-place
  // editor's control (nullptr: no editing).
  TNotifyEvent OnInvalidate, OnRepaint, OnScrollBarsChanged, OnFocusRequest, OnScreenCursorChange;
  std::function<std::unique_ptr<TDiagramMemoWindow>(TDiagramMemo&)> OnCreateEditorWindow;
  // Blocks offer their drawing, their outline and their outline points
  // first; a handler that sets the flag (or fills three or more points)
  // replaces the block's own.
  using TDrawBlockEvent = std::function<void(TqmDiagram*, TCustomDiagramBlock*, TCanvas&, const TRect&, bool&)>;
  using TDrawShapeEvent = std::function<void(TqmDiagram*, TCustomDiagramBlock*, TCanvas&, const TRect&, double, bool&)>;
  using TGetSurroundPtsEvent = std::function<void(TqmDiagram*, TCustomDiagramBlock*, TPointArray&)>;
  TDrawBlockEvent OnDrawBlock;
  TDrawShapeEvent OnDrawShape;
  TGetSurroundPtsEvent OnGetSurroundPts;
  using TDiagramPaintEvent = std::function<void(TqmDiagram*, TCanvas&)>;
  TDiagramPaintEvent OnBeforePaint, OnAfterPaint;

 private:
  // Frees every item (and the groups they form); settings stay.
  void ClearItems();
  // An item leaves: the editing state forgets it.
  void ForgetEditedItem(TDiagramControl* c);
  // --- editing steps (diagram_editing.cpp) ---
  void Repaint();
  void TakeFocus();
  void MouseDownIdle(TMouseButton button, TShiftState shift, int x, int y, TPoint p);
  void StartInsertionAt(TPoint p, int x, int y, bool byPoints);
  // The link point under p where a pending line may start, or nullptr.
  TLinkPoint* InsertionLinkPointAt(TPoint p);
  void MouseUpOnControl(TDiagramControl* c, TMouseButton button, TShiftState shift, int x, int y);
  void DControlMouseDown(TDiagramControl* c, TMouseButton button, TShiftState shift, int x, int y);
  void DControlMouseMove(TDiagramControl* c, TShiftState shift, int x, int y);
  void DControlMouseUp(TDiagramControl* c, TMouseButton button, TShiftState shift, int x, int y);
  void DControlClick(TDiagramControl* c);
  void DControlDblClick(TDiagramControl* c);
  void BlockMouseEnter(TDiagramControl* c);
  void BlockMouseLeave(TDiagramControl* c);
  void HandleMouseDownNotify(TDiagramControl* c, TMouseButton button, TStretchHandle*& handle, int x, int y,
                             TShiftState shift);
  void RulerMarkersFollow(int x, int y);
  void EraseRulerMarkers(TPoint client);
  void DrawDashedFocusRect(const TRect& r);
  void DrawRubberBand(int x, int y, bool show);
  void EndRubberBand();
  void DrawZoomBand(int x, int y, bool show);
  // One feedback step: erase what was drawn for the last point (when
  // something was), then draw for the current one.
  void StepFeedback(const std::function<void(unsigned char)>& step);
  // Ends an insertion: erases its feedback, then frees the pending item or
  // commits it (`commitMode`) onto the diagram, selected, as one "insert".
  void FinishInsertion(bool cancel, unsigned char commitMode, const std::function<void(unsigned char)>& step);
  TPoint MoveDelta(TDiagramControl* c, int x, int y) const;
  void FillMoveRecords(int x, int y, unsigned char mode);
  void MoveItems();
  void BeginMove();
  bool MoveStep(int x, int y);
  void EndMove(int x, int y, bool cancel);
  void FillHandleDragRecord(int x, int y, unsigned char mode, THandleMoveInfo& record);
  void BeginHandleDrag();
  void HandleDragStep(int x, int y);
  void EndHandleDrag(int x, int y, bool cancel);
  // The fields both insertion records share.
  void FillInsertionRecord(TClickInsertInfo& record, int x, int y, unsigned char mode);
  void FillInsertRecord(int x, int y, unsigned char mode);
  bool InsertionStep(int x, int y);
  void EndInsertion(int x, int y, bool cancel);
  void FillNodeRecord(int x, int y, unsigned char mode);
  void NodeInsertionStep(int x, int y);
  void AddInsertionNode(int x, int y);
  void EndNodeInsertion(int x, int y, bool cancel);
  void FreePending();
  TDiagramMouseState StartInserting(const TClassInfo* cls, const std::string& id, bool keepInserting);
  template <class T>
  static T* At(const std::vector<T*>& v, int i) {
    return i >= 0 && i < int(v.size()) ? v[size_t(i)] : nullptr;
  }
  void TellRulers();
  // The page outline with its shadow, and the margins (screen only).
  void PaintPageBorder(TCanvas& canvas);
  // The rulers and their corner (screen only).
  void PaintRulers(TCanvas& canvas, const TRect& paintRect);
  // Paste: moves a block on while another shown block has its position.
  void MoveOffOccupied(TCustomDiagramBlock* block);
  void ZoomToRect(const TRect& r, bool zoomIn);
  void SortGroups();

  std::vector<TDiagramControl*> dControls_;
  std::unordered_set<const TDiagramControl*> listed_;  // the members of dControls_, for a quick check
  std::vector<TCustomDiagramBlock*> blocks_;
  std::vector<TCustomDiagramLine*> links_;
  std::vector<TDiagramControl*> selecteds_;
  std::vector<std::pair<std::string, TDiagramControl*>> groups_;
  std::mt19937 random_{std::random_device{}()};
  int updateLock_ = 0;
  int extentLock_ = 0;
  int selectionNesting_ = 0;
  int loadingCount_ = 0;
  bool painting_ = false;
  bool redrawn_ = false;
  bool destroying_ = false;
  bool inUpdateScrollBars_ = false;
  int activeLayers_ = 0;
  bool showLinkPoints_ = true;
  bool automaticNodes_ = false;
  bool autoScroll_ = true;
  bool showHint_ = false;
  float pageWidth_ = 8.5f;
  float pageHeight_ = 11.0f;
  TFont font_;
  TColor borderColor_ = clGray;
  TBorderStyle borderStyle_ = bsSingle;
  bool ctl3D_ = false;
  double zoom_ = 1.0;
  unsigned char paintMode_ = pmScreen;
  TPoint paintOrigin_{0, 0};
  double printerRatioX_ = 1, printerRatioY_ = 1, printScale_ = 1;
  int clientWidth_ = 200, clientHeight_ = 200;
  int screenDPI_ = 96;
  bool handleAllocated_ = false;
  bool saving_ = false;
  bool copying_ = false;
  std::unique_ptr<TDiagramUndoStack> undoStack_;
  TMemoryStream localClipboard_;
  bool printing_ = false;
  bool drawBounds_ = false;
  PrinterDevice* printDevice_ = nullptr;
  std::unique_ptr<PrinterDevice> ownPrintDevice_;

  // Mouse editing: the running operation and its records.
  TRect rubberBand_{0, 0, 0, 0};
  bool rubberBandShown_ = false;
  TPoint startPoint_{0, 0};
  TCanvas* controlCanvas_ = nullptr;
  TDiagramMouseState mouseState_ = msIdle;
  TLinkPoint* insertionStartLinkPoint_ = nullptr;
  TStretchHandle* draggedHandle_ = nullptr;
  int savedCursor_ = crDefault;
  int screenCursor_ = crDefault;
  TDiagramControl* pending_ = nullptr;
  TDiagramControl* hovered_ = nullptr;
  TDiagramControl* clickedItem_ = nullptr;
  bool keepInserting_ = false;
  bool zoomOut_ = false;
  TPoint lastDrawn_ = NoPoint;
  THandleMoveInfo handleRecord_;
  TDragInsertInfo insertRecord_;
  TClickInsertInfo nodeRecord_;
  TControlMoveInfoArray moveRecords_;
  std::unique_ptr<TDiagramMemo> memo_;
};

// An invisible diagram for stream copies (the settings a load puts back
// when it fails); it paints nothing.
class TStreamDiagram : public TqmDiagram {
  PLENOR_CLASS_INFO
 public:
  TStreamDiagram() { SetClientSize(0, 0); }
  void PaintWindow(DeviceContext&) override {}
};

}  // namespace plenor
