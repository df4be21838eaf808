// The merge of the shown text page into the form: anchors move their
// children to their tracked text, every text-layer object hands the text
// under it to its design block, the form's page-process script runs and a
// page may get a background picture. After the merge the page's texts and
// field values become shared script variables, and the unlinked blocks
// evaluate their text templates.

#include <exception>

#include "canvas/diagram_block.h"
#include "canvas/diagram_utils.h"
#include "canvas/text_cells.h"
#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/text_anchor.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "platform/classes/graphic.h"
#include "platform/codepage/codepage.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"

namespace plenor {
namespace {

// Carries one shown text page into the design layer along each text object's Partner link, and
// records what has to be undone afterwards. UpdatePage drives the merge, and its mode decides how
// much of it runs. GetScriptOverrideText lets shared variables replace text both in the merge and
// in the block templates. CollectFieldBlocks must run before SetPageScriptVariables and
// ClearPageScriptVariables, which walk its list. RestoreBlockTexts must follow UpdateBlockTexts
// while the blocks still exist, since the records hold pointers they do not own.
constexpr int kFirstSpecialKind = 9000;
constexpr const char* kBackgroundBlock = "_background_";

bool IsSpecialField(const TDiagramControl* control) {
  return dynamic_cast<const TPlDgmCustomSpecialField*>(control) != nullptr;
}

// The page-process script's file: as named, else the file part of the
// name in the scripts folder, found without regard to case.
std::string PageScriptFile(const std::string& name) {
  const std::string named = NormalizeWindowsPath(name);
  if (FileExists(named)) return named;
  const std::string folder = IncludeTrailingPathDelimiter(EssentialPaths().ScriptPath);
  return FindFileNoCase(folder, ExtractFileName(named));
}

// A shared variable's value, when the store holds it.
bool SharedValue(const std::string& name, std::string& value) {
  // Presence is reported apart from content: a variable that exists but is empty returns true, so
  // an override can blank a block. On a miss the caller's value stays as it was.
  TVariableList& store = TPlenorBasic::SharedVariables();
  const int i = store.IndexOf(name);
  if (i < 0) return false;
  value = store.Item(i).value.AsText();
  return true;
}

// Turns the two characters backslash and "n" into CR LF, so a one-line variable can carry several
// lines. A backslash before anything else, or at the very end, is copied as it is.
std::string ReplaceNewLineMarks(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      result += "\r\n";
      ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

void TMainForm::UpdatePage(int mode, std::string* request) {
  // Cleared before any early return, so the caller cannot take an earlier page's request for this
  // one's.
  if (request) request->clear();
  if (mode < 0 || mode > 2) return;
  DgrmDesignLayer->GetFormProperties();  // a form without it raises here
  TqmDiagram& text = *DgrmTextLayer;
  if (mode == 1) {
    for (int i = 0; i < text.SelectedCount(); ++i) {
      TDiagramControl* object = text.Selecteds(i);
      if (dynamic_cast<TPlDgmAnchor*>(object) == nullptr) MergeTextObject(*object);
    }
    return;
  }
  // The anchors must move their children first, because MergeTextObject takes the text from under
  // each object where it then stands.
  if (mode == 2) RunAnchors(false);
  for (int i = 0; i < text.DControlCount(); ++i) MergeTextObject(*text.DControls(i));
  if (mode != 2) return;
  // The script runs after the merge, so it works on a form that already holds this page's values.
  // The background comes last because the script may set the variable that names the picture.
  RunPageProcessScript(request);
  ShowPageBackground();
}

void TMainForm::RunPageProcessScript(std::string* request) {
  const std::string script = Trim(DgrmDesignLayer->GetFormProperties().GetValue("PageProcessScript").AsString());
  if (script.empty()) return;
  TPlenorBasic& engine = *FPageEngine;
  engine.SetScriptFile(PageScriptFile(script));
  // The four variables are reset before each run; otherwise a cancel or a form request set on one
  // page would be read again on the next.
  engine.SetVariable("_CancelPrint", TScriptValue(0));
  engine.SetVariable("_LoadForm", TScriptValue(std::string()));
  engine.SetVariable("_LoadPrinterName", TScriptValue(std::string()));
  engine.SetVariable("_LoadPrinterCopies", TScriptValue(0));
  engine.Run(0);
  double cancel = 0;
  // Only a value that reads as the number 1 cancels. The request then stays empty, as UpdatePage
  // left it.
  if (engine.GetVariable("_CancelPrint").TryAsFloat(cancel) && cancel == 1) {
    CancelPrinting(TPrintOutcome::CancelledByScript);
    return;
  }
  if (request == nullptr) return;
  // Copies that are not a number count as 0. A script asking for form "B.FOM" on "Laser" with 2
  // copies gives "B.FOM,Laser,2"; one that sets nothing gives ",,0".
  const int copies = StrToIntDef(Trim(engine.GetVariable("_LoadPrinterCopies").AsText()), 0);
  *request = engine.GetVariable("_LoadForm").AsText() + "," + engine.GetVariable("_LoadPrinterName").AsText() + "," +
             std::to_string(copies);
}

void TMainForm::ShowPageBackground() {
  TPlDiagDesigner& design = *DgrmDesignLayer;
  auto* block = dynamic_cast<TPlDgmImage*>(FindBlockByName(design, kBackgroundBlock));
  // The previous page's picture is not this page's.
  if (backgroundShown_ && block != nullptr) {
    // A saved picture means the block was there before this picture was loaded, so its content is
    // put back. Without one the block was made here, and it is emptied but stays in the form for
    // later pages.
    if (backgroundBefore_) {
      block->Picture().Assign(*backgroundBefore_);
    } else {
      block->Picture().ResetDefinedProperties();
    }
  }
  // Dropped even when the block is gone, so an old copy cannot be put into a block that gets the
  // name later.
  backgroundShown_ = false;
  backgroundBefore_.reset();
  // The variable is indexed by the text page: page 3 reads "background[3]". Without a name the
  // block stays as just restored.
  const std::string name =
      Trim(FPageEngine->GetVariable(Format("background[%d]", {DgrmTextLayer->CurrentPage()})).AsText());
  if (name.empty()) return;
  const std::string file = ResolveImageFileName(name, {});
  if (file.empty()) return;
  if (block == nullptr) {
    if (FindBlockByName(design, kBackgroundBlock) != nullptr) return;  // a block of another kind has the name
    block = design.CreateDControl<TPlDgmImage>();
    design.AddDControl(block);
    // Behind all other blocks, since it covers the whole page and would hide them otherwise.
    design.SendToBack(block);
    block->SetName(kBackgroundBlock);
    // The page size in inches times the screen resolution: 8.5 x 11 at 96 dpi gives 816 x 1056.
    block->SetBoundsRect(TRect{0, 0, Rnd(double(design.PageWidth()) * design.ScreenDPI()),
                               Rnd(double(design.PageHeight()) * design.ScreenDPI())});
  } else {
    // The copy must be taken before LoadPicture replaces the content; the next page restores from
    // it.
    backgroundBefore_ = std::make_unique<TPicture>();
    backgroundBefore_->Assign(block->Picture());
  }
  block->LoadPicture(AnsiToWide(file));
  backgroundShown_ = true;
}

void TMainForm::MergeTextObject(TDiagramControl& object) {
  TDiagramControl* partner = object.Partner;
  // An object without a design block has nowhere to put its text.
  if (partner == nullptr) return;
  // An image shows only what this page names.
  if (auto* image = dynamic_cast<TPlDgmImage*>(partner)) image->Picture().ResetDefinedProperties();
  const std::u16string value = GetScriptOverrideText(*partner, DgrmTextLayer->GetBlockText(&object));
  // An anchor's part in the merge is moving its children, so it is given no value.
  if (dynamic_cast<TPlDgmAnchor*>(partner) == nullptr) SetBlockValue(partner, value);
}

std::u16string TMainForm::GetScriptOverrideText(TDiagramControl& block, const std::u16string& text) {
  // Overrides belong to runs that a control file steers.
  if (FControlFileName.empty()) return text;
  std::string value;
  // The name without a page wins over the one with it: for block "Total" on page 2, "_Total" is
  // tried before "_Total[2]". Only the paged value has its new-line marks replaced.
  if (SharedValue("_" + block.Name(), value)) return AnsiToWide(value);
  if (SharedValue(Format("_%s[%d]", {block.Name(), DgrmTextLayer->CurrentPage()}), value))
    return AnsiToWide(ReplaceNewLineMarks(value));
  return text;
}

// With restore false the children are moved to the tracked text, and with true they are put back.
// The anchors are taken from the design layer, although the rest of the merge walks the text
// layer.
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

// Gathers the design blocks whose values are published per page. The pointers are borrowed, so the
// list must be collected again once the form's blocks have been replaced.
void TMainForm::CollectFieldBlocks() {
  FFieldBlocks.clear();
  TqmDiagram& text = *DgrmTextLayer;
  for (int i = 0; i < text.DControlCount(); ++i) {
    auto* box = dynamic_cast<TPlDgmCropBox*>(text.DControls(i));
    if (box == nullptr || !box->TrackValue() || box->Partner == nullptr) continue;
    // A partner tagged 8999 is taken, one tagged 9000 is not.
    if (box->Partner->Tag() < kFirstSpecialKind) FFieldBlocks.push_back(box->Partner);
  }
}

void TMainForm::CollectDeleteAfterPrintImages() {
  TqmDiagram& design = *DgrmDesignLayer;
  for (int i = 0; i < design.DControlCount(); ++i) {
    auto* image = dynamic_cast<TPlDgmImage*>(design.DControls(i));
    if (image == nullptr || !image->DeleteAfterPrint()) continue;
    const std::string file = ResolveImageFileName(image->LoadedFileName(), {});
    // A file shown by several blocks is listed once, and a name that does not resolve is skipped.
    // The list is only added to here, so files gathered from an earlier form remain.
    if (!file.empty() && FDeleteAfterPrint.IndexOf(file) < 0) FDeleteAfterPrint.Add(file);
  }
}

void TMainForm::SetPageScriptVariables(int page) {
  const TWideStringList& lines = DgrmTextLayer->Lines();
  std::u16string pageText;
  for (int i = 0; i < lines.Count(); ++i) {
    // CR LF goes between the lines, not after the last one.
    if (i > 0) pageText += u"\r\n";
    pageText += lines[i];
  }
  TPlenorBasic::SetSharedVariable(Format("_TextPage[%d]", {page}), TScriptValue(WideToAnsi(pageText)));
  for (TDiagramControl* block : FFieldBlocks)
    TPlenorBasic::SetSharedVariable(Format("_%s[%d]", {block->Name(), page}),
                                    TScriptValue(WideToAnsi(GetBlockValue(block))));
  TqmDiagram& design = *DgrmDesignLayer;
  // Special fields are found by type on each call instead of through FFieldBlocks.
  for (int i = 0; i < design.DControlCount(); ++i) {
    TDiagramControl* field = design.DControls(i);
    if (!IsSpecialField(field)) continue;
    TPlenorBasic::SetSharedVariable(Format("_%s[%d]", {field->Name(), page}),
                                    TScriptValue(WideToAnsi(GetBlockValue(field))));
  }
}

void TMainForm::ClearPageScriptVariables() {
  // Both ends count: a job of pages 2 to 4 clears 2, 3 and 4. This must run before FJobInfo or
  // FFieldBlocks changes to the next job. GetScriptOverrideText looks up these same paged names,
  // so values left behind could act as overrides on a later job's page of the same number.
  for (int page = FJobInfo.FirstPage; page <= FJobInfo.LastPage; ++page) {
    TPlenorBasic::DeleteSharedVariable(Format("_TextPage[%d]", {page}));
    for (TDiagramControl* block : FFieldBlocks)
      TPlenorBasic::DeleteSharedVariable(Format("_%s[%d]", {block->Name(), page}));
  }
}

// Replaces each name between two bars by its value and copies the text around it. With the date
// marks set aside, "Page |pageno|" on text page 5 of a job starting at page 3 becomes "Page 3".
// Inserted values are not scanned again, so a bar inside one stays.
std::u16string TMainForm::ExpandBlockTemplate(const std::u16string& text) {
  std::u16string result;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t bar = text.find(u'|', at);
    result += text.substr(at, bar == std::u16string::npos ? std::u16string::npos : bar - at);
    if (bar == std::u16string::npos) break;
    // An odd "|" takes the rest as a name.
    const std::size_t close = text.find(u'|', bar + 1);
    const std::string name =
        Trim(WideToAnsi(text.substr(bar + 1, close == std::u16string::npos ? std::u16string::npos : close - bar - 1)));
    at = close == std::u16string::npos ? text.size() : close + 1;
    // Two bars with nothing but blanks between them vanish from the text.
    if (name.empty()) continue;
    // The built-in names match in any case and win over a block of the same name. The block search
    // gets the name as written, and a name that fits nothing adds nothing.
    const std::string key = AnsiLowerCase(name);
    try {
      const TDateTime now = Now();
      const TFormatSettings& formats = FormatSettings();
      if (key == "ldate") {
        result += AnsiToWide(FormatDateTime(formats.LongDateFormat, now));
      } else if (key == "sdate") {
        result += AnsiToWide(FormatDateTime(formats.ShortDateFormat, now));
      } else if (key == "ltime") {
        result += AnsiToWide(FormatDateTime(formats.LongTimeFormat, now));
      } else if (key == "stime") {
        result += AnsiToWide(FormatDateTime(formats.ShortTimeFormat, now));
      } else if (key == "pageno") {
        result += AnsiToWide(std::to_string(DgrmTextLayer->CurrentPage() - FJobInfo.FirstPage + 1));
      } else if (key == "pagetotal") {
        result += AnsiToWide(std::to_string(FEndPage));
      } else if (key == "actpageno") {
        result += AnsiToWide(std::to_string(DgrmTextLayer->CurrentPage()));
      } else if (key == "formname") {
        result += AnsiToWide(FFormFileName);
      } else if (key == "textname") {
        result += DgrmTextLayer->TextFileName();
      } else if (TDiagramControl* block = FindBlockByName(*DgrmDesignLayer, name)) {
        result += GetBlockValue(block);
      }
    } catch (const std::exception&) {
      // A value that cannot be had is empty; the rest still counts.
    }
  }
  return result;
}

void TMainForm::UpdateBlockTexts() {
  // Records still held from an earlier call are lost here, so RestoreBlockTexts has to run between
  // two calls.
  changedBlockTexts_.clear();
  TqmDiagram& design = *DgrmDesignLayer;
  for (int i = 0; i < design.DControlCount(); ++i) {
    auto* block = dynamic_cast<TCustomDiagramBlock*>(design.DControls(i));
    // Blocks with a partner got their text from the merge; special fields, images and blocks
    // without text cells are not templated.
    if (block == nullptr || block->Partner != nullptr || IsSpecialField(block) ||
        dynamic_cast<TPlDgmImage*>(block) != nullptr || !block->HasTextCells())
      continue;
    TTextCells& cells = block->TextCells();
    TChangedBlockText changed;
    changed.block = block;
    // Saved before any override is applied, so the designed text is what comes back.
    changed.text = cells.Items(0)->Text();
    const std::u16string pattern = GetScriptOverrideText(*block, changed.text);
    changed.templated = pattern.find(u'|') != std::u16string::npos;
    if (changed.templated) {
      // Cell 1 keeps the template while the page prints.
      changed.cell1Added = cells.Count() < 2;
      TTextCell* cell1 = changed.cell1Added ? cells.Add() : cells.Items(1);
      // Text and rectangle are saved before the next two steps overwrite them. The empty rectangle
      // gives the stored template no area of its own.
      changed.cell1 = cell1->Text();
      changed.cell1Rect = cell1->GetRect();
      cell1->SetBounds(0, 0, 0, 0);
      cell1->SetText(pattern);
    }
    // The pattern is expanded, not the designed text, so an override may contain marks too.
    // Without a bar it comes back unchanged.
    const std::u16string expanded = ExpandBlockTemplate(pattern);
    // A plain text that stays the same needs no record. A templated block is recorded even when
    // its text comes out equal, because its cell 1 was changed.
    if (!changed.templated && expanded == changed.text) continue;
    cells.Items(0)->SetText(expanded);
    changedBlockTexts_.push_back(std::move(changed));
  }
}

// Only the blocks UpdateBlockTexts changed get their texts back, with
// cell 1 as designed: a block of two designed cells keeps both.
void TMainForm::RestoreBlockTexts() {
  for (const TChangedBlockText& changed : changedBlockTexts_) {
    TTextCells& cells = changed.block->TextCells();
    cells.Items(0)->SetText(changed.text);
    if (changed.templated && cells.Count() > 1) {
      cells.Items(1)->SetText(changed.cell1);
      // A cell added for the template stays in the block with its first text and its empty
      // rectangle; only a cell that was there before gets its rectangle back.
      if (!changed.cell1Added) cells.Items(1)->SetCellRect(changed.cell1Rect);
    }
  }
  // Emptied so that a second call changes nothing and no pointer outlives its block.
  changedBlockTexts_.clear();
}

}  // namespace plenor
