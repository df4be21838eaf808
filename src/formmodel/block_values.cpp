#include "formmodel/block_values.h"

#include <filesystem>
#include <vector>

#include "canvas/diagram_block.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/barcode_2d.h"
#include "formmodel/form_blocks.h"
#include "formmodel/tag_doc.h"
#include "foundation/app_strings.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr int32_t kEmailToKind = 9801;

std::u16string CellText(const TDiagramControl& block, int cell) {
  const TTextCells& cells = block.TextCells();
  return cell < cells.Count() ? cells.Items(cell)->Text() : std::u16string();
}

void SetCell0(TDiagramControl& block, const std::u16string& text) {
  if (block.TextCells().Count() == 0) block.TextCells().Add();
  block.TextCells().Items(0)->SetText(text);
}

// folder + name, found without regard to letter case; empty unless a
// regular file.
std::string ExistingIn(const std::string& folder, const std::string& name) {
  if (folder.empty() || name.empty()) return {};
  const std::string path = FindFileNoCase(folder, name);
  return FileExists(path) ? path : std::string();
}

std::string LookUpImage(const std::string& name) {
  const std::string s = NormalizeWindowsPath(Trim(name));
  if (s.empty()) return {};
  if (FileExists(s)) return s;
  const std::string fileName = ExtractFileName(s);
  const std::string images = IncludeTrailingPathDelimiter(EssentialPaths().ImagePath);
  if (std::string hit = ExistingIn(images, fileName); !hit.empty()) return hit;
  const std::string queue = IncludeTrailingPathDelimiter(EssentialPaths().MonitorPath) + "ImageQueue/";
  if (std::string hit = ExistingIn(queue, fileName); !hit.empty()) return hit;
  const std::string bare = fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size());
  for (const char* ext : {".JPG", ".GIF", ".BMP", ".WMF", ".ICO", ".TIF", ".EMF"}) {
    if (std::string hit = ExistingIn(images, bare + ext); !hit.empty()) return hit;
  }
  return {};
}

// The folder with links resolved; empty when it does not exist.
std::filesystem::path RealFolder(const std::string& folder) {
  std::error_code error;
  if (Trim(folder).empty()) return {};
  std::filesystem::path real = std::filesystem::canonical(FsPath(Trim(folder)), error);
  return error ? std::filesystem::path() : real;
}

bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
    if (d->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *d) return false;
  }
  return f != file.end();
}

}  // namespace

std::string& EmailPadLeft() {
  static std::string pad;
  return pad;
}

std::string& EmailPadRight() {
  static std::string pad;
  return pad;
}

std::u16string GetBlockValue(TDiagramControl* block) {
  if (auto* b = dynamic_cast<TPlDgmCustom2DBarcode*>(block)) return AnsiToWide(b->Barcode());
  if (auto* b = dynamic_cast<TPlDgmBarcode*>(block)) return AnsiToWide(b->Barcode());
  if (auto* b = dynamic_cast<TPlDgmTagDoc*>(block)) return AnsiToWide(b->Barcode());
  if (auto* b = dynamic_cast<TPlDgmImage*>(block)) return AnsiToWide(b->LoadedFileName());
  if (auto* b = dynamic_cast<TPlDgmCustomSpecialField*>(block)) {
    std::u16string value = CellText(*b, 0);
    if (Trim(value).empty()) {
      std::u16string fallback = CellText(*b, 2);
      if (!Trim(fallback).empty()) return fallback;
    }
    return value;
  }
  if (auto* b = dynamic_cast<TCustomDiagramBlock*>(block)) return CellText(*b, 0);
  return {};
}

void SetBlockValue(TDiagramControl* block, const std::u16string& text) {
  if (auto* b = dynamic_cast<TPlDgmBarcode*>(block)) {
    b->SetBarcode(WideToAnsi(Trim(text).substr(0, 50)));
  } else if (auto* b = dynamic_cast<TPlDgmCustom2DBarcode*>(block)) {
    const std::string previous = b->Barcode();
    try {
      b->SetBarcode(WideToAnsi(text));
    } catch (const E2DBarcodeError&) {
      // The failed encoding left the block as it was, capacity included.
      b->SetBarcode(WideToAnsi(text.substr(0, size_t(std::max(b->CodewordCapacity(), 0)))));
    } catch (const std::exception&) {
      // Only barcode errors put the previous value back by themselves; any
      // other failure must not leave a text the symbol does not show.
      try {
        b->SetBarcode(previous);
      } catch (const std::exception&) {
        // The previous value was drawn before; nothing more to restore.
      }
    }
  } else if (auto* b = dynamic_cast<TPlDgmTagDoc*>(block)) {
    b->SetBarcode(WideToAnsi(text));
  } else if (auto* b = dynamic_cast<TPlDgmImage*>(block)) {
    b->LoadPicture(AnsiToWide(ResolveImageFileName(WideToAnsi(text), b->DefaultImageName())));
  } else if (auto* b = dynamic_cast<TCustomDiagramBlock*>(block)) {
    if (b->Tag() == kEmailToKind) {
      SetCell0(*b, AnsiToWide(EmailPadLeft()) + Trim(text.substr(0, 255)) + AnsiToWide(EmailPadRight()));
    } else {
      SetCell0(*b, text);
    }
  }
}

std::string ResolveImageFileName(std::string_view text, const std::string& defaultName) {
  if (std::string hit = LookUpImage(UnquoteText(text)); !hit.empty()) return hit;
  return !defaultName.empty() && FileExists(defaultName) ? defaultName : std::string();
}

bool DeletePrintedImage(const std::string& fileName) {
  std::error_code error;
  const std::filesystem::path real = std::filesystem::canonical(FsPath(fileName), error);
  if (error || !std::filesystem::is_regular_file(real, error)) return false;
  std::vector<std::filesystem::path> folders{
      RealFolder(EssentialPaths().ImagePath),
      RealFolder(IncludeTrailingPathDelimiter(EssentialPaths().MonitorPath) + "ImageQueue")};
  std::string more = GlobalSettings().DeleteAfterPrintFolders;
  while (!more.empty()) folders.push_back(RealFolder(CutAtText(more, ";", true)));
  for (const std::filesystem::path& folder : folders) {
    if (Inside(real, folder)) return std::filesystem::remove(real, error) && !error;
  }
  WriteEventLog(EVENTLOG_WARNING_TYPE,
                "Image \"" + fileName + "\" kept after printing: it lies outside the folders of printed images");
  return false;
}

}  // namespace plenor
