#include "pdf/pdf_structure.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "pdf/device_info.h"
#include "pdf/pdf_device.h"
#include "pdf/work_buffer.h"
#include "platform/codepage/ascii_case.h"
#include "platform/codepage/codepage.h"

namespace plenor {

namespace {

// A wide text as the bytes of a PDF text string: plain ASCII as it is,
// anything else UTF-16BE with the byte order mark.
std::string TextBytes(std::u16string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 128; }))
    return std::string(text.begin(), text.end());
  return Utf16BeBytes(text);
}

// A name for "/S" and the marked-content tags: escaped, "NonStruct" when
// there is none.
std::string TagName(std::string_view name) { return name.empty() ? "NonStruct" : PdfName(name); }

bool IsPdfSpace(char c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsPdfDelimiter(char c) { return std::string_view("()<>[]{}/%").find(c) != std::string_view::npos; }
bool IsPdfRegular(char c) { return !IsPdfSpace(c) && !IsPdfDelimiter(c); }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool IsPdfNumber(std::string_view token) {
  std::size_t i = token.empty() || (token[0] != '+' && token[0] != '-') ? 0 : 1;
  int digits = 0, points = 0;
  for (; i < token.size(); ++i) {
    if (token[i] == '.')
      ++points;
    else if (token[i] >= '0' && token[i] <= '9')
      ++digits;
    else
      return false;
  }
  return digits > 0 && points <= 1;
}

// The literal string that opens at `at` ("("): its bytes with the escapes
// resolved, and the position after its closing ")" (npos when it is not
// closed; the bytes then run to the end).
std::string LiteralString(std::string_view text, std::size_t at, std::size_t& end) {
  std::string bytes;
  int depth = 1;
  std::size_t i = at + 1;
  end = std::string_view::npos;
  while (i < text.size()) {
    const char c = text[i++];
    if (c == ')' && --depth == 0) {
      end = i;
      return bytes;
    }
    if (c == '(') ++depth;
    if (c != '\\') {
      bytes += c;
      continue;
    }
    if (i == text.size()) break;
    const char e = text[i++];
    switch (e) {
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 't': bytes += '\t'; break;
      case 'b': bytes += '\b'; break;
      case 'f': bytes += '\f'; break;
      case '\r':
        if (i < text.size() && text[i] == '\n') ++i;
        break;
      case '\n': break;
      default:
        if (e >= '0' && e <= '7') {
          int value = e - '0';
          for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
            value = value * 8 + (text[i++] - '0');
          bytes += char(value & 0xFF);
        } else {
          bytes += e;
        }
    }
  }
  return bytes;
}

// The attribute entries of a layout element, which the drawing side gives
// as PDF text. Names, numbers, booleans, arrays and strings stand as they
// are written (strings encrypted with the element's key in an encrypted
// file); anything else -- dictionary marks, references, comments, stray
// delimiters -- becomes a text string, an array left open is closed, and
// an entry whose key is not a name is left out, so the element's
// dictionary stays one object whatever the text.
class TPxLayoutAttributes {
 public:
  TPxLayoutAttributes(TPxPDFDevice& d, TPxCustomPDFType& object, std::string_view text)
      : d_(d), object_(object), text_(text) {}

  std::string Entries() {
    std::string out, key;
    while (i_ < text_.size()) {
      bool name = false;
      std::string item = Space();
      if (i_ == text_.size()) {
        out += item;
        break;
      }
      item += Object(0, name);
      if (!key.empty()) {
        out += key + item;
        key.clear();
      } else if (name) {
        key = item;
      }
    }
    if (!key.empty()) out += key + " null";
    return out;
  }

 private:
  std::string Space() {
    std::string out;
    for (; i_ < text_.size() && IsPdfSpace(text_[i_]); ++i_) out += text_[i_] == 0 ? ' ' : text_[i_];
    return out;
  }
  std::string String(std::string_view bytes) { return "(" + EscapePdfString(d_.EncryptText(object_, bytes)) + ")"; }
  // The object at the position (not a blank), and whether it is a name.
  std::string Object(int depth, bool& name) {
    const char c = text_[i_];
    name = c == '/';
    if (name) {
      std::string out = "/";
      for (++i_; i_ < text_.size() && IsPdfRegular(text_[i_]); ++i_) {
        if (text_[i_] == '#' && i_ + 2 < text_.size() && IsHex(text_[i_ + 1]) && IsHex(text_[i_ + 2])) {
          out.append(text_.substr(i_, 3));
          i_ += 2;
        } else {
          out += PdfName(text_.substr(i_, 1));
        }
      }
      return out;
    }
    if (c == '[' && depth < 16) {
      std::string out = "[";
      ++i_;
      for (;;) {
        out += Space();
        if (i_ == text_.size()) return out + "]";
        if (text_[i_] == ']') {
          ++i_;
          return out + "]";
        }
        bool inner = false;
        out += Object(depth + 1, inner);
      }
    }
    if (c == '(') {
      std::size_t end = 0;
      const std::string bytes = LiteralString(text_, i_, end);
      const std::size_t start = i_;
      i_ = end == std::string_view::npos ? text_.size() : end;
      if (end != std::string_view::npos && !d_.Encrypting()) return std::string(text_.substr(start, end - start));
      return String(bytes);
    }
    if (c == '<') {
      const std::size_t close = text_.find('>', i_);
      if (close != std::string_view::npos && text_[i_ + 1] != '<' &&
          std::all_of(text_.begin() + std::ptrdiff_t(i_) + 1, text_.begin() + std::ptrdiff_t(close),
                      [](char h) { return IsHex(h) || IsPdfSpace(h); })) {
        const std::string_view hex = text_.substr(i_, close + 1 - i_);
        i_ = close + 1;
        if (!d_.Encrypting()) return std::string(hex);
        std::string digits, bytes;
        for (char h : hex)
          if (IsHex(h)) digits += h;
        if (digits.size() % 2) digits += '0';
        for (std::size_t k = 0; k < digits.size(); k += 2) bytes += char(std::stoi(digits.substr(k, 2), nullptr, 16));
        return String(bytes);
      }
    }
    if (IsPdfRegular(c)) {
      std::size_t end = i_;
      while (end < text_.size() && IsPdfRegular(text_[end])) ++end;
      const std::string_view token = text_.substr(i_, end - i_);
      i_ = end;
      if (IsPdfNumber(token) || token == "true" || token == "false" || token == "null") return std::string(token);
      return String(token);
    }
    return String(text_.substr(i_++, 1));
  }

  TPxPDFDevice& d_;
  TPxCustomPDFType& object_;
  std::string_view text_;
  std::size_t i_ = 0;
};

// Another object whose whole body is a fixed text (class map, role map).
class TPxPDFTextDict : public TPxCustomPDFType {
 public:
  TPxPDFTextDict(TPxPDFDevice& owner, std::string text) : TPxCustomPDFType(owner), text_(std::move(text)) {}
  const char* ClassName() const override { return "TPxPDFTextDict"; }
  std::string AsString() override { return text_; }

 private:
  std::string text_;
};

// References with a blank between them and a line feed instead of the
// blank before every 8th.
template <class List>
std::string References(const List& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i % 8 == 0 ? "\n" : " ";
    text += list[i]->GetReference();
  }
  return text;
}

}  // namespace

// --- Element ----------------------------------------------------------------------------

TPxPDFStructElement::TPxPDFStructElement(TPxPDFDevice& owner, TPxPDFStructTreeRoot& root, TPxPDFStructElement* parent)
    : TPxCustomPDFType(owner), Root(root), Parent(parent), Level(parent ? parent->Level + 1 : 0) {}

int TPxPDFStructElement::AddMCID(TPxPDFPage& page) {
  auto& list = page.MCIDList;
  auto at = std::find(list.begin(), list.end(), this);
  if (at == list.end()) at = list.insert(list.end(), this);
  const int mcid = int(at - list.begin());
  if (!Page) Page = &page;
  // Sequences of the element on one page share their MCID: listed once.
  const std::pair<int, TPxPDFPage*> entry{mcid, &page == Page ? nullptr : &page};
  if (std::find(MCIDs.begin(), MCIDs.end(), entry) == MCIDs.end()) MCIDs.push_back(entry);
  return mcid;
}

TPxPDFStructElement& TPxPDFStructElement::AddChildElement(TPxPDFPage& page) {
  TPxPDFStructElement& child = Root.MakeElement(this);
  child.OwnMCID = int(page.MCIDList.size());
  // The child's MCID stands on this page.
  child.Page = &page;
  page.MCIDList.push_back(&child);
  if (!Page) Page = &page;
  return child;
}

void TPxPDFStructElement::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  StartObject();
  WriteDictHeader();
  std::string head =
      " /Type/StructElem/S/" + TagName(StructType) + "/P " + (Parent ? Parent->GetReference() : Root.GetReference());
  if (Page) head += "/Pg " + Page->GetReference();
  if (!ClassMapName.empty()) head += "/C/" + PdfName(ClassMapName);
  d.WriteLine(head);
  d.WriteStringEntry(*this, "T", TextBytes(Title));
  d.WriteStringEntry(*this, "Alt", TextBytes(Alt));
  d.WriteStringEntry(*this, "ActualText", TextBytes(ActualText));
  d.WriteStringEntry(*this, "E", TextBytes(Expansion));
  d.WriteStringEntry(*this, "ID", ElementID);
  auto mcidEntries = [&](std::string text) {
    for (std::size_t i = 0; i < MCIDs.size(); ++i) {
      const auto& [mcid, page] = MCIDs[i];
      if (!page) {
        text += (i > 0 ? " " : "") + std::to_string(mcid);
      } else {
        text += (i > 0 ? "\n" : "") + std::string("<</Type/MCR/Pg ") + page->GetReference() + "/MCID " +
                std::to_string(mcid) + ">>";
      }
    }
    return text;
  };
  if (!Children.empty()) {
    // Content marked for the element itself follows its children.
    d.WriteLine("/K [" + mcidEntries(References(Children) + (MCIDs.empty() ? "" : "\n")) + "]");
  } else if (MCIDs.size() == 1 && !MCIDs.front().second) {
    d.WriteLine("/K " + std::to_string(MCIDs.front().first));
  } else if (!MCIDs.empty()) {
    d.WriteLine("/K [" + mcidEntries({}) + "]");
  } else if (OwnMCID >= 0) {
    d.WriteLine("/K " + std::to_string(OwnMCID));
  }
  // An element with no content has no "/K" at all (-1 is no MCID).
  WriteDictEnd();
}

// --- Parent tree ------------------------------------------------------------------------

std::string TPxPDFParentTreeArr::AsString() { return "[" + References(Elements) + "]"; }

std::string TPxPDFParentTreeArrParent::AsString() {
  std::string text = "/Nums [";
  for (std::size_t k = 0; k < root_.ParentTree.size(); ++k) {
    if (k > 0) text += k % 8 == 0 ? "\n" : " ";
    text += std::to_string(k) + " " + root_.ParentTree[k]->GetReference();
  }
  return text + "]";
}

// --- Root -------------------------------------------------------------------------------

TPxPDFStructTreeRoot::TPxPDFStructTreeRoot(TPxPDFDevice& owner)
    : TPxCustomPDFType(owner), NumberTree(std::make_unique<TPxPDFParentTreeArrParent>(owner, *this)) {}

TPxPDFStructTreeRoot::~TPxPDFStructTreeRoot() = default;

TPxPDFStructElement& TPxPDFStructTreeRoot::MakeElement(TPxPDFStructElement* parent) {
  elements_.push_back(std::make_unique<TPxPDFStructElement>(Owner(), *this, parent));
  TPxPDFStructElement& element = *elements_.back();
  (parent ? parent->Children : Kids).push_back(&element);
  return element;
}

TPxPDFStructElement& TPxPDFStructTreeRoot::NewElement() {
  if (!DocumentElement) DocumentElement = &MakeElement(nullptr);
  return MakeElement(CurrentSection ? CurrentSection : DocumentElement);
}

int TPxPDFStructTreeRoot::AddParentTreeEntry(TPxPDFPage& page, const std::vector<TPxPDFStructElement*>& list) {
  if (list.empty()) return -1;
  auto array = std::make_unique<TPxPDFParentTreeArr>(Owner());
  array->Page = &page;
  array->Key = int(ParentTree.size());
  array->Elements = list;
  ParentTree.push_back(std::move(array));
  return ParentTree.back()->Key;
}

void TPxPDFStructTreeRoot::EndSection() {
  if (CurrentSection && CurrentSection->Level > 1)
    CurrentSection = CurrentSection->Parent;
  else
    CurrentSection = nullptr;
}

std::string TPxPDFLayoutElement::AsString() {
  return "/O/Layout" + TPxLayoutAttributes(Owner(), *this, Attributes).Entries();
}

TPxPDFLayoutElement* TPxPDFStructTreeRoot::FindLayout(const std::string& name) {
  for (auto& layout : LayoutElements)
    if (AsciiSameText(layout->Name, name)) return layout.get();
  return nullptr;
}

TPxPDFLayoutElement* TPxPDFStructTreeRoot::FindLayoutByStyle(int styleNumber) {
  for (auto& layout : LayoutElements)
    if (layout->StyleNumber == styleNumber) return layout.get();
  return nullptr;
}

TPxPDFLayoutElement& TPxPDFStructTreeRoot::AddLayout(std::unique_ptr<TPxPDFLayoutElement> layout) {
  LayoutElements.push_back(std::move(layout));
  return *LayoutElements.back();
}

void TPxPDFStructTreeRoot::WriteObject() {
  if (Written() || Kids.empty()) return;
  TPxPDFDevice& d = Owner();
  // Depth first, children before their parent.
  std::vector<std::pair<TPxPDFStructElement*, std::size_t>> path;
  for (TPxPDFStructElement* kid : Kids) {
    path.emplace_back(kid, 0);
    while (!path.empty()) {
      auto& [element, next] = path.back();
      if (next < element->Children.size()) {
        TPxPDFStructElement* child = element->Children[next++];
        path.emplace_back(child, 0);
      } else {
        element->WriteObject();
        path.pop_back();
      }
    }
  }
  for (auto& array : ParentTree) array->WriteObject();
  NumberTree->WriteObject();
  std::string classMap, roleMap;
  for (auto& layout : LayoutElements) {
    if (!layout->Used) continue;
    layout->WriteObject();
    classMap += "/" + PdfName(layout->Name) + " " + layout->GetReference() + " ";
    roleMap += "/" + PdfName(layout->Name) + "/" + TagName(layout->Role) + " ";
  }
  std::unique_ptr<TPxPDFTextDict> classMapObject, roleMapObject;
  if (!classMap.empty()) {
    classMapObject = std::make_unique<TPxPDFTextDict>(d, classMap);
    roleMapObject = std::make_unique<TPxPDFTextDict>(d, roleMap);
    classMapObject->WriteObject();
    roleMapObject->WriteObject();
  }
  StartObject();
  WriteDictHeader();
  d.WriteLine(" /Type/StructTreeRoot");
  std::string kids = "/K [ ";
  for (auto& kid : Kids) kids += kid->GetReference() + " ";
  d.WriteLine(kids + "]");
  d.WriteLine("/ParentTree " + NumberTree->GetReference());
  d.WriteLine("/ParentTreeNextKey " + std::to_string(ParentTree.size()));
  if (classMapObject) {
    d.WriteLine("/ClassMap " + classMapObject->GetReference());
    d.WriteLine("/RoleMap " + roleMapObject->GetReference());
  }
  WriteDictEnd();
}

// --- Device: the tag commands -----------------------------------------------------------

namespace {

constexpr std::size_t kTagHeadSize = 32, kTagNameOffset = 16, kTagNameSize = 16;
constexpr std::int32_t kNoAttributes = 1, kArtifact = 4, kCreateWhenMissing = 8;

std::int32_t Int32(std::span<const std::uint8_t> data, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, data.data() + offset, 4);
  return v;
}

}  // namespace

bool TPxPDFDevice::ParseTag(std::span<const std::uint8_t> data, TPxTagRecord& tag) {
  if (data.size() < kTagHeadSize) {
    ReportMessage(4, "tag record of " + std::to_string(data.size()) + " bytes, shorter than its head of " +
                         std::to_string(kTagHeadSize) + " bytes");
    return false;
  }
  tag.id = Int32(data, 0);
  tag.parent = Int32(data, 4);
  tag.flags = Int32(data, 8);
  const auto name = data.subspan(kTagNameOffset, kTagNameSize);
  tag.name.assign(name.begin(), std::find(name.begin(), name.end(), 0));
  if (data.size() == kTagHeadSize || (tag.flags & kNoAttributes)) return true;
  const auto rest = data.subspan(kTagHeadSize);
  const std::string text(rest.begin(), std::find(rest.begin(), rest.end(), 0));
  // Items end at a ";" that no backslash escapes; the backslash stays.
  std::vector<std::string> items(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ';' && (i == 0 || text[i - 1] != '\\'))
      items.emplace_back();
    else
      items.back() += text[i];
  }
  for (const std::string& item : items) {
    if (item.empty()) continue;
    if (item.starts_with("/StyNo ")) {
      const std::string digits = item.substr(7, 8);
      int style = 0;
      try {
        style = std::stoi(digits);
      } catch (const std::exception&) {
        continue;
      }
      if (TPxPDFLayoutElement* layout = Catalog().StructTree().FindLayoutByStyle(style)) {
        layout->Used = true;
        tag.layout = layout;
      }
      continue;
    }
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::u16string value = AnsiToWide(std::string_view(item).substr(eq + 1));
    const std::string key = item.substr(0, eq);
    if (key == "T") tag.title = value;
    if (key == "Alt") tag.alt = value;
    if (key == "ActualText") tag.actualText = value;
  }
  return true;
}

TPxPDFStructElement* TPxPDFDevice::FindOpenElement(int tagId) {
  for (auto at = openElements_.rbegin(); at != openElements_.rend(); ++at)
    if ((*at)->TagID == tagId) return *at;
  return nullptr;
}

void TPxPDFDevice::TagElement(TPxPDFStructElement& element, const TPxTagRecord& tag, std::string type) {
  element.StructType = std::move(type);
  element.Title = tag.title;
  element.Alt = tag.alt;
  element.ActualText = tag.actualText;
  element.TagID = tag.id;
  openElements_.push_back(&element);
}

void TPxPDFDevice::OpenStructElement(std::span<const std::uint8_t> data) {
  TPxTagRecord tag;
  if (!ParseTag(data, tag)) return;
  if ((tag.flags & kCreateWhenMissing) && FindOpenElement(tag.id)) return;
  TPxPDFStructElement* parent = tag.parent != 0 ? FindOpenElement(tag.parent) : nullptr;
  TPxPDFStructElement& element =
      parent && currentPage_ ? parent->AddChildElement(*currentPage_) : Catalog().StructTree().NewElement();
  TagElement(element, tag, tag.name);
}

void TPxPDFDevice::BeginMarkedContent(std::span<const std::uint8_t> data) {
  TPxTagRecord tag;
  if (!ParseTag(data, tag) || !currentPage_ || !EnsureOutput()) return;
  TPxPDFStructElement* element = tag.id != 0 ? FindOpenElement(tag.id) : nullptr;
  const bool artifact = tag.flags & kArtifact;
  if (!element && (tag.flags & kCreateWhenMissing)) {
    element = &Catalog().StructTree().NewElement();
    TagElement(*element, tag, artifact ? "Artifact" : tag.name);
  }
  FlushPending();
  if (element) {
    if (tag.layout) {
      element->Layout = tag.layout;
      element->ClassMapName = tag.layout->Name;
    }
    const int mcid = element->AddMCID(*currentPage_);
    AppendBesidePath((artifact ? "/Artifact<</Type/" + PdfName(tag.name) : "/" + TagName(tag.name) + "<<") + "/MCID " +
                     std::to_string(mcid) + ">>BDC\n");
  } else if (artifact) {
    AppendBesidePath("/Artifact<</Type/" + PdfName(tag.name) + ">>BDC\n");
  } else {
    return;
  }
  ++markedContentDepth_;
}

void TPxPDFDevice::EndMarkedContent() {
  if (markedContentDepth_ <= 0 || !EnsureOutput()) return;
  FlushPending();
  --markedContentDepth_;
  AppendBesidePath("EMC ");
}

void TPxPDFDevice::CloseMarkedContent() {
  if (OutputOpen())
    while (markedContentDepth_ > 0) EndMarkedContent();
  markedContentDepth_ = 0;
}

void TPxPDFDevice::DefineLayoutElement(int styleNumber, const std::string& text) {
  const std::size_t eq = text.find('=');
  const std::string name = eq == std::string::npos ? "UNKNOWN" : text.substr(0, eq);
  TPxPDFStructTreeRoot& root = Catalog().StructTree();
  if (root.FindLayout(name)) return;
  auto layout = std::make_unique<TPxPDFLayoutElement>(*this);
  layout->StyleNumber = styleNumber;
  layout->Name = name;
  const std::string value = eq == std::string::npos ? text : text.substr(eq + 1);
  const std::size_t hash = value.find('#');
  if (hash == std::string::npos) {
    layout->Attributes = value;
  } else {
    layout->Role = value.substr(0, hash);
    layout->Attributes = value.substr(hash + 1);
  }
  root.AddLayout(std::move(layout));
}

}  // namespace plenor
