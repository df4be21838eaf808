#include "platform/eventlog/eventlog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/codepage/codepage.h"

namespace plenor {
namespace {

struct LogState {
  std::mutex mutex;
  bool open = false;
  std::string ident;        // syslog keeps a pointer to it while open
  std::string socketPath;   // empty: syslog(3)
};

LogState& State() {
  static LogState state;
  return state;
}

int PriorityOf(int eventType) {
  switch (eventType) {
    case 1: return LOG_ERR;
    case 2: return LOG_WARNING;
    default: return LOG_INFO;
  }
}

bool SendToSocket(const std::string& path, const std::string& datagram) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%b %e %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string CleanLogText(std::string_view message) {
  std::string oneLine;
  oneLine.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(message[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
      oneLine.push_back(' ');
    } else if (c == '\t') {
      oneLine.push_back(' ');
    } else if (c >= 0x20 && c != 0x7F) {
      oneLine.push_back(static_cast<char>(c));
    }
  }
  std::string utf8 = AnsiToUtf8(oneLine);
  // Bytes the code page leaves undefined come out as C1 controls: drop them.
  std::string result;
  result.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == 0xC2 && i + 1 < utf8.size()) {
      unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        ++i;
        continue;
      }
    }
    result.push_back(static_cast<char>(c));
  }
  return result;
}

bool OpenSystemLog(std::string_view source) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.open && state.socketPath.empty()) ::closelog();
  state.ident = CleanLogText(source.empty() ? std::string_view("PlenorQEN") : source);
  const char* socketPath = std::getenv(kSyslogSocketEnv);
  state.socketPath = socketPath != nullptr ? socketPath : "";
  // A daemon run by hand in a terminal also shows its entries there.
  int options = LOG_PID | LOG_NDELAY;
  if (std::getenv(kLogToStderrEnv) != nullptr) options |= LOG_PERROR;
  if (state.socketPath.empty()) ::openlog(state.ident.c_str(), options, LOG_USER);
  state.open = true;
  return true;
}

bool CloseSystemLog() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.open) return false;
  if (state.socketPath.empty()) ::closelog();
  state.open = false;
  return true;
}

bool SystemLogOpen() {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.open;
}

bool WriteSystemLog(int eventType, std::string_view message) {
  LogState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (!state.open) return false;
  const std::string text = CleanLogText(message);
  const int priority = PriorityOf(eventType);
  if (state.socketPath.empty()) {
    ::syslog(priority, "%s", text.c_str());
    return true;
  }
  std::string datagram = "<" + std::to_string(LOG_USER | priority) + ">" + Timestamp() + " " +
                         state.ident + "[" + std::to_string(::getpid()) + "]: " + text;
  return SendToSocket(state.socketPath, datagram);
}

}  // namespace plenor
