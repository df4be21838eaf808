#include "printrun/queue_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "formmodel/capture_preparation.h"

namespace plenor {
namespace {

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

std::string ClaimQueueName(int folderFd, const std::string& fileName, std::string_view formName, int suffixLength) {
  for (;;) {
    const std::string candidate = QueueNameCandidate(formName, fileName, suffixLength);
    struct stat st {};
    if (::fstatat(folderFd, candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const std::string claimed = ClaimedQueueName(candidate);
    if (::renameat2(folderFd, fileName.c_str(), folderFd, claimed.c_str(), RENAME_NOREPLACE) == 0) return candidate;
    if (errno != EEXIST) return {};
  }
}

}  // namespace plenor
