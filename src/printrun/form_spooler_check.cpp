// The check pass of the spooler: captured files of the spool folder matched
// to forms and moved into the queue.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unordered_set>

#include "formmodel/capture_preparation.h"
#include "foundation/plenor_global.h"
#include "foundation/service_host.h"
#include "platform/app/application.h"
#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"
#include "printrun/check_pass.h"
#include "printrun/form_spooler.h"
#include "printrun/queue_move.h"
#include "printrun/queue_names.h"
#include "printrun/spool_descriptors.h"
#include "printrun/spool_folder.h"
#include "printrun/spooler_texts.h"

namespace plenor {
namespace {

// A stream over a descriptor the stream takes over.
class TDescriptorStream : public TFileStream {
 public:
  TDescriptorStream(int fd, std::string fileName) : TFileStream(fd, std::move(fileName)) {}
};

void RemoveWorkFile(const std::string& file) {
  // The overload with an error code does not throw, so a work file that cannot be deleted does not
  // end the pass.
  std::error_code ignored;
  std::filesystem::remove(FsPath(file), ignored);
}

// Control characters and bytes that are not UTF-8 make a name no log line,
// queue name or form can carry as it is.
bool UsableName(std::string_view name) {
  // Walks the name one character at a time: the lead byte tells how many continuation bytes
  // follow, and each of those must have the form 10xxxxxx. For C3 A9 follow is 1, A9 passes the
  // mask test, and i moves on by 2.
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    int follow = 0;
    // C0 and C1 are left out because they could only begin overlong forms; the last branch refuses
    // them together with stray continuation bytes and F5 to FF.
    if (byte >= 0xC2 && byte <= 0xDF) {
      follow = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      follow = 2;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      follow = 3;
    } else if (byte >= 0x80) {
      return false;
    }
    // Guards the reads below against a sequence cut off by the end of the name: in a name of 3
    // bytes, a two-byte lead at index 2 gives 3 >= 3 and is refused.
    if (i + follow >= name.size() && follow > 0) return false;
    for (int k = 1; k <= follow; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return false;
    }
    // Overlong forms, surrogates and values beyond U+10FFFF.
    const auto second = follow > 0 ? static_cast<unsigned char>(name[i + 1]) : 0;
    // The lead byte narrows the range of the second: E0 80 would be overlong, ED A0 begins the
    // surrogates at U+D800, and F4 90 would be U+110000.
    if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0) || (byte == 0xF0 && second < 0x90) ||
        (byte == 0xF4 && second >= 0x90)) {
      return false;
    }
    i += std::size_t(follow) + 1;
  }
  return true;
}

// The name with every byte outside printable ASCII as \xNN.
std::string EscapedName(std::string_view name) {
  std::string text;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      text += c;
    } else {
      // Four characters and the terminator fit; a byte 07 becomes \x07. Backslashes in the name
      // stay as they are, so the result is for reading and not for turning back into a name.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    }
  }
  return text;
}

// Only IDS_20 takes the two paths; the text around it is fixed.
std::string RenameFailText(const std::string& work, const std::string& queue) {
  const std::string crlf = "\r\n";
  return SpoolerText("IDS_18") + "Plenor" + SpoolerText("IDS_19") + crlf + crlf +
         Format(SpoolerText("IDS_20"), {work, queue}) + crlf + crlf + SpoolerText("IDS_21") + crlf +
         SpoolerText("IDS_22") + crlf + SpoolerText("IDS_23") + "Plenor" + SpoolerText("IDS_24") + crlf +
         SpoolerText("IDS_25") + crlf + crlf + SpoolerText("IDS_26") + crlf + SpoolerText("IDS_27") + crlf +
         SpoolerText("IDS_28") + "Plenor" + SpoolerText("IDS_29") + crlf + SpoolerText("IDS_30") + crlf +
         SpoolerText("IDS_31");
}

}  // namespace

void TFormSpooler::RecoverQueue() {
  const TDescriptor spool(OpenFolder(EssentialPaths().MonitorPath));
  // A folder that cannot be opened is passed over silently, and the backup folder is still tidied
  // when the spool folder is not available.
  if (spool.Valid()) {
    // Done files first: a done file looks like a claimed one.
    FinishEndedJobs(spool.Get());
    RecoverQueueMoves(spool.Get());
  }
  const TDescriptor backups(OpenFolder(EssentialPaths().BackupPath));
  if (backups.Valid()) RemoveStaleBackupCopies(backups.Get());
}

void TFormSpooler::DoCheckFileProcess() {
  // Drops a request left from before this pass; only one made while it runs ends it.
  ResetCheckPass = false;
  const std::string folder = EssentialPaths().MonitorPath;
  const TDescriptor spool(OpenFolder(folder));
  // A move cut short by a crash, or one that found its captured name taken,
  // is finished or undone before the folder is listed.
  if (spool.Valid()) RecoverQueueMoves(spool.Get());

  TStringList list;
  const TGlobalSettings& settings = GlobalSettings();
  const int code = ListFilesByDate(folder + settings.QueueFileName + "." + settings.DefaultExtension, list, '^');
  if (code == kListAccessDenied) {
    std::string message = Format("DoCheckFileProcess: Cannot Access Spooler Folder: \"%s\"\r\n", {folder});
    message += SpoolerService() != nullptr ? "Plenor Spooler Service will now Stop Monitoring"
                                           : "Plenor Spooler will not Stop Monitoring";
    // Stops before reporting, so that a message handler which waits for the user finds both timers
    // off.
    ActnStopExecute();
    Report(message, mtError);
  }
  if (!spool.Valid()) return;

  int examined = 0;
  // Only files that went through matching count towards the limit. With 300 known files and 25 new
  // ones that match nothing, this pass examines 20 and the next one the other 5.
  for (int j = 0; j < list.Count() && examined < kCheckPassFiles; ++j) {
    // Most files in a busy folder are known not to match: they are passed
    // over by their listed state, without another look at the disk.
    const std::string& line = list[j];
    // The name follows the first equals sign; without one, find gives npos, adding 1 wraps to 0
    // and the whole line is taken. The view points into the list, which must stay unchanged while
    // it is used.
    const std::string_view name = std::string_view(line).substr(line.find('=') + 1);
    if (KnownUnmatched(name, *list.ObjectAs<struct stat>(j))) continue;
    const TCheckResult result = CheckFile(spool.Get(), std::string(name));
    if (result == TCheckResult::StopPass) break;
    if (result == TCheckResult::Examined) ++examined;
    // Asked after each file, because CheckFile pumps messages and the flag can be set from there.
    if (ResetCheckPass) {
      WriteDetailLog("Check 14:\t----- Reset Check File");
      break;
    }
  }
  // Forget files that left the folder.
  if (unmatched_.size() > std::size_t(list.Count())) {
    std::unordered_set<std::string> listed;
    for (int j = 0; j < list.Count(); ++j) listed.insert(list.ValueFromIndex(j));
    std::erase_if(unmatched_, [&](const auto& entry) { return !listed.contains(entry.first); });
  }
}

TFormSpooler::TFileState TFormSpooler::FileState(const struct stat& st) {
  // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns give 2000000005. The
  // inode tells apart a replaced file whose size and time are the same.
  return {st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, std::uint64_t(st.st_ino)};
}

bool TFormSpooler::KnownUnmatched(std::string_view name, const struct stat& st) const {
  // The map's transparent comparison looks up the view directly, without building a string for
  // each listed file.
  const auto known = unmatched_.find(name);
  return known != unmatched_.end() && known->second == FileState(st);
}

// Takes one file from the listing through the tests to the queue. Passed means it was left alone
// and costs nothing of the pass's limit, Examined that it was matched against the forms, and
// StopPass that spooling has ended.
TFormSpooler::TCheckResult TFormSpooler::CheckFile(int folderFd, const std::string& name) {
  if (IsSkippedSpoolName(name)) return TCheckResult::Passed;
  struct stat st {};
  // Links are not followed, so a symbolic link fails the regular file test and is passed over, as
  // is a file that vanished since the listing.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return TCheckResult::Passed;
  }
  // A file that matched no form is examined again only once it changed or
  // the form list was read again.
  const TFileState state = FileState(st);
  // Asked again with the state just read, since the listed one dates from the start of the pass.
  if (KnownUnmatched(name, st)) return TCheckResult::Passed;
  if (!UsableName(name)) {
    // The insert succeeds only the first time, which gives one warning for each name while the
    // process lives.
    if (unusableNames_.insert(name).second) {
      Report("Spooler leaves the file \"" + EscapedName(name) +
                 "\" in the spool folder: its name holds control characters or is not UTF-8.",
             mtWarning);
    }
    return TCheckResult::Passed;
  }

  // A command or a process tick may run in here. The running state is therefore asked right
  // afterwards, before the file is touched, so a stop leaves it as it was captured.
  ProcessMessages();
  if (!IsSpoolerServiceRunning()) return TCheckResult::StopPass;
  const std::string folder = EssentialPaths().MonitorPath;
  const std::string logName = LogName(name);
  WriteDetailLog("Check 1:\t\tFound, Check Read-Only: " + logName);
  if (GlobalSettings().ClearFileAttributes) {
    WriteDetailLog("Check 1a:\tSet File Attribute to Normal: " + logName);
    const TDescriptor file(OpenRegularAt(folderFd, name));
    // The mask drops the file type bits and keeps the permissions; mode 0444 becomes 0644.
    if (file.Valid()) ::fchmod(file.Get(), (st.st_mode & 07777) | S_IWUSR);
  } else if ((st.st_mode & S_IWUSR) == 0) {
    WriteDetailLog("Check 1b:\tFile is Read-Only: " + logName);
    Report(Format(SpoolerText("IDS_60"), {logName}) + "\r\n" + SpoolerText("IDS_61") + "\r\n" + SpoolerText("IDS_62"),
           mtError);
    // One read-only file stops all spooling, not just its own queueing, until spooling is started
    // again.
    ActnStopExecute();
    return TCheckResult::StopPass;
  }
  const bool hasControl = RegularAt(folderFd, name + ".FCL");
  WriteDetailLog("Check 2:\t\tTest Open: " + logName);
  // An unsettled file is not entered in unmatched_, so the next pass tries it again.
  if (!FileSettledAt(folderFd, name, SettleTime)) {
    WriteDetailLog("Check 8:\t\tStill Locked: " + logName);
    return TCheckResult::Passed;
  }

  // CSV, PostScript and PDF files are matched and queued as a text working
  // copy; the converter opens files by their 8-bit names, so a name without
  // an 8-bit form is taken as it is.
  std::string work;
  const std::string path = folder + logName;
  if (FsPath(path) == FsPath(folder) / name) {
    const std::string converted = ConvertToTextFile(path, ProcessTempFolder(), false);
    // An unchanged path means there is no working copy; work then stays empty, and the captured
    // file itself is matched and queued.
    if (converted != path) work = converted;
  }
  std::string formName;
  {
    const int fd = work.empty() ? OpenRegularAt(folderFd, name) : ::open(FsPath(work).c_str(), O_RDONLY | O_CLOEXEC);
    // Not remembered as unmatched either, so the file gets another try in a later pass.
    if (fd < 0) {
      if (!work.empty()) RemoveWorkFile(work);
      return TCheckResult::Passed;
    }
    // The stream owns the descriptor and closes it at the end of this block, before the file is
    // queued or the working copy deleted.
    TDescriptorStream stream(fd, work.empty() ? path : work);
    TCheckMatchInput input;
    input.FileName = logName;
    input.WorkSize = stream.Size();
    input.FormPath = EssentialPaths().FormPath;
    input.UseOldFileCompare = GlobalSettings().UseOldFileCompare;
    input.OemTranslate = GlobalSettings().OEMTranslate;
    formName = MatchCapturedFile(input, stream, forms_, [this](const std::string& line) { WriteDetailLog(line); });
  }
  if (formName.empty()) {
    WriteDetailLog("Check 13:\t\tCannot find a matched form.");
    // Stores the state read before matching. If the file was written to meanwhile, its state
    // differs at the next listing and it is examined again.
    unmatched_[name] = state;
  } else {
    unmatched_.erase(name);
    WriteDetailLog("Check 9:\t\tFound to queue: " + formName);
    QueueFile(folderFd, name, work, formName, hasControl);
  }
  // Only after QueueFile, which reads the working copy.
  if (!work.empty()) RemoveWorkFile(work);
  return TCheckResult::Examined;
}

// Moves a matched file in steps: claim a queue name, back up, rename the control file, put the
// queue file in place, remove the source. From the claim on, the captured file is under its
// claimed name, which is derived from the queue name, so that RecoverQueueMoves can finish or undo
// a move cut short between two steps.
void TFormSpooler::QueueFile(int folderFd, const std::string& name, const std::string& workFile,
                             const std::string& formName, bool hasControl) {
  const std::string folder = EssentialPaths().MonitorPath;
  const std::string logName = LogName(name);
  const std::string work = workFile.empty() ? folder + logName : workFile;
  const std::string control = name + ".FCL";

  WriteDetailLog("Check 11:\tGet Unique Queue Name.");
  const std::string queue = ClaimQueueName(folderFd, name, FsPath(formName).string(), queueSuffixLength_, hasControl);
  if (queue.empty()) {
    WriteDetailLog("Check 12a:\tRename Fail:" + work);
    Report(RenameFailText(work, folder + formName + "!" + logName), mtError);
    return;
  }
  // The crash points mark the states a restart may find: claimed, backed up, control file renamed,
  // queue file in place, and source gone.
  TestCrashPoint("claim");
  const std::string claimed = ClaimedQueueName(queue);
  const std::string claimedControl = ClaimedControlName(queue);
  const std::string queuePath = folder + LogName(queue);

  if (GlobalSettings().BackupText) {
    WriteDetailLog("Check 10:\tCopy to Backup: " + logName);
    // Read under the claimed name, as the captured name no longer holds the file. A failed backup
    // is reported but does not keep the job from being queued.
    const TDescriptor source(OpenRegularAt(folderFd, claimed));
    if (!source.Valid() || !BackupFile(source.Get(), name)) {
      WriteDetailLog("Check 10a:\tBackup Fail: " + logName);
      Report(Format(SpoolerText("IDS_63"), {logName}) + "\r\n" + Format(SpoolerText("IDS_64"), {logName}), mtError);
    }
    if (hasControl) {
      const TDescriptor source(OpenRegularAt(folderFd, claimedControl));
      if (!source.Valid() || !BackupFile(source.Get(), control)) {
        WriteDetailLog("Check 10b:\tBackup Ctrl Fail: " + LogName(control));
      }
    }
  }
  TestCrashPoint("backup");

  WriteDetailLog(Format("Check 12:\tRename: %s,%s", {work, queuePath}));
  // The control file goes first, to be in place by the time the queue file appears.
  // RENAME_NOREPLACE makes the rename fail rather than overwrite an existing file; a failure here
  // is only logged and the job goes on.
  if (hasControl && ::renameat2(folderFd, claimedControl.c_str(), folderFd, QueuedControlName(queue).c_str(),
                                RENAME_NOREPLACE) != 0) {
    WriteDetailLog("Check 12b:\tRename Ctrl Fail:" + LogName(control));
  }
  TestCrashPoint("ctl-moved");

  int error = 0;
  if (workFile.empty()) {
    // Without a working copy one rename both creates the queue file and removes the claimed one,
    // so no half-written queue file can be seen.
    if (::renameat2(folderFd, claimed.c_str(), folderFd, queue.c_str(), RENAME_NOREPLACE) != 0) error = errno;
  } else {
    const TDescriptor converted(::open(FsPath(workFile).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // The queued copy takes the captured file's mode, or 0600 when that cannot be read.
    const unsigned mode = ::fstatat(folderFd, claimed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0600;
    error = converted.Valid() ? CopyIntoFolder(converted.Get(), folderFd, claimed, queue, mode, false) : errno;
  }
  if (error != 0) {
    WriteDetailLog("Check 12a:\tRename Fail:" + work);
    // The captured file goes back under its own name (the pass before the
    // next one does it when that name was taken meanwhile).
    RecoverQueueMoves(folderFd);
    Report(RenameFailText(work, queuePath), mtError);
    return;
  }
  TestCrashPoint("queued");
  // The captured file goes last, once its converted copy is queued.
  if (!workFile.empty()) ::unlinkat(folderFd, claimed.c_str(), 0);
  ::fsync(folderFd);
  // Also reached without a working copy, where the rename above already took the claimed name
  // away.
  TestCrashPoint("source-removed");
}

bool TFormSpooler::BackupFile(int sourceFd, const std::string& name) {
  const TDescriptor backups(OpenFolder(EssentialPaths().BackupPath));
  struct stat st {};
  if (!backups.Valid() || ::fstat(sourceFd, &st) != 0) return false;
  // Stored under the captured name with the source's mode, although the source is read through a
  // descriptor of the claimed file. Failures only come back as false; the caller decides whether
  // to report or just log them.
  return CopyIntoFolder(sourceFd, backups.Get(), name, name, st.st_mode, true) == 0;
}

}  // namespace plenor
