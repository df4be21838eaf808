#pragma once
// Temporary folders and files, and the test whether a file that another
// program may still be writing can be taken over.
//
// Temporary files never live under fixed names in a shared folder: each
// process has its own folder made with mkdtemp, and unique file names are
// claimed by creating the file with O_EXCL. All names are 8-bit ANSI texts.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(ETempFileError, Exception);

// Makes a new folder (mode 0700) named parent + prefix + six random
// characters and returns it with a final '/'. An empty parent means $TMPDIR,
// else "/tmp". Throws ETempFileError when the folder cannot be made.
std::string MakePrivateTempFolder(std::string_view parent = {}, std::string_view prefix = "PlenorQEN-");

// The process's own temporary folder, ending in '/': made on first use with
// MakePrivateTempFolder and removed with its contents when the process that
// made it exits normally. Throws ETempFileError when it cannot be made.
std::string ProcessTempFolder();

// Claims a new, empty file folder + prefix + six random characters + suffix
// (mode 0600, created with O_EXCL so that no other file is ever reused) and
// returns its name; empty when it cannot be created. The caller owns the file.
std::string CreateUniqueTempFile(std::string_view folder, std::string_view prefix, std::string_view suffix = {});

// True when the regular file can be taken over now: it opens (links are not
// followed), no other process holds an flock or a POSIX record lock on it,
// nobody has it open for writing (checked with a read lease where the file
// system grants one), and its size, modification time and identity stay the
// same for the settle time. A missing or busy file gives false.
bool FileReadyForExclusiveUse(std::string_view ansiName,
                              std::chrono::milliseconds settle = std::chrono::milliseconds(250));

// The same test without waiting, for a file of an open folder named by its
// bytes on disk: instead of watching the file for the settle time, its last
// modification must lie at least `settle` in the past, so a writer that
// opens, appends and closes now and then keeps the file from settling.
bool FileSettledAt(int folderFd, const std::string& name, std::chrono::milliseconds settle);

}  // namespace plenor
