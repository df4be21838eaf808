/*
 * Writes the document-level objects from the bottom up: a page sends out its content streams
 * before its own dictionary, a page-tree node its kids before itself, and the catalog its page
 * tree, outline and structure tree before it opens its own object. References may point forward,
 * so a page can name its parent node although that node is written later. Each WriteObject returns
 * at once when its object is already written. The resource dictionary collects encodings,
 * XObjects, patterns and colour spaces through its add methods and lists what it holds at the
 * moment it is written.
 */
#include "pdf/pdf_document_objects.h"

#include "pdf/encoding_vector.h"
#include "pdf/pdf_device.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_navigation.h"
#include "pdf/pdf_structure.h"
#include "pdf/work_buffer.h"
#include "pdf/xmp_string.h"

namespace plenor {

// --- Page ---------------------------------------------------------------------------

void TPxPDFPage::WritePending() {
  // Written streams stay in the list because WriteObject still needs their references for
  // /Contents; a repeated call skips them.
  for (auto& stream : Contents)
    if (!stream->Written()) stream->WriteStream();
}

void TPxPDFPage::WriteObject() {
  if (Written()) return;
  // Checked before any output, so a page outside a tree fails without leaving half an object
  // behind.
  if (!Parent) throw Exception("Page has no parent!");
  // Content streams are indirect objects of their own and cannot begin inside the page's
  // dictionary, so they go out before StartObject.
  WritePending();
  TPxPDFDevice& d = Owner();
  StartObject();
  WriteDictHeader();
  d.WriteLine("/Type/Page");
  d.WriteLine("/Parent " + Parent->GetReference());
  if (Thumb) d.WriteLine("/Thumb " + Thumb->GetReference());
  // 1 marks a turned page (a quarter turn, as the thumbnail is drawn);
  // readers take only multiples of 90.
  if (Rotation != 0) d.WriteLine("/Rotate " + std::to_string(Rotation == 1 ? 90 : Rotation));
  d.WriteLine("/Resources " + d.Resources().GetReference());
  d.WriteMediaBox(Width, Height);
  // 0 is a valid key, so the test is for -1, the default that leaves the entry out.
  if (StructParents >= 0) d.WriteLine("/StructParents " + std::to_string(StructParents));
  if (!Annotations.empty()) {
    std::string annots = "/Annots [";
    for (TPxCustomPDFType* a : Annotations) annots += a->GetReference() + " ";
    d.WriteText(annots + "]\n");
  }
  // One stream is referred to directly, several through an array with a line break after every
  // eighth reference: 10 streams give rows of 8 and 2. A page without streams gets no /Contents,
  // which PDF reads as an empty page.
  if (Contents.size() == 1) {
    d.WriteLine("/Contents " + Contents.front()->GetReference());
  } else if (Contents.size() > 1) {
    d.WriteLine("/Count " + std::to_string(Contents.size()));
    std::string refs = "/Contents [ ";
    for (std::size_t i = 0; i < Contents.size(); ++i) {
      refs += Contents[i]->GetReference() + " ";
      if ((i + 1) % 8 == 0) refs += "\n";
    }
    d.WriteLine(refs + "]");
  }
  WriteDictEnd();
  // Frees the streams, which is possible only now that their references are in the text.
  Contents.clear();
  d.CountPageWritten();
}

// --- Page tree ------------------------------------------------------------------------

void TPxPDFPages::AddPage(std::unique_ptr<TPxPDFPage> page) {
  // Sets the link that TPxPDFPage::WriteObject demands. GroupPages adds pages again through here,
  // which turns their Parent from the root to the new node.
  page->Parent = this;
  kids_.push_back(std::move(page));
  // Counted apart from kids_.size(): after grouping, the root's kids are nodes while its count is
  // still that of the pages.
  ++pageCount_;
}

int TPxPDFPages::PageCount() const { return pageCount_; }

// Works before and after GroupPages, since it descends through nodes until it meets a page; an
// empty tree gives null.
TPxPDFPage* TPxPDFPages::FirstPage() const {
  if (kids_.empty()) return nullptr;
  if (auto* node = dynamic_cast<TPxPDFPages*>(kids_.front().get())) return node->FirstPage();
  return static_cast<TPxPDFPage*>(kids_.front().get());
}

// Splits the root once, just before writing; nodes have a parent and are left alone. 110 pages
// stay flat, 111 become nodes of 100 and 11, 205 become 100 and 105 (only 5 would follow at i =
// 200), and 206 become 100, 100 and 6.
void TPxPDFPages::GroupPages() {
  const int total = int(kids_.size());
  if (parent_ || total <= 110) return;
  std::vector<std::unique_ptr<TPxCustomPDFType>> pages = std::move(kids_);
  kids_.clear();
  TPxPDFPages* node = nullptr;
  for (int i = 0; i < total; ++i) {
    // A new node every 100 pages, unless fewer than 6 would follow.
    if (i % 100 == 0 && (i == 0 || total - i >= 6)) {
      auto fresh = std::make_unique<TPxPDFPages>(Owner());
      fresh->parent_ = this;
      node = fresh.get();
      kids_.push_back(std::move(fresh));
    }
    // The cast holds because AddPage accepts nothing but pages and the root is grouped before it
    // has any nodes. Release and rewrap are needed as a unique_ptr does not convert to a derived
    // type.
    auto* page = static_cast<TPxPDFPage*>(pages[i].release());
    node->AddPage(std::unique_ptr<TPxPDFPage>(page));
  }
}

void TPxPDFPages::WriteObject() {
  if (Written()) return;
  // Must come before the kids are written, because each page prints the reference of its Parent.
  GroupPages();
  for (auto& kid : kids_) kid->WriteObject();
  TPxPDFDevice& d = Owner();
  StartObject();
  WriteDictHeader();
  d.WriteLine("/Type/Pages");
  WriteRefArray("Kids", kids_);
  // The number of pages below, not of kids: a root with 205 pages has two kids but a count of 205.
  d.WriteLine("/Count " + std::to_string(pageCount_));
  if (parent_) d.WriteLine("/Parent " + parent_->GetReference());
  WriteDictEnd();
}

// --- Catalog --------------------------------------------------------------------------

TPxPDFCatalog::TPxPDFCatalog(TPxPDFDevice& owner)
    : TPxCustomPDFType(owner),
      pages_(std::make_unique<TPxPDFPages>(owner)),
      metadata_(std::make_unique<TPxXMPString>(owner)),
      outline_(std::make_unique<TPxPDFOutline>(owner)),
      structTree_(std::make_unique<TPxPDFStructTreeRoot>(owner)) {}

TPxPDFCatalog::~TPxPDFCatalog() = default;

void TPxPDFCatalog::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  // These calls write objects of their own, so they are finished before the catalog's StartObject.
  // The output intents come back as text that is used further down.
  pages_->WriteObject();
  outline_->WriteObject();
  structTree_->WriteObject();
  const std::string outputIntents = d.WriteOutputIntents();
  StartObject();
  WriteDictHeader();
  d.WriteLine("/Type/Catalog");
  d.WriteLine("/Pages " + pages_->GetReference());
  if (!outline_->Empty()) d.WriteLine("/Outlines " + outline_->GetReference());
  if (d.Options.Has(wpHideToolbar) || d.Options.Has(wpHideMenuBar) || d.Options.Has(wpHideWindowUI)) {
    std::string prefs = "/ViewerPreferences<<";
    if (d.Options.Has(wpHideToolbar)) prefs += "/HideToolbar true";
    if (d.Options.Has(wpHideMenuBar)) prefs += "/HideMenubar true";
    if (d.Options.Has(wpHideWindowUI)) prefs += "/HideWindowUI true";
    d.WriteLine(prefs + ">>");
  }
  if (!structTree_->Empty()) {
    d.WriteLine("/MarkInfo <</Marked true>>");
    d.WriteLine("/StructTreeRoot " + structTree_->GetReference());
  }
  // The catalog does not write the metadata itself, so the stream has to be out before this point
  // to be listed.
  if (metadata_->Written()) d.WriteLine("/Metadata " + metadata_->GetReference());
  const int lang = d.Info.Strings.IndexOfName("_Lang");
  if (lang >= 0) d.WriteStringEntry(*this, "Lang", d.Info.Strings.ValueFromIndex(lang));
  if (!outputIntents.empty()) d.WriteLine("/OutputIntents " + outputIntents);
  static constexpr const char* kPageModes[] = {"/PageMode/UseNone", "/PageMode/UseOutlines", "/PageMode/UseThumbs",
                                               "/PageMode/FullScreen"};
  d.WriteLine(kPageModes[d.PageMode]);
  // The page count test also guarantees that FirstPage is not null. Each kFits text closes the
  // destination array and the action dictionary opened here; the empty first one stands for the
  // default mode, which never gets this far.
  if (pages_->PageCount() > 0 && d.ZoomMode != pwZoomDefault) {
    // FitV and FitH take the left or top edge as operand; null keeps it.
    static constexpr const char* kFits[] = {"", "/Fit]>>", "/FitV null]>>", "/FitH null]>>"};
    d.WriteLine("/OpenAction <</Type/Action/S/GoTo/D[" + pages_->FirstPage()->GetReference() + kFits[d.ZoomMode]);
  }
  WriteDictEnd();
}

// --- Resource dictionary ---------------------------------------------------------------

TPxPDFResource::TPxPDFResource(TPxPDFDevice& owner) : TPxCustomPDFType(owner) {}

TPxPDFResource::~TPxPDFResource() = default;

// Hands out a reference to a vector that is still to be written. WriteObject writes the vectors
// once, so a font has to ask for its encoding before that loop runs.
std::string TPxPDFResource::GetEncoding(int charset) {
  const std::string text = EncodingDictText(charset, Owner().PDFAMode == wpPDFA1a);
  if (text.empty()) return "/WinAnsiEncoding";
  // One vector per code page; the Western sets share the one of code page 0.
  const int codePage = CharsetCodePage(charset);
  for (auto& v : vectors_)
    if (v->CodePage == codePage) return v->GetReference();
  vectors_.push_back(std::make_unique<TPxEncodingVector>(Owner(), codePage, text));
  return vectors_.back()->GetReference();
}

// The returned reference stays valid when the list grows, since the list holds pointers and not
// the streams themselves.
TPxPDFStream& TPxPDFResource::AddXObject(std::unique_ptr<TPxPDFStream> object) {
  xobjects_.push_back(std::move(object));
  return *xobjects_.back();
}

void TPxPDFResource::WritePendingXObjects() {
  for (auto& x : xobjects_)
    if (!x->Written()) x->WriteStream();
}

TPxPDFStream* TPxPDFResource::FindPattern(const std::string& name) const {
  for (const auto& p : patterns_)
    if (p->ResourceName == name) return p.get();
  return nullptr;
}

// Names are not compared here. Look with FindPattern first: it returns the first match, and a
// second pattern of the same name would repeat a key in the dictionary.
void TPxPDFResource::AddPattern(std::unique_ptr<TPxPDFStream> pattern) { patterns_.push_back(std::move(pattern)); }

bool TPxPDFResource::HasColourSpace(const std::string& name) const {
  for (const auto& c : colourSpaces_)
    if (c->ResourceName == name) return true;
  return false;
}

TPxPDFStream& TPxPDFResource::AddColourSpace(std::unique_ptr<TPxPDFStream> space) {
  colourSpaces_.push_back(std::move(space));
  return *colourSpaces_.back();
}

void TPxPDFResource::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  // Fonts first: they add the encoding vectors they use.
  d.WriteFonts();
  for (auto& v : vectors_) v->WriteObject();
  StartObject();
  WriteDictHeader();
  d.WriteLine("/ProcSet [/PDF/Text/ImageC]");
  WriteRefDict("Font", "/F", 1, d.Fonts());
  // Patterns alone also open /ColorSpace, because they need the /Brush space, a pattern space with
  // DeviceRGB as its underlying colour. Without patterns the dictionary is closed straight after
  // the ICC spaces.
  if (!colourSpaces_.empty() || !patterns_.empty()) {
    d.WriteLine("/ColorSpace <<");
    std::string spaces;
    for (auto& c : colourSpaces_) spaces += "/" + c->ResourceName + " [/ICCBased " + c->GetReference() + "]  ";
    d.WriteText(spaces);
    if (patterns_.empty()) {
      d.WriteLine(">>");
    } else {
      d.WriteLine("/Brush[/Pattern/DeviceRGB]>>");
      std::string patterns = "/Pattern <<";
      for (auto& p : patterns_) patterns += "/" + p->ResourceName + " " + p->GetReference() + " ";
      d.WriteText(patterns);
      d.WriteLine(">>");
    }
  }
  WriteRefDict("XObject", "/wpt", 1, xobjects_);
  WriteDictEnd();
}

}  // namespace plenor
