#pragma once
// Navigation of a document: named destinations (places on a page that links
// and bookmarks name), the outline tree of bookmarks and link annotations.
//
// Ownership: the device keeps the named destinations and the links (it
// writes the links at the end of the document and frees both then); the
// catalog owns the outline, which owns every node. Pages are referred to,
// never owned. A link to a named destination is resolved when it is
// written, so the destination may be defined after the link.
//
// Positions of destinations and nodes are device units of their page, top
// measured downwards, with that page's resolution kept beside them.

#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_object.h"

namespace plenor {

class TPxPDFPage;
class TPxPDFOutline;

struct TPxPDFDestName {
  TPxPDFPage* Page = nullptr;
  int X = 0, Y = 0;
  int XRes = 72, YRes = 72;
};

class TPxPDFOutlineNode : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  const char* ClassName() const override { return "TPxPDFOutlineNode"; }
  void WriteObject() override;

  std::u16string Title;
  int CodePage = 0;
  int Index = 0;  // position in the device's list of nodes, from 1
  TPxPDFPage* Page = nullptr;
  int DestType = 0;  // 0 XYZ, 1 Fit, 2 FitV, 3 FitH, 4 FitR, 5 FitB, 6 FitBV, 7 FitBH
  int X = 0, Y = 0, Width = 0, Height = 0;
  int XRes = 72, YRes = 72;
  int Zoom = 0;
  std::string DestName;
  TPxPDFOutline* Outline = nullptr;
  TPxPDFOutlineNode *Parent = nullptr, *Next = nullptr, *Prev = nullptr, *First = nullptr, *Last = nullptr;
  // The nodes below this one at all levels (counted when the outline is
  // written).
  int Descendants = 0;
};

class TPxPDFOutline : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  const char* ClassName() const override { return "TPxPDFOutline"; }
  // Writes every node (each before its children), then the outline.
  void WriteObject() override;
  // Takes the node into the outline's keeping (not yet linked).
  TPxPDFOutlineNode& Adopt(std::unique_ptr<TPxPDFOutlineNode> node);
  int NodeCount() const { return int(nodes_.size()); }
  bool Empty() const { return nodes_.empty(); }

  TPxPDFOutlineNode* First = nullptr;
  TPxPDFOutlineNode* LastTop = nullptr;  // the last top-level node
  TPxPDFOutlineNode* Current = nullptr;

 private:
  std::vector<std::unique_ptr<TPxPDFOutlineNode>> nodes_;
};

class TPxPDFLink : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  const char* ClassName() const override { return "TPxPDFLink"; }
  // The annotation entries, and the destination of DestName when it is
  // found (message 1 once when it is not).
  std::string AsString() override;

  std::string AnnotText;
  std::string DestName;
  bool Reported = false;
};

}  // namespace plenor
