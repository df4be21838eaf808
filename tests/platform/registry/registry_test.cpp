#include "platform/registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/temp_home.h"

namespace plenor {
namespace {

using ::testing::ElementsAre;

class RegistryTest : public test::TempHomeTest {
 protected:
  // A registry on the machine hive with the key opened (created) for writing.
  TRegistry Writer(const std::string& key = "\\SoftWare\\Merovan\\PLENOR12") {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.OpenKey(key, true));
    return reg;
  }
  static TRegistry Reader(HKEY root = HKEY_LOCAL_MACHINE) {
    TRegistry reg(KEY_READ);
    reg.SetRootKey(root);
    return reg;
  }
};

void ExpectRegistryError(const std::function<void()>& action, const std::string& message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected: " << message;
  } catch (const ERegistryException& e) {
    EXPECT_EQ(std::string(e.what()), message);
  }
}

TEST_F(RegistryTest, DefaultsAreTheCurrentUserWithFullAccess) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
  EXPECT_FALSE(reg.HasCurrentKey());
  EXPECT_EQ(HKEY_LOCAL_MACHINE, 0x80000002u);
  EXPECT_EQ(KEY_READ, 0x20019u);
  EXPECT_EQ(KEY_WRITE, 0x20006u);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  {
    TRegistry reg = Writer();
    reg.WriteString("Text", "Courier New,11");
    reg.WriteInteger("Number", -5);
    reg.WriteInteger("Big", 0x7fffffff);
    reg.WriteBool("Flag", true);
    const std::uint8_t bytes[] = {0, 1, 0xfe, 0xff};
    reg.WriteBinaryData("Blob", bytes, sizeof bytes);
    reg.WriteString("Zero", std::string("before\0after", 12));
  }
  TRegistry reg = Reader();
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12", false));
  EXPECT_EQ(reg.ReadString("Text"), "Courier New,11");
  EXPECT_EQ(reg.ReadInteger("Number"), -5);
  EXPECT_EQ(reg.ReadInteger("Big"), 0x7fffffff);
  EXPECT_TRUE(reg.ReadBool("Flag"));
  EXPECT_EQ(reg.ReadBinaryData("Blob"), (std::vector<std::uint8_t>{0, 1, 0xfe, 0xff}));
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(reg.ReadBinaryData("Blob", buffer, sizeof buffer), 4);
  EXPECT_EQ(buffer[2], 0xfe);
  EXPECT_EQ(reg.ReadString("Zero"), "before");  // a string value ends at its first zero

  EXPECT_EQ(reg.GetDataType("Text"), TRegDataType::rdString);
  EXPECT_EQ(reg.GetDataType("Number"), TRegDataType::rdInteger);
  EXPECT_EQ(reg.GetDataType("Blob"), TRegDataType::rdBinary);
  EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
  EXPECT_EQ(reg.GetDataSize("Text"), 15);
  EXPECT_EQ(reg.GetDataSize("Number"), 4);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  TStringList names;
  reg.GetValueNames(names);
  EXPECT_THAT(names.ToVector(), ElementsAre("Text", "Number", "Big", "Flag", "Blob", "Zero"));
}

TEST_F(RegistryTest, ReadErrorsCarryTheClassLibraryMessages) {
  {
    TRegistry reg = Writer();
    reg.WriteString("Text", "12");
    reg.WriteInteger("Number", 12);
  }
  TRegistry reg = Reader();
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12", false));
  EXPECT_EQ(reg.ReadString("Missing"), "");
  ExpectRegistryError([&] { reg.ReadInteger("Missing"); }, "Failed to get data for 'Missing'");
  ExpectRegistryError([&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'");
  ExpectRegistryError([&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'");
  std::uint8_t buffer[4];
  ExpectRegistryError([&] { reg.ReadBinaryData("Text", buffer, 4); }, "Invalid data type for 'Text'");
  EXPECT_EQ(reg.ReadBinaryData("Missing", buffer, 4), 0);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  {
    TRegistry reg = Writer("\\SoftWare\\Merovan\\PLENOR12\\Settings");
    reg.WriteString("QueueInterval", "1000");
    reg.WriteString("QUEUEINTERVAL", "500");  // the same value
  }
  TRegistry reg = Reader();
  ASSERT_TRUE(reg.OpenKey("\\software\\MEROVAN\\plenor12\\SETTINGS", false));
  EXPECT_EQ(reg.ReadString("queueinterval"), "500");
  TStringList names;
  reg.GetValueNames(names);
  EXPECT_THAT(names.ToVector(), ElementsAre("QueueInterval"));
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Merovan", false));
  reg.GetKeyNames(names);
  EXPECT_THAT(names.ToVector(), ElementsAre("PLENOR12"));
}

TEST_F(RegistryTest, AbsoluteAndRelativeKeyPaths) {
  TRegistry reg = Writer("\\SoftWare\\Merovan");
  EXPECT_EQ(reg.CurrentPath(), "SoftWare\\Merovan");
  ASSERT_TRUE(reg.OpenKey("PLENOR12\\Settings", true));  // below the current key
  EXPECT_EQ(reg.CurrentPath(), "SoftWare\\Merovan\\PLENOR12\\Settings");
  ASSERT_TRUE(reg.OpenKey("\\Other", true));  // from the root
  EXPECT_EQ(reg.CurrentPath(), "Other");
  EXPECT_TRUE(reg.KeyExists("\\SoftWare\\Merovan\\PLENOR12\\Settings"));
  EXPECT_FALSE(reg.KeyExists("Settings"));  // relative to \Other
  EXPECT_FALSE(reg.OpenKey("Missing", false));
  EXPECT_EQ(reg.CurrentPath(), "Other");  // a failed open keeps the current key
  reg.CloseKey();
  EXPECT_TRUE(reg.KeyExists("SoftWare\\Merovan"));  // no key open: from the root
  TStringList names;
  ASSERT_TRUE(reg.OpenKey("\\", false));
  reg.GetKeyNames(names);
  EXPECT_THAT(names.ToVector(), ElementsAre("Other", "SoftWare"));
}

TEST_F(RegistryTest, TheTwoRootsAreSeparateHives) {
  TRegistry user;
  ASSERT_TRUE(user.OpenKey("\\SoftWare\\Merovan\\PLENOR12\\TMainForm", true));
  user.WriteInteger("GridOn", 1);
  EXPECT_FALSE(Reader().KeyExists("\\SoftWare\\Merovan\\PLENOR12\\TMainForm"));
  EXPECT_TRUE(Reader(HKEY_CURRENT_USER).KeyExists("\\SoftWare\\Merovan\\PLENOR12\\TMainForm"));
  TRegistry other;
  other.SetRootKey(HKEY_USERS);
  EXPECT_FALSE(other.OpenKey("\\x", true));
  EXPECT_THROW(other.CreateKey("\\x"), ERegistryException);
}

TEST_F(RegistryTest, ReadAccessRefusesEveryChange) {
  {
    TRegistry reg = Writer();
    reg.WriteString("Kept", "1");
  }
  TRegistry reg = Reader();
  EXPECT_FALSE(reg.OpenKey("\\Created\\By\\Reader", true));  // a reader never creates
  EXPECT_FALSE(reg.KeyExists("\\Created"));
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\Merovan\\PLENOR12", true));
  ExpectRegistryError([&] { reg.WriteString("Kept", "2"); }, "Failed to set data for 'Kept'");
  ExpectRegistryError([&] { reg.WriteInteger("New", 2); }, "Failed to set data for 'New'");
  ExpectRegistryError([&] { reg.CreateKey("Sub"); }, "Failed to create key Sub");
  EXPECT_FALSE(reg.DeleteValue("Kept"));
  EXPECT_FALSE(reg.DeleteKey("\\SoftWare\\Merovan"));
  EXPECT_EQ(reg.ReadString("Kept"), "1");
}

TEST_F(RegistryTest, WriteAccessCannotRead) {
  TRegistry reg(KEY_WRITE);
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKey("\\Import", true));
  reg.WriteString("a", "1");
  EXPECT_FALSE(reg.ValueExists("a"));
  EXPECT_EQ(reg.ReadString("a"), "");
  EXPECT_TRUE(Reader().OpenKey("\\Import", false));
}

TEST_F(RegistryTest, OpenKeyReadOnlyTakesReadAccess) {
  Writer();
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKeyReadOnly("\\Missing"));
  EXPECT_EQ(reg.Access(), KEY_ALL_ACCESS);
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\SoftWare"));
  EXPECT_EQ(reg.Access(), KEY_READ);
  EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException);
}

TEST_F(RegistryTest, NoOpenKeyMeansNoData) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.ReadString("x"), "");
  EXPECT_FALSE(reg.ValueExists("x"));
  ExpectRegistryError([&] { reg.WriteString("x", "y"); }, "Failed to set data for 'x'");
  TRegistry open = Writer();
  open.SetRootKey(HKEY_CURRENT_USER);  // changing the root closes the key
  EXPECT_FALSE(open.HasCurrentKey());
}

TEST_F(RegistryTest, DeleteKeyAndValue) {
  TRegistry reg = Writer("\\SoftWare\\A\\B\\C");
  reg.WriteString("v", "1");
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\A", false));
  EXPECT_TRUE(reg.HasSubKeys());
  EXPECT_TRUE(reg.DeleteKey("B"));  // with its subkeys
  EXPECT_FALSE(reg.KeyExists("\\SoftWare\\A\\B\\C"));
  EXPECT_FALSE(reg.HasSubKeys());
  EXPECT_FALSE(reg.DeleteKey("B"));
  EXPECT_FALSE(reg.DeleteKey("\\"));  // never the root
  reg.WriteString("w", "2");
  EXPECT_TRUE(reg.DeleteValue("W"));
  EXPECT_FALSE(reg.DeleteValue("w"));
  // A key deleted under an open registry takes no more values.
  ASSERT_TRUE(reg.OpenKey("\\SoftWare\\A", false));
  Writer("\\SoftWare").DeleteKey("A");
  ExpectRegistryError([&] { reg.WriteString("x", "1"); }, "Failed to set data for 'x'");
  EXPECT_FALSE(Reader().KeyExists("\\SoftWare\\A"));
}

TEST_F(RegistryTest, InvalidKeyNamesAreRefused) {
  TRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(reg.OpenKey("\\Bad\nName", true));
  EXPECT_FALSE(reg.OpenKey("\\" + std::string(256, 'k'), true));
  EXPECT_TRUE(reg.OpenKey("\\" + std::string(255, 'k'), true));
  EXPECT_TRUE(reg.OpenKey("\\a\\\\b\\", true));  // empty names between delimiters are skipped
  EXPECT_EQ(reg.CurrentPath(), "a\\b");
}

}  // namespace
}  // namespace plenor
