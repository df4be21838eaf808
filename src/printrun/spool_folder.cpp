#include "printrun/spool_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/wildcard_mask.h"
#include "platform/paths/paths.h"

namespace plenor {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string TimeKey(const struct timespec& time) {
  struct tm utc {};
  const time_t seconds = time.tv_sec;
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d-%02d-%09ld", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long>(time.tv_nsec));
  return text;
}

std::string_view Extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

int FolderErrorCode(int error) { return (error == EACCES || error == EPERM) ? kListAccessDenied : kListPathNotFound; }

}  // namespace

int ListFilesByDate(std::string_view mask, TStringList& list, char marker) {
  list.Clear();
  list.SetSorted(false);
  const std::size_t slash = mask.rfind('/');
  const std::string folder =
      slash == std::string_view::npos ? std::string(".") : std::string(mask.substr(0, slash + 1));
  const std::string_view namePart = slash == std::string_view::npos ? mask : mask.substr(slash + 1);

  // The folder comes from the settings (8-bit text); the names in it stay
  // the bytes on disk.
  const std::string folderOnDisk = FsPath(folder).string();
  const int folderFd = ::open(folderOnDisk.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return FolderErrorCode(errno);
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folderFd));
  if (!dir) {
    const int error = errno;
    ::close(folderFd);
    return FolderErrorCode(error);
  }
  std::vector<std::string> names;
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir.get())) names.emplace_back(entry->d_name);
  if (errno != 0) return FolderErrorCode(errno);
  std::sort(names.begin(), names.end());

  int counter = 0;
  for (const std::string& name : names) {
    const int number = counter++;
    if (name.empty() || name[0] == '.') continue;
    if (!MatchesWildcardMask(name, namePart)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const bool marked = marker != '\0' && name.find(marker) != std::string::npos;
    char numberText[16];
    std::snprintf(numberText, sizeof numberText, "%.6d", number);
    std::string line = marked ? std::string(Extension(name)) : std::string("zzzzzzzzzz");
    line += '-';
    line += TimeKey(st.st_mtim);
    line += '-';
    line += numberText;
    line += '=';
    line += name;
    list.AddObject(line, std::make_shared<struct stat>(st));
  }
  list.SetSorted(true);
  return list.Count() > 0 ? kListFilesFound : kListNoFiles;
}

}  // namespace plenor
