#include "foundation/file_utilities.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/paths/paths.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

using test::ReadFile;
using test::TempHomeTest;

std::string Int32(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits), static_cast<char>(bits >> 8), static_cast<char>(bits >> 16),
          static_cast<char>(bits >> 24)};
}

// A container laid out by hand: signature, header length, header, bytes.
std::string Container(std::string_view signature, std::string_view header, std::string_view data) {
  return std::string(signature) + Int32(static_cast<int32_t>(header.size())) + std::string(header) + std::string(data);
}

class FileUtilitiesTest : public TempHomeTest {
 protected:
  std::string File(std::string_view relative, std::string_view content) {
    home.write(relative, content);
    return home.folder() + std::string(relative);
  }
  TStringList List(std::initializer_list<std::string> lines) {
    TStringList list;
    for (const auto& line : lines) list.Add(line);
    return list;
  }
};

// --- names and folders

TEST_F(FileUtilitiesTest, UniqueFileNameCountsUpFromTheNumber) {
  const std::string report = File("report.txt", "x");
  EXPECT_EQ(UniqueFileName(home.folder() + "free.txt", "_", false, 1), home.folder() + "free.txt");
  EXPECT_EQ(UniqueFileName(report, "_", false, 1), home.folder() + "report_1.txt");
  File("report_1.txt", "x");
  EXPECT_EQ(UniqueFileName(report, "_", false, 1), home.folder() + "report_2.txt");
  EXPECT_EQ(UniqueFileName(report, "_", true, 1), home.folder() + "report_.txt1");
  EXPECT_EQ(UniqueFileNameNumbered(report, false, 7), home.folder() + "report7.txt");
  File("report7.txt", "x");
  EXPECT_EQ(UniqueFileNameNumbered(report, false, 7), home.folder() + "report8.txt");
}

TEST_F(FileUtilitiesTest, DeleteFilesByMask) {
  ForceDirectories(home.folder() + "empty");
  EXPECT_EQ(DeleteFilesByMask(home.folder() + "empty", "*.*"), 0);
  EXPECT_EQ(DeleteFilesByMask(home.folder() + "missing", "*.*"), 0);

  File("b/one.TXT", "1");
  File("b/two.txt", "2");
  File("b/three.log", "3");
  File("b/noext", "4");
  File("b/sub/keep.txt", "5");
  const std::string outside = File("outside.txt", "6");
  std::filesystem::create_symlink(FsPath(outside), home.file("b/link.txt"));
  EXPECT_EQ(DeleteFilesByMask(home.folder() + "b", "*.txt"), 3);  // one, two, the link itself
  EXPECT_TRUE(FileExists(outside));
  EXPECT_TRUE(FileExists(home.folder() + "b/three.log"));
  EXPECT_EQ(DeleteFilesByMask(home.folder() + "b", "NOEXT.*"), 1);  // ".*" also takes no extension
  EXPECT_FALSE(FileExists(home.folder() + "b/noext"));
  EXPECT_EQ(DeleteFilesByMask(home.folder() + "b/", "*.*"), 1);  // three.log
  EXPECT_TRUE(DirectoryExists(home.folder() + "b/sub"));
  EXPECT_TRUE(IsDirectory(home.folder() + "b"));
  EXPECT_FALSE(IsDirectory(outside));
}

TEST_F(FileUtilitiesTest, SizesAndVersion) {
  const std::string file = File("data.bin", "12345");
  EXPECT_EQ(GetFileLength(file), 5);
  EXPECT_EQ(GetFileLength(home.folder() + "none"), 0);
  EXPECT_EQ(GetFileLength(home.folder()), 0);
  EXPECT_EQ(GetFileSizeByName(file), 5);
  EXPECT_EQ(GetFileSizeByName(home.folder() + "none"), -1);
  EXPECT_EQ(GetFileVersionText(file), "");
  EXPECT_EQ(GetFileVersionText(ProgramFile()), "12.0.0.0");
  EXPECT_EQ(GetFileVersionText("/proc/self/exe"), "12.0.0.0");
}

TEST_F(FileUtilitiesTest, WaitingForFiles) {
  const std::string file = File("job.prn", "page");
  EXPECT_TRUE(WaitForFileExists(file, 0, false));
  EXPECT_FALSE(WaitForFileExists(home.folder() + "none.prn", 1, false));
  EXPECT_TRUE(WaitForFileUnlocked(file, 1, false));
  EXPECT_FALSE(WaitForFileUnlocked(file, 0, false));
  int writer = ::open(FsPath(file).c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_FALSE(WaitForFileUnlocked(file, 2, false));  // still open for writing
  ::close(writer);
  EXPECT_TRUE(WaitForFileUnlocked(file, 1, false));
}

// --- contents

TEST_F(FileUtilitiesTest, FindBytesInFile) {
  std::string data(5000, '.');
  data.replace(0, 3, "KEY");
  data.replace(2046, 3, "KEY");  // crosses the first 2048-byte block
  data.replace(4500, 3, "KEY");
  const std::string file = File("big.dat", data);
  TFileStream stream(file, fmOpenRead);
  struct Case {
    int64_t start;
    int64_t expected;
  } cases[] = {{0, 2046}, {2046, 4500}, {2047, 4500}, {4500, 0}, {4999, 0}};
  for (const Case& c : cases) EXPECT_EQ(FindBytesInFile(stream, "KEY", 3, c.start), c.expected) << c.start;
  stream.SetPosition(100);
  EXPECT_EQ(FindBytesInFile(stream, "KEY", 3, -1), 2046);
  EXPECT_EQ(FindBytesInFile(stream, "KEY", 0, 0), 0);
  EXPECT_EQ(FindBytesInFile(stream, "NOPE", 4, 0), 0);
}

TEST_F(FileUtilitiesTest, ReadLineFromHandle) {
  const std::string file = File("lines.txt", std::string("ab\r\ncd\r\n\r\x00z\nlast", 16));
  int fd = ::open(FsPath(file).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::string line;
  ASSERT_TRUE(ReadLineFromHandle(fd, line, true));
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4);  // at "c"
  ASSERT_TRUE(ReadLineFromHandle(fd, line, false));
  EXPECT_EQ(line, "cd\r");
  ASSERT_TRUE(ReadLineFromHandle(fd, line, true));
  EXPECT_EQ(line, " z");  // zero byte became a blank, leading CR stripped
  ASSERT_TRUE(ReadLineFromHandle(fd, line, true));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(ReadLineFromHandle(fd, line, true));
  ::close(fd);
  EXPECT_FALSE(ReadLineFromHandle(-1, line, true));
}

// --- containers

TEST_F(FileUtilitiesTest, ContainerBytesFollowTheLayout) {
  const std::string empty = File("src/empty.txt", "");
  const std::string three = File("src/three.bin", "xyz");
  TStringList list = List({empty, "  " + three + " = stored.dat  "});
  TMemoryStream stream;
  stream.WriteBuffer("old content", 11);  // emptied first
  ASSERT_TRUE(CreateContainerFile(list, &stream));
  const std::string expected = Container("D@O!R&V", "empty.txt=0\r\nstored.dat=3", "xyz");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
            expected);

  TMemoryStream package;
  ASSERT_TRUE(CreateContainerFile(List({three}), &package, "MEROVANFPK"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(package.Memory()), static_cast<std::size_t>(package.Size())),
            Container("MEROVANFPK", "three.bin=3", "xyz"));
}

TEST_F(FileUtilitiesTest, ContainerRoundTripIsByteExact) {
  std::string binary;
  for (int i = 0; i < 3000; ++i) binary.push_back(static_cast<char>(i * 7));
  const std::string a = File("src/a.bin", binary);
  const std::string b = File("src/b.txt", "hello\r\n");
  const std::string c = File("src/c.txt", "");
  {
    TFileStream out(home.folder() + "box.ctr", fmCreate);
    ASSERT_TRUE(CreateContainerFile(List({a, b, c + "=renamed.txt"}), &out));
  }
  ForceDirectories(home.folder() + "out");
  TStringList files;
  files.Add("stale entry");
  ASSERT_TRUE(ExtractContainerFile(home.folder() + "box.ctr", "  " + home.folder() + "out  ", &files));
  ASSERT_EQ(files.Count(), 3);
  EXPECT_EQ(files[0], home.folder() + "out/a.bin");
  EXPECT_EQ(files[2], home.folder() + "out/renamed.txt");
  EXPECT_EQ(ReadFile(home.file("out/a.bin")), binary);
  EXPECT_EQ(ReadFile(home.file("out/b.txt")), "hello\r\n");
  EXPECT_TRUE(FileExists(home.folder() + "out/renamed.txt"));
  EXPECT_EQ(GetFileLength(home.folder() + "out/renamed.txt"), 0);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file("out")), {}), 3);
}

TEST_F(FileUtilitiesTest, SignaturesAreCheckedWithoutCase) {
  home.write("plain.ctr", Container("d@o!r&v", "x.txt=2", "hi"));
  home.write("fonts.fpk", Container("MerovanFPK", "f.ttf=2", "ff"));
  ForceDirectories(home.folder() + "out");
  TStringList files;
  EXPECT_TRUE(ExtractContainerFile(home.folder() + "plain.ctr", home.folder() + "out", &files));
  EXPECT_EQ(files.Count(), 1);
  EXPECT_TRUE(ExtractContainerFile(home.folder() + "fonts.fpk", home.folder() + "out", &files, "MEROVANFPK"));
  EXPECT_EQ(files.Count(), 1);
  // The default signature does not open as a font package, nor the reverse.
  try {
    ExtractContainerFile(home.folder() + "plain.ctr", home.folder() + "out", &files, "MEROVANFPK");
    FAIL() << "no exception";
  } catch (const EContainerFileError& e) {
    EXPECT_STREQ(e.what(), "This is not a valid file!");
  }
  EXPECT_THROW(ExtractContainerFile(home.folder() + "fonts.fpk", home.folder() + "out", &files), EContainerFileError);
  EXPECT_THROW(ExtractContainerFile(home.folder() + "none.ctr", home.folder() + "out", &files), EFOpenError);
}

TEST_F(FileUtilitiesTest, DamagedContainersYieldWhatCanBeRead) {
  ForceDirectories(home.folder() + "out");
  struct Case {
    const char* label;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
  } cases[] = {
      {"header longer than the file", std::string("D@O!R&V") + Int32(500) + "a.txt=1", {}},
      {"negative header length", std::string("D@O!R&V") + Int32(-4) + "a.txt=1", {}},
      {"no header length", "D@O!R&V\x01", {}},
      {"size not a number", Container("D@O!R&V", "a.txt=abc\r\nb.txt=2", "hi"), {{"a.txt", ""}, {"b.txt", "hi"}}},
      {"negative size", Container("D@O!R&V", "a.txt=-5\r\nb.txt=1", "z"), {{"a.txt", ""}, {"b.txt", "z"}}},
      {"line without '='", Container("D@O!R&V", "a.txt", ""), {{"a.txt", ""}}},
      {"empty header", Container("D@O!R&V", "", ""), {}},
  };
  for (const Case& c : cases) {
    DeleteFilesByMask(home.folder() + "out", "*.*");
    home.write("bad.ctr", c.bytes);
    TStringList files;
    EXPECT_TRUE(ExtractContainerFile(home.folder() + "bad.ctr", home.folder() + "out", &files)) << c.label;
    ASSERT_EQ(files.Count(), static_cast<int>(c.files.size())) << c.label;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(files[static_cast<int>(i)], home.folder() + "out/" + c.files[i].first) << c.label;
      EXPECT_EQ(ReadFile(home.file("out/" + c.files[i].first)), c.files[i].second) << c.label;
    }
  }
}

// A container that ends inside a stored file: that file is not made (no
// truncated copy under its name, no temporary file), the error names it, and
// the files before it are made and listed.
TEST_F(FileUtilitiesTest, DataCutShortFailsTheEntryAndSaysWhich) {
  ForceDirectories(home.folder() + "out");
  struct Case {
    const char* label;
    std::string bytes;
    std::string cutEntry;
    std::vector<std::pair<std::string, std::string>> made;  // name, content
  } cases[] = {
      {"first of two", Container("D@O!R&V", "a.txt=1030\r\nb.txt=2", std::string(1024, 'q')), "a.txt", {}},
      {"second of two",
       Container("D@O!R&V", "a.txt=2\r\nb.txt=1030", "hi" + std::string(1000, 'q')),
       "b.txt",
       {{"a.txt", "hi"}}},
      {"one byte missing in the last piece",
       Container("D@O!R&V", "big.bin=2048", std::string(2047, 'z')),
       "big.bin",
       {}},
      {"no bytes at all", Container("D@O!R&V", "e.txt=0\r\nf.txt=5", ""), "f.txt", {{"e.txt", ""}}},
  };
  for (const Case& c : cases) {
    DeleteFilesByMask(home.folder() + "out", "*.*");
    home.write("cut.ctr", c.bytes);
    TStringList files;
    try {
      ExtractContainerFile(home.folder() + "cut.ctr", home.folder() + "out", &files);
      ADD_FAILURE() << c.label << ": no error";
    } catch (const EContainerFileError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + c.cutEntry + "\""), std::string::npos) << c.label << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(home.folder() + "cut.ctr"), std::string::npos)
          << c.label << ": " << e.what();
    }
    ASSERT_EQ(files.Count(), static_cast<int>(c.made.size())) << c.label;
    for (std::size_t i = 0; i < c.made.size(); ++i) {
      EXPECT_EQ(files[static_cast<int>(i)], home.folder() + "out/" + c.made[i].first) << c.label;
      EXPECT_EQ(ReadFile(home.file("out/" + c.made[i].first)), c.made[i].second) << c.label;
    }
    // Nothing else in the folder: neither the cut file nor a temporary one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file("out")), {}),
              static_cast<std::ptrdiff_t>(c.made.size()))
        << c.label;
  }
}

TEST_F(FileUtilitiesTest, NamesThatWouldLeaveTheFolderAreRefused) {
  ForceDirectories(home.folder() + "out");
  const char* names[] = {"../escape.txt", "/etc/escape.txt", "..", ".", "sub/x.txt", "..\\x.txt", "c:x.txt", "=3"};
  for (const char* name : names) {
    home.write("evil.ctr", Container("D@O!R&V", std::string("ok.txt=1\r\n") + name + "=1", "ab"));
    TStringList files;
    EXPECT_THROW(ExtractContainerFile(home.folder() + "evil.ctr", home.folder() + "out", &files), EContainerFileError)
        << name;
    EXPECT_FALSE(FileExists(home.folder() + "out/ok.txt")) << name;  // nothing written at all
    EXPECT_FALSE(FileExists(home.folder() + "escape.txt"));
  }
}

TEST_F(FileUtilitiesTest, LinksInTheTargetFolderAreReplacedNotFollowed) {
  const std::string victim = File("victim.txt", "keep me");
  ForceDirectories(home.folder() + "out");
  std::filesystem::create_symlink(FsPath(victim), home.file("out/a.txt"));
  ::link(FsPath(victim).c_str(), home.file("out/b.txt").c_str());
  std::filesystem::create_directory(home.file("out/c.txt"));
  home.write("x.ctr", Container("D@O!R&V", "a.txt=3\r\nb.txt=3\r\nc.txt=3\r\nd.txt=3", "AAABBBCCCDDD"));
  TStringList files;
  ASSERT_TRUE(ExtractContainerFile(home.folder() + "x.ctr", home.folder() + "out", &files));
  EXPECT_EQ(ReadFile(home.file("victim.txt")), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(home.file("out/a.txt")));
  EXPECT_EQ(ReadFile(home.file("out/a.txt")), "AAA");
  EXPECT_EQ(ReadFile(home.file("out/b.txt")), "BBB");
  EXPECT_EQ(ReadFile(home.file("out/d.txt")), "DDD");  // the folder in the way is skipped, not the rest
  ASSERT_EQ(files.Count(), 3);
  EXPECT_EQ(files[2], home.folder() + "out/d.txt");
}

TEST_F(FileUtilitiesTest, CreationChecksEveryFileBeforeWriting) {
  const std::string a = File("a.txt", "a");
  TMemoryStream stream;
  stream.WriteBuffer("keep", 4);
  try {
    CreateContainerFile(List({a, home.folder() + "missing.txt"}), &stream);
    FAIL() << "no exception";
  } catch (const EContainerFileError& e) {
    EXPECT_EQ(e.Text(), "Some files are missing!");
    EXPECT_EQ(std::string(e.what()),
              "Some files are missing! (\"" + home.folder() + "missing.txt\": not found (line 2 of the list))");
  }
  EXPECT_EQ(stream.Size(), 4);  // untouched
  EXPECT_THROW(CreateContainerFile(List({a + "=.."}), &stream), EContainerFileError);
  EXPECT_THROW(CreateContainerFile(List({a}), &stream, std::string(1025, 'S')), EContainerFileError);
  EXPECT_TRUE(CreateContainerFile(List({a}), nullptr));
  // A Windows-style stored name keeps only its file name.
  ASSERT_TRUE(CreateContainerFile(List({a + "=C:\\Windows\\Fonts\\arial.ttf"}), &stream));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size())),
            Container("D@O!R&V", "arial.ttf=1", "a"));
}

}  // namespace
}  // namespace plenor
