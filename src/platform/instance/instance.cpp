#include "platform/instance/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <stdexcept>
#include <utility>

#include "platform/paths/paths.h"

namespace plenor {
namespace {

// Mutex names may hold characters a file name cannot; keep a safe spelling.
std::string LockFileName(std::string_view name) {
  std::string file;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    file.push_back(std::isalnum(u) || c == '_' || c == '-' || c == '.' ? c : '_');
  }
  return RuntimeFolder() + file + ".lock";
}

}  // namespace

TInstanceGuard::TInstanceGuard(std::string_view name) {
  std::string file = LockFileName(name);
  fd_ = ::open(FsPath(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw std::runtime_error("Cannot open the instance lock " + file);
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      otherRuns_ = true;
      break;
    }
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("Cannot lock the instance lock " + file);
  }
}

TInstanceGuard::~TInstanceGuard() { Close(); }

TInstanceGuard::TInstanceGuard(TInstanceGuard&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), otherRuns_(other.otherRuns_) {}

TInstanceGuard& TInstanceGuard::operator=(TInstanceGuard&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    otherRuns_ = other.otherRuns_;
  }
  return *this;
}

void TInstanceGuard::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace plenor
