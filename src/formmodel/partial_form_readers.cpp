#include "formmodel/partial_form_readers.h"

#include <cmath>
#include <exception>
#include <system_error>

#include "canvas/diagram_block.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/old_fom_records.h"
#include "formmodel/text_layer.h"
#include "images/dib_graphic.h"
#include "platform/classes/reader.h"
#include "platform/classes/text_form.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr std::int32_t kFormKeyKind = 9899;
constexpr std::int32_t kCropBoxType = 5;

void ResetInfo(TFormInfo& info) { info = TFormInfo{}; }

std::string BareName(const std::string& fileName) {
  const std::string name = ExtractFileName(fileName);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// Old secondary keys are matched without regard to letter case or blanks.
std::u16string NormalizedSecondaryKey(const std::u16string& text) {
  std::u16string key;
  for (char16_t c : WideUpperCase(text))
    if (c != u' ') key += c;
  return key;
}

// The design layer of a current-format file as a binary component stream:
// the file itself when binary, else its first object converted.
void ReadDesignLayerStream(const std::u16string& fileName, TMemoryStream& target) {
  TFileStream file(WideToAnsi(fileName), fmOpenRead | fmShareDenyNone);
  char head[3] = {};
  const bool binary = file.Read(head, 3) == 3 && std::string_view(head, 3) == "TPF";
  file.SetPosition(0);
  if (binary) {
    target.LoadFromStream(file);
  } else {
    ObjectTextToBinary(file, target);
  }
  target.SetPosition(0);
}

// Reads the design layer's root and its children one by one into a stream
// designer until stop answers true for a child (or the list ends); then
// done runs with the designer and the child found (nullptr when none). The
// root is never finished: the reader's end frees the children it read.
template <class Stop, class Done>
void ReadDesignLayerUntil(TStream& stream, const Stop& stop, const Done& done) {
  TComponent form;
  auto* designer = form.CreateComponent<TPlDiagStreamDesigner>();
  designer->BeginLoading();
  TScopeExit loading{[designer] { designer->EndLoading(); }};
  TReader reader(stream, 4096);
  // Properties this program does not know are passed over.
  reader.SetSkipUnknownProperties(true);
  reader.BeginRoot(*designer);
  reader.ReadRootProperties();
  TComponent* found = nullptr;
  while (TComponent* child = reader.ReadNextChild()) {
    if (stop(*child)) {
      found = child;
      break;
    }
  }
  done(*designer, found);
}

TPlDgmPersistant* AsNamedBlock(TComponent& child, std::string_view name) {
  auto* block = dynamic_cast<TPlDgmPersistant*>(&child);
  return block && SameText(block->Name(), name) ? block : nullptr;
}

// Wraps a reading error in one that names the form file.
[[noreturn]] void FailReading(const std::u16string& fileName, const std::exception& e) {
  if (const auto* fileError = dynamic_cast<const EFileError*>(&e)) {
    EFomFileError error(fileError->Text(), fileError->Place());
    error.SetFileName(WideToAnsi(fileName));
    throw error;
  }
  throw EFomFileError(e.what(), TFilePlace{WideToAnsi(fileName), -1, 0, "design layer"});
}

}  // namespace

void ReadFomKeyInfo(const std::u16string& fileName, TFormInfo& info) {
  ResetInfo(info);
  if (IsOldFomFormat(fileName)) {
    ReadOldFomKeyInfo(fileName, info);
    return;
  }
  TComponent form;
  auto* designer = form.CreateComponent<TPlDiagStreamDesigner>();
  auto* textLayer = form.CreateComponent<TPlDiagStreamTextLayer>();
  LoadFomFile(designer, textLayer, fileName);
  if (const TPlDgmPersistant* properties = designer->FormProperties())
    info.Description = AnsiToWide(properties->GetValue("FormDesc").AsString());
  // The first form key decides; the key fields stay 0 without its crop box.
  for (int i = 0; i < designer->DControlCount(); ++i) {
    const auto* key = dynamic_cast<const TPlDgmFormKey*>(designer->DControls(i));
    if (!key) continue;
    if (const auto* box = dynamic_cast<const TCustomDiagramBlock*>(textLayer->FindDControlByID(key->ID()))) {
      const TDoubleRect cells = textLayer->PixelsToUnitsRect(box->BoundsRect());
      const int left = int(std::nearbyint(cells.Left));
      info.KeyColumn = left;
      info.KeyRow = int(std::nearbyint(cells.Top));
      info.KeyWidth = int(std::nearbyint(cells.Right)) - left;
      info.LanguageType = textLayer->LanguageType();
      info.SecondaryKey = key->SecondaryKey();
    }
    break;
  }
}

void ReadOldFomKeyInfo(const std::u16string& fileName, TFormInfo& info) {
  const std::string name = WideToAnsi(fileName);
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  if (file.Size() <= 20) return;
  TOldFomReader reader(file, name);
  TOldFomRecord r1;
  if (!reader.ReadRecord(r1, false)) reader.Fail(Format("Form Read Error: %s", {name}));
  const int version = reader.Version = r1.Byte(360);
  info.Description = AnsiToWide(version >= 23 ? r1.Chars(404, 41) : BareName(name));

  TOldFomRecord record;
  reader.ReadRecord(record, true);
  if (version >= 44) info.LanguageType = record.Byte(564) > 4 ? 0 : record.Byte(564);
  if (version >= 12) {
    reader.ReadRecord(record, true);
    if (version >= 16)
      info.TranslateMap = AnsiToWide(record.Chars(296, 51) + (version >= 27 ? record.Chars(560, 16) : std::string()));
  }
  if (version >= 28) {
    reader.ReadRecord(record, true);
    if (version >= 30) reader.SkipData(record.Int32(20));
  }
  if (version >= 39) {
    reader.ReadRecord(record, true);
    // The converter reads the metadata of a PDF attachment only.
    if (version >= 40 && record.Chars(0, 8) == "PDF") reader.SkipData(record.Int32(424));
  }

  if (r1.Byte(363) == 0) {
    info.KeyRow = info.KeyColumn = info.KeyWidth = 0;
    info.SecondaryKey = kNoSecondaryKey;
    return;
  }
  while (reader.ReadRecord(record, false)) {
    const TOldFomRecord object = UpgradeOldObjectRecord(version, record);
    const TOldFomFollowing following = OldFomFollowingData(version, object);
    if (object.Int32(0) != kCropBoxType || object.Int32(20) != kFormKeyKind) {
      reader.SkipFollowing(following);
      continue;
    }
    info.KeyColumn = object.Int32(4);
    info.KeyRow = object.Int32(8) + 1;
    info.KeyWidth = object.Int32(12) - object.Int32(4);
    if (version >= 44)
      info.SecondaryKey = NormalizedSecondaryKey(reader.ReadFollowing(following));
    else if (version >= 19)
      info.SecondaryKey = NormalizedSecondaryKey(AnsiToWide(Trim(object.Chars(310, 256))));
    else
      info.SecondaryKey = kNoSecondaryKey;
    return;
  }
}

void ReadFomThumbnail(const std::u16string& fileName, TDibGraphic& thumbnail, std::string& description) {
  description.clear();
  if (IsOldFomFormat(fileName)) {
    description = BareName(WideToAnsi(fileName));
    return;
  }
  TMemoryStream stream;
  try {
    ReadDesignLayerStream(fileName, stream);
    ReadFomThumbnailBlock(stream, thumbnail, description);
  } catch (const std::exception& e) {
    FailReading(fileName, e);
  }
}

bool ReadFomThumbnailBlock(TStream& stream, TDibGraphic& thumbnail, std::string& description) {
  ReadDesignLayerUntil(
      stream, [](TComponent& child) { return AsNamedBlock(child, kFormPropertiesName) != nullptr; },
      [&](TPlDiagStreamDesigner& designer, TComponent* found) {
        thumbnail.Assign(&designer.FormThumbNail());
        if (found) description = static_cast<TPlDgmPersistant*>(found)->GetValue("FormDesc").AsString();
      });
  return true;
}

bool LoadFomPropertyBlock(const std::u16string& fileName, std::string_view blockName, TPlDgmPersistant& target) {
  TMemoryStream stream;
  try {
    ReadDesignLayerStream(fileName, stream);
    return ReadFomNamedBlock(stream, blockName, target);
  } catch (const std::exception& e) {
    FailReading(fileName, e);
  }
}

bool ReadFomNamedBlock(TStream& stream, std::string_view blockName, TPlDgmPersistant& target) {
  bool copied = false;
  ReadDesignLayerUntil(
      stream, [blockName](TComponent& child) { return AsNamedBlock(child, blockName) != nullptr; },
      [&](TPlDiagStreamDesigner&, TComponent* found) {
        if (!found) return;
        target.Assign(*found);
        copied = true;
      });
  return copied;
}

TFormInfo TFormInfoCache::KeyInfo(const std::u16string& fileName) {
  const std::filesystem::path path = FsPath(WideToAnsi(fileName));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  const std::filesystem::file_time_type modified =
      error ? std::filesystem::file_time_type{} : std::filesystem::last_write_time(path, error);
  if (!error) {
    const auto it = entries_.find(fileName);
    if (it != entries_.end() && it->second.size == size && it->second.modified == modified) return it->second.info;
  }
  entries_.erase(fileName);
  TFormInfo info;
  ++filesRead_;
  ReadFomKeyInfo(fileName, info);
  if (!error) entries_[fileName] = Entry{size, modified, info};
  return info;
}

}  // namespace plenor
