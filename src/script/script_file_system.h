#pragma once
// One text file opened by a script's fopen, with the pending text that fgets
// with a delimiter keeps between calls. Owns its file handle; closed when
// destroyed.

#include <cstdio>
#include <string>
#include <string_view>

namespace plenor {

class TFileSystem {
 public:
  // mode 1 read, 2 create or replace for writing, 3 append. Throws
  // EScriptError when the file cannot be opened.
  TFileSystem(const std::string& fileName, int mode);
  ~TFileSystem();
  TFileSystem(const TFileSystem&) = delete;
  TFileSystem& operator=(const TFileSystem&) = delete;

  // One line without its line break; false at the end of the file.
  bool ReadLine(std::string& line);
  bool Eof();
  // Writes the text and a CR LF line break.
  void WriteLine(std::string_view text);

  std::string pending;

 private:
  std::FILE* file_ = nullptr;
  std::string name_;
};

}  // namespace plenor
