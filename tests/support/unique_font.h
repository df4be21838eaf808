#pragma once
// A font no system has, for tests of font packages: a copy of an installed
// Liberation font whose family is renamed. Empty when fonts-liberation2 is
// not installed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/temp_home.h"

namespace plenor::test {

inline constexpr const char* kUniqueFontFamily = "Plenortest Sans";
// The font's PostScript name, as PDF files name it.
inline constexpr const char* kUniqueFontPostScriptName = "PlenortestSans";

inline constexpr const char* kUniqueFontSource = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

inline uint32_t BigEndian32(const std::string& data, std::size_t at) {
  return uint32_t{static_cast<uint8_t>(data[at])} << 24 | uint32_t{static_cast<uint8_t>(data[at + 1])} << 16 |
         uint32_t{static_cast<uint8_t>(data[at + 2])} << 8 | uint32_t{static_cast<uint8_t>(data[at + 3])};
}

// A copy of an installed font whose family no system has: the name table's
// "Liberation" (Mac Roman and UTF-16BE records) becomes "Plenortest", a name
// of the same length, so every offset stays right.
inline std::string UniqueFamilyFont() {
  std::string font = ReadFile(kUniqueFontSource);
  if (font.size() < 12) return {};
  const unsigned tables = static_cast<uint8_t>(font[4]) << 8 | static_cast<uint8_t>(font[5]);
  for (unsigned i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "name") != 0) continue;
    const std::size_t offset = BigEndian32(font, record + 8);
    const std::size_t length = BigEndian32(font, record + 12);
    std::string table = font.substr(offset, length);
    auto replaceAll = [&table](const std::string& from, const std::string& to) {
      for (std::size_t at = table.find(from); at != std::string::npos; at = table.find(from, at + to.size()))
        table.replace(at, from.size(), to);
    };
    auto wide = [](const char* text) {
      std::string out;
      for (const char* p = text; *p != '\0'; ++p) {
        out.push_back('\0');
        out.push_back(*p);
      }
      return out;
    };
    replaceAll("Liberation", "Plenortest");
    replaceAll(wide("Liberation"), wide("Plenortest"));
    font.replace(offset, length, table);
    return font;
  }
  return {};
}

}  // namespace plenor::test
