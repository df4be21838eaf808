#pragma once
// The document-level objects of the PDF writer: the catalog, the page tree
// with its nodes, the pages and the one resource dictionary that all pages
// share.
//
// Ownership: the device owns the catalog and the resource dictionary; the
// catalog owns the page tree, the metadata stream, the outline and the
// structure tree; the page tree owns its
// pages and nodes; a page owns its content streams until it is written and
// refers to (does not own) its annotations, which the device's annotation
// list owns.

#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_stream.h"

namespace plenor {

class TPxXMPString;
class TPxEncodingVector;
class TPxPDFPages;
class TPxPDFOutline;
class TPxPDFStructTreeRoot;
class TPxPDFStructElement;

class TPxPDFPage : public TPxCustomPDFType {
 public:
  TPxPDFPage(TPxPDFDevice& owner, int rotation) : TPxCustomPDFType(owner), Rotation(rotation) {}
  const char* ClassName() const override { return "TPxPDFPage"; }
  // Writes the page's pending objects first; raises Exception "Page has no
  // parent!" when it is in no tree. The content streams are freed after.
  void WriteObject() override;
  // Content streams not yet written.
  void WritePending();

  std::vector<std::unique_ptr<TPxPDFStream>> Contents;
  TPxPDFPages* Parent = nullptr;
  int Rotation = 0;
  double Width = 0, Height = 0;  // points
  double DestinationHeight = 0;
  std::vector<TPxCustomPDFType*> Annotations;
  int StructParents = -1;
  // Elements with marked content on the page: the place is the MCID.
  std::vector<TPxPDFStructElement*> MCIDList;
  TPxCustomPDFType* Thumb = nullptr;  // the thumbnail image (the resources own it)
};

// A page-tree node: pages or further nodes.
class TPxPDFPages : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  const char* ClassName() const override { return "TPxPDFPages"; }
  // Groups more than 110 pages under nodes of 100 (the last up to 105),
  // writes the kids, then the node.
  void WriteObject() override;
  void AddPage(std::unique_ptr<TPxPDFPage> page);
  // Pages below the node.
  int PageCount() const;
  const std::vector<std::unique_ptr<TPxCustomPDFType>>& Kids() const { return kids_; }
  TPxPDFPage* FirstPage() const;

 private:
  void GroupPages();

  std::vector<std::unique_ptr<TPxCustomPDFType>> kids_;
  TPxPDFPages* parent_ = nullptr;
  int pageCount_ = 0;
};

class TPxPDFCatalog : public TPxCustomPDFType {
 public:
  explicit TPxPDFCatalog(TPxPDFDevice& owner);
  ~TPxPDFCatalog() override;
  const char* ClassName() const override { return "TPxPDFCatalog"; }
  void WriteObject() override;

  TPxPDFPages& Pages() { return *pages_; }
  TPxXMPString& Metadata() { return *metadata_; }
  TPxPDFOutline& Outline() { return *outline_; }
  TPxPDFStructTreeRoot& StructTree() { return *structTree_; }

 private:
  std::unique_ptr<TPxPDFPages> pages_;
  std::unique_ptr<TPxXMPString> metadata_;
  std::unique_ptr<TPxPDFOutline> outline_;
  std::unique_ptr<TPxPDFStructTreeRoot> structTree_;
};

// The resource dictionary shared by every page: encoding vectors, fonts
// and XObjects, each in the order of adding.
class TPxPDFResource : public TPxCustomPDFType {
 public:
  explicit TPxPDFResource(TPxPDFDevice& owner);
  ~TPxPDFResource() override;
  const char* ClassName() const override { return "TPxPDFResource"; }
  // Writes the encoding vectors first, then the dictionary.
  void WriteObject() override;

  // The "/Encoding" value of a simple TrueType font of the Windows
  // character set: a name or a reference to the document's one vector of
  // that character set.
  std::string GetEncoding(int charset);
  // Adds a Form or image XObject; the resource dictionary owns it.
  TPxPDFStream& AddXObject(std::unique_ptr<TPxPDFStream> object);
  const std::vector<std::unique_ptr<TPxPDFStream>>& XObjects() const { return xobjects_; }
  // XObjects not yet written.
  void WritePendingXObjects();
  // Tiling patterns and ICC-based colour spaces, by resource name; the
  // dictionary owns them.
  TPxPDFStream* FindPattern(const std::string& name) const;
  void AddPattern(std::unique_ptr<TPxPDFStream> pattern);
  bool HasColourSpace(const std::string& name) const;
  TPxPDFStream& AddColourSpace(std::unique_ptr<TPxPDFStream> space);

 private:
  std::vector<std::unique_ptr<TPxEncodingVector>> vectors_;
  std::vector<std::unique_ptr<TPxPDFStream>> xobjects_;
  std::vector<std::unique_ptr<TPxPDFStream>> patterns_, colourSpaces_;
};

}  // namespace plenor
