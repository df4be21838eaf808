#pragma once
// Snapshot undo of the canvas: after every editing action the whole diagram
// is written into a memory stream kept under the action's name. Item 0 is
// the state before the first remembered action; Current is the snapshot
// that shows the present state (-1 when empty). At most kUndoLimit
// snapshots are kept; the oldest goes first.
//
// The stack belongs to its diagram and writes and reads it through the
// diagram's virtual SaveToStream and LoadFromStream. A snapshot that fails
// to read leaves the diagram without items and the error reaches
// the caller; Current is then unchanged.

#include <string>

#include "platform/classes/persistent.h"
#include "platform/rtl/streams.h"

namespace plenor {

class TqmDiagram;

namespace detail {
// How many diagram snapshots this thread is writing right now.
int& DiagramSnapshotDepth();
}  // namespace detail

class TDiagramUndoItem : public TCollectionItem {
  PLENOR_CLASS_INFO
 public:
  std::string Name;
  TMemoryStream& State() { return state_; }

 private:
  TMemoryStream state_;
};

class TDiagramUndoStack : public TCollection {
  PLENOR_CLASS_INFO
 public:
  static constexpr int kUndoLimit = 10;

  explicit TDiagramUndoStack(TqmDiagram* diagram);
  TqmDiagram* Diagram() const { return diagram_; }
  int Current() const { return current_; }
  TDiagramUndoItem* Item(int index) const { return ItemAs<TDiagramUndoItem>(index); }

  // Empties the stack and takes the initial unnamed snapshot.
  void Clear();
  // Drops the redo tail, then snapshots the diagram under name.
  void Push(const std::string& name);
  std::string UndoName() const;
  std::string RedoName() const;
  void Undo();
  void Redo();

 private:
  void Restore(int index);

  TqmDiagram* diagram_;
  int current_ = -1;
};

}  // namespace plenor
