#pragma once
// A syslog socket of the test's own: while the object lives, the event log's
// entries (PLENOR_SYSLOG_SOCKET) arrive here instead of the system's log.

#include <string>

namespace plenor::test {

class SyslogCatcher {
 public:
  // Binds a datagram socket at socketPath and points the event log at it.
  explicit SyslogCatcher(std::string socketPath);
  ~SyslogCatcher();
  SyslogCatcher(const SyslogCatcher&) = delete;
  SyslogCatcher& operator=(const SyslogCatcher&) = delete;

  // The next entry as sent ("<PRI>... ident[pid]: text"); empty when none
  // arrives within timeoutMs.
  std::string Receive(int timeoutMs = 5000);

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace plenor::test
