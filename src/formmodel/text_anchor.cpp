#include "formmodel/text_anchor.h"

#include <algorithm>

#include "canvas/diagram.h"
#include "canvas/diagram_utils.h"
#include "formmodel/crop_box.h"
#include "formmodel/form_utilities.h"
#include "formmodel/text_layer.h"
#include "formmodel/text_lines.h"
#include "platform/colors/colors.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

const TIdentTable& AnchorTypeIdents() {
  static const TIdentTable idents = TIdentTable::Enumeration({"acLeft", "acTop", "acRight", "acBottom"});
  return idents;
}

const TClassInfo& TPlDgmAnchor::StaticClassInfo() {
  using B = TPlDgmAnchor;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<B>("TPlDgmAnchor", &TPlDgmParagraph::StaticClassInfo())
          .Strings("ChildControls", &B::ChildControls, &B::SetChildControls)
          .WideString("TextToTrack", &B::TextToTrack, &B::SetTextToTrack)
          .Set(
              "CtrlAnchors", AnchorTypeIdents(), [](const B& b) { return int64_t(b.CtrlAnchors()); },
              [](B& b, int64_t v) { b.SetCtrlAnchors(TAnchorTypes(v)); }, "TAnchorTypes")
          .Bool("HideWhenNotFound", &B::HideWhenNotFound, &B::SetHideWhenNotFound)
          .Build();
  return *info;
}

TPlDgmAnchor::TPlDgmAnchor() { ApplyFieldLook(*this, clGreen); }

void TPlDgmAnchor::SetTextToTrack(const std::u16string& value) {
  textToTrack_ = value;
  SetText(value);
  Invalidate();
}

void TPlDgmAnchor::AddChild(TDiagramControl* block) {
  if (!block) return;
  const std::string id = IntToStr(block->ID());
  if (std::find(childControls_.begin(), childControls_.end(), id) != childControls_.end()) return;
  childControls_.push_back(id);
  block->AnchorID = ID();
}

void TPlDgmAnchor::RemoveChild(TDiagramControl* block) {
  if (!block) return;
  const auto it = std::find(childControls_.begin(), childControls_.end(), IntToStr(block->ID()));
  if (it == childControls_.end()) return;
  childControls_.erase(it);
  block->AnchorID = 0;
}

void TPlDgmAnchor::ReleaseChildren() {
  TqmDiagram* canvas = Partner ? Partner->Diagram() : nullptr;
  if (!canvas) return;
  for (const std::string& id : childControls_) {
    if (TDiagramControl* child = canvas->FindDControlByID(StrToIntDef(id, 0))) child->AnchorID = 0;
  }
  childControls_.clear();
}

bool TPlDgmAnchor::IsOnTextLayer() const {
  return dynamic_cast<TPlDgmCropBox*>(Partner) && dynamic_cast<TPlDiagTextLayer*>(Partner->Diagram());
}

TPoint TPlDgmAnchor::FindTrackedText() const {
  if (!IsOnTextLayer()) return {0, 0};
  const std::u16string wanted = WideUpperCase(textToTrack_);
  if (wanted.empty()) return {0, 0};
  const auto* layer = static_cast<const TPlDiagTextLayer*>(Partner->Diagram());
  const TWideStringList& lines = layer->Lines();
  for (int l = 0; l < lines.Count(); ++l) {
    const size_t at = WideUpperCase(lines[l]).find(wanted);
    if (at != std::u16string::npos) return {CharIndexToCell(lines[l], int(at) + 1, layer->LanguageType()), l + 1};
  }
  return {0, 0};
}

TPoint TPlDgmAnchor::TrackText() {
  if (!Partner || !Partner->Diagram()) return {0, 0};
  if (!IsOnTextLayer()) throw Exception("The Diagram is not defined or not of type TPlDgmTextLayer");
  auto* box = static_cast<TPlDgmCropBox*>(Partner);
  auto* layer = static_cast<TPlDiagTextLayer*>(box->Diagram());
  const TDoublePoint designed = layer->PixelsToUnitsPoint({box->Left(), box->Top()});
  const TPoint found = FindTrackedText();
  for (const std::string& id : childControls_) {
    auto* child = dynamic_cast<TCustomDiagramBlock*>(layer->FindDControlByID(StrToIntDef(id, 0)));
    if (!child) continue;
    child->SavedBounds = child->BoundsRect();
    TDoubleRect r = layer->PixelsToUnitsRect(child->BoundsRect());
    if (found.x > 0 && found.y > 0) {
      const int dx = found.x - Rnd(designed.X);
      const int dy = found.y - Rnd(designed.Y);
      if (ctrlAnchors_ & AnchorBit(acLeft)) r.Left += dx;
      if (ctrlAnchors_ & AnchorBit(acTop)) r.Top += dy;
      if (ctrlAnchors_ & AnchorBit(acRight)) r.Right += dx;
      if (ctrlAnchors_ & AnchorBit(acBottom)) r.Bottom += dy;
      child->SetBoundsRect(layer->UnitsToPixelsRect(r));
    } else if (hideWhenNotFound_ && child->Partner) {
      child->Partner->SetVisible(false);
    }
  }
  // The anchor's own box stays where it was designed.
  box->SetLeft(layer->UnitsToPixels(layer->TopRuler, designed.X));
  box->SetTop(layer->UnitsToPixels(layer->LeftRuler, designed.Y));
  return found;
}

void TPlDgmAnchor::RestoreChildren() {
  TqmDiagram* canvas = Partner ? Partner->Diagram() : nullptr;
  if (!canvas) return;
  for (const std::string& id : childControls_) {
    TDiagramControl* child = canvas->FindDControlByID(StrToIntDef(id, 0));
    if (!child) continue;
    if (child->Partner) child->Partner->SetVisible(true);
    auto* block = dynamic_cast<TCustomDiagramBlock*>(child);
    if (block && block->SavedBounds.right >= 0) {
      block->SetBoundsRect(block->SavedBounds);
      block->SavedBounds = {-1, -1, -1, -1};
    }
  }
}

TPlDgmAnchor* FindLinkedAnchor(const TqmDiagram& designer, const TDiagramControl* block) {
  if (!block || block->AnchorID <= 0) return nullptr;
  return dynamic_cast<TPlDgmAnchor*>(FindBlockByID(designer, block->AnchorID));
}

void UnlinkBlock(const TqmDiagram& designer, TDiagramControl* block) {
  if (!block || !block->Partner) return;
  if (auto* anchor = dynamic_cast<TPlDgmAnchor*>(block->Partner)) {
    anchor->ReleaseChildren();
  } else if (TPlDgmAnchor* linked = FindLinkedAnchor(designer, block)) {
    linked->RemoveChild(block);
  }
}

}  // namespace plenor
