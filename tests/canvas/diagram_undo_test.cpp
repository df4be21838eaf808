/*
 * Checks the undo history as a list of named snapshots with an index to the current one. A change
 * is made first and PushUndo then stores the result under the action's name; Undo and Redo move
 * the index and load the snapshot found there. Since loading replaces the diagram's contents,
 * blocks are fetched again by position afterwards instead of being held by pointer.
 */
#include <gtest/gtest.h>

#include "stream_fixture.h"

namespace plenor::test {
namespace {

class DiagramUndoTest : public StreamTest {
 protected:
  // Gives null when the item at this position is not a block.
  TCustomDiagramBlock* Block(int i) { return dynamic_cast<TCustomDiagramBlock*>(diagram->DControls(i)); }
};

TEST_F(DiagramUndoTest, StartsWithOneUnnamedSnapshot) {
  EXPECT_EQ(diagram->UndoStack().Count(), 1);
  EXPECT_EQ(diagram->UndoStack().Current(), 0);
  EXPECT_EQ(diagram->UndoActionName(), "");
  EXPECT_EQ(diagram->RedoActionName(), "");
}

TEST_F(DiagramUndoTest, ElevenPushesKeepTen) {
  // The initial snapshot and 11 pushes make 12; the two oldest are dropped and the newest sits at
  // index 9.
  for (int i = 0; i < 11; ++i) diagram->PushUndo("move", true);
  EXPECT_EQ(diagram->UndoStack().Count(), TDiagramUndoStack::kUndoLimit);
  EXPECT_EQ(diagram->UndoStack().Current(), 9);
  // The initial unnamed state is gone.
  for (int i = 0; i < 9; ++i) diagram->Undo(true);
  // Nine steps back from index 9 reach index 0, whose snapshot is a "move". One more undo stays
  // there.
  EXPECT_EQ(diagram->UndoActionName(), "move");
  diagram->Undo(true);
  EXPECT_EQ(diagram->UndoStack().Current(), 0);
}

TEST_F(DiagramUndoTest, UndoAndRedoOfAMove) {
  AddStreamBlock({0, 0, 100, 50});
  diagram->PushUndo("insert");
  // ID and name are copied before the undo, so the restored block can be compared with them.
  const int32_t id = Block(0)->ID();
  const std::string name = Block(0)->Name();
  Block(0)->MoveBy(30, 40);
  diagram->PushUndo("move");
  EXPECT_EQ(diagram->UndoActionName(), "move");

  std::vector<std::string> events;
  diagram->OnBeforeUndo = [&](TqmDiagram*, const std::string& n) { events.push_back("before " + n); };
  diagram->OnAfterUndo = [&](TqmDiagram*, const std::string& n) { events.push_back("after " + n); };
  diagram->Undo();
  EXPECT_EQ(events, (std::vector<std::string>{"before move", "after move"}));
  ASSERT_EQ(diagram->DControlCount(), 1);
  EXPECT_EQ(Block(0)->BoundsRect(), (TRect{0, 0, 100, 50}));
  EXPECT_EQ(Block(0)->ID(), id);
  EXPECT_EQ(Block(0)->Name(), name);
  EXPECT_EQ(diagram->SelectedCount(), 0);
  // Reading the snapshot did not reset the history.
  EXPECT_EQ(diagram->UndoStack().Count(), 3);
  // The history is unnamed, "insert", "move", with "insert" now current. Undo names the current
  // snapshot, redo the one after it.
  EXPECT_EQ(diagram->UndoActionName(), "insert");
  EXPECT_EQ(diagram->RedoActionName(), "move");

  diagram->Redo();
  EXPECT_EQ(Block(0)->BoundsRect(), (TRect{30, 40, 130, 90}));
  EXPECT_EQ(diagram->RedoActionName(), "");
  // Redo at the newest snapshot does nothing.
  diagram->Redo();
  EXPECT_EQ(diagram->UndoStack().Current(), 2);
}

TEST_F(DiagramUndoTest, NewActionDropsRedoTail) {
  AddStreamBlock({0, 0, 100, 50});
  diagram->PushUndo("insert");
  diagram->Undo(true);
  EXPECT_EQ(diagram->RedoActionName(), "insert");
  diagram->PushUndo("group");
  EXPECT_EQ(diagram->RedoActionName(), "");
  // Going back to index 0 and pushing "group" discards "insert", leaving the unnamed snapshot and
  // "group".
  EXPECT_EQ(diagram->UndoStack().Count(), 2);
}

TEST_F(DiagramUndoTest, UndoAtOldestDoesNothingButFiresEvents) {
  // The block is added without a push, so only the initial snapshot exists. Undo has nowhere to go
  // and does not reload it, which is why the block survives.
  AddStreamBlock({0, 0, 100, 50});
  int fired = 0;
  diagram->OnBeforeUndo = [&](TqmDiagram*, const std::string& n) {
    EXPECT_EQ(n, "");
    ++fired;
  };
  diagram->Undo();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(diagram->DControlCount(), 1);
}

TEST_F(DiagramUndoTest, DeleteAndGroupPushTheirNames) {
  AddStreamBlock({0, 0, 10, 10})->SetSelected(true);
  AddStreamBlock({20, 0, 30, 10})->SetSelected(true);
  std::vector<std::string> pushed;
  diagram->OnBeforePushUndoStack = [&](TqmDiagram*, const std::string& n) { pushed.push_back(n); };
  diagram->GroupSelecteds();
  diagram->DeleteSelecteds(true);
  EXPECT_EQ(pushed, (std::vector<std::string>{"group", "delete"}));
  // This returns to the snapshot stored by "group", so both blocks come back with their group
  // membership.
  diagram->Undo(true);
  EXPECT_EQ(diagram->DControlCount(), 2);
  EXPECT_EQ(diagram->GroupList().size(), 2u);
}

TEST_F(DiagramUndoTest, ViewSettingsSurviveUndo) {
  diagram->PushUndo("move");
  // Zoom and grid change after the push and are in neither snapshot, yet loading the older one
  // leaves them alone.
  diagram->SetZoom(300);
  diagram->SnapGrid.SetActive(true);
  diagram->Undo(true);
  EXPECT_EQ(diagram->GetZoom(), 300);
  EXPECT_TRUE(diagram->SnapGrid.Active());
}

}  // namespace
}  // namespace plenor::test
