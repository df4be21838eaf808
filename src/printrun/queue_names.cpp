#include "printrun/queue_names.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "formmodel/capture_preparation.h"
#include "platform/paths/paths.h"

namespace plenor {

std::string QueueNameCandidate(std::string_view formName, std::string_view fileName) {
  const std::string name = ExtractFileName(fileName);
  return std::string(formName) + "!" + name + RandomFileSuffix("~", kQueueSuffixLength);
}

std::string QueuedControlName(std::string_view queueName) {
  std::string name(queueName);
  const std::size_t at = name.rfind(".~");
  if (at != std::string::npos) name[at + 1] = '`';
  return name;
}

std::string ClaimQueueName(int folderFd, const std::string& fileName, std::string_view formName) {
  for (;;) {
    const std::string candidate = QueueNameCandidate(formName, fileName);
    if (::renameat2(folderFd, fileName.c_str(), folderFd, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
    if (errno != EEXIST) return {};
  }
}

}  // namespace plenor
