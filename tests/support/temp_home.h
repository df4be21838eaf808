#pragma once
// A fresh program folder for one test: a temporary PLENOR_HOME holding the
// system's folders, a private settings store (machine and user hives) and a
// private runtime folder for sockets and locks. The environment is set while
// the object lives and restored afterwards; the folder is removed.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace plenor::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // The program folder as the system names it (ending in '/').
  std::string folder() const;
  std::filesystem::path file(std::string_view relative) const { return root_ / relative; }

  // Writes a file below the home folder, creating its parent folders.
  void write(std::string_view relative, std::string_view content) const;
  std::string read(std::string_view relative) const;

 private:
  void setEnv(const char* name, const std::string& value);

  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Fixture for tests that need a program folder.
class TempHomeTest : public ::testing::Test {
 protected:
  TempHome home;
};

// Reads a whole file; empty when missing.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view content);

}  // namespace plenor::test
