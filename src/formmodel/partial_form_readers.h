#pragma once
// A little of many forms, without opening them in the designer: the key
// summary the spooler's form list matches captured pages with, the thumbnail
// and description the "New..." dialog shows, and one hidden property block
// of another form (link audits, the form-properties window).
//
// The key summary of a current-format form reads the whole form into
// off-screen canvases; older forms are walked record by record with the
// converter's walker, building nothing. The thumbnail and block readers read
// the design layer's component stream one child at a time and stop at the
// block they need, so the text layer and any later child (even one of a
// class this program does not know) are never read.
//
// Form files come from users: every reader either answers or raises an
// error naming the file; nothing of a half-read form is kept.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/rtl/streams.h"

namespace plenor {

class TDibGraphic;
class TPlDgmPersistant;

// The secondary-key text of a form without secondary keys.
inline constexpr const char16_t* kNoSecondaryKey = u"$$$$$$$$";

// The recognition summary of one form.
struct TFormInfo {
  // Line of the form key on the captured page, 1-based; below 1 the form
  // has no form key.
  int KeyRow = 0;
  // First column of the form key, 1-based, and its width in cells.
  int KeyColumn = 0;
  int KeyWidth = 0;
  // The form key's further keys, ";"-separated; kNoSecondaryKey when none.
  std::u16string SecondaryKey = kNoSecondaryKey;
  std::u16string Description;
  // The translation map file an older-format form names; empty otherwise.
  std::u16string TranslateMap;
  // TLanguageType of the captured text the form expects.
  std::uint8_t LanguageType = 0;
};

// Fills info from a form file of either format. The info is first reset to
// no key, kNoSecondaryKey, language 0 and empty texts. Errors of reading
// the form propagate (EFomFileError naming the file).
void ReadFomKeyInfo(const std::u16string& fileName, TFormInfo& info);
// The same for an older-format file: R1 to R5, then the object records up
// to the form key's crop box. A first record that does not come whole
// raises "Form Read Error: %s" with the file name.
void ReadOldFomKeyInfo(const std::u16string& fileName, TFormInfo& info);

// The form's thumbnail picture and description ("FormDesc"). An older
// form has no thumbnail: the description is its bare file name and the
// picture is left as it is.
void ReadFomThumbnail(const std::u16string& fileName, TDibGraphic& thumbnail, std::string& description);
// The reading step of ReadFomThumbnail over a binary design-layer stream;
// stops at the block "____FormProperties____". Always true.
bool ReadFomThumbnailBlock(TStream& stream, TDibGraphic& thumbnail, std::string& description);

// Copies the hidden property block of that name (letter case ignored) of a
// current-format form into target; false, target untouched, when the form
// has none. Callers test IsOldFomFormat first.
bool LoadFomPropertyBlock(const std::u16string& fileName, std::string_view blockName, TPlDgmPersistant& target);
// The reading step of LoadFomPropertyBlock over a binary design-layer
// stream.
bool ReadFomNamedBlock(TStream& stream, std::string_view blockName, TPlDgmPersistant& target);

// Key summaries kept by file name, size and modification time: the spooler
// asks for every form on every refresh of its list, and a form that did not
// change is not read again. A changed (or new) file is read anew; a file
// that cannot be read is not kept, so its error comes again next time.
class TFormInfoCache {
 public:
  // The summary of the form file, as ReadFomKeyInfo gives it.
  TFormInfo KeyInfo(const std::u16string& fileName);
  // Forgets every summary.
  void Clear() { entries_.clear(); }
  // How many form files were read so far (summaries not taken from the
  // cache).
  int FilesRead() const { return filesRead_; }

 private:
  struct Entry {
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    TFormInfo info;
  };
  std::map<std::u16string, Entry> entries_;
  int filesRead_ = 0;
};

}  // namespace plenor
