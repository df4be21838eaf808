#pragma once
// The anchor block: a text block of the design layer that names a text to
// look for on the captured page. Its partner is a crop box on the text
// layer at the place where the text was designed; when the print run shows
// a page, the anchor finds the text and moves the crop boxes of its child
// blocks by the distance between the designed and the found place, so the
// fields follow data that moves down or across the page.
//
// Children are listed by ID, which a child's design block and its crop box
// share. Tracking keeps each moved crop box's designed rectangle in its
// SavedBounds; RestoreChildren puts it back before the next page.
// TrackText raises "The Diagram is not defined or not of type
// TPlDgmTextLayer" when the partner is not a crop box on a text layer.

#include <cstdint>
#include <string>
#include <vector>

#include "formmodel/form_blocks.h"

namespace plenor {

class TqmDiagram;

enum TAnchorType { acLeft, acTop, acRight, acBottom };
// Bit i = element i, one byte.
using TAnchorTypes = uint8_t;
constexpr TAnchorTypes AnchorBit(TAnchorType a) { return TAnchorTypes(1u << a); }
const TIdentTable& AnchorTypeIdents();

class TPlDgmAnchor : public TPlDgmParagraph {
  PLENOR_CLASS_INFO
 public:
  TPlDgmAnchor();

  // Also shown in text cell 0, so the block says what it tracks.
  const std::u16string& TextToTrack() const { return textToTrack_; }
  void SetTextToTrack(const std::u16string& value);
  // IDs of the child blocks, one decimal number per line.
  const std::vector<std::string>& ChildControls() const { return childControls_; }
  void SetChildControls(const std::vector<std::string>& value) { childControls_ = value; }
  TAnchorTypes CtrlAnchors() const { return ctrlAnchors_; }
  void SetCtrlAnchors(TAnchorTypes value) { ctrlAnchors_ = TAnchorTypes(value & 0x0F); }
  bool HideWhenNotFound() const { return hideWhenNotFound_; }
  void SetHideWhenNotFound(bool value) { hideWhenNotFound_ = value; }

  // Lists the block once and links it to this anchor.
  void AddChild(TDiagramControl* block);
  // Unlists the block and unlinks it.
  void RemoveChild(TDiagramControl* block);
  // Unlinks every child on the partner's canvas, then empties the list.
  void ReleaseChildren();
  // The partner is a crop box on a text layer.
  bool IsOnTextLayer() const;
  // (column, line) of the first line of the shown page that holds the text
  // (letter case ignored); (0, 0) when none does.
  TPoint FindTrackedText() const;
  // Moves the children's crop boxes to follow the found text (hides their
  // design blocks when it is not found and HideWhenNotFound is set).
  TPoint TrackText();
  // Every child back at its designed rectangle, its design block shown.
  void RestoreChildren();

 private:
  std::u16string textToTrack_;
  std::vector<std::string> childControls_;
  TAnchorTypes ctrlAnchors_ = AnchorBit(acLeft) | AnchorBit(acTop);
  bool hideWhenNotFound_ = false;
};

// The anchor the block belongs to (by its AnchorID), or nullptr.
TPlDgmAnchor* FindLinkedAnchor(const TqmDiagram& designer, const TDiagramControl* block);
// Takes the block out of its anchor; an anchor's partner releases every
// child of the anchor.
void UnlinkBlock(const TqmDiagram& designer, TDiagramControl* block);

}  // namespace plenor
