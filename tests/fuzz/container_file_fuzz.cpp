// Arbitrary bytes as a container file, unpacked with the plain container
// signature and, as a font package, with the font-package signature. Errors
// are expected; crashes, unbounded allocation and files written anywhere but
// the target folder are not.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "foundation/file_utilities.h"
#include "foundation/font_pkg_utils.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"

// fontconfig keeps its process-wide default configuration, which installing
// a font creates, until exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace {

namespace fs = std::filesystem;

// Names in a folder as on the disk; links are listed, not followed.
std::set<std::string> Entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Nothing beside the input and the target folder; what is listed is a
// regular file in the target folder, and with exact nothing else is there.
void CheckUnpacked(const fs::path& base, const std::string& out, const plenor::TStringList& listed, bool exact) {
  if (Entries(base) != std::set<std::string>{"input", "out"}) std::abort();
  std::set<std::string> names;
  for (int i = 0; i < listed.Count(); ++i) {
    const std::string& file = listed[i];
    if (file.rfind(out, 0) != 0) std::abort();
    const fs::path path = plenor::FsPath(file);
    struct stat st{};
    if (file.find('/', out.size()) != std::string::npos || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      std::abort();
    names.insert(path.filename());
  }
  const std::set<std::string> present = Entries(out);
  if (exact ? present != names : !std::includes(present.begin(), present.end(), names.begin(), names.end()))
    std::abort();
}

void EmptyFolder(const std::string& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process's temporary folder goes when the process ends.
  static const std::string base = plenor::ProcessTempFolder() + "container/";
  static const std::string input = base + "input";
  static const std::string out = base + "out/";
  static const bool made = fs::create_directories(out);
  (void)made;
  std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));

  plenor::TStringList files;
  try {
    plenor::ExtractContainerFile(input, out, &files);
  } catch (const plenor::EContainerFileError&) {
  }
  CheckUnpacked(base, out, files, true);
  EmptyFolder(out);

  plenor::TStringList fonts;
  try {
    plenor::InstallFontPackage(input, out, fonts, false);
  } catch (const plenor::EFontPackageError&) {
  }
  CheckUnpacked(base, out, fonts, false);
  plenor::RemoveFontFiles(fonts, false);
  EmptyFolder(out);
  return 0;
}
