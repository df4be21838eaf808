#pragma once
// The spooler's knowledge of the available forms: FormList, the forms the
// check pass tries by their form key, and FormNames, every form name for
// matching by file name and for the process pass.
//
// FormList is ordered by ascending key width; a new form goes before the
// first listed form whose width is equal or greater, so among equal widths
// the later-read form stands earlier. The check pass walks the list from
// its end: wider keys first and, among equal widths, forms in the order the
// forms folder was read (byte order of the file names, the same on every
// file system).

#include <functional>
#include <string>
#include <vector>

#include "formmodel/partial_form_readers.h"
#include "foundation/message_dialogs.h"
#include "platform/rtl/string_list.h"

namespace plenor {

// One form of FormList: its base name (file name without folder and
// extension, 8-bit text) and its key summary.
struct TSpoolerForm {
  std::string Name;
  TFormInfo Info;
};

class TSpoolerFormList {
 public:
  TSpoolerFormList();

  // Reads the ".fom" files of the forms folder (extension in any letter
  // case) anew. A form whose secondary keys are a duplicate is named in a
  // warning and left out of FormList (it keeps its place in FormNames); a
  // form that cannot be read is reported as an error and left out of both;
  // a form name holding "!" is warned about, as queue names cannot carry it.
  // An empty or missing folder gives empty lists.
  void RefreshFormList(const std::string& formPath);

  const std::vector<TSpoolerForm>& FormList() const { return formList_; }
  // Sorted, letter case ignored.
  const TStringList& FormNames() const { return formNames_; }

  // True when the secondary-key text occurs inside that of a listed form
  // that has secondary keys.
  bool IsDuplicateSecondaryKey(const std::u16string& secondaryKey) const;

  // Where the list's warnings and errors go; ShowOrLogMessage unless set.
  std::function<void(const std::string& message, TMsgDlgType type)> OnMessage;

 private:
  void Report(const std::string& message, TMsgDlgType type) const;

  std::vector<TSpoolerForm> formList_;
  TStringList formNames_;
  TFormInfoCache cache_;
};

}  // namespace plenor
