/*
 * Parses INI text into sections and lines, answers lookups by section and key, and turns the
 * result back into text. TIniContents holds the parsed document and does the searching and
 * editing; TCustomIniFile adds typed reads and writes as conversions over ReadString and
 * WriteString, plus listing helpers that both file classes share. TIniFile keeps no parsed state:
 * a read loads the file afresh, and a change is a load, an edit and a store of the whole text.
 * TMemIniFile keeps one parsed copy in contents_, so edits reach the disk only through UpdateFile.
 * The original text of a line is kept beside its parsed form, which lets comments, blank lines and
 * untouched keys survive a rewrite.
 */
#include "platform/rtl/ini_file.h"

#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// The size test stops a lone quote character from counting as both ends, and keeps the size() - 2
// in ReadValue from wrapping below zero.
bool IsQuoted(std::string_view value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// Splits text at CR LF, LF or CR.
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The views point into text, so the caller's buffer must outlive them.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Taking an optional CR and then an optional LF makes CR LF one break. "a\r\n\r\nb" gives "a",
    // "" and "b", while a break at the very end of the text adds no empty last line.
    if (end < text.size() && text[end] == '\r') ++end;
    if (end < text.size() && text[end] == '\n') ++end;
    start = end;
  }
  return lines;
}

// Blank lines and lines starting with ';' keep only raw, with isKey false. Other lines count as
// keys, even without '=': "abc" becomes a key named abc with an empty value. Only the first '='
// splits, so " a = b=c " gives name "a" and value "b=c".
TIniContents::Entry ParseEntry(std::string_view line) {
  TIniContents::Entry entry;
  entry.raw = std::string(line);
  std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == ';') return entry;
  entry.isKey = true;
  size_t equals = trimmed.find('=');
  if (equals == std::string::npos) {
    entry.name = trimmed;
  } else {
    entry.name = TrimRight(std::string_view(trimmed).substr(0, equals));
    entry.value = TrimLeft(std::string_view(trimmed).substr(equals + 1));
  }
  return entry;
}

}  // namespace

// --- TIniContents

void TIniContents::Parse(std::string_view text) {
  Clear();
  for (std::string_view line : SplitLines(text)) {
    std::string trimmed = Trim(line);
    if (!trimmed.empty() && trimmed[0] == '[') {
      size_t close = trimmed.find(']');
      // The name runs from after '[' to the first ']', or to the end of the line if there is none.
      // For "[ab] x", close is 3, so two characters are taken; the rest of the line lives on in
      // raw only.
      std::string_view name = std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1);
      sections_.push_back(Section{std::string(line), Trim(name), {}});
    } else if (sections_.empty()) {
      preamble_.emplace_back(line);
    } else {
      sections_.back().entries.push_back(ParseEntry(line));
    }
  }
}

// Lines are written from raw, so an edit that leaves raw alone would be lost here. Line breaks
// come out as CR LF whatever the parsed text used.
std::string TIniContents::Render() const {
  std::string text;
  for (const std::string& line : preamble_) text += line + "\r\n";
  for (const Section& section : sections_) {
    text += section.raw + "\r\n";
    for (const Entry& entry : section.entries) text += entry.raw + "\r\n";
  }
  return text;
}

void TIniContents::Clear() {
  preamble_.clear();
  sections_.clear();
}

// The first match wins, so a later section of the same name is hidden from lookups. The pointer is
// good only until sections_ changes.
const TIniContents::Section* TIniContents::FindSection(std::string_view name) const {
  for (const Section& section : sections_) {
    if (AnsiSameText(section.name, name)) return &section;
  }
  return nullptr;
}

TIniContents::Section* TIniContents::FindSectionMutable(std::string_view name) {
  // The cast only takes off the const that FindSection added; this method is itself non-const.
  return const_cast<Section*>(FindSection(name));
}

const TIniContents::Entry* TIniContents::FindKey(std::string_view section, std::string_view name) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return nullptr;
  for (const Entry& entry : found->entries) {
    // The isKey test matters for an empty name, which would otherwise match comment and blank
    // lines.
    if (entry.isKey && AnsiSameText(entry.name, name)) return &entry;
  }
  return nullptr;
}

// Strips one pair of enclosing quotes. When the key is not found, value is left as it was.
bool TIniContents::ReadValue(std::string_view section, std::string_view name, std::string& value) const {
  const Entry* entry = FindKey(section, name);
  if (entry == nullptr) return false;
  value = IsQuoted(entry->value) ? entry->value.substr(1, entry->value.size() - 2) : entry->value;
  return true;
}

// Checks the arguments before touching anything, so a throw leaves the contents unchanged. The
// rejected characters are those that would make the written line parse differently: a line break
// splits it, ']' ends a section name early, '=' ends a key name early, and a leading ';' or '['
// turns a key into a comment or a header.
void TIniContents::SetValue(std::string_view section, std::string_view name, std::string_view value) {
  std::string key = Trim(name);
  std::string sectionName = Trim(section);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos || sectionName.empty()) {
    throw EIniFileException("Invalid section name \"" + std::string(section) + "\"");
  }
  if (HasLineBreak(name) || name.find('=') != std::string_view::npos || key.empty() || key[0] == ';' || key[0] == '[') {
    throw EIniFileException("Invalid key name \"" + std::string(name) + "\"");
  }
  if (HasLineBreak(value)) throw EIniFileException("A value of \"" + key + "\" holds a line break");

  std::string stored(value);
  // Parsing trims values and ReadValue removes one pair of quotes, so a value that either step
  // would alter gets an extra pair. The value " x" is stored as "\" x\"", and an already quoted
  // value gains a second pair that reading takes off again.
  if (Trim(value) != value || IsQuoted(value)) stored = "\"" + stored + "\"";

  Section* target = FindSectionMutable(sectionName);
  if (target == nullptr) {
    sections_.push_back(Section{"[" + sectionName + "]", sectionName, {}});
    target = &sections_.back();
  }
  for (Entry& entry : target->entries) {
    if (entry.isKey && AnsiSameText(entry.name, key)) {
      entry.value = stored;
      // raw is rebuilt along with value because Render uses raw. The key keeps the spelling it has
      // in the file, but any indentation or spaces around '=' go.
      entry.raw = entry.name + "=" + stored;
      return;
    }
  }
  // A new key goes after the section's last key, before trailing blank or comment lines.
  auto position = target->entries.end();
  while (position != target->entries.begin() && !(position - 1)->isKey) --position;
  target->entries.insert(position, Entry{key + "=" + stored, true, key, stored});
}

void TIniContents::EraseSection(std::string_view section) {
  // Removes all sections that match, not just the first; otherwise a hidden duplicate would come
  // into view after the erase. Comments inside them go too.
  std::erase_if(sections_, [&](const Section& s) { return AnsiSameText(s.name, section); });
}

void TIniContents::DeleteKey(std::string_view section, std::string_view name) {
  Section* target = FindSectionMutable(section);
  if (target == nullptr) return;
  // Duplicates of the key within this section go together, so an older value cannot resurface.
  // Comment lines stay.
  std::erase_if(target->entries, [&](const Entry& e) { return e.isKey && AnsiSameText(e.name, name); });
}

// --- TCustomIniFile

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view ident, int defaultValue) {
  // The empty default sends a missing key down the same path as text that is not a number, so both
  // yield defaultValue.
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

// Goes through ReadInteger, so any nonzero number is true, and a word such as "yes" gives
// defaultValue.
bool TCustomIniFile::ReadBool(std::string_view section, std::string_view ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(std::string_view section, std::string_view ident, double defaultValue) {
  return StrToFloatDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteFloat(std::string_view section, std::string_view ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

void TCustomIniFile::ListSections(const TIniContents& contents, TStringList& sections) {
  sections.BeginUpdate();
  sections.Clear();
  for (const TIniContents::Section& section : contents.Sections()) {
    // Comparing addresses keeps only the section that a lookup by name would return, so duplicate
    // names are listed once.
    if (contents.FindSection(section.name) == &section) sections.Add(section.name);
  }
  sections.EndUpdate();
}

void TCustomIniFile::ListSection(const TIniContents& contents, std::string_view section, TStringList& keys,
                                 bool withValues) {
  keys.BeginUpdate();
  keys.Clear();
  if (const TIniContents::Section* found = contents.FindSection(section)) {
    for (const TIniContents::Entry& entry : found->entries) {
      // Skips comments, nameless lines such as "=x", and repeats of a key, leaving the entries
      // that FindKey can return.
      if (!entry.isKey || entry.name.empty() || contents.FindKey(section, entry.name) != &entry) continue;
      if (withValues) {
        std::string value;
        // ReadValue is used rather than entry.value so that listed values have their quotes
        // removed, as in ReadString.
        contents.ReadValue(section, entry.name, value);
        keys.Add(entry.name + "=" + value);
      } else {
        keys.Add(entry.name);
      }
    }
  }
  keys.EndUpdate();
}

std::string TCustomIniFile::ReadFrom(const TIniContents& contents, std::string_view section, std::string_view ident,
                                     std::string_view defaultValue) {
  std::string value;
  return contents.ReadValue(section, ident, value) ? value : std::string(defaultValue);
}

// --- TIniFile

TIniContents TIniFile::Load() const {
  TIniContents contents;
  try {
    contents.Parse(ReadFileBytes(FileName()));
  } catch (const EStreamError&) {
    // A missing or unreadable file reads as empty.
  }
  return contents;
}

void TIniFile::Store(const TIniContents& contents) const { WriteFileAtomic(FileName(), contents.Render()); }

std::string TIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) {
  return ReadFrom(Load(), section, ident, defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  // A missing file loads as empty, so the first write stores just the new section and key. If
  // SetValue throws, Store is not reached and the file stays as it was.
  TIniContents contents = Load();
  contents.SetValue(section, ident, value);
  Store(contents);
}

void TIniFile::ReadSections(TStringList& sections) { ListSections(Load(), sections); }

void TIniFile::ReadSection(std::string_view section, TStringList& keys) { ListSection(Load(), section, keys, false); }

void TIniFile::ReadSectionValues(std::string_view section, TStringList& values) {
  ListSection(Load(), section, values, true);
}

bool TIniFile::SectionExists(std::string_view section) { return Load().FindSection(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) {
  return Load().FindKey(section, ident) != nullptr;
}

void TIniFile::EraseSection(std::string_view section) {
  TIniContents contents = Load();
  // Returning early avoids rewriting, or creating, the file when there is nothing to erase.
  if (contents.FindSection(section) == nullptr) return;
  contents.EraseSection(section);
  Store(contents);
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  TIniContents contents = Load();
  if (contents.FindKey(section, ident) == nullptr) return;
  contents.DeleteKey(section, ident);
  Store(contents);
}

// --- TMemIniFile

TMemIniFile::TMemIniFile(std::string_view fileName) : TCustomIniFile(fileName) { Reload(); }

// Drops edits not yet saved by UpdateFile. Clearing before the read means a failed read leaves
// empty contents rather than the old ones.
void TMemIniFile::Reload() {
  contents_.Clear();
  try {
    contents_.Parse(ReadFileBytes(FileName()));
  } catch (const EStreamError&) {
    // A missing or unreadable file reads as empty.
  }
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) {
  return ReadFrom(contents_, section, ident, defaultValue);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  contents_.SetValue(section, ident, value);
}

void TMemIniFile::ReadSections(TStringList& sections) { ListSections(contents_, sections); }

void TMemIniFile::ReadSection(std::string_view section, TStringList& keys) {
  ListSection(contents_, section, keys, false);
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStringList& values) {
  ListSection(contents_, section, values, true);
}

bool TMemIniFile::SectionExists(std::string_view section) { return contents_.FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(std::string_view section, std::string_view ident) {
  return contents_.FindKey(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(std::string_view section) { contents_.EraseSection(section); }

void TMemIniFile::DeleteKey(std::string_view section, std::string_view ident) { contents_.DeleteKey(section, ident); }

void TMemIniFile::UpdateFile() { WriteFileAtomic(FileName(), contents_.Render()); }

// Replaces the whole document in memory, since Parse clears first; the file itself is unchanged
// until UpdateFile.
void TMemIniFile::SetStrings(const TStringList& lines) { contents_.Parse(lines.Text()); }

void TMemIniFile::GetStrings(TStringList& lines) const { lines.SetText(contents_.Render()); }

}  // namespace plenor
