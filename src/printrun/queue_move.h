#pragma once
// Moving a captured file into the queue so that a crash at any step loses
// nothing and queues nothing twice.
//
// The move of a captured file N to the queue file Q of form F:
//   claim           N's control file, then N, are renamed to Q's claimed
//                   names (".)" for ".~"), so a new file named N may arrive
//                   at once;
//   backup          the claimed files are copied to the backups folder;
//   ctl-moved       the claimed control file is renamed to Q's queued
//                   control name;
//   queued          the claimed file is renamed to Q, or a converted working
//                   copy is written under a temporary name, flushed and
//                   renamed to Q;
//   source-removed  a claimed file left beside its converted copy goes.
// Every copy is written under a temporary name whose extension begins with
// ")" (both passes pass such names over), flushed and renamed into place.
// RecoverQueueMoves, run before every check pass, finishes a move that
// reached Q and undoes one that did not (never replacing a file that came
// later under the captured name).

#include <string>
#include <vector>

namespace plenor {

// The crash points of the move, in order.
inline constexpr const char* kCrashPoints[] = {"claim", "backup", "ctl-moved", "queued", "source-removed"};

// In builds with the test hooks: ends the process with SIGKILL when the
// environment value PLENOR_TEST_CRASH_AT names this point. Elsewhere
// nothing.
void TestCrashPoint(const char* name);

// Copies the open regular file `source` (read from its start) into the
// folder under `target`: written under a fresh temporary name (`base` +
// ".)" + six random characters) with the permission bits of `mode`,
// flushed, then renamed over an existing target when `replace`, else only
// onto a free name. 0, or the error number (EEXIST: target taken); the
// temporary name never stays.
int CopyIntoFolder(int source, int folderFd, const std::string& base, const std::string& target, unsigned mode,
                   bool replace);

// The names of the folder (no "." and "..").
std::vector<std::string> FolderNames(int folderFd);

// Names of the folder whose last extension begins with ")", and claimed
// control files (such a name + ".FCL").
std::vector<std::string> ClaimedNames(int folderFd);

// Finishes or undoes the half-done moves of the spool folder: a temporary
// copy is removed; a claimed file whose queue file exists is removed (its
// move was done) and its claimed control file takes the queued control
// name; any other claimed file goes back to its captured name, with its
// claimed or queued control file back to the captured file's control name,
// when those names are free, else it waits for a later pass; a claimed
// control file without its claimed file goes back (the claim was cut
// short); a claimed name with a commit marker is a printed job's done file
// and stays for the process pass. Names of the captured files put back.
std::vector<std::string> RecoverQueueMoves(int folderFd);
// Removes the temporary copies a killed backup left in the backups folder.
void RemoveStaleBackupCopies(int backupFd);

}  // namespace plenor
