#include "printrun/spooler_form_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>

#include "foundation/app_data_module.h"
#include "platform/codepage/codepage.h"
#include "platform/files/wildcard_mask.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

// "Duplicate Secondary Key Name found...   "
constexpr const char* kIds0 = "Duplicate Secondary Key Name found...   ";

// The ".fom" files of the folder, in byte order of their on-disk names.
std::vector<std::string> FormFileNames(const std::string& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  std::filesystem::directory_iterator it(FsPath(folder), ec);
  if (ec) return {};
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = it->path();
    if (!MatchesWildcardMask(path.filename().string(), "*.fom")) continue;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    found.push_back(path.filename());
  }
  std::sort(found.begin(), found.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() < b.native(); });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const auto& name : found) names.push_back(AnsiFileName(name));
  return names;
}

std::string BaseName(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - ExtractFileExt(fileName).size());
}

}  // namespace

TSpoolerFormList::TSpoolerFormList() {
  formNames_.SetSorted(true);
  formNames_.SetCaseSensitive(false);
}

void TSpoolerFormList::Report(const std::string& message, TMsgDlgType type) const {
  if (OnMessage) {
    OnMessage(message, type);
  } else {
    ShowOrLogMessage(message, type);
  }
}

bool TSpoolerFormList::IsDuplicateSecondaryKey(const std::u16string& secondaryKey) const {
  // A form without secondary keys (or with an empty text) is nobody's
  // duplicate: the empty text occurs inside every other text.
  if (secondaryKey.empty() || secondaryKey == kNoSecondaryKey) return false;
  return std::any_of(formList_.begin(), formList_.end(), [&](const TSpoolerForm& form) {
    return form.Info.SecondaryKey != kNoSecondaryKey &&
           form.Info.SecondaryKey.find(secondaryKey) != std::u16string::npos;
  });
}

void TSpoolerFormList::RefreshFormList(const std::string& formPath) {
  formList_.clear();
  formNames_.Clear();
  const std::string folder = IncludeTrailingPathDelimiter(Trim(formPath));
  for (const std::string& fileName : FormFileNames(folder)) {
    TSpoolerForm form;
    form.Name = BaseName(fileName);
    try {
      form.Info = cache_.KeyInfo(AnsiToWide(folder + fileName));
    } catch (const std::exception& error) {
      Report(error.what(), mtError);
      continue;
    }
    formNames_.Add(form.Name);
    if (form.Name.find('!') != std::string::npos) {
      Report(Format("Form \"%s\": a form name holding \"!\" cannot be printed from the queue.", {fileName}), mtWarning);
    }
    if (IsDuplicateSecondaryKey(form.Info.SecondaryKey)) {
      Report(std::string(kIds0) + "\r\n" +
                 Format("  Form: \"%s\".\r\n  Secondary Key: \"%s\".", {fileName, WideToAnsi(form.Info.SecondaryKey)}),
             mtWarning);
      continue;
    }
    const auto position = std::find_if(formList_.begin(), formList_.end(), [&](const TSpoolerForm& listed) {
      return listed.Info.KeyWidth >= form.Info.KeyWidth;
    });
    formList_.insert(position, std::move(form));
  }
}

}  // namespace plenor
