#pragma once
// The plain blocks of a form's design layer: the text block, the special
// fields (a field filled from a fixed place of the captured page, and the
// form key that identifies the form to the spooler), the shape and the
// image.
//
// Each is a canvas block that adds a few fields and constructor defaults;
// painting, text layout, editing and streaming are the block's own. Their
// property tables declare no default value, so every stored property is
// written; the storage rules of the item and block bases (Angle only when
// not 0, Font only without DiagramFont, ShowHint only without
// ParentShowHint, the cell-0 views never) still hold.
//
// A special field keeps three text cells: 0 the current value, 1 the value
// of the previous page (break detection), 2 the default value. Its Tag is
// the special-field kind (9000 and above; below 9000 it counts as plain
// text).
//
// Errors: TPlDgmImage::Assign from anything but an image block raises
// "Incompatible Object" and changes nothing.

#include <string>

#include "canvas/diagram_block.h"

namespace plenor {

// The text block: left aligned, text clipped to the outline.
class TPlDgmParagraph : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
 public:
  TPlDgmParagraph();

  // Stored with the form; nothing in the form model reads it.
  bool Editable() const { return editable_; }
  void SetEditable(bool value) { editable_ = value; }

 private:
  bool editable_ = false;
};

// The look of a field-like block (the special fields, the anchor): white,
// shadowed, outlined in the shadow's colour, centred both ways, text in
// textColor and clipped, never turned nor copied to the clipboard.
void ApplyFieldLook(TCustomDiagramBlock& block, TColor textColor);

// The common base of the special fields: white, shadowed, centred both
// ways, maroon text, never turned nor copied to the clipboard.
class TPlDgmCustomSpecialField : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
 public:
  TPlDgmCustomSpecialField();

  // A change of the value between pages starts a new print job.
  bool BreakPrintJob() const { return breakPrintJob_; }
  void SetBreakPrintJob(bool value) { breakPrintJob_ = value; }
  // An empty value is no change for break detection.
  bool IgnoreEmpty() const { return ignoreEmpty_; }
  void SetIgnoreEmpty(bool value) { ignoreEmpty_ = value; }
  // Stored with the form; nothing in the form model reads it.
  const std::u16string& XRef() const { return xRef_; }
  void SetXRef(const std::u16string& value) { xRef_ = value; }
  // Not streamed: set by the special-field styling for the printer-profile
  // and printer-copies kinds.
  bool PrinterBreak = false;

 private:
  bool breakPrintJob_ = false;
  bool ignoreEmpty_ = true;
  std::u16string xRef_;
};

class TPlDgmSpecialField : public TPlDgmCustomSpecialField {
  PLENOR_CLASS_INFO
 public:
  TPlDgmSpecialField();
};

// The field whose captured text names the form. It streams no break
// settings.
class TPlDgmFormKey : public TPlDgmCustomSpecialField {
  PLENOR_CLASS_INFO
 public:
  TPlDgmFormKey() = default;

  // Further keys of the form, separated by ";".
  const std::u16string& SecondaryKey() const { return secondaryKey_; }
  void SetSecondaryKey(const std::u16string& value) { secondaryKey_ = value; }

 private:
  std::u16string secondaryKey_;
};

// The shape block: a rectangle unless changed.
class TPlDgmShape : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
 public:
  TPlDgmShape();
};

// The image block: a picture without an outline.
class TPlDgmImage : public TCustomDiagramBlock {
  PLENOR_CLASS_INFO
 public:
  TPlDgmImage();

  // From another image block: DefaultImageName only.
  void Assign(const TPersistent& source) override;
  // Records the name, then loads the file when it exists (a missing file
  // leaves the picture as it was).
  void LoadPicture(const std::u16string& fileName) override;
  // The stored rule of Picture: only a picture holding a graphic that is
  // not empty is written.
  virtual bool IsPictureStored() const;

  // The file last loaded through LoadPicture; never streamed.
  const std::string& LoadedFileName() const { return loadedFileName_; }
  // Used when a merged value names no existing image.
  const std::string& DefaultImageName() const { return defaultImageName_; }
  void SetDefaultImageName(const std::string& value) { defaultImageName_ = value; }
  // Stored with the form; nothing in the form model reads them.
  int SpecialFlags() const { return specialFlags_; }
  void SetSpecialFlags(int value) { specialFlags_ = value; }
  bool Persistant() const { return persistant_; }
  void SetPersistant(bool value) { persistant_ = value; }
  bool Editable() const { return editable_; }
  void SetEditable(bool value) { editable_ = value; }
  // The print run deletes LoadedFileName after the job.
  bool DeleteAfterPrint() const { return deleteAfterPrint_; }
  void SetDeleteAfterPrint(bool value) { deleteAfterPrint_ = value; }

 private:
  std::string loadedFileName_;
  std::string defaultImageName_;
  int specialFlags_ = 0;
  bool persistant_ = true;
  bool deleteAfterPrint_ = false;
  bool editable_ = false;
};

}  // namespace plenor
