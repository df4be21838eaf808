/*
 * Binds a Unix datagram socket and publishes its path in PLENOR_SYSLOG_SOCKET, so entries sent
 * there queue in the socket until Receive takes them one by one.
 */
#include "support/syslog_catcher.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace plenor::test {

SyslogCatcher::SyslogCatcher(std::string socketPath) : path_(std::move(socketPath)) {
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= leaves room for the terminating null that strcpy adds: a path as long as sun_path is
  // refused.
  if (fd_ < 0 || path_.size() >= sizeof address.sun_path) throw std::runtime_error("no syslog socket");
  std::strcpy(address.sun_path, path_.c_str());
  ::unlink(path_.c_str());
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind " + path_);
  }
  ::setenv("PLENOR_SYSLOG_SOCKET", path_.c_str(), 1);
}

SyslogCatcher::~SyslogCatcher() {
  ::unsetenv("PLENOR_SYSLOG_SOCKET");
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
}

std::string SyslogCatcher::Receive(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return std::string();
  char buffer[8192];
  // One recv takes one datagram, so entries never merge; bytes past 8192 are cut off.
  ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

}  // namespace plenor::test
