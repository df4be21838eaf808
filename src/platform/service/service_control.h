#pragma once
// Installed services and their control, without a service manager of the
// platform's kind.
//
// An installed service is a record in the machine's settings store under
// "SYSTEM\CurrentControlSet\Services\<name>" (values DisplayName, ImagePath =
// the command line, Start, Type, ObjectName = the account; never a password).
// When systemd runs, install also writes a unit "<name>.service" of type
// simple with the same command line, and uninstall removes it; the service
// control below never needs systemd: start spawns the record's command line
// detached (an argument vector, no shell), status asks the kernel who holds
// the service's pid-file lock, stop sends SIGTERM to that holder only when it
// runs the record's program, and waits.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenor {

// Service types, start types and states with the platform's values.
inline constexpr std::uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr std::uint32_t SERVICE_INTERACTIVE_PROCESS = 0x100;
inline constexpr std::uint8_t SERVICE_BOOT_START = 0;
inline constexpr std::uint8_t SERVICE_SYSTEM_START = 1;
inline constexpr std::uint8_t SERVICE_AUTO_START = 2;
inline constexpr std::uint8_t SERVICE_DEMAND_START = 3;
inline constexpr std::uint8_t SERVICE_DISABLED = 4;
inline constexpr std::uint32_t SERVICE_STOPPED = 1;
inline constexpr std::uint32_t SERVICE_RUNNING = 4;

// Where services are recorded under HKEY_LOCAL_MACHINE.
inline constexpr const char* kServicesKey = "\\SYSTEM\\CurrentControlSet\\Services\\";
// Folder for unit files; when set, units are written there even without
// systemd (tests point it at their own folder).
inline constexpr const char* kSystemdUnitDirEnv = "PLENOR_SYSTEMD_UNIT_DIR";

struct TServiceConfig {
  std::uint32_t ServiceType = SERVICE_WIN32_OWN_PROCESS;
  std::uint8_t StartType = SERVICE_DEMAND_START;
  // The program, then its arguments, separated by blanks; a part holding a
  // blank or a double quote is written in double quotes (QuoteCommandArg).
  std::string BinaryPathName;
  std::string ServiceStartName;  // the log-on account; empty = the default one
  std::string DisplayName;
};

struct TServiceStatus {
  std::uint32_t CurrentState = SERVICE_STOPPED;
  pid_t ProcessId = 0;  // the running service's process
};

// Creates the record (and the unit where systemd runs). False, changing
// nothing, when a service of that name exists or the name is not a plain
// name (letters, digits, "_", "-", "."). Store errors are raised.
bool CreateServiceRecord(const std::string& name, const TServiceConfig& config);
// Removes the record and its unit; false when no such service exists.
bool DeleteServiceRecord(const std::string& name);
// The record; nullopt when no such service exists.
std::optional<TServiceConfig> QueryServiceRecord(const std::string& name);
// Stores a new command line (and rewrites the unit); false when no such service.
bool ChangeServiceCommandLine(const std::string& name, const std::string& commandLine);

// The pid file whose lock the running service holds: RuntimeFolder() + name + ".pid".
std::string ServicePidFile(const std::string& name);
// The state of an installed service; nullopt when no such service exists.
std::optional<TServiceStatus> QueryServiceState(const std::string& name);
// Starts the service's command line detached and waits up to timeoutMs for it
// to run. False when it is not installed, its program is not an absolute
// path of an executable file, or it did not come up.
bool StartInstalledService(const std::string& name, int timeoutMs);
// Sends SIGTERM to the running service when it runs the record's program and
// waits up to timeoutMs; true when it is not running afterwards.
bool StopInstalledService(const std::string& name, int timeoutMs);

// One part of a command line in the Windows rules that SplitCommandLine
// (platform/process) reads back: a part with a blank, tab or double quote
// (or an empty one) is quoted.
std::string QuoteCommandArg(std::string_view arg);

// The folder where units are written; empty when none (no systemd).
std::string SystemdUnitFolder();
std::string SystemdUnitText(const std::string& name, const TServiceConfig& config);

}  // namespace plenor
