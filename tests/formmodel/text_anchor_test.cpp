// Anchor blocks: children listed once, the tracked text found on the page
// shown, the children's crop boxes moved per anchored side and put back
// before the next page, design blocks hidden while their text is missing.

#include "formmodel/text_anchor.h"

#include <gtest/gtest.h>

#include "canvas/diagram.h"
#include "canvas/diagram_registry.h"
#include "form_block_stream.h"
#include "formmodel/crop_box.h"
#include "formmodel/text_layer.h"
#include "platform/codepage/codepage.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

class TextAnchorTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    RegisterDControl(&TPlDgmCropBox::StaticClassInfo(), "", "Crop Box", "Plenor");
    RegisterDControl(&TPlDgmAnchor::StaticClassInfo());
    designer = form.CreateComponent<TqmDiagram>();
    layer = form.CreateComponent<TPlDiagTextLayer>();
    anchor = designer->CreateDControl<TPlDgmAnchor>();
    designer->AddDControl(anchor);
    anchor->SetTextToTrack(u"total");
    anchorBox = AddBox(anchor, 10, 5, 10, 1);
  }

  // Page 1 shows "TOTAL DUE" at column 40 of line 12; page 2 lacks it.
  void LoadPages() {
    std::string text;
    for (int l = 1; l <= 11; ++l) text += "line " + std::to_string(l) + "\r\n";
    text += std::string(39, ' ') + "TOTAL DUE 12.00\r\n\f";
    text += "no sum here\r\n";
    home.write("capture.txt", text);
    layer->LoadTextFile(AnsiToWide((home.path() / "capture.txt").string()));
    layer->GotoPage(1);
  }

  // A crop box whose left edge is `column` and top edge `line` (1-based),
  // paired with a design block of the same ID.
  TPlDgmCropBox* AddBox(TDiagramControl* partner, int column, int line, int width, int height) {
    auto* box = layer->CreateDControl<TPlDgmCropBox>();
    layer->AddDControl(box);
    box->SetID(partner->ID());
    box->SetBoundsRect(Cells(column, line, column + width, line + height));
    box->Partner = partner;
    partner->Partner = box;
    return box;
  }
  TRect Cells(int left, int top, int right, int bottom) const {
    return layer->UnitsToPixelsRect({double(left), double(top), double(right), double(bottom)});
  }
  TPlDgmCropBox* AddChild() {
    auto* block = designer->CreateDControl<TPlDgmParagraph>();
    designer->AddDControl(block);
    auto* box = AddBox(block, 12, 6, 40, 10);
    anchor->AddChild(block);
    return box;
  }

  TComponent form;
  TqmDiagram* designer = nullptr;
  TPlDiagTextLayer* layer = nullptr;
  TPlDgmAnchor* anchor = nullptr;
  TPlDgmCropBox* anchorBox = nullptr;
};

TEST_F(TextAnchorTest, NewAnchorShowsWhatItTracks) {
  TPlDgmAnchor fresh;
  EXPECT_EQ(fresh.CtrlAnchors(), AnchorBit(acLeft) | AnchorBit(acTop));
  EXPECT_FALSE(fresh.HideWhenNotFound());
  EXPECT_EQ(fresh.Font().Color(), clGreen);
  EXPECT_TRUE(fresh.Restrictions() & RestrictionBit(crNoClipboard));
  fresh.SetTextToTrack(u"Invoice");
  EXPECT_EQ(fresh.TextCells().Items(0)->Text(), u"Invoice");
}

TEST_F(TextAnchorTest, ChildrenAreListedOnceAndReleased) {
  TPlDgmCropBox* box = AddChild();
  TDiagramControl* child = box->Partner;
  anchor->AddChild(child);
  ASSERT_EQ(anchor->ChildControls().size(), 1u);
  EXPECT_EQ(child->AnchorID, anchor->ID());
  EXPECT_EQ(FindLinkedAnchor(*designer, child), anchor);
  UnlinkBlock(*designer, child);
  EXPECT_TRUE(anchor->ChildControls().empty());
  EXPECT_EQ(child->AnchorID, 0);
  EXPECT_EQ(FindLinkedAnchor(*designer, child), nullptr);
  anchor->AddChild(child);
  box->AnchorID = anchor->ID();
  UnlinkBlock(*designer, anchorBox);  // the anchor's crop box releases every child
  EXPECT_TRUE(anchor->ChildControls().empty());
  EXPECT_EQ(box->AnchorID, 0);
}

// The crop box at column 10, line 5 and the text at column 40, line 12:
// DX = 30, DY = 7, applied to the anchored sides only.
TEST_F(TextAnchorTest, ChildrenFollowTheFoundTextOnTheirAnchoredSides) {
  LoadPages();
  TPlDgmCropBox* box = AddChild();
  const TRect designed = box->BoundsRect();
  EXPECT_EQ(anchor->FindTrackedText(), (TPoint{40, 12}));
  struct Case {
    TAnchorTypes sides;
    TRect expected;
  } cases[] = {
      {TAnchorTypes(AnchorBit(acLeft) | AnchorBit(acTop) | AnchorBit(acRight) | AnchorBit(acBottom)),
       Cells(42, 13, 82, 23)},
      {TAnchorTypes(AnchorBit(acLeft) | AnchorBit(acTop)), Cells(42, 13, 52, 16)},  // 30 x 7 smaller
      {AnchorBit(acTop), Cells(12, 13, 52, 16)},
  };
  for (const Case& c : cases) {
    anchor->SetCtrlAnchors(c.sides);
    EXPECT_EQ(anchor->TrackText(), (TPoint{40, 12}));
    EXPECT_EQ(box->BoundsRect(), c.expected) << int(c.sides);
    EXPECT_EQ(box->SavedBounds, designed);
    EXPECT_EQ(anchorBox->BoundsRect(), Cells(10, 5, 20, 6));  // the anchor's own box stays
    anchor->RestoreChildren();
    EXPECT_EQ(box->BoundsRect(), designed);
    EXPECT_EQ(box->SavedBounds, (TRect{-1, -1, -1, -1}));
  }
}

TEST_F(TextAnchorTest, MissingTextHidesTheChildrenForThatPageOnly) {
  LoadPages();
  TPlDgmCropBox* box = AddChild();
  const TRect designed = box->BoundsRect();
  anchor->SetHideWhenNotFound(true);
  layer->GotoPage(2);
  EXPECT_EQ(anchor->TrackText(), (TPoint{0, 0}));
  EXPECT_EQ(box->BoundsRect(), designed);
  EXPECT_FALSE(box->Partner->Visible());
  anchor->RestoreChildren();
  EXPECT_TRUE(box->Partner->Visible());
  layer->GotoPage(1);
  anchor->TrackText();
  EXPECT_TRUE(box->Partner->Visible());
  EXPECT_NE(box->BoundsRect(), designed);
}

TEST_F(TextAnchorTest, TrackingOutsideATextLayerIsRefused) {
  TqmDiagram* plain = form.CreateComponent<TqmDiagram>();
  auto* other = plain->CreateDControl<TPlDgmCropBox>();
  plain->AddDControl(other);
  anchor->Partner = other;
  try {
    anchor->TrackText();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The Diagram is not defined or not of type TPlDgmTextLayer");
  }
  EXPECT_EQ(anchor->FindTrackedText(), (TPoint{0, 0}));
  anchor->Partner = nullptr;
  EXPECT_EQ(anchor->TrackText(), (TPoint{0, 0}));  // no partner: nothing to do
}

TEST_F(TextAnchorTest, SettingsTravelWithTheFormButNotTheRunTimeLinks) {
  TPlDgmCropBox* box = AddChild();
  anchor->SetCtrlAnchors(AnchorBit(acRight) | AnchorBit(acBottom));
  anchor->SetHideWhenNotFound(true);
  const std::string text = test::FirstItemText(*designer);
  EXPECT_NE(text.find("CtrlAnchors = [acRight, acBottom]"), std::string::npos) << text;
  RegisterDControl(&TPlDgmParagraph::StaticClassInfo());
  TComponent otherForm;
  TqmDiagram* copy = otherForm.CreateComponent<TqmDiagram>();
  test::LoadDiagram(*copy, test::SaveDiagram(*designer));
  auto* read = dynamic_cast<TPlDgmAnchor*>(copy->DControls(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->TextToTrack(), u"total");
  EXPECT_EQ(read->ChildControls(), (std::vector<std::string>{std::to_string(box->ID())}));
  EXPECT_EQ(read->CtrlAnchors(), AnchorBit(acRight) | AnchorBit(acBottom));
  EXPECT_TRUE(read->HideWhenNotFound());
  EXPECT_EQ(copy->DControls(1)->AnchorID, 0);
}

}  // namespace
}  // namespace plenor
