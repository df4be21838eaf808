// Reading and writing the lines of variable files.

#include "script/variable_file.h"

#include "platform/rtl/streams.h"
#include "script/basic_interpreter.h"

namespace plenor {

namespace {

std::string UnescapeValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 3, "\\n\\") == 0) {
      out += "\r\n";
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace

std::vector<TVariableFileLine> ReadVariableFile(std::string_view ansiName) {
  TFileStream file(ansiName, fmOpenRead | fmShareDenyWrite);
  int64_t size = file.Size();
  if (size < 0 || static_cast<uintmax_t>(size) > kMaxVariableFileSize) {
    throw EScriptError(std::string(ansiName) + ": variable file larger than " + std::to_string(kMaxVariableFileSize) +
                       " bytes");
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  file.ReadBuffer(bytes.data(), size);

  std::vector<TVariableFileLine> lines;
  size_t start = 0;
  int number = 0;
  auto take = [&](size_t end) {
    ++number;
    if (end - start > kMaxVariableFileLine) {
      throw EScriptError(std::string(ansiName) + ": line " + std::to_string(number) + " is longer than " +
                         std::to_string(kMaxVariableFileLine) + " bytes");
    }
    std::string_view line(bytes.data() + start, end - start);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return;
    lines.push_back({std::string(line.substr(0, eq)), UnescapeValue(line.substr(eq + 1))});
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    take(i);
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) take(bytes.size());
  return lines;
}

std::string EscapeVariableValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '\r' || c == '\n') {
      out += "\\n\\";
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace plenor
