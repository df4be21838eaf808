#pragma once
// Queue names of the spool folder: form name + "!" + the captured file's
// name + ".~" + random characters (six, or two with the setting
// "8_3FileExt"); the queued control file has ".`" in place of ".~". While
// its move is under way the queue file has ".)" there, and the captured
// file's control file that claimed name + ".FCL".
//
// A captured file enters the queue by one rename inside the spool folder
// that never replaces an existing file, so two files of the same name, or
// a script asking for a queue name at the same moment, never meet under
// one queue name, and no empty placeholder is ever seen by the process
// pass.

#include <string>
#include <string_view>

namespace plenor {

inline constexpr int kQueueSuffixLength = 6;
inline constexpr int kShortQueueSuffixLength = 2;

// A fresh candidate (no folder): form name unchanged, "!", the file's name
// (a name of the folder, taken whole), "." + "~" + suffixLength characters of 0-9 and A-Z.
std::string QueueNameCandidate(std::string_view formName, std::string_view fileName,
                               int suffixLength = kQueueSuffixLength);
// The queued control file's name for a queue file name.
std::string QueuedControlName(std::string_view queueName);
// The name the queue file has while it is being moved in (".)" for ".~");
// both passes pass such names over.
std::string ClaimedQueueName(std::string_view queueName);

// The claimed name of the captured file's control file.
std::string ClaimedControlName(std::string_view queueName);

// A printed job's queue file is renamed to its done name (".)" for ".~")
// just before it is deleted. The commit marker (a hidden name beside the
// queue file) says that the job's end was reached and how it ended, so that
// a job cut short after it reached its printer is finished, not printed
// again.
std::string DoneQueueName(std::string_view queueName);
std::string CommitMarkerName(std::string_view queueName);
// The queue name a commit marker's name stands for; empty when the name is
// no commit marker.
std::string QueueNameOfCommitMarker(std::string_view markerName);

// Renames the file `fileName` of the folder (an open folder descriptor) to
// the claimed name of a new queue name for the form, drawing again while
// any of the names of that queue name is taken; with `withControl` its
// control file (fileName + ".FCL") is renamed to its claimed name first.
// The queue name (no folder); empty when the file cannot be renamed (errno
// tells why; the control file is back then). Names are the bytes on disk.
std::string ClaimQueueName(int folderFd, const std::string& fileName, std::string_view formName,
                           int suffixLength = kQueueSuffixLength, bool withControl = false);

}  // namespace plenor
