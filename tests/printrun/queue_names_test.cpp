/*
 * Checks how queue names are built, re-marked and claimed. A candidate joins two given names with
 * "!" and ends in ".~" plus a tail of digits and capitals; the queued and claimed forms change
 * only the character before that tail. The claim test then works on a real temporary folder
 * through an open directory descriptor and reads the results back from disk.
 */
#include "printrun/queue_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace plenor {
namespace {

using test::TempHomeTest;

TEST(QueueNames, Shapes) {
  const std::regex shape("^INVOICE!march\\.txt\\.~[0-9A-Z]{6}$");
  EXPECT_TRUE(std::regex_match(QueueNameCandidate("INVOICE", "march.txt"), shape));
  EXPECT_TRUE(std::regex_match(QueueNameCandidate("DEFAULT", "noext"), std::regex("^DEFAULT!noext\\.~[0-9A-Z]{6}$")));
  EXPECT_EQ(QueuedControlName("INVOICE!march.txt.~K3Q9ZA"), "INVOICE!march.txt.`K3Q9ZA");
  // Only the last ".~" changes; the one inside the file name "a.~b.txt" has to survive.
  EXPECT_EQ(QueuedControlName("F!a.~b.txt.~K3Q9ZA"), "F!a.~b.txt.`K3Q9ZA");
  EXPECT_EQ(ClaimedQueueName("INVOICE!march.txt.~K3Q9ZA"), "INVOICE!march.txt.)K3Q9ZA");
  // The third argument sets the tail length, here 2 instead of 6. Backslashes and dots in the file
  // name enter the queue name unescaped.
  EXPECT_TRUE(
      std::regex_match(QueueNameCandidate("F", "a\\..\\b", 2), std::regex("^F!a\\\\\\.\\.\\\\b\\.~[0-9A-Z]{2}$")));
}

TEST_F(TempHomeTest, SameNameDroppedTwiceGetsTwoQueueNames) {
  const std::filesystem::path spool = home.file("Spooler");
  std::filesystem::create_directories(spool);
  const int folder = ::open(spool.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const std::regex shape("^[^!]+!.+\\.~[0-9A-Z]{6}$");

  test::WriteFile(spool / "a.txt", "first");
  const std::string first = ClaimQueueName(folder, "a.txt", "INV");
  // The first claim renamed a.txt away, so this write creates a new file and leaves "first"
  // untouched.
  test::WriteFile(spool / "a.txt", "second");
  const std::string second = ClaimQueueName(folder, "a.txt", "INV");
  EXPECT_TRUE(std::regex_match(first, shape)) << first;
  EXPECT_TRUE(std::regex_match(second, shape)) << second;
  EXPECT_NE(first, second);
  // Claimed: under the queue name with ".)" until the move is done.
  EXPECT_EQ(test::ReadFile(spool / ClaimedQueueName(first)), "first");
  EXPECT_EQ(test::ReadFile(spool / ClaimedQueueName(second)), "second");
  EXPECT_FALSE(std::filesystem::exists(spool / "a.txt"));

  // Names stay the bytes on disk; a missing file is not claimed.
  test::WriteFile(spool / "\xE6\x97\xA5\xE6\x9C\xAC.txt", "x");
  EXPECT_TRUE(
      ClaimQueueName(folder, "\xE6\x97\xA5\xE6\x9C\xAC.txt", "F").starts_with("F!\xE6\x97\xA5\xE6\x9C\xAC.txt.~"));
  EXPECT_EQ(ClaimQueueName(folder, "missing.txt", "F"), "");
  ::close(folder);
}

}  // namespace
}  // namespace plenor
