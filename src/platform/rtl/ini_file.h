#pragma once
// Profile (.ini) files with the Windows rules: sections and keys compared
// without regard to case, the first of duplicate sections or keys wins,
// blanks around names and values trimmed, a value in matching double quotes
// loses them, ';' starts a comment line, lines before the first section are
// ignored, a line without '=' inside a section is a key with an empty value.
//
// TIniFile reads the file on every call and writes it through on every
// change (atomically); TMemIniFile reads once and keeps the contents until
// UpdateFile. A missing or unreadable file reads as empty; a failed write
// throws EFCreateError. File names are 8-bit ANSI texts. Written files use
// CR LF line ends; comments and untouched lines are kept.

#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EIniFileException, Exception);

// Contents of a profile file in file order. Every line is kept as it was
// (comments, blank lines, lines before the first section) so that a change
// rewrites only the line it concerns.
class TIniContents {
 public:
  struct Entry {
    std::string raw;       // the line as read or written
    bool isKey = false;    // a key line (else blank, comment or ignored)
    std::string name;      // trimmed
    std::string value;     // trimmed, quotes still on
  };
  struct Section {
    std::string raw;  // the header line
    std::string name;
    std::vector<Entry> entries;
  };

  void Parse(std::string_view text);
  std::string Render() const;  // CR LF after every line

  const Section* FindSection(std::string_view name) const;  // the first of that name
  const Entry* FindKey(std::string_view section, std::string_view name) const;
  // The value of the first matching key, without matching double quotes.
  bool ReadValue(std::string_view section, std::string_view name, std::string& value) const;
  // Sets the first matching key, adding section and key as needed. Values with
  // blanks at either end or in quotes are written quoted so that they read
  // back unchanged. Throws EIniFileException for names or values that the
  // file cannot hold (line breaks, '=' in a key, ']' in a section, empty key).
  void SetValue(std::string_view section, std::string_view name, std::string_view value);
  void EraseSection(std::string_view section);  // every section of that name
  void DeleteKey(std::string_view section, std::string_view name);  // in the first section of that name
  void Clear();
  const std::vector<Section>& Sections() const { return sections_; }

 private:
  Section* FindSectionMutable(std::string_view name);

  std::vector<std::string> preamble_;
  std::vector<Section> sections_;
};

// Read and write operations common to both kinds of profile file; the typed
// readers and writers go through ReadString/WriteString.
class TCustomIniFile {
 public:
  explicit TCustomIniFile(std::string_view fileName) : fileName_(fileName) {}
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;
  virtual ~TCustomIniFile() = default;

  const std::string& FileName() const { return fileName_; }

  virtual std::string ReadString(std::string_view section, std::string_view ident,
                                 std::string_view defaultValue) = 0;
  virtual void WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) = 0;
  // Decimal, or hexadecimal with "0x" or "$"; defaultValue when not a number.
  int ReadInteger(std::string_view section, std::string_view ident, int defaultValue);
  void WriteInteger(std::string_view section, std::string_view ident, int value);
  // "0" is false, any other number true; defaultValue otherwise.
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue);
  void WriteBool(std::string_view section, std::string_view ident, bool value);  // "1"/"0"
  double ReadFloat(std::string_view section, std::string_view ident, double defaultValue);
  void WriteFloat(std::string_view section, std::string_view ident, double value);

  // Section names in file order (the first of duplicates only).
  virtual void ReadSections(TStringList& sections) = 0;
  // Key names of a section in order (duplicates once).
  virtual void ReadSection(std::string_view section, TStringList& keys) = 0;
  // "name=value" lines of a section in order (duplicates once).
  virtual void ReadSectionValues(std::string_view section, TStringList& values) = 0;
  // True when the section's header is in the file (also without keys).
  virtual bool SectionExists(std::string_view section) = 0;
  virtual bool ValueExists(std::string_view section, std::string_view ident) = 0;
  virtual void EraseSection(std::string_view section) = 0;
  virtual void DeleteKey(std::string_view section, std::string_view ident) = 0;
  virtual void UpdateFile() = 0;

 protected:
  // Helpers over parsed contents for the derived classes.
  static void ListSections(const TIniContents& contents, TStringList& sections);
  static void ListSection(const TIniContents& contents, std::string_view section,
                          TStringList& keys, bool withValues);
  static std::string ReadFrom(const TIniContents& contents, std::string_view section,
                              std::string_view ident, std::string_view defaultValue);

 private:
  std::string fileName_;
};

// A profile file read and written through on every call.
class TIniFile : public TCustomIniFile {
 public:
  explicit TIniFile(std::string_view fileName) : TCustomIniFile(fileName) {}

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) override;
  void WriteString(std::string_view section, std::string_view ident,
                   std::string_view value) override;
  void ReadSections(TStringList& sections) override;
  void ReadSection(std::string_view section, TStringList& keys) override;
  void ReadSectionValues(std::string_view section, TStringList& values) override;
  bool SectionExists(std::string_view section) override;
  bool ValueExists(std::string_view section, std::string_view ident) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override {}  // every change is already on the disk

 private:
  TIniContents Load() const;
  void Store(const TIniContents& contents) const;
};

// A profile file held in memory; UpdateFile writes it back.
class TMemIniFile : public TCustomIniFile {
 public:
  explicit TMemIniFile(std::string_view fileName);

  std::string ReadString(std::string_view section, std::string_view ident,
                         std::string_view defaultValue) override;
  void WriteString(std::string_view section, std::string_view ident,
                   std::string_view value) override;
  void ReadSections(TStringList& sections) override;
  void ReadSection(std::string_view section, TStringList& keys) override;
  void ReadSectionValues(std::string_view section, TStringList& values) override;
  bool SectionExists(std::string_view section) override;
  bool ValueExists(std::string_view section, std::string_view ident) override;
  void EraseSection(std::string_view section) override;
  void DeleteKey(std::string_view section, std::string_view ident) override;
  void UpdateFile() override;

  void Clear() { contents_.Clear(); }
  // Replaces the contents with the profile text in lines / gives it back.
  void SetStrings(const TStringList& lines);
  void GetStrings(TStringList& lines) const;
  // Reads the file again, dropping unsaved changes.
  void Reload();

 private:
  TIniContents contents_;
};

}  // namespace plenor
