#pragma once
// TPxCustomPDFType: the base of every object the PDF writer puts into a
// file, and the simple object kinds (null, name, number array).
//
// Every object belongs to one document device (TPxPDFDevice), which owns
// the output and the cross-reference list; the object's own owner (the
// device, the catalog, the page tree, a page or a list) frees it. An object
// gets its number the first time anything asks for a reference to it or the
// first time it is written, whichever comes first, and is written exactly
// once, at the current end of the output, where its offset goes into the
// cross-reference list. So objects can be written in any order and a
// reference can stand long before its object. A number reserved by a
// reference keeps a placeholder line in the list until the object is
// written; the device refuses to end a document while one is left.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

class TPxPDFDevice;

class TPxCustomPDFType {
 public:
  explicit TPxCustomPDFType(TPxPDFDevice& owner) : owner_(&owner) {}
  virtual ~TPxCustomPDFType() = default;
  TPxCustomPDFType(const TPxCustomPDFType&) = delete;
  TPxCustomPDFType& operator=(const TPxCustomPDFType&) = delete;

  TPxPDFDevice& Owner() const { return *owner_; }
  // Valid once Numbered() or Written().
  int ObjectNumber() const { return objectNumber_; }
  bool Numbered() const { return numbered_; }
  bool Written() const { return written_; }

  // The name under which a name dictionary lists the object (named
  // XObjects); empty for most objects.
  std::string ResourceName;
  // Written without the surrounding "<<" and ">>".
  bool Bare = false;
  // Strings and streams of the object are never encrypted.
  bool NoEncryption = false;

  // The text between "<<" and ">>" (the whole body of a bare object).
  // Raises Exception "AsString is not implemented for this obj" here.
  virtual std::string AsString();
  // The object number and " 0 R".
  virtual std::string GetReference();
  // The number, reserving one first when the object has none.
  virtual int GetObjectNumber();
  // What an object array or a name dictionary writes for the object.
  virtual std::string GetListEntry();
  // Records the object's offset at the current end of the output (nothing
  // once written).
  virtual void StartObject();
  // Writes the whole object; a second call writes nothing.
  virtual void WriteObject();
  // An object of an input file that is already in the output under its
  // own number: it is never written again.
  void MarkWrittenAs(int number) {
    objectNumber_ = number;
    written_ = true;
  }
  // The class name the placeholder line of a reserved number shows.
  virtual const char* ClassName() const { return "TPxCustomPDFType"; }

  // "/key [ " and the list entries of the objects, one a line, then " ]";
  // nothing for an empty list.
  template <class List>
  void WriteRefArray(std::string_view key, const List& list);
  // "/key << " and for every object its key ("/" + resource name, or the
  // prefix and first index + position; none without a prefix) and list
  // entry, one a line, then " >>"; nothing for an empty list.
  template <class List>
  void WriteRefDict(std::string_view key, std::string_view prefix, int firstIndex, const List& list);

 protected:
  // "n 0 obj", a blank, CR and "<<" as one line (the dictionary header).
  void WriteDictHeader();
  // ">> ", CR and "endobj" as one line.
  void WriteDictEnd();

 private:
  void WriteListItems(std::string_view key, std::string_view open, std::string_view close,
                      const std::vector<std::string>& entries);

  TPxPDFDevice* owner_;
  int objectNumber_ = 0;
  bool numbered_ = false;
  bool written_ = false;
};

// "null".
class TPxPDFNull : public TPxCustomPDFType {
 public:
  using TPxCustomPDFType::TPxCustomPDFType;
  std::string AsString() override { return "null"; }
  const char* ClassName() const override { return "TPxPDFNull"; }
};

// "/" and a name.
class TPxPDFName : public TPxCustomPDFType {
 public:
  TPxPDFName(TPxPDFDevice& owner, std::string name) : TPxCustomPDFType(owner), Name(std::move(name)) {}
  std::string AsString() override { return "/" + Name; }
  const char* ClassName() const override { return "TPxPDFName"; }
  std::string Name;
};

// An array of integers, written bare with a line feed after every 19th
// number (the font width arrays).
class TPxPDFNumArray : public TPxCustomPDFType {
 public:
  explicit TPxPDFNumArray(TPxPDFDevice& owner) : TPxCustomPDFType(owner) { Bare = true; }
  std::string AsString() override;
  const char* ClassName() const override { return "TPxPDFNumArray"; }
  std::vector<std::int32_t> Numbers;
};

template <class List>
void TPxCustomPDFType::WriteRefArray(std::string_view key, const List& list) {
  std::vector<std::string> entries;
  for (const auto& item : list) entries.push_back(item->GetListEntry());
  WriteListItems(key, " [ ", " ]", entries);
}

template <class List>
void TPxCustomPDFType::WriteRefDict(std::string_view key, std::string_view prefix, int firstIndex, const List& list) {
  std::vector<std::string> entries;
  int position = firstIndex;
  for (const auto& item : list) {
    std::string entry;
    if (!prefix.empty())
      entry = item->ResourceName.empty() ? std::string(prefix) + std::to_string(position) + " "
                                         : "/" + item->ResourceName + " ";
    entries.push_back(entry + item->GetListEntry());
    ++position;
  }
  WriteListItems(key, " << ", " >>", entries);
}

}  // namespace plenor
