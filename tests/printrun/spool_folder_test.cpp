/*
 * Drops files with chosen names and times into a temporary folder, lists them through
 * ListFilesByDate and checks order, line format, filtering and return codes. Each list line is a
 * text key, "=" and the file name. The key begins with the extension for a name holding the marker
 * character and with a run of "z" for the others, then gives time and counter, so ordering by the
 * key puts marked files first and the rest by age.
 */
#include "printrun/spool_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

using test::TempHomeTest;

class SpoolFolderTest : public TempHomeTest {
 protected:
  // Ends in a slash because the tests append the mask directly.
  std::string Folder() const { return home.folder() + "Spooler/"; }
  // Drops a file with the given modification time (seconds and nanoseconds
  // since 1970, UTC).
  void Drop(const std::string& name, time_t seconds, long nanoseconds = 0) {
    const std::filesystem::path path = home.file("Spooler/" + name);
    test::WriteFile(path, "data");
    // Access and modification time are set alike; the nanoseconds let tests order files within one
    // second.
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
  }
  // Takes the part after "=", which drops the key and leaves the file name.
  std::vector<std::string> Names(const TStringList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.ValueFromIndex(i));
    return names;
  }
};

TEST_F(SpoolFolderTest, MarkedNamesFirstByExtensionThenByAgeThenByName) {
  Drop("b^x.002", 2000000000);
  Drop("a^x.001", 2000000000);
  Drop("plain.txt", 1000000000);  // older than both marked files
  Drop("newer.txt", 1000000000, 2);
  // Dropped before aa-same.txt with the same time, so creation order cannot explain the expected
  // result; the name decides.
  Drop("zz-same.txt", 1000000000, 1);
  Drop("aa-same.txt", 1000000000, 1);
  TStringList list;
  EXPECT_EQ(ListFilesByDate(Folder() + "*.*.*.*", list, '^'), kListFilesFound);
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"a^x.001", "b^x.002", "plain.txt", "aa-same.txt", "zz-same.txt", "newer.txt"}));
  // Without a marker every file goes by age.
  EXPECT_EQ(ListFilesByDate(Folder() + "*.*", list, '\0'), kListFilesFound);
  EXPECT_EQ(Names(list).front(), "plain.txt");
  EXPECT_EQ(Names(list),
            (std::vector<std::string>{"plain.txt", "aa-same.txt", "zz-same.txt", "newer.txt", "a^x.001", "b^x.002"}));
}

TEST_F(SpoolFolderTest, LinesCarryExtensionUtcTimeWithNanosecondsAndCounter) {
  Drop("a^x.001", 1700000000, 123456789);  // 2023-11-14 22:13:20 UTC
  Drop("plain", 1700000000, 5);
  TStringList list;
  ASSERT_EQ(ListFilesByDate(Folder() + "*.*.*.*", list, '^'), kListFilesFound);
  // Counting starts at zero: "." is 0, ".." is 1, so a^x.001 gets 000002.
  ASSERT_EQ(list.Count(), 2);
  // The counter numbers the folder's entries (".", ".." included) in name order.
  EXPECT_EQ(list[0], ".001-2023-11-14-22-13-20-123456789-000002=a^x.001");
  EXPECT_EQ(list[1], "zzzzzzzzzz-2023-11-14-22-13-20-000000005-000003=plain");
}

TEST_F(SpoolFolderTest, OnlyRegularVisibleFilesMatchingTheMask) {
  Drop("job.txt", 1000000000);
  Drop("job.prn", 1000000001);
  Drop(".incoming.txt", 1000000002);  // still being written by a capture client
  std::filesystem::create_directory(home.file("Spooler/folder.txt"));
  std::filesystem::create_symlink(home.file("Spooler/job.txt"), home.file("Spooler/link.txt"));
  std::filesystem::create_symlink(home.file("nowhere"), home.file("Spooler/dangling.txt"));
  ASSERT_EQ(::mkfifo(home.file("Spooler/pipe.txt").c_str(), 0600), 0);
  Drop(
      "fa\xC3\xA7"
      "ade.txt",
      1000000003);
  Drop("\xE6\x97\xA5\xE6\x9C\xAC.txt", 1000000004);
  TStringList list;
  // The capital mask must match lower-case extensions. job.prn fails the mask; the hidden file,
  // folder, links and pipe are left out despite ending in .txt.
  EXPECT_EQ(ListFilesByDate(Folder() + "*.TXT", list, '^'), kListFilesFound);
  // Names stay the bytes on disk.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"job.txt",
                                                   "fa\xC3\xA7"
                                                   "ade.txt",
                                                   "\xE6\x97\xA5\xE6\x9C\xAC.txt"}));
}

TEST_F(SpoolFolderTest, EmptyMissingAndUnreadableFolders) {
  TStringList list;
  // A leftover entry shows that the list is emptied even when nothing is found.
  list.Add("stale");
  std::filesystem::create_directories(home.file("Spooler"));
  EXPECT_EQ(ListFilesByDate(Folder() + "*.*.*.*", list, '^'), kListNoFiles);
  EXPECT_EQ(list.Count(), 0);
  Drop("job.txt", 1000000000);
  EXPECT_EQ(ListFilesByDate(Folder() + "*.prn", list, '^'), kListNoFiles);
  EXPECT_EQ(ListFilesByDate(home.folder() + "missing/*.*", list, '^'), kListPathNotFound);
  // A regular file in the folder's place counts as a missing path.
  EXPECT_EQ(ListFilesByDate(home.folder() + "Spooler/job.txt/*.*", list, '^'), kListPathNotFound);
  if (::geteuid() != 0) {  // root reads every folder
    // Mode 0 blocks reading; the mode is restored afterwards so the folder can be entered again.
    ASSERT_EQ(::chmod(home.file("Spooler").c_str(), 0), 0);
    EXPECT_EQ(ListFilesByDate(Folder() + "*.*", list, '^'), kListAccessDenied);
    ::chmod(home.file("Spooler").c_str(), 0700);
  }
}

}  // namespace
}  // namespace plenor
