#pragma once
// The system log as the program's event log.
//
// Entries go to syslog(3) with the source name as ident, facility LOG_USER.
// When the environment variable PLENOR_SYSLOG_SOCKET names a Unix datagram
// socket, entries are sent there instead, in the same "<PRI>timestamp
// ident[pid]: text" form syslog uses (tests read them from that socket).
// The text is an 8-bit ANSI text; it is written as UTF-8 and never used as a
// format. Line breaks become blanks and other control characters are dropped,
// so one event is always one line. One process-wide log; thread-safe.

#include <string>
#include <string_view>

namespace plenor {

inline constexpr const char* kSyslogSocketEnv = "PLENOR_SYSLOG_SOCKET";
// When set, entries written to syslog are also printed on standard error.
inline constexpr const char* kLogToStderrEnv = "PLENOR_LOG_STDERR";

// Event types as the system numbers them.
inline constexpr int kEventError = 1;
inline constexpr int kEventWarning = 2;
inline constexpr int kEventInformation = 4;

// Opens the log under the source name (empty: "PlenorQEN"). True on success.
bool OpenSystemLog(std::string_view source);
// Closes the log; false when it was not open.
bool CloseSystemLog();
bool SystemLogOpen();
// Writes one entry: error level for kEventError, warning for kEventWarning,
// information otherwise. False when the log is not open or the entry cannot
// be sent.
bool WriteSystemLog(int eventType, std::string_view message);

// The one-line UTF-8 form of an 8-bit text as it is logged.
std::string CleanLogText(std::string_view message);

}  // namespace plenor
