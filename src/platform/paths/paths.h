#pragma once
// The process's folders and the one place where file names meet the disk.
//
// Every process works inside its program folder: $PLENOR_HOME when set, else
// the folder of the executable. File names inside the system are 8-bit texts
// in the ANSI code page with '/' as delimiter; FsPath converts one to the
// UTF-8 path the file system takes, AnsiFileName converts back. Windows-style
// names that arrive in data go through NormalizeWindowsPath first.

#include <filesystem>
#include <string>
#include <string_view>

namespace plenor {

inline constexpr char kPathDelim = '/';
inline constexpr const char* kProgramName = "PlenorQEN";

// Environment variables that move the process's folders (tests set them all).
inline constexpr const char* kHomeEnv = "PLENOR_HOME";
inline constexpr const char* kMachineHiveEnv = "PLENOR_MACHINE_HIVE";
inline constexpr const char* kUserHiveEnv = "PLENOR_USER_HIVE";
inline constexpr const char* kRuntimeDirEnv = "PLENOR_RUNTIME_DIR";

// The program folder, ending in '/'.
std::string ProgramFolder();
// The program file as the system names it: program folder + "PlenorQEN".
// Files "beside the program" (the .ini file, logs) are named from it.
std::string ProgramFile();
// The real executable, for starting the program again.
std::string ExecutablePath();

// The settings store's files: the machine hive (default: program folder +
// "registry/machine.reg") and the current user's hive (default:
// $XDG_CONFIG_HOME/plenor12/user.reg).
std::string MachineHiveFile();
std::string UserHiveFile();

// The private runtime folder for sockets and locks: $PLENOR_RUNTIME_DIR, else
// $XDG_RUNTIME_DIR/plenor12, else /tmp/plenor12-<uid>. Created with mode 0700
// on first use; throws std::runtime_error when it exists but belongs to
// another user or can be written by others.
std::string RuntimeFolder();

// File-system boundary: 8-bit ANSI name <-> path on disk (UTF-8).
std::filesystem::path FsPath(std::string_view ansiName);
std::string AnsiFileName(const std::filesystem::path& path);

// A Windows-style name from data: backslashes become '/', a drive letter
// ("C:") is dropped so that the rest is taken from the root, and a UNC prefix
// ("\\server\share") becomes "//server/share".
std::string NormalizeWindowsPath(std::string_view name);

// Finds the entry of folder whose name equals name ignoring ASCII case and
// returns folder + the entry's real name; folder + name when none matches.
std::string FindFileNoCase(std::string_view folder, std::string_view name);

// Name helpers with the usual Windows semantics ('/' as the delimiter).
std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFilePath(std::string_view fileName);   // up to and including the last '/'
std::string ExtractFileName(std::string_view fileName);   // after the last '/'
std::string ExtractFileExt(std::string_view fileName);    // from the last '.' of the name, with the dot
std::string ChangeFileExt(std::string_view fileName, std::string_view extension);

bool FileExists(std::string_view ansiName);        // a regular file (links followed)
bool DirectoryExists(std::string_view ansiName);
bool ForceDirectories(std::string_view ansiName);  // creates missing parents; true when it exists afterwards

}  // namespace plenor
