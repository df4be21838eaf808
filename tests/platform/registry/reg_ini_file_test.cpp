#include "platform/registry/reg_ini_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

using ::testing::ElementsAre;
using test::TempHomeTest;

const char kKey[] = "\\SoftWare\\Merovan\\PLENOR12";

TEST_F(TempHomeTest, SectionsAreSubkeysAndValuesAreStrings) {
  TRegIniFile ini(kKey);
  EXPECT_EQ(ini.RootKey(), HKEY_CURRENT_USER);
  ini.WriteString("Barcode", "EANOrigin", "20");
  ini.WriteInteger("Settings", "QueueInterval", 500);
  ini.WriteBool("Settings", "ShowPrinting", false);
  ini.WriteBool("DDE", "Schedule", true);
  EXPECT_EQ(ini.CurrentPath(), "SoftWare\\Merovan\\PLENOR12");  // restored after each call

  TRegistry reg(KEY_READ);
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12\\Settings", false));
  EXPECT_EQ(reg.GetDataType("QueueInterval"), TRegDataType::rdString);
  EXPECT_EQ(reg.ReadString("QueueInterval"), "500");
  EXPECT_EQ(reg.ReadString("ShowPrinting"), "0");
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12\\DDE", false));
  EXPECT_EQ(reg.ReadString("Schedule"), "1");

  EXPECT_EQ(ini.ReadString("barcode", "eanorigin", "x"), "20");
  EXPECT_EQ(ini.ReadInteger("Settings", "QueueInterval", 1000), 500);
  EXPECT_FALSE(ini.ReadBool("Settings", "ShowPrinting", true));
}

TEST_F(TempHomeTest, IntegersAndBooleansReadTheirDefaultsWhenNotNumbers) {
  TRegIniFile ini(kKey);
  ini.WriteString("Settings", "Text", "yes");
  ini.WriteString("Settings", "Two", "2");
  ini.WriteString("Settings", "Blank", "");
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12\\Settings", false));
    reg.WriteInteger("DWord", 7);
    const char bytes[] = "1";
    reg.WriteBinaryData("Binary", bytes, 1);
  }
  struct Case {
    const char* ident;
    int integer;  // read with default 99
    bool flag;    // read with default true
  } cases[] = {
      {"Text", 99, true}, {"Two", 2, true},    {"Blank", 99, true},
      {"DWord", 7, true}, {"Binary", 99, true}, {"Missing", 99, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger("Settings", c.ident, 99), c.integer) << c.ident;
    EXPECT_EQ(ini.ReadBool("Settings", c.ident, true), c.flag) << c.ident;
  }
  EXPECT_EQ(ini.ReadString("Missing", "x", "dflt"), "dflt");
  EXPECT_THROW(ini.ReadString("Settings", "DWord", ""), ERegistryException);
}

TEST_F(TempHomeTest, SectionListsAndErasing) {
  TRegIniFile ini(kKey);
  ini.WriteString("SendTo Devices", "Fax", "fax.zks");
  ini.WriteString("SendTo Devices", "Mail", "mail=x.zks");
  ini.WriteString("Settings", "A", "1");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_THAT(list.ToVector(), ElementsAre("SendTo Devices", "Settings"));
  ini.ReadSection("SendTo Devices", list);
  EXPECT_THAT(list.ToVector(), ElementsAre("Fax", "Mail"));
  ini.ReadSectionValues("SendTo Devices", list);
  EXPECT_THAT(list.ToVector(), ElementsAre("Fax=fax.zks", "Mail=mail=x.zks"));
  ini.ReadSectionValues("Missing", list);
  EXPECT_EQ(list.Count(), 0);

  ini.DeleteKey("SendTo Devices", "Fax");
  ini.ReadSection("SendTo Devices", list);
  EXPECT_THAT(list.ToVector(), ElementsAre("Mail"));
  ini.EraseSection("SendTo Devices");
  ini.ReadSections(list);
  EXPECT_THAT(list.ToVector(), ElementsAre("Settings"));
}

TEST_F(TempHomeTest, ReadAccessReadsButRefusesWrites) {
  TRegIniFile(kKey).WriteString("Settings", "A", "1");
  TRegIniFile ini(kKey, KEY_READ);
  EXPECT_EQ(ini.ReadString("Settings", "A", ""), "1");
  EXPECT_THROW(ini.WriteString("Settings", "A", "2"), ERegistryException);
  EXPECT_THROW(ini.WriteString("NewSection", "A", "2"), ERegistryException);
  ini.EraseSection("Settings");
  EXPECT_EQ(ini.ReadString("Settings", "A", ""), "1");
}

TEST_F(TempHomeTest, MissingKeyOpenedForReadingGivesDefaults) {
  TRegIniFile ini("\\Nowhere", KEY_READ);
  EXPECT_FALSE(ini.HasCurrentKey());
  EXPECT_EQ(ini.ReadString("Settings", "A", "d"), "d");
  EXPECT_EQ(ini.ReadInteger("Settings", "A", 3), 3);
  EXPECT_THROW(ini.WriteString("Settings", "A", "1"), ERegistryException);
  EXPECT_FALSE(ini.KeyExists("\\Nowhere"));
}

}  // namespace
}  // namespace plenor
