/*
 * Copies files into a folder under names that appear only when the content is complete, and
 * repairs moves that were cut short. The progress of a move is held in the file names alone, so
 * recovery reads the folder, picks out names with a ")" extension and decides from the files
 * beside them whether to finish or undo. Names are resolved against an open folder descriptor, and
 * most renames refuse to replace an existing file, so a file that arrived meanwhile is kept.
 */
#include "printrun/queue_move.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "formmodel/capture_preparation.h"
#include "printrun/queue_names.h"

namespace plenor {
namespace {

// A symbolic link counts as itself, even when its target is gone. A failed lookup of whatever kind
// counts as not there.
bool Exists(int folderFd, const std::string& name) {
  struct stat st {};
  return ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The last extension with its dot; empty when none.
std::string_view LastExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

constexpr std::string_view kControlExtension = ".FCL";

bool IsTemporaryExtension(std::string_view extension) { return extension.size() >= 2 && extension[1] == ')'; }

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= std::size_t(written);
  }
  return true;
}

// Copies the whole of source into target; the error number or 0.
int CopyBytes(int source, int target) {
  if (::lseek(source, 0, SEEK_SET) < 0) return errno;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(source, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    // Nothing runs between the failed write and this return, so errno still holds its error.
    if (!WriteAll(target, buffer, std::size_t(got))) return errno;
  }
}

}  // namespace

void TestCrashPoint([[maybe_unused]] const char* name) {
#ifdef PLENOR_TEST_HOOKS
  const char* armed = std::getenv("PLENOR_TEST_CRASH_AT");
  // SIGKILL cannot be caught, so no destructor or exit handler tidies up, just as in a real crash.
  if (armed != nullptr && std::strcmp(armed, name) == 0) std::raise(SIGKILL);
#endif
}

int CopyIntoFolder(int source, int folderFd, const std::string& base, const std::string& target, unsigned mode,
                   bool replace) {
  std::string temporary;
  int fd = -1;
  while (fd < 0) {
    temporary = base + RandomFileSuffix(")", kQueueSuffixLength);
    // O_EXCL makes a taken name fail with EEXIST, and the loop then draws another suffix. Until
    // the copy is complete its owner alone has access.
    fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  int error = CopyBytes(source, fd);
  // The permission bits as the source has them, whatever the umask.
  if (error == 0 && ::fchmod(fd, mode & 07777) != 0) error = errno;
  // The data must reach the disk before the rename; otherwise a crash could leave the target name
  // on an incomplete file.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0) {
    // RENAME_NOREPLACE checks for a free name and renames in one step, so no file can slip in
    // between.
    const int renamed = replace ? ::renameat(folderFd, temporary.c_str(), folderFd, target.c_str())
                                : ::renameat2(folderFd, temporary.c_str(), folderFd, target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0) error = errno;
  }
  if (error != 0) {
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return error;
  }
  ::fsync(folderFd);
  return 0;
}

std::vector<std::string> FolderNames(int folderFd) {
  std::vector<std::string> names;
  // Opens the folder a second time because closedir closes the descriptor it was given; folderFd
  // stays open for the caller.
  const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  while (const struct dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

std::vector<std::string> ClaimedNames(int folderFd) {
  std::vector<std::string> names;
  for (const std::string& entry : FolderNames(folderFd)) {
    std::string_view name(entry);
    if (name.find(".)") == std::string_view::npos) continue;
    // The ending is cut off for the test only: "F!a.txt.)abc123.FCL" is judged by ".)abc123" but
    // listed with its full name.
    if (name.ends_with(kControlExtension)) name.remove_suffix(kControlExtension.size());
    if (IsTemporaryExtension(LastExtension(name))) names.push_back(entry);
  }
  return names;
}

std::vector<std::string> RecoverQueueMoves(int folderFd) {
  std::vector<std::string> restored;
  const std::vector<std::string> names = ClaimedNames(folderFd);
  // Claimed files (and temporary copies) first, then claimed control files
  // whose claimed file is gone.
  for (const bool controls : {false, true}) {
    for (const std::string& name : names) {
      if (name.ends_with(kControlExtension) != controls) continue;
      const std::string claimed = controls ? name.substr(0, name.size() - kControlExtension.size()) : name;
      const std::string_view last = LastExtension(claimed);
      const std::string_view stem = std::string_view(claimed).substr(0, claimed.size() - last.size());
      // A claimed name has one extension that begins with ")". A copy whose base was a claimed
      // name has two, as in "F!a.txt.)abc123.)def456", and is removed.
      if (IsTemporaryExtension(LastExtension(stem))) {
        // A copy that never reached its name.
        ::unlinkat(folderFd, name.c_str(), 0);
        continue;
      }
      const std::size_t bang = stem.find('!');
      if (bang == std::string_view::npos || !Exists(folderFd, name)) continue;  // not the spooler's, or done
      std::string queueName = claimed;
      // stem.size() is the index of the dot, so the next character is the mark: "F!a.txt.)abc123"
      // becomes "F!a.txt.~abc123". The change is made in a copy because last and stem are views
      // into claimed.
      queueName[stem.size() + 1] = '~';
      // A printed job's done file: the process pass finishes it.
      if (Exists(folderFd, CommitMarkerName(queueName))) continue;
      const std::string claimedControl = ClaimedControlName(queueName);
      const std::string queuedControl = QueuedControlName(queueName);
      const std::string captured(stem.substr(bang + 1));
      const std::string control = captured + std::string(kControlExtension);
      if (Exists(folderFd, queueName)) {
        // The move was done: the control file takes its queued name, the
        // claimed file left beside a converted copy goes.
        if (Exists(folderFd, claimedControl)) {
          ::renameat2(folderFd, claimedControl.c_str(), folderFd, queuedControl.c_str(), RENAME_NOREPLACE);
        }
        if (!controls) ::unlinkat(folderFd, name.c_str(), 0);
        continue;
      }
      // If the claimed file is still there, the first pass could not put it back, and its control
      // file waits with it.
      if (controls) {
        if (!Exists(folderFd, claimed)) {
          ::renameat2(folderFd, name.c_str(), folderFd, control.c_str(), RENAME_NOREPLACE);
        }
        continue;
      }
      if (Exists(folderFd, captured)) continue;  // a later file has the name: try again later
      // Which name the control file has depends on whether the move had already given it the
      // queued one.
      const std::string& claimedOrQueued = Exists(folderFd, claimedControl) ? claimedControl : queuedControl;
      // The control file goes back first, so the captured file does not reappear without it. If
      // the process ends between the two renames, the next pass finds no control file under either
      // name and puts back just the captured file.
      if (Exists(folderFd, claimedOrQueued) &&
          ::renameat2(folderFd, claimedOrQueued.c_str(), folderFd, control.c_str(), RENAME_NOREPLACE) != 0) {
        continue;
      }
      if (::renameat2(folderFd, name.c_str(), folderFd, captured.c_str(), RENAME_NOREPLACE) == 0) {
        restored.push_back(captured);
      }
    }
  }
  if (!restored.empty()) ::fsync(folderFd);
  return restored;
}

// Deletes by name alone, without the checks of the recovery. It must not be given the spool
// folder, where such names can be claimed files that are the sole copy.
void RemoveStaleBackupCopies(int backupFd) {
  for (const std::string& name : ClaimedNames(backupFd)) ::unlinkat(backupFd, name.c_str(), 0);
}

}  // namespace plenor
