#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/paths/paths.h"

namespace plenor {
namespace {

std::string DefaultTempParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp != nullptr && *tmp != '\0') return AnsiFileName(tmp);
  return "/tmp";
}

// Removes the process's temporary folder at exit, but only in the process
// that made it (a forked child shares the object, not the folder).
class ProcessTempFolderOwner {
 public:
  ~ProcessTempFolderOwner() {
    if (folder_.empty() || ownerPid_ != ::getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(diskPath_, ec);
  }
  const std::string& Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty() || ownerPid_ != ::getpid() || !DirectoryExists(folder_)) {
      folder_ = MakePrivateTempFolder();
      diskPath_ = FsPath(folder_);
      ownerPid_ = ::getpid();
    }
    return folder_;
  }

 private:
  std::mutex mutex_;
  std::string folder_;
  std::filesystem::path diskPath_;  // kept apart: other statics may be gone at exit
  pid_t ownerPid_ = 0;
};

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Another process's POSIX record lock or open-file-description lock.
bool OtherHoldsRecordLock(int fd) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  probe = {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  return false;
}

// A read lease is refused (EAGAIN) while any descriptor has the file open for
// writing. File systems without leases answer otherwise; then only the settle
// check decides.
bool OpenForWritingElsewhere(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return false;
  }
  return errno == EAGAIN || errno == EBUSY;
}

}  // namespace

std::string MakePrivateTempFolder(std::string_view parent, std::string_view prefix) {
  std::string base = parent.empty() ? DefaultTempParent() : std::string(parent);
  base = IncludeTrailingPathDelimiter(base);
  std::string pattern = FsPath(base + std::string(prefix)).string() + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw ETempFileError("Cannot create a temporary folder in \"" + base + "\". " + std::strerror(errno));
  }
  return IncludeTrailingPathDelimiter(AnsiFileName(buffer.data()));
}

std::string ProcessTempFolder() {
  static ProcessTempFolderOwner owner;
  return owner.Get();
}

std::string CreateUniqueTempFile(std::string_view folder, std::string_view prefix, std::string_view suffix) {
  if (folder.empty()) return {};
  std::string pattern =
      FsPath(IncludeTrailingPathDelimiter(folder) + std::string(prefix)).string() + "XXXXXX" + FsPath(suffix).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = ::mkostemps(buffer.data(), static_cast<int>(FsPath(suffix).string().size()), O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  return AnsiFileName(buffer.data());
}

bool FileReadyForExclusiveUse(std::string_view ansiName, std::chrono::milliseconds settle) {
  const std::filesystem::path path = FsPath(ansiName);
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};

  struct stat before {};
  if (::fstat(fd, &before) != 0 || !S_ISREG(before.st_mode)) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (OtherHoldsRecordLock(fd) || OpenForWritingElsewhere(fd)) return false;

  if (settle.count() > 0) std::this_thread::sleep_for(settle);

  struct stat after {};
  if (::fstat(fd, &after) != 0) return false;
  struct stat byName {};
  if (::lstat(path.c_str(), &byName) != 0) return false;
  const FileIdentity first = IdentityOf(before);
  if (!(IdentityOf(after) == first) || !(IdentityOf(byName) == first)) return false;
  return !OpenForWritingElsewhere(fd);
}

bool FileSettledAt(int folderFd, const std::string& name, std::chrono::milliseconds settle) {
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};

  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  if (OtherHoldsRecordLock(fd) || OpenForWritingElsewhere(fd)) return false;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const auto age =
      std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) + std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
  return age >= settle;
}

}  // namespace plenor
