// Arbitrary bytes as a profile file. Up to the first NUL the input is the
// file's text; after it come a section, a key and a value (NUL separated)
// that are written into it. What the parser reads must render and parse
// again to the same contents; a write the contents accept must read back
// unchanged, also after rendering, and leave every other value as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/ini_file.h"
#include "platform/rtl/sysutils.h"

namespace {

using plenor::TIniContents;

bool SameStructure(const TIniContents& a, const TIniContents& b) {
  if (a.Sections().size() != b.Sections().size()) return false;
  for (std::size_t s = 0; s < a.Sections().size(); ++s) {
    const TIniContents::Section& x = a.Sections()[s];
    const TIniContents::Section& y = b.Sections()[s];
    if (x.raw != y.raw || x.name != y.name || x.entries.size() != y.entries.size()) return false;
    for (std::size_t e = 0; e < x.entries.size(); ++e) {
      const TIniContents::Entry& p = x.entries[e];
      const TIniContents::Entry& q = y.entries[e];
      if (p.raw != q.raw || p.isKey != q.isKey || p.name != q.name || p.value != q.value) return false;
    }
  }
  return true;
}

// Every value a reader can reach: (section, key) of the first section and
// key of each name.
std::map<std::pair<std::string, std::string>, std::string> Readable(const TIniContents& contents) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  for (const TIniContents::Section& section : contents.Sections()) {
    if (contents.FindSection(section.name) != &section) continue;
    for (const TIniContents::Entry& entry : section.entries) {
      if (!entry.isKey || contents.FindKey(section.name, entry.name) != &entry) continue;
      std::string value;
      if (!contents.ReadValue(section.name, entry.name, value)) std::abort();
      values[{section.name, entry.name}] = value;
    }
  }
  return values;
}

TIniContents Reparsed(const TIniContents& contents) {
  TIniContents again;
  again.Parse(contents.Render());
  return again;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t textEnd = input.find('\0');
  TIniContents contents;
  contents.Parse(input.substr(0, textEnd));
  const TIniContents again = Reparsed(contents);
  if (!SameStructure(contents, again) || again.Render() != contents.Render()) std::abort();
  if (textEnd == std::string_view::npos) return 0;

  std::string_view rest = input.substr(textEnd + 1);
  const std::size_t sectionEnd = rest.find('\0');
  if (sectionEnd == std::string_view::npos) return 0;
  const std::string_view section = rest.substr(0, sectionEnd);
  rest.remove_prefix(sectionEnd + 1);
  const std::size_t keyEnd = rest.find('\0');
  if (keyEnd == std::string_view::npos) return 0;
  const std::string_view key = rest.substr(0, keyEnd);
  const std::string_view value = rest.substr(keyEnd + 1);

  auto before = Readable(contents);
  try {
    contents.SetValue(section, key, value);
  } catch (const plenor::EIniFileException&) {
    return 0;
  }
  const std::string sectionName = plenor::Trim(section);
  const std::string keyName = plenor::Trim(key);
  auto written = [&](const auto& item) {
    return plenor::AnsiSameText(item.first.first, sectionName) && plenor::AnsiSameText(item.first.second, keyName);
  };
  std::erase_if(before, written);
  const TIniContents rendered = Reparsed(contents);
  for (const TIniContents* c : {static_cast<const TIniContents*>(&contents), &rendered}) {
    std::string read;
    if (!c->ReadValue(sectionName, keyName, read) || read != value) std::abort();
    auto after = Readable(*c);
    std::erase_if(after, written);
    if (before != after) std::abort();
  }
  return 0;
}
