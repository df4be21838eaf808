#include "platform/rtl/ini_file.h"

#include <gtest/gtest.h>

#include "platform/rtl/streams.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

// A profile file with the rules a reader must keep: text before the first
// section, comments, duplicate sections and keys, blanks and quotes, a key
// without '='.
constexpr const char* kFixture =
    "orphan=ignored\r\n"
    "[Settings]\r\n"
    "; a comment\r\n"
    "  QueueInterval  =  500  \r\n"
    "Quoted=\" padded \"\r\n"
    "Half=\"open\r\n"
    "queueinterval=999\r\n"
    "Flag\r\n"
    "Hex=0x1F\n"
    "Dollar=$10\n"
    "Bad=12abc\n"
    "Zero=0\n"
    "Two=2\n"
    "Yes=yes\n"
    "Real=2.5\n"
    "\r\n"
    "[ Other ]\r\n"
    "A=1\r\n"
    "[SETTINGS]\r\n"
    "QueueInterval=1\r\n"
    "Late=never read\r\n";

class IniFiles : public test::TempHomeTest {
 protected:
  void SetUp() override { home.write("plenor.ini", kFixture); }
  std::string Name() const { return home.folder() + "plenor.ini"; }
};

template <typename Ini>
void CheckProfileRules(Ini& ini) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"settings", "QUEUEINTERVAL", "500"},  // case-insensitive, trimmed, first key wins
      {"Settings", "Quoted", " padded "},     // matching quotes removed
      {"Settings", "Half", "\"open"},         // unmatched quote kept
      {"Settings", "Flag", ""},               // a line without '='
      {"Settings", "Late", "default"},        // the duplicate section is never read
      {"Other", "A", "1"},                    // section name trimmed
      {"Settings", "orphan", "default"},      // lines before the first section are ignored
      {"Missing", "x", "default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.value) << c.section << "/" << c.key;
  }
}

TEST_F(IniFiles, ReadRulesOfBothKinds) {
  TIniFile ini(Name());
  CheckProfileRules(ini);
  TMemIniFile mem(Name());
  CheckProfileRules(mem);
}

TEST_F(IniFiles, TypedReaders) {
  TIniFile ini(Name());
  struct IntCase {
    const char* key;
    int value;
  } ints[] = {{"QueueInterval", 500}, {"Hex", 31}, {"Dollar", 16}, {"Bad", -7}, {"Yes", -7}, {"Missing", -7}};
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("Settings", c.key, -7), c.value) << c.key;

  struct BoolCase {
    const char* key;
    bool defaultValue;
    bool value;
  } bools[] = {{"Zero", true, false}, {"Two", false, true}, {"Yes", true, true}, {"Yes", false, false},
               {"Missing", true, true}};
  for (const auto& c : bools) EXPECT_EQ(ini.ReadBool("Settings", c.key, c.defaultValue), c.value) << c.key;

  EXPECT_DOUBLE_EQ(ini.ReadFloat("Settings", "Real", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Settings", "Bad", 1.5), 1.5);
}

TEST_F(IniFiles, ListingsInFileOrder) {
  TMemIniFile ini(Name());
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Settings", "Other"}));
  ini.ReadSection("settings", list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"QueueInterval", "Quoted", "Half", "Flag", "Hex", "Dollar",
                                                       "Bad", "Zero", "Two", "Yes", "Real"}));
  ini.ReadSectionValues("Other", list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A=1"}));
  EXPECT_TRUE(ini.SectionExists("OTHER"));
  EXPECT_FALSE(ini.SectionExists("Nope"));
  EXPECT_TRUE(ini.ValueExists("Settings", "flag"));
  EXPECT_FALSE(ini.ValueExists("Settings", "Late"));
}

TEST_F(IniFiles, WritesGoThroughAndKeepTheRest) {
  TIniFile ini(Name());
  ini.WriteInteger("settings", "QueueInterval", 750);
  ini.WriteBool("New Section", "On", true);
  ini.WriteBool("New Section", "Off", false);
  ini.WriteString("Other", "B", "two");
  ini.WriteFloat("Other", "F", 0.25);

  TIniFile again(Name());
  EXPECT_EQ(again.ReadInteger("Settings", "QueueInterval", 0), 750);
  EXPECT_EQ(again.ReadString("New Section", "On", ""), "1");
  EXPECT_EQ(again.ReadString("New Section", "Off", ""), "0");
  EXPECT_DOUBLE_EQ(again.ReadFloat("Other", "F", 0), 0.25);

  std::string text = home.read("plenor.ini");
  EXPECT_NE(text.find("orphan=ignored\r\n[Settings]\r\n; a comment\r\nQueueInterval=750\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[ Other ]\r\nA=1\r\nB=two\r\nF=0.25\r\n[SETTINGS]"), std::string::npos) << text;
  EXPECT_NE(text.find("[New Section]\r\nOn=1\r\nOff=0\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\r\r"), std::string::npos);
  EXPECT_EQ(text.find("Hex=0x1F\r\n"), text.find("Hex="));  // LF lines come back with CR LF
}

TEST_F(IniFiles, ValuesThatNeedQuotesReadBackUnchanged) {
  TIniFile ini(Name());
  for (const char* value : {" lead", "trail ", "\"quoted\"", "", "plain text"}) {
    ini.WriteString("Q", "v", value);
    EXPECT_EQ(ini.ReadString("Q", "v", "default"), value);
  }
}

TEST_F(IniFiles, EraseSectionAndDeleteKey) {
  TIniFile ini(Name());
  ini.DeleteKey("Settings", "QueueInterval");
  EXPECT_EQ(ini.ReadString("Settings", "QueueInterval", "gone"), "gone");  // also the duplicate key
  ini.EraseSection("settings");
  EXPECT_FALSE(ini.SectionExists("Settings"));  // every section of the name
  EXPECT_EQ(ini.ReadString("Settings", "Late", "gone"), "gone");
  EXPECT_TRUE(ini.SectionExists("Other"));
}

TEST_F(IniFiles, MemIniFileWritesOnlyOnUpdate) {
  TMemIniFile ini(Name());
  ini.WriteString("Other", "A", "changed");
  EXPECT_EQ(TIniFile(Name()).ReadString("Other", "A", ""), "1");
  ini.UpdateFile();
  EXPECT_EQ(TIniFile(Name()).ReadString("Other", "A", ""), "changed");

  TStringList lines;
  ini.GetStrings(lines);
  EXPECT_EQ(lines[0], "orphan=ignored");
  lines.SetText("[X]\nk=v\n");
  ini.SetStrings(lines);
  EXPECT_EQ(ini.ReadString("x", "K", ""), "v");
  EXPECT_FALSE(ini.SectionExists("Other"));
}

TEST_F(IniFiles, MissingFileReadsEmptyAndIsCreatedOnWrite) {
  std::string name = home.folder() + "new.ini";
  TIniFile ini(name);
  EXPECT_EQ(ini.ReadString("A", "b", "def"), "def");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
  ini.WriteString("A", "b", "c");
  EXPECT_EQ(home.read("new.ini"), "[A]\r\nb=c\r\n");
  EXPECT_EQ(ini.FileName(), name);
}

TEST_F(IniFiles, UnwritableNamesAndValuesAreRefused) {
  TMemIniFile ini(Name());
  EXPECT_THROW(ini.WriteString("S", "a=b", "x"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", "k", "two\r\nlines"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S]", "k", "x"), EIniFileException);
  EXPECT_THROW(ini.WriteString("S", " ", "x"), EIniFileException);
  TIniFile missingFolder(home.folder() + "no/folder/x.ini");
  EXPECT_THROW(missingFolder.WriteString("S", "k", "v"), EFCreateError);
}

}  // namespace
}  // namespace plenor
