/*
 * Builds a temporary folder tree and points the process environment at it. setEnv notes earlier
 * values in saved_, from which the destructor restores them before deleting the tree. Because the
 * environment is shared by the process, overlapping homes must end in reverse order of creation.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/paths/paths.h"

namespace plenor::test {
namespace fs = std::filesystem;

TempHome::TempHome() {
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real folder name.
  std::string pattern = (fs::temp_directory_path() / "plenor-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  for (const char* folder :
       {"Spooler", "Forms", "Backups", "Images", "scripts", "SendToScripts", "Queue", "Plugins", "registry", "run"}) {
    fs::create_directories(root_ / folder);
  }
  // Replaces whatever the umask left, so group and others get no access.
  fs::permissions(root_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  setEnv(kHomeEnv, root_.string());
  setEnv(kMachineHiveEnv, (root_ / "registry" / "machine.reg").string());
  setEnv(kUserHiveEnv, (root_ / "registry" / "user.reg").string());
  setEnv(kRuntimeDirEnv, (root_ / "run").string());
}

TempHome::~TempHome() {
  // An empty optional marks a variable that was unset, which differs from one set to "".
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  // With the error code, a failed removal doesn't throw out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TempHome::folder() const { return IncludeTrailingPathDelimiter(root_.string()); }

void TempHome::setEnv(const char* name, const std::string& value) {
  // Only the first call for a name saves; a second would otherwise record the test's own value.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name, value.c_str(), 1);
}

void TempHome::write(std::string_view relative, std::string_view content) const {
  WriteFile(file(relative), content);
}

std::string TempHome::read(std::string_view relative) const { return ReadFile(file(relative)); }

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const fs::path& file, std::string_view content) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace plenor::test
