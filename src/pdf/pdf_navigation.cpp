#include "pdf/pdf_navigation.h"

#include <cmath>

#include "pdf/dc_matrix.h"
#include "pdf/device_info.h"
#include "pdf/pdf_device.h"
#include "pdf/work_buffer.h"
#include "platform/codepage/ascii_case.h"
#include "platform/codepage/codepage.h"

namespace plenor {

namespace {

bool StartsText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiSameText(text.substr(0, prefix.size()), prefix);
}

// x * 72 / resolution as integers, unchanged at 72.
int ToPoints(int value, int resolution) {
  return resolution == 72 || resolution <= 0 ? value : MulDiv(value, 72, resolution);
}

}  // namespace

// --- Outline ----------------------------------------------------------------------------

void TPxPDFOutlineNode::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  std::u16string title = Title;
  for (char16_t& c : title)
    if (c == u'\t') c = u' ';
  StartObject();
  WriteDictHeader();
  d.WriteLine("/Title(" + EscapePdfString(d.EncryptText(*this, Utf16BeBytes(title))) + ")");
  std::string links = d.WriteDestination(Page, DestType, DestName, Zoom, X, Y, Width, Height, XRes, YRes);
  links += "\n/Parent " + (Parent ? Parent->GetReference() : Outline->GetReference());
  if (Next) links += " /Next " + Next->GetReference();
  if (First) links += " /First " + First->GetReference();
  if (Prev) links += " /Prev " + Prev->GetReference();
  if (Last) links += " /Last " + Last->GetReference();
  // Negative: every entry with children is shown closed.
  if (First) links += " /Count " + std::to_string(-Descendants);
  d.WriteLine(links);
  WriteDictEnd();
}

TPxPDFOutlineNode& TPxPDFOutline::Adopt(std::unique_ptr<TPxPDFOutlineNode> node) {
  node->Outline = this;
  nodes_.push_back(std::move(node));
  return *nodes_.back();
}

void TPxPDFOutline::WriteObject() {
  if (Written() || !First) return;
  // Depth first, each node before its children; without recursion, as a
  // tree made by commands may be very deep.
  std::vector<TPxPDFOutlineNode*> order, pending{First};
  while (!pending.empty()) {
    TPxPDFOutlineNode* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    if (node->Next) pending.push_back(node->Next);
    if (node->First) pending.push_back(node->First);
  }
  // Children stand after their parent: counted from the end.
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    TPxPDFOutlineNode* node = *at;
    node->Descendants = 0;
    for (TPxPDFOutlineNode* child = node->First; child; child = child->Next)
      node->Descendants += 1 + child->Descendants;
  }
  for (TPxPDFOutlineNode* node : order) node->WriteObject();
  TPxPDFDevice& d = Owner();
  StartObject();
  WriteDictHeader();
  if (!nodes_.empty()) d.WriteText("/Count " + std::to_string(nodes_.size()) + "\n");
  d.WriteText("/First " + First->GetReference() + "\n/Last " + LastTop->GetReference());
  d.WriteLine("");
  WriteDictEnd();
}

// --- Link -------------------------------------------------------------------------------

std::string TPxPDFLink::AsString() {
  std::string text = AnnotText;
  if (DestName.empty()) return text;
  const TPxPDFDestName* dest = Owner().FindDestName(DestName);
  if (!dest) {
    if (!Reported) Owner().ReportMessage(1, DestName);
    Reported = true;
    return text;
  }
  return text + Owner().WriteDestination(dest->Page, 0, {}, 0, dest->X, dest->Y, 0, 0, dest->XRes, dest->YRes);
}

// --- Device operations ------------------------------------------------------------------

TPxPDFOutline& TPxPDFDevice::Outline() { return Catalog().Outline(); }

const TPxPDFDestName* TPxPDFDevice::FindDestName(std::string_view name) const {
  const std::string key = AsciiUpperCase(name);
  for (const auto& [k, dest] : namedDests_)
    if (k == key) return &dest;
  return nullptr;
}

void TPxPDFDevice::AddDestName(const std::string& name, int x, int y) {
  // The first definition of a name wins on lookup.
  namedDests_.emplace_back(AsciiUpperCase(name), TPxPDFDestName{CurrentPage(), x, y, XResolution, YResolution});
}

std::unique_ptr<TPxPDFOutlineNode> TPxPDFDevice::NewOutlineNode(std::string_view title) {
  auto node = std::make_unique<TPxPDFOutlineNode>(*this);
  node->CodePage = AnsiCodePage();
  try {
    node->Title = node->CodePage == 65001 ? Utf8ToWide(title) : AnsiToWide(title, node->CodePage);
  } catch (const Exception&) {
    node->Title.clear();
  }
  node->Page = CurrentPage();
  node->XRes = XResolution;
  node->YRes = YResolution;
  return node;
}

int TPxPDFDevice::AddOutline(std::unique_ptr<TPxPDFOutlineNode> owned, int mode, int level) {
  TPxPDFOutline& outline = Outline();
  if (mode == 2 && level == 1) {
    // Only moves up: a node below the top level moves to its parent.
    if (outline.Current && outline.Current->Parent) outline.Current = outline.Current->Parent;
    return 0;
  }
  TPxPDFOutlineNode& node = outline.Adopt(std::move(owned));
  outlineNodes_.push_back(&node);
  node.Index = int(outlineNodes_.size());

  // Parents keep their last child (the outline its last top-level node),
  // so that adding behind the last sibling does not walk the chain.
  auto addChild = [&](TPxPDFOutlineNode* of, TPxPDFOutlineNode& n) {
    TPxPDFOutlineNode*& first = of ? of->First : outline.First;
    TPxPDFOutlineNode*& last = of ? of->Last : outline.LastTop;
    n.Parent = of;
    if (!first) {
      first = last = &n;
      return;
    }
    last->Next = &n;
    n.Prev = last;
    last = &n;
  };
  auto addSibling = [&](TPxPDFOutlineNode* of, TPxPDFOutlineNode& n) { addChild(of ? of->Parent : nullptr, n); };
  auto moveUp = [&](int times) {
    for (int i = 0; i < times && outline.Current && outline.Current->Parent; ++i)
      outline.Current = outline.Current->Parent;
  };

  TPxPDFOutlineNode* current = outline.Current;
  switch (mode) {
    case 2:
      // A node below the top level moves up to its parent.
      if (current && current->Parent) outline.Current = current = current->Parent;
      addSibling(current, node);
      break;
    case 3:
      if (level > 0) {
        for (int i = 1; i < level; ++i) {
          auto empty = std::make_unique<TPxPDFOutlineNode>(*this);
          empty->Page = CurrentPage();
          empty->XRes = XResolution;
          empty->YRes = YResolution;
          TPxPDFOutlineNode& e = outline.Adopt(std::move(empty));
          outlineNodes_.push_back(&e);
          e.Index = int(outlineNodes_.size());
          addChild(outline.Current, e);
          outline.Current = &e;
        }
        addChild(outline.Current, node);
      } else {
        moveUp(-level);
        addSibling(outline.Current, node);
      }
      break;
    case 4: addChild(current, node); break;
    case 5:
      if (level == 0) {
        addSibling(nullptr, node);
      } else if (level >= 1 && level <= int(outlineNodes_.size())) {
        addSibling(outlineNodes_[std::size_t(level - 1)], node);
      } else {
        moveUp(-level);
        addSibling(outline.Current, node);
      }
      break;
    case 6:
      if (level == 0)
        addSibling(nullptr, node);
      else if (level >= int(outlineNodes_.size()) || level == node.Index || level < 0)
        addChild(current, node);
      else
        addChild(outlineNodes_[std::size_t(level - 1)], node);
      break;
    default: addSibling(current, node); break;
  }
  outline.Current = &node;
  return node.Index;
}

std::string TPxPDFDevice::WriteDestination(TPxPDFPage* page, int type, const std::string& name, int zoom, int x, int y,
                                           int width, int height, int xres, int yres) {
  if (!name.empty()) {
    const TPxPDFDestName* dest = FindDestName(name);
    if (!dest) {
      ReportMessage(1, name);
      return {};
    }
    page = dest->Page;
    x = dest->X;
    y = dest->Y;
    xres = dest->XRes;
    yres = dest->YRes;
    type = 0;
    zoom = 0;
  }
  // A place on no page cannot be reached.
  if (!page) return {};
  x = ToPoints(x, xres);
  width = ToPoints(width, xres);
  y = ToPoints(y, yres);
  height = ToPoints(height, yres);
  const double pageHeight = page->DestinationHeight > 0 ? page->DestinationHeight : PageHeight();
  const int top = RoundToInt(pageHeight - y);
  const std::string sx = std::to_string(x), stop = std::to_string(top);
  std::string text = "/Dest [ " + page->GetReference() + " ";
  switch (type) {
    case 0: text += "/XYZ " + sx + " " + stop + " " + std::to_string(zoom); break;
    case 1: text += "/Fit "; break;
    case 2: text += "/FitV " + sx; break;
    case 3: text += "/FitH " + stop; break;
    case 4:
      text += "/FitR " + sx + " " + std::to_string(height + top) + " " + std::to_string(width + x) + " " + stop;
      break;
    case 6: text += "/FitBV " + sx; break;
    case 7: text += "/FitBH " + stop; break;
    default: text += "/FitB "; break;
  }
  return text + "]";
}

void TPxPDFDevice::AddLink(const Rect& box, const std::string& target, int kind) {
  AddLink(box.left, box.top, box.Width(), box.Height(), target, {}, kind == 1);
}

void TPxPDFDevice::AddLink(double x, double y, double width, double height, const std::string& target,
                           const std::string& action, bool named) {
  if (!pageStarted_ || !currentPage_) throw Exception("No page active!");
  const bool launch = StartsText(target, "Launch://") || StartsText(target, "LaunchN://");
  if (!named && launch && PDFAMode != wpPDFAOff) return;
  const double h = PageHeight();
  auto link = std::make_unique<TPxPDFLink>(*this);
  std::string& a = link->AnnotText;
  a = "/Type/Annot/Subtype/Link\n/Rect [" + FormatPDFNumber(x) + " " + std::to_string(RoundToInt(h - (y + height))) +
      " " + FormatPDFNumber(x + width) + " " + std::to_string(RoundToInt(h - y)) + "]\n/Border [0 0 0]\n";
  // Strings of an encrypted file are encrypted with the link's own object key.
  auto text = [&](std::string_view s) { return "(" + EscapePdfString(EncryptText(*link, s)) + ")"; };
  if (!action.empty()) {
    a += "/A << " + action + " >>";
  } else if (named) {
    link->DestName = target;
  } else if (StartsText(target, "http://") || StartsText(target, "https://") || StartsText(target, "mailto:")) {
    a += "/A << /Type/Action/S/URI/URI " + text(target) + " >>";
  } else if (StartsText(target, "LaunchN://")) {
    a += "/A << /Type/Action/S/Launch/F " + text(target.substr(10, 256)) + "/NewWindow true>>";
  } else if (StartsText(target, "Launch://")) {
    a += "/A << /Type/Action/S/Launch/F " + text(target.substr(9, 256)) + " >>";
  } else if (StartsText(target, "GoToR://")) {
    const std::string rest = target.substr(8);
    const std::size_t hash = rest.find('#');
    if (hash == std::string::npos) {
      a += "/A << /Type/Action/S/GoToR/F " + text(rest) + " >>";
    } else {
      int page = 0;
      try {
        std::size_t used = 0;
        const std::string number = rest.substr(hash + 1);
        page = std::stoi(number, &used);
        if (used != number.size()) page = 0;
      } catch (const std::exception&) {
        page = 0;
      }
      a += "/A << /Type/Action/S/GoToR/F " + text(rest.substr(0, hash)) + " /D [" + std::to_string(page) +
           "/XYZ 0 0 null] >>";
    }
  } else {
    link->DestName = target;
  }
  AddAnnotation(std::move(link));
}

void TPxPDFDevice::NavigationCommand(const Rect& rect, int code, const std::string& text) {
  const int x = std::min(rect.left, rect.right), y = std::min(rect.top, rect.bottom);
  const double width = std::abs(double(rect.right) - rect.left), height = std::abs(double(rect.bottom) - rect.top);
  // "name=title"; without "=" the whole text is the title.
  const std::size_t eq = text.find('=');
  const std::string name = eq == std::string::npos ? "UNKNOWN" : text.substr(0, eq);
  const std::string title = eq == std::string::npos ? text : text.substr(eq + 1);
  auto node = [&] {
    auto n = NewOutlineNode(title);
    n->DestName = name;
    n->Width = x;
    n->Height = y;
    return n;
  };
  switch (code) {
    case 501:
      if (skipNextLink_) {
        skipNextLink_ = false;
        return;
      }
      AddLink(x, y, width, height, text, {});
      break;
    case 2501:
      AddLink(x, y, width, height, text, {});
      skipNextLink_ = true;
      break;
    case 502:
      // The rectangle is in points; destinations keep device units.
      AddDestName(text, MulDiv(x, XResolution, 72), MulDiv(y, YResolution, 72));
      break;
    case 503:
      if (deferredOutlineLevel_ != 0)
        AddOutline(node(), 3, deferredOutlineLevel_);
      else
        AddOutline(node(), 1, 0);
      deferredOutlineLevel_ = 0;
      break;
    case 504:
      if (eq == std::string::npos) {
        ++deferredOutlineLevel_;
      } else {
        AddOutline(node(), 3, deferredOutlineLevel_ + 1);
        deferredOutlineLevel_ = 0;
      }
      break;
    case 505:
      if (eq != std::string::npos) {
        AddOutline(node(), 2, 0);
        deferredOutlineLevel_ = 0;
      } else if (!text.empty()) {
        --deferredOutlineLevel_;
      } else {
        AddOutline(nullptr, 2, 1);
      }
      break;
    default: break;
  }
}

}  // namespace plenor
