/*
 * Drives a diagram canvas through its public calls and checks naming, selection, grouping, paint
 * order, redraw requests, deletion, hit testing and ownership. The fixture supplies the shared
 * form and the diagram on it; a test adds blocks or lines, installs callbacks that count or log,
 * performs the action and compares. Callbacks are mostly installed after the setup steps, because
 * anything done earlier would otherwise be counted too. Items belong to the form as well as to the
 * diagram, so removals are checked from both sides.
 */
#include "canvas/diagram.h"

#include <gtest/gtest.h>

#include "canvas_fixture.h"

namespace plenor {
namespace {

using test::CanvasTest;
using test::TDiagramBlock;
using DiagramListTest = CanvasTest;

TEST_F(DiagramListTest, IdsNamesAndOwnership) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  EXPECT_EQ(a->Owner(), &form);
  EXPECT_EQ(a->Name(), "DiagramBlock1");
  EXPECT_EQ(b->Name(), "DiagramBlock2");
  // IDs are not small running numbers. The accepted range includes both ends and spans 99,999,999
  // values, so the test checks only bounds and inequality, not an exact ID.
  EXPECT_GE(a->ID(), 10000000);
  EXPECT_LE(a->ID(), 109999998);
  EXPECT_NE(a->ID(), b->ID());
  // Lookup by name ignores case: the lower-case text finds "DiagramBlock2". A name that matches
  // nothing gives null.
  EXPECT_EQ(diagram->FindDControl("diagramblock2"), b);
  EXPECT_EQ(diagram->FindDControlByID(a->ID()), a);
  EXPECT_EQ(diagram->FindDControl("nothing"), nullptr);
  EXPECT_EQ(diagram->BlockCount(), 2);
  EXPECT_EQ(diagram->CreateDControl(nullptr, ""), nullptr);
}

TEST_F(DiagramListTest, NamesAreSharedAcrossCanvasesOfOneForm) {
  // Both canvases sit on one form, and the number in a default name is chosen against the whole
  // form. Two blocks on the first canvas therefore make the first block on the second one number
  // 3. The base "Field" is still unused, so it starts at 1.
  auto* other = form.CreateComponent<TqmDiagram>();
  AddBlock();
  AddBlock();
  auto* c = other->CreateDControl<TDiagramBlock>();
  EXPECT_EQ(c->Name(), "DiagramBlock3");
  EXPECT_EQ(diagram->UniqueControlName(c, "Field"), "Field1");
}

TEST_F(DiagramListTest, RenameCanBeRefused) {
  auto* a = AddBlock();
  // The handler decides through `can`. When it sets false, SetName leaves the old name in place
  // and reports nothing to the caller.
  diagram->OnSetCtrlName = [](TqmDiagram*, TDiagramControl*, const std::string& name, bool& can) {
    can = name != "Forbidden";
  };
  a->SetName("Forbidden");
  EXPECT_EQ(a->Name(), "DiagramBlock1");
  a->SetName("Allowed");
  EXPECT_EQ(a->Name(), "Allowed");
}

TEST_F(DiagramListTest, SelectionEventsCountedOncePerCompoundChange) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  auto* c = AddBlock();
  auto* d = AddBlock();
  b->SetSelected(true);
  c->SetSelected(true);
  d->SetSelected(true);
  std::vector<std::string> log;
  diagram->OnSelectionChanging = [&](TqmDiagram*) { log.push_back("changing"); };
  diagram->OnSelectionChanged = [&](TqmDiagram*) { log.push_back("changed"); };
  diagram->OnSelectDControl = [&](TqmDiagram*, TDiagramControl*) { log.push_back("select"); };
  diagram->OnUnselectDControl = [&](TqmDiagram*, TDiagramControl*) { log.push_back("unselect"); };
  // The bracket joins both operations into one change: "changing" comes once before the first
  // event and "changed" once at the end. Selecting a gives one "select"; UnselectAll then finds a,
  // b, c and d selected and gives four "unselect" entries, but no changing/changed pair of its
  // own.
  diagram->BeginSelectionChange();
  a->SetSelected(true);
  diagram->UnselectAll();
  diagram->EndSelectionChange();
  EXPECT_EQ(log, (std::vector<std::string>{"changing", "select", "unselect", "unselect", "unselect", "unselect",
                                           "changed"}));
}

TEST_F(DiagramListTest, SelectAllIgnoresLocksAndUnselectAllKeepsHidden) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  auto* hidden = AddBlock();
  a->SetLocked(true);
  diagram->SelectAll();
  EXPECT_TRUE(a->Selected());
  EXPECT_TRUE(b->Selected());
  EXPECT_EQ(diagram->SelectedCount(), 3);
  // Layer numbers are bit positions in this mask, so 1 << 2 = 4 turns on layer 2. That happens
  // before `hidden` moves there, which keeps it in sight until the mask is cleared. With the mask
  // at 0 UnselectAll still reaches b, so a block left on its default layer needs no bit.
  diagram->SetActiveLayers(1 << 2);
  hidden->SetLayer(2);
  diagram->SetActiveLayers(0);  // the layer goes out of sight, the selection stays
  diagram->UnselectAll();
  EXPECT_TRUE(hidden->Selected());
  EXPECT_FALSE(b->Selected());
}

TEST_F(DiagramListTest, GroupingMergesGroups) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  auto* c = AddBlock();
  auto* loose = AddBlock();
  int pushes = 0;
  diagram->OnBeforePushUndoStack = [&](TqmDiagram*, const std::string& name) {
    EXPECT_EQ(name, "group");
    ++pushes;
  };
  // Grouping needs at least two selected items. With none, and then with only a, the call assigns
  // no group ID and pushes no undo step.
  diagram->GroupSelecteds();
  a->SetSelected(true);
  diagram->GroupSelecteds();
  EXPECT_EQ(pushes, 0);
  EXPECT_TRUE(a->GroupID().empty());

  b->SetSelected(true);
  c->SetSelected(true);
  diagram->GroupSelecteds();  // a, b, c
  EXPECT_EQ(pushes, 1);
  // Kept as a copy, because the next grouping replaces the ID held by a.
  const std::string first = a->GroupID();
  ASSERT_EQ(first.size(), 8u);
  diagram->UnselectAll();
  b->SetSelected(true);
  loose->SetSelected(true);
  diagram->GroupSelecteds();  // one member of the group and a loose item
  const std::string g = b->GroupID();
  EXPECT_NE(g, first);
  // Only b and loose were selected, yet a and c receive the new ID too: grouping one member pulls
  // its whole old group into the merged one.
  for (auto* item : {a, b, c, loose}) EXPECT_EQ(item->GroupID(), g) << item->Name();
  // GroupList counts grouped items, not groups: one group of four gives 4.
  EXPECT_EQ(diagram->GroupList().size(), 4u);

  diagram->UnselectAll();
  a->SetSelected(true);
  diagram->SelectGroupMembers();
  EXPECT_EQ(diagram->SelectedCount(), 4);
  diagram->UnselectAll();
  b->SetSelected(true);
  // Ungrouping releases only the selected b and leaves the other three together. The push count
  // stays at 2, so this call does not reach the undo hook.
  diagram->UngroupSelecteds();
  EXPECT_TRUE(b->GroupID().empty());
  EXPECT_EQ(a->GroupID(), g);
  EXPECT_EQ(pushes, 2);
  EXPECT_EQ(diagram->GroupList().size(), 3u);
  // Rebuilding gives the same 3 entries, which shows that the list had been kept in step with the
  // items' group IDs.
  diagram->RebuildGroups();
  EXPECT_EQ(diagram->GroupList().size(), 3u);
  diagram->DestroyDControl(a);
  EXPECT_EQ(diagram->GroupList().size(), 2u);
}

TEST_F(DiagramListTest, PaintOrder) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  auto* c = AddBlock();
  // Index 0 is the back and the last index the front. The order a, b, c becomes b, c, a here and
  // returns to a, b, c after SendToBack.
  diagram->BringToFront(a);
  EXPECT_EQ(diagram->DControls(2), a);
  diagram->SendToBack(a);
  EXPECT_EQ(diagram->DControls(0), a);
  int redraws = 0;
  diagram->OnInvalidate = [&](TqmDiagram*) { ++redraws; };
  // From index 0 these deltas lead to -1, 3 and 300, all outside 0..2. Such a move is dropped, not
  // clamped to the nearest end, and causes no redraw.
  for (int delta : {-1, 3, 300}) diagram->MoveDControlOrder(a, delta);
  EXPECT_EQ(redraws, 0);
  EXPECT_EQ(diagram->IndexOfDControl(a), 0);
  diagram->MoveDControlOrder(a, 2);
  EXPECT_EQ(diagram->IndexOfDControl(a), 2);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(diagram->DControls(0), b);
  EXPECT_EQ(diagram->DControls(1), c);
}

TEST_F(DiagramListTest, LocksDeferRedraw) {
  int redraws = 0;
  diagram->OnInvalidate = [&](TqmDiagram*) { ++redraws; };
  diagram->BeginUpdate();
  diagram->BeginUpdate();
  AddBlock();
  diagram->EndUpdate();
  EXPECT_EQ(redraws, 0);
  diagram->EndUpdate();
  EXPECT_EQ(redraws, 1);
  diagram->EndUpdate();  // unbalanced: stays at zero
  // The surplus EndUpdate requests a redraw of its own, so the count goes from 1 to 2.
  EXPECT_EQ(redraws, 2);
}

TEST_F(DiagramListTest, DeleteKeepsProtectedItems) {
  auto* a = AddBlock();
  auto* b = AddBlock();
  b->SetRestrictions(RestrictionBit(crNoDelete));
  a->SetSelected(true);
  b->SetSelected(true);
  int removed = 0, before = 0;
  diagram->OnRemoveDControl = [&](TqmDiagram*, TDiagramControl*) { ++removed; };
  diagram->OnBeforeDelete = [&](TqmDiagram*) { ++before; };
  diagram->DeleteSelecteds(false);
  // OnBeforeDelete fires once for the whole call, while OnRemoveDControl fires for the one item
  // that really goes. The protected b stays although it was selected.
  EXPECT_EQ(before, 1);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(diagram->DControlCount(), 1);
  EXPECT_EQ(diagram->DControls(0), b);
  EXPECT_EQ(form.FindComponent("DiagramBlock1"), nullptr);
}

TEST_F(DiagramListTest, HitTests) {
  diagram->TopRuler.SetVisible(true);
  diagram->LeftRuler.SetVisible(true);
  auto* a = AddBlock({50, 50, 150, 100});
  auto* b = AddBlock({100, 60, 200, 120});
  AddSideLinkPoints(a);
  EXPECT_EQ(diagram->FindDControlAt({120, 80}), b);  // topmost
  EXPECT_EQ(diagram->FindDControlAt({60, 60}), a);
  EXPECT_EQ(diagram->FindDControlAt({300, 300}), nullptr);
  EXPECT_EQ(diagram->FindDControlAt({120, 80}, 2), nullptr);  // nothing selected
  EXPECT_EQ(diagram->FindDControlAt({5, 60}), nullptr);        // over the left ruler
  // Link points are hit with some tolerance: (101, 51) is one unit off (100, 50), the middle of
  // a's top edge. Further down, (52, 74) is close to the middle of the left edge at (50, 75), and
  // passing a as the second argument leaves its own points out of the search.
  EXPECT_EQ(diagram->FindLinkPointAt({101, 51}, nullptr, false, false), a->LinkPoints().Items(0));
  EXPECT_EQ(diagram->FindClickedLinkPoint({101, 51}), nullptr);  // not collapsable
  EXPECT_EQ(diagram->FindLinkPointAt({52, 74}, nullptr, false, false), a->LinkPoints().Items(3));
  EXPECT_EQ(diagram->FindLinkPointAt({52, 74}, a, false, false), nullptr);
  b->Handles().AddHandle(0, 0, -8, 1, hsSize);
  EXPECT_EQ(diagram->FindHandleAt({100, 60}), nullptr);
  // The handle already exists, but it is found only once its block is selected.
  b->SetSelected(true);
  EXPECT_EQ(diagram->FindHandleAt({102, 62}), b->Handles().Items(0));
}

TEST_F(DiagramListTest, AcceptAnchorByConstraint) {
  auto* a = AddBlock();
  AddSideLinkPoints(a);
  auto* line = AddLine();
  TLinkPoint* anchor = a->LinkPoints().Items(0);
  const struct {
    TLinkConstraint constraint;
    bool source, target;
  } cases[] = {{lcAll, true, true}, {lcSourceOnly, true, false}, {lcTargetOnly, false, true}, {lcNone, false, false}};
  for (const auto& c : cases) {
    anchor->SetLinkConstraint(c.constraint);
    EXPECT_EQ(diagram->AcceptAnchor(line->SourceLinkPoint(), anchor), c.source) << int(c.constraint);
    EXPECT_EQ(diagram->AcceptAnchor(line->TargetLinkPoint(), anchor), c.target) << int(c.constraint);
  }
  // The last case left the anchor at lcNone, which refuses both ends. Asking without a moving
  // point is accepted even so.
  EXPECT_TRUE(diagram->AcceptAnchor(nullptr, anchor));
  // The handler receives the built-in verdict in `accept` and may overturn it: lcNone gives false,
  // which is inverted to true.
  diagram->OnAcceptAnchor = [](TqmDiagram*, TLinkPoint*, TLinkPoint*, bool& accept) { accept = !accept; };
  EXPECT_TRUE(diagram->AcceptAnchor(line->SourceLinkPoint(), anchor));
}

TEST_F(DiagramListTest, PageSizeIgnoresNegative) {
  diagram->SetPageWidth(-1);
  EXPECT_FLOAT_EQ(diagram->PageWidth(), 8.5f);
  diagram->SetPageWidth(4);
  EXPECT_FLOAT_EQ(diagram->PageWidth(), 4.0f);
}

TEST_F(DiagramListTest, ClearAndDestroyFreeItems) {
  AddBlock();
  AddLine();
  EXPECT_EQ(diagram->LinkCount(), 1);
  diagram->Clear(true);
  EXPECT_EQ(diagram->DControlCount(), 0);
  EXPECT_EQ(diagram->LinkCount(), 0);
  EXPECT_EQ(form.ComponentCount(), 1);  // the diagram itself
  AddBlock();
  // Destroying the diagram also frees the block just added, so the form ends up empty. The
  // fixture's pointer is then cleared because its object no longer exists.
  form.DestroyComponent(diagram);
  diagram = nullptr;
  EXPECT_EQ(form.ComponentCount(), 0);
}

}  // namespace
}  // namespace plenor
