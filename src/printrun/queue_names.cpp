/*
 * Derives the names a captured file and its control file take on their way through the queue, and
 * claims a file under a new one. The names follow from one queue name by changing its mark or
 * adding an ending, so any step can be worked out again from the name. Claiming draws random
 * candidates until the related names are free, then renames the control file and the captured
 * file.
 */
#include "printrun/queue_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "formmodel/capture_preparation.h"

namespace plenor {
namespace {

// The last ".~" is the one that counts, since the file name may contain another: "F!a.~b.~abc123"
// with ")" gives "F!a.~b.)abc123". A name without it comes back unchanged.
std::string WithMarkAt(std::string_view queueName, char mark) {
  std::string name(queueName);
  const std::size_t at = name.rfind(".~");
  if (at != std::string::npos) name[at + 1] = mark;
  return name;
}

}  // namespace

std::string QueueNameCandidate(std::string_view formName, std::string_view fileName, int suffixLength) {
  // The name is one name of the folder: a "\" in it is no delimiter.
  return std::string(formName) + "!" + std::string(fileName) + RandomFileSuffix("~", suffixLength);
}

std::string QueuedControlName(std::string_view queueName) { return WithMarkAt(queueName, '`'); }

std::string ClaimedQueueName(std::string_view queueName) { return WithMarkAt(queueName, ')'); }

std::string ClaimedControlName(std::string_view queueName) { return ClaimedQueueName(queueName) + ".FCL"; }

// Gives the same name as ClaimedQueueName; a commit marker beside the file is what tells recovery
// that the job was printed.
std::string DoneQueueName(std::string_view queueName) { return WithMarkAt(queueName, ')'); }

std::string CommitMarkerName(std::string_view queueName) { return "." + std::string(queueName) + ".done"; }

std::string QueueNameOfCommitMarker(std::string_view markerName) {
  constexpr std::string_view kEnd = ".done";
  // The size test demands at least one character between the leading dot and ".done", which also
  // keeps the length passed to substr below from wrapping around.
  if (markerName.size() <= 1 + kEnd.size() || markerName[0] != '.' || !markerName.ends_with(kEnd)) return {};
  const std::string_view queue = markerName.substr(1, markerName.size() - 1 - kEnd.size());
  if (queue.find(".~") == std::string_view::npos || queue.find('/') != std::string_view::npos) return {};
  return std::string(queue);
}

std::string ClaimQueueName(int folderFd, const std::string& fileName, std::string_view formName, int suffixLength,
                           bool withControl) {
  const auto taken = [folderFd](const std::string& name) {
    struct stat st {};
    return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  const std::string control = fileName + ".FCL";
  for (;;) {
    const std::string candidate = QueueNameCandidate(formName, fileName, suffixLength);
    const std::string claimed = ClaimedQueueName(candidate);
    const std::string claimedControl = ClaimedControlName(candidate);
    // These checks only weed out used candidates. The claimed name of the captured file is not
    // among them, because the rename below refuses it when it is taken.
    if (taken(candidate) || taken(QueuedControlName(candidate)) || taken(claimedControl) ||
        taken(CommitMarkerName(candidate))) {
      continue;
    }
    // The control file goes first: a crash before the captured file is
    // claimed leaves a claimed control file whose captured file is still in
    // place, which the recovery puts back.
    if (withControl &&
        ::renameat2(folderFd, control.c_str(), folderFd, claimedControl.c_str(), RENAME_NOREPLACE) != 0) {
      // A taken name leads to a new draw. Other errors, such as a control file that does not
      // exist, end the claim with nothing moved and errno set.
      if (errno == EEXIST) continue;
      return {};
    }
    if (::renameat2(folderFd, fileName.c_str(), folderFd, claimed.c_str(), RENAME_NOREPLACE) == 0) return candidate;
    // Saved because putting the control file back can overwrite errno, which tells the caller why
    // the result is empty. After EEXIST the next round needs the control file under its first name
    // again.
    const int error = errno;
    if (withControl) ::renameat2(folderFd, claimedControl.c_str(), folderFd, control.c_str(), RENAME_NOREPLACE);
    if (error != EEXIST) {
      errno = error;
      return {};
    }
  }
}

}  // namespace plenor
