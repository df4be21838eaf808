#pragma once
// The spool folder as both spooler passes see it: its captured files in the
// order they are handled.
//
// Names in the list are the bytes on disk, unconverted; the spooler's file
// calls take them as they are. Only regular files are listed (links,
// folders, devices and pipes never), and names beginning with "." are left
// out: capture clients write under such a name and rename the file when it
// is complete.

#include <string_view>

#include "platform/rtl/string_list.h"

namespace plenor {

// Result codes of ListFilesByDate, as the original platform's folder
// search gives them.
inline constexpr int kListFilesFound = 0;
inline constexpr int kListNoFiles = 2;
inline constexpr int kListPathNotFound = 3;
inline constexpr int kListAccessDenied = 5;

// Lists the files of mask's folder whose names match mask's name part (see
// MatchesWildcardMask) into list (cleared first, then sorted, case
// ignored). Each line reads "<key>-<time>-<counter>=<file name>": the key
// is the file's extension with its dot when marker is not '\0' and the name
// holds it, else "zzzzzzzzzz"; the time is the modification time in UTC as
// "yyyy-mm-dd-hh-nn-ss-nnnnnnnnn" (nanoseconds); the counter (six digits)
// numbers the folder's entries in byte order of their names. So names
// holding the marker come first by extension, then all other files by age,
// and files of the same time by name, on every file system alike. Each
// line's object is the file's lstat data (a struct stat) as listed, so a
// caller need not look at every file again.
// kListFilesFound when a file was listed; kListNoFiles when none matched;
// kListPathNotFound or kListAccessDenied when the folder cannot be read.
int ListFilesByDate(std::string_view mask, TStringList& list, char marker);

}  // namespace plenor
