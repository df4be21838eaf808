#pragma once
// The tagged structure of a document: a tree of structure elements beside
// the page contents, whose content the pages mark with marked-content
// identifiers (MCIDs), the parent tree that maps each page's MCIDs back to
// their elements, and the layout elements that tags select by style number
// (written as the class map and the role map).
//
// Ownership: the catalog owns the root; the root owns every element (in one
// list, so that a deep tree is freed and written without deep recursion),
// the parent-tree arrays, the number tree and the layout elements. Pages
// and open elements are referred to, not owned.
// When no element was ever made, the document holds nothing of this.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf_object.h"

namespace plenor {

class TPxPDFPage;
class TPxPDFStructTreeRoot;

class TPxPDFLayoutElement : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  const char* ClassName() const override { return "TPxPDFLayoutElement"; }
  // "/O/Layout" and the attribute entries, kept inside the dictionary.
  std::string AsString() override;

  int StyleNumber = 0;
  std::string Name;
  std::string Attributes;
  std::string Role = "P";
  bool Used = false;
};

class TPxPDFStructElement : public TPxCustomPDFType {
 public:
  TPxPDFStructElement(TPxPDFDevice& owner, TPxPDFStructTreeRoot& root, TPxPDFStructElement* parent);
  const char* ClassName() const override { return "TPxPDFStructElement"; }
  // Writes the element (its children must be written or numbered).
  void WriteObject() override;

  // The MCID of this element's content on the page (appended to the page's
  // MCID list when missing).
  int AddMCID(TPxPDFPage& page);
  // A child whose own MCID is its place in the page's MCID list.
  TPxPDFStructElement& AddChildElement(TPxPDFPage& page);

  TPxPDFStructTreeRoot& Root;
  TPxPDFStructElement* Parent;  // none: the root
  int Level = 0;
  std::string StructType;  // empty: "NonStruct"
  TPxPDFLayoutElement* Layout = nullptr;
  std::string ClassMapName;  // "/C": the layout element's name
  std::string ElementID;
  std::u16string Title, Alt, ActualText, Expansion;
  TPxPDFPage* Page = nullptr;
  std::vector<TPxPDFStructElement*> Children;
  int OwnMCID = -1;
  int TagID = 0;
  // One entry per MCID: the number and its page (none: the element's page).
  std::vector<std::pair<int, TPxPDFPage*>> MCIDs;
};

// A page's elements in MCID order, written bare.
class TPxPDFParentTreeArr : public TPxCustomPDFType {
 public:
  TPxPDFParentTreeArr(TPxPDFDevice& owner) : TPxCustomPDFType(owner) { Bare = true; }
  const char* ClassName() const override { return "TPxPDFParentTreeArr"; }
  std::string AsString() override;

  TPxPDFPage* Page = nullptr;
  int Key = 0;
  std::vector<TPxPDFStructElement*> Elements;
};

// The number tree that maps the keys to the arrays.
class TPxPDFParentTreeArrParent : public TPxCustomPDFType {
 public:
  TPxPDFParentTreeArrParent(TPxPDFDevice& owner, TPxPDFStructTreeRoot& root) : TPxCustomPDFType(owner), root_(root) {}
  const char* ClassName() const override { return "TPxPDFParentTreeArrParent"; }
  std::string AsString() override;

 private:
  TPxPDFStructTreeRoot& root_;
};

class TPxPDFStructTreeRoot : public TPxCustomPDFType {
 public:
  explicit TPxPDFStructTreeRoot(TPxPDFDevice& owner);
  ~TPxPDFStructTreeRoot() override;
  const char* ClassName() const override { return "TPxPDFStructTreeRoot"; }
  // Writes the elements, the parent tree, the class and role maps and the
  // root; nothing without elements.
  void WriteObject() override;
  bool Empty() const { return Kids.empty(); }

  // A new element under the current section or the document element (made
  // on first use, "NonStruct").
  TPxPDFStructElement& NewElement();
  // The page's parent-tree key for its MCID list; -1 for an empty list.
  int AddParentTreeEntry(TPxPDFPage& page, const std::vector<TPxPDFStructElement*>& list);
  void EndSection();
  TPxPDFLayoutElement* FindLayout(const std::string& name);
  TPxPDFLayoutElement* FindLayoutByStyle(int styleNumber);
  TPxPDFLayoutElement& AddLayout(std::unique_ptr<TPxPDFLayoutElement> layout);

  // A new element below the parent (none: a top element).
  TPxPDFStructElement& MakeElement(TPxPDFStructElement* parent);

  std::vector<TPxPDFStructElement*> Kids;
  std::vector<std::unique_ptr<TPxPDFParentTreeArr>> ParentTree;
  std::unique_ptr<TPxPDFParentTreeArrParent> NumberTree;
  std::vector<std::unique_ptr<TPxPDFLayoutElement>> LayoutElements;
  TPxPDFStructElement* DocumentElement = nullptr;
  TPxPDFStructElement* CurrentSection = nullptr;

 private:
  std::vector<std::unique_ptr<TPxPDFStructElement>> elements_;
};

}  // namespace plenor
