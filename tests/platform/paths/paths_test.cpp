#include "platform/paths/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

using test::TempHomeTest;

TEST_F(TempHomeTest, ProgramFolderAndStoreFollowTheEnvironment) {
  EXPECT_EQ(ProgramFolder(), home.folder());
  EXPECT_EQ(ProgramFile(), home.folder() + "PlenorQEN");
  EXPECT_EQ(MachineHiveFile(), home.folder() + "registry/machine.reg");
  EXPECT_EQ(RuntimeFolder(), home.folder() + "run/");
}

TEST_F(TempHomeTest, RuntimeFolderThatOthersCanWriteIsRefused) {
  ::chmod(home.file("run").c_str(), 0777);
  EXPECT_THROW(RuntimeFolder(), std::runtime_error);
}

TEST(Paths, WindowsNamesFromDataAreNormalised) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"C:\\Plenor\\Forms\\a.FOM", "/Plenor/Forms/a.FOM"},
      {"Forms\\a.FOM", "Forms/a.FOM"},
      {"\\\\server\\share\\x.txt", "//server/share/x.txt"},
      {"/already/unix", "/already/unix"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeWindowsPath(c.in), c.out) << c.in;
}

TEST(Paths, NameHelpers) {
  EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
  EXPECT_EQ(ExtractFilePath("c.txt"), "");
  EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(ExtractFileExt("/a.b/c"), "");
  EXPECT_EQ(ExtractFileExt("/a/c.tar.gz"), ".gz");
  EXPECT_EQ(ChangeFileExt("/a/PlenorQEN", ".ini"), "/a/PlenorQEN.ini");
  EXPECT_EQ(ChangeFileExt("/a/x.exe", ".ini"), "/a/x.ini");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
}

TEST_F(TempHomeTest, FixedNamesAreFoundIgnoringCase) {
  home.write("Plugins/lookupado.ZPG", "x");
  EXPECT_EQ(FindFileNoCase(home.folder() + "Plugins", "LookupAdo.zpg"), home.folder() + "Plugins/lookupado.ZPG");
  EXPECT_EQ(FindFileNoCase(home.folder() + "Plugins/", "Missing.zpg"), home.folder() + "Plugins/Missing.zpg");
}

TEST_F(TempHomeTest, AnsiNamesReachTheDiskAsUtf8) {
  std::string name = home.folder() + "caf\xE9.txt";  // 8-bit name in code page 1252
  test::WriteFile(FsPath(name), "x");
  EXPECT_TRUE(std::filesystem::exists(home.path() / "caf\xC3\xA9.txt"));
  EXPECT_TRUE(FileExists(name));
  EXPECT_FALSE(DirectoryExists(name));
}

}  // namespace
}  // namespace plenor
