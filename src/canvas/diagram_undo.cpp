#include "canvas/diagram_undo.h"

#include "canvas/diagram.h"

namespace plenor {

int& detail::DiagramSnapshotDepth() {
  thread_local int depth = 0;
  return depth;
}

const TClassInfo& TDiagramUndoItem::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TDiagramUndoItem>("TDiagramUndoItem", &TCollectionItem::StaticClassInfo()).Build();
  return *info;
}

const TClassInfo& TDiagramUndoStack::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TDiagramUndoStack>("TDiagramUndoStack", &TCollection::StaticClassInfo()).Build();
  return *info;
}

TDiagramUndoStack::TDiagramUndoStack(TqmDiagram* diagram)
    : TCollection(TDiagramUndoItem::StaticClassInfo()), diagram_(diagram) {}

void TDiagramUndoStack::Clear() {
  TCollection::Clear();
  current_ = -1;
  Push("");
}

void TDiagramUndoStack::Push(const std::string& name) {
  while (current_ < Count() - 1) Delete(Count() - 1);
  auto* item = static_cast<TDiagramUndoItem*>(Add());
  item->Name = name;
  try {
    if (diagram_) diagram_->SaveToStream(item->State());
  } catch (...) {
    // A snapshot that could not be written must not pose as a state.
    Delete(item->Index());
    throw;
  }
  ++current_;
  while (Count() > kUndoLimit) {
    Delete(0);
    --current_;
  }
}

std::string TDiagramUndoStack::UndoName() const {
  return current_ >= 0 && current_ < Count() ? Item(current_)->Name : std::string();
}

std::string TDiagramUndoStack::RedoName() const {
  return current_ >= -1 && current_ < Count() - 1 ? Item(current_ + 1)->Name : std::string();
}

void TDiagramUndoStack::Restore(int index) {
  TMemoryStream& state = Item(index)->State();
  diagram_->Clear(false);
  state.SetPosition(0);
  diagram_->LoadFromStream(state);
}

void TDiagramUndoStack::Undo() {
  if (!diagram_ || current_ <= 0 || current_ > Count()) return;
  Restore(current_ - 1);
  diagram_->RebuildGroups();
  --current_;
}

void TDiagramUndoStack::Redo() {
  if (!diagram_ || current_ < -1 || current_ >= Count() - 1) return;
  Restore(current_ + 1);
  ++current_;
}

// --- the diagram's side ---

void TqmDiagram::ClearUndo() { undoStack_->Clear(); }

void TqmDiagram::Undo(bool silent) {
  const std::string name = UndoActionName();
  if (!silent && OnBeforeUndo) OnBeforeUndo(this, name);
  undoStack_->Undo();
  if (!silent && OnAfterUndo) OnAfterUndo(this, name);
  Redraw();
}

void TqmDiagram::Redo(bool silent) {
  const std::string name = RedoActionName();
  if (!silent && OnBeforeRedo) OnBeforeRedo(this, name);
  undoStack_->Redo();
  if (!silent && OnAfterRedo) OnAfterRedo(this, name);
  Redraw();
}

std::string TqmDiagram::UndoActionName() const { return undoStack_->UndoName(); }
std::string TqmDiagram::RedoActionName() const { return undoStack_->RedoName(); }

}  // namespace plenor
