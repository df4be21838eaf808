// The merge of the shown text page into the form: anchors move their
// children to their tracked text, and every text-layer object hands the
// text under it to its design block.

#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/text_anchor.h"
#include "formmodel/text_layer.h"
#include "printrun/main_form.h"

namespace plenor {
namespace {

constexpr int kFirstSpecialKind = 9000;

}  // namespace

void TMainForm::UpdatePage(int mode, std::string* request) {
  if (request) request->clear();
  if (mode != 0 && mode != 2) return;
  DgrmDesignLayer->GetFormProperties();  // a form without it raises here
  if (mode == 2) RunAnchors(false);
  TqmDiagram& text = *DgrmTextLayer;
  for (int i = 0; i < text.DControlCount(); ++i) MergeTextObject(*text.DControls(i));
}

void TMainForm::MergeTextObject(TDiagramControl& object) {
  TDiagramControl* partner = object.Partner;
  if (partner == nullptr) return;
  // An image shows only what this page names.
  if (auto* image = dynamic_cast<TPlDgmImage*>(partner)) image->Picture().ResetDefinedProperties();
  const std::u16string value = DgrmTextLayer->GetBlockText(&object);
  if (dynamic_cast<TPlDgmAnchor*>(partner) == nullptr) SetBlockValue(partner, value);
}

void TMainForm::RunAnchors(bool restore) {
  TqmDiagram& design = *DgrmDesignLayer;
  for (int i = 0; i < design.DControlCount(); ++i) {
    auto* anchor = dynamic_cast<TPlDgmAnchor*>(design.DControls(i));
    if (anchor == nullptr) continue;
    if (restore) {
      anchor->RestoreChildren();
    } else {
      anchor->TrackText();
    }
  }
}

void TMainForm::CollectFieldBlocks() {
  FFieldBlocks.clear();
  TqmDiagram& text = *DgrmTextLayer;
  for (int i = 0; i < text.DControlCount(); ++i) {
    auto* box = dynamic_cast<TPlDgmCropBox*>(text.DControls(i));
    if (box == nullptr || !box->TrackValue() || box->Partner == nullptr) continue;
    if (box->Partner->Tag() < kFirstSpecialKind) FFieldBlocks.push_back(box->Partner);
  }
}

void TMainForm::CollectDeleteAfterPrintImages() {
  TqmDiagram& design = *DgrmDesignLayer;
  for (int i = 0; i < design.DControlCount(); ++i) {
    auto* image = dynamic_cast<TPlDgmImage*>(design.DControls(i));
    if (image == nullptr || !image->DeleteAfterPrint()) continue;
    const std::string file = ResolveImageFileName(image->LoadedFileName(), {});
    if (!file.empty() && FDeleteAfterPrint.IndexOf(file) < 0) FDeleteAfterPrint.Add(file);
  }
}

}  // namespace plenor
