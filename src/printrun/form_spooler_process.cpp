// The process pass of the spooler: each queue file printed with its form
// through the main window, and the end of each job.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "formmodel/capture_preparation.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "platform/app/application.h"
#include "platform/paths/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/sysutils.h"
#include "printrun/form_spooler.h"
#include "printrun/main_form.h"
#include "printrun/queue_move.h"
#include "printrun/queue_names.h"
#include "printrun/spool_descriptors.h"
#include "printrun/spool_folder.h"
#include "printrun/spooler_texts.h"

namespace plenor {
namespace {

// The contents of a small regular file of the folder (at most limit bytes
// read); false when it is no regular file or cannot be read.
bool ReadSmallFileAt(int folderFd, const std::string& name, std::string& text, std::size_t limit) {
  const TDescriptor file(OpenRegularAt(folderFd, name));
  if (!file.Valid()) return false;
  text.assign(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = ::read(file.Get(), text.data() + got, limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    got += std::size_t(n);
  }
  text.resize(got);
  return true;
}

// Writes the marker and makes it and its name durable; false on failure
// (nothing of it stays then).
bool WriteMarkerAt(int folderFd, const std::string& name, const std::string& text) {
  const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlinkat(folderFd, name.c_str(), 0);
    return false;
  }
  ::fsync(folderFd);
  return true;
}

bool Missing(int error) { return error == ENOENT; }

std::string ResultLine(const std::string& lead, const std::string& queueName) {
  const TDateTime now = Now();
  return lead + ":\t" + LogName(queueName) + " at " + DateToStr(now) + " " + TimeToStr(now);
}

}  // namespace

void TFormSpooler::DoPrintProcess() {
  ResetPrintPass = false;
  if (MainForm() == nullptr) return;
  const std::string folder = EssentialPaths().MonitorPath;
  const TDescriptor spool(OpenFolder(folder));
  if (!spool.Valid()) return;
  TStringList list;
  ListFilesByDate(folder + "*.~*", list, '^');
  int handled = 0;
  for (int j = 0; j < list.Count() && handled < kProcessPassFiles; ++j) {
    ProcessMessages();
    if (!IsSpoolerServiceRunning()) break;
    const std::string name = list.ValueFromIndex(j);
    if (doneQueueNames_.contains(name) || !RegularAt(spool.Get(), name)) continue;
    WriteDetailLog("Proc 1:\t\tFound file: " + LogName(name));
    bool stopped = false;
    const std::string formName = FindFormName(name, stopped);
    if (stopped) break;
    // A queue file whose form is gone stays, and holds no place in the pass.
    if (formName.empty()) continue;
    ++handled;
    ProcessQueueFile(spool.Get(), name, formName);
    if (ResetPrintPass) {
      WriteDetailLog("Proc 4:\t----- Reset Print Process");
      break;
    }
  }
}

std::string TFormSpooler::FindFormName(const std::string& queueName, bool& stopped) {
  // The text before the first "!" of the name without its last extension.
  const std::string stem = UpperCase(ChangeFileExt(LogName(queueName), ""));
  const std::string key = stem.substr(0, stem.find('!'));
  const TStringList& names = forms_.FormNames();
  for (int i = 0; i < names.Count(); ++i) {
    ProcessMessages();
    if (!IsSpoolerServiceRunning()) {
      stopped = true;
      return {};
    }
    if (UpperCase(names[i]) != key) continue;
    // The form file must still be there, under its own name in any case.
    const std::string formFile = FindFileNoCase(EssentialPaths().FormPath, names[i] + ".FOM");
    return FileExists(formFile) ? names[i] : std::string();
  }
  return {};
}

void TFormSpooler::ProcessQueueFile(int folderFd, const std::string& queueName, const std::string& formName) {
  const std::string formFolder = EssentialPaths().FormPath;
  WriteDetailLog("Proc 2:\t\tFound form : " + UpperCase(formName));
  {
    const TDescriptor probe(OpenRegularAt(folderFd, queueName));
    if (!probe.Valid()) return;  // tried again in a later pass
  }
  const std::string controlName = QueuedControlName(queueName);
  const std::string controlFile =
      RegularAt(folderFd, controlName) ? EssentialPaths().MonitorPath + LogName(controlName) : std::string();
  TJobOutcome outcome = TJobOutcome::Failed;
  try {
    outcome = PrintQueuedFile(FindFileNoCase(formFolder, formName + ".FOM"), queueName, controlFile);
  } catch (const std::exception& e) {
    Report(Format(SpoolerText("IDS_33"), {formFolder + formName + ".FOM", std::string(e.what())}), mtError);
  }
  if (TMainForm* form = MainForm()) form->DgrmTextLayer->CloseTextFile();
  // A stopped job stays queued and prints again in full.
  if (outcome == TJobOutcome::Stopped) return;
  const std::string lead = outcome == TJobOutcome::Printed ? kLastProcessed : kFailedToProcess;
  // The commit: from here on the job is never printed again.
  if (!WriteMarkerAt(folderFd, CommitMarkerName(queueName), lead)) {
    doneQueueNames_.insert(queueName);
    Report(SpoolerText("IDS_32") + LogName(queueName), mtError);
    WriteResultLog(ResultLine(lead, queueName));
    return;
  }
  TestCrashPoint("committed");
  EndJob(folderFd, queueName, false, lead.c_str());
}

TJobOutcome TFormSpooler::PrintQueuedFile(const std::string& formFile, const std::string& queueName,
                                          const std::string& controlFile) {
  TMainForm* form = MainForm();
  if (form == nullptr) throw std::runtime_error("the print engine is missing");
  // The loader reports why a form does not load.
  if (!form->LoadForm(formFile, lfoSelectPrinter | lfoForPrinting)) return TJobOutcome::Failed;
  form->SetCurrentFormName(formFile);
  const std::string map = form->DgrmDesignLayer->GetFormProperties().GetValue("TranslateMap").AsString();
  LoadLayerTextFile(*form->DgrmTextLayer, EssentialPaths().MonitorPath + LogName(queueName), map);
  // A stop that came while the form loaded: the run would not see it.
  if (!IsSpoolerServiceRunning()) return TJobOutcome::Stopped;
  form->FQueueFileName = LogName(queueName);
  form->PrintIt(false, GlobalSettings().ShowPrinting, controlFile);
  form->FQueueFileName.clear();
  switch (form->PrintResult().Outcome) {
    case TPrintOutcome::Stopped: return TJobOutcome::Stopped;
    case TPrintOutcome::Failed: throw std::runtime_error(form->PrintResult().Message);
    default: return TJobOutcome::Printed;
  }
}

void TFormSpooler::EndJob(int folderFd, const std::string& queueName, bool recovering, const char* leadText) {
  const std::string lead = leadText;
  const std::string logName = LogName(queueName);
  const bool printed = lead == kLastProcessed;
  const std::string done = DoneQueueName(queueName);
  const std::string control = QueuedControlName(queueName);
  const bool hasControl = RegularAt(folderFd, control);
  bool logged = false;
  const auto log = [&] {
    if (!logged && (!recovering || !ResultLogHas(lead, queueName))) WriteResultLog(ResultLine(lead, queueName));
    logged = true;
  };
  // The files stay where they are; the marker keeps the job from printing
  // again, also after a restart.
  const auto cannotRemove = [&] {
    doneQueueNames_.insert(queueName);
    Report(SpoolerText("IDS_32") + logName, mtError);
    log();
  };

  if (printed) {
    if (!recovering) WriteDetailLog("Proc 3:\t\tDelete queue: " + logName);
    if (RegularAt(folderFd, queueName) && ::renameat(folderFd, queueName.c_str(), folderFd, done.c_str()) != 0) {
      cannotRemove();
      return;
    }
  } else if ((hasControl || RegularAt(folderFd, queueName)) && !MoveToFailed(folderFd, queueName, hasControl)) {
    cannotRemove();
    return;
  }
  TestCrashPoint("done-named");
  log();
  TestCrashPoint("logged");
  if (printed) {
    if (::unlinkat(folderFd, done.c_str(), 0) != 0 && !Missing(errno)) {
      cannotRemove();
      return;
    }
    if (hasControl) ::unlinkat(folderFd, control.c_str(), 0);
  }
  TestCrashPoint("deleted");
  ::unlinkat(folderFd, CommitMarkerName(queueName).c_str(), 0);
  ::fsync(folderFd);
}

bool TFormSpooler::MoveToFailed(int folderFd, const std::string& queueName, bool hasControl) {
  if (::mkdirat(folderFd, kFailedFolderName, 0777) != 0 && errno != EEXIST) return false;
  const TDescriptor failed(::openat(folderFd, kFailedFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!failed.Valid()) return false;
  for (const std::string& name : {hasControl ? QueuedControlName(queueName) : std::string(), queueName}) {
    if (name.empty() || !RegularAt(folderFd, name)) continue;
    if (::renameat2(folderFd, name.c_str(), failed.Get(), name.c_str(), RENAME_NOREPLACE) != 0) return false;
  }
  ::fsync(failed.Get());
  ::fsync(folderFd);
  return true;
}

void TFormSpooler::FinishEndedJobs(int folderFd) {
  for (const std::string& name : FolderNames(folderFd)) {
    const std::string queueName = QueueNameOfCommitMarker(name);
    if (!queueName.empty()) FinishEndedJob(folderFd, queueName);
  }
}

void TFormSpooler::FinishEndedJob(int folderFd, const std::string& queueName) {
  std::string lead;
  const std::string marker = CommitMarkerName(queueName);
  if (!ReadSmallFileAt(folderFd, marker, lead, 64)) return;
  if (lead != kLastProcessed && lead != kFailedToProcess) {
    // Cut short while it was written: the job was not committed and prints
    // again.
    ::unlinkat(folderFd, marker.c_str(), 0);
    return;
  }
  EndJob(folderFd, queueName, true, lead.c_str());
}

bool TFormSpooler::ResultLogHas(const std::string& lead, const std::string& queueName) const {
  const std::string wanted = lead + ":\t" + LogName(queueName) + " at ";
  std::string text;
  try {
    std::ifstream log(FsPath(resultLogName_), std::ios::binary);
    if (!log) return false;
    text.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return false;
  }
  for (std::size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    if (at == 0 || text[at - 1] == '\n') return true;
  }
  return false;
}

namespace {

// The entry of the folder named name in any ASCII case; empty when none.
std::string FindNameNoCase(int folderFd, const char* name) {
  struct stat st {};
  if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return name;
  for (const std::string& entry : FolderNames(folderFd)) {
    if (::strcasecmp(entry.c_str(), name) == 0) return entry;
  }
  return {};
}

}  // namespace

bool TFormSpooler::CheckForCommandFile() {
  const std::string folder = EssentialPaths().MonitorPath;
  const TDescriptor spool(OpenFolder(folder));
  if (!spool.Valid()) return false;
  const std::string name = FindNameNoCase(spool.Get(), kCommandFileName);
  if (name.empty()) return false;
  const std::string path = folder + LogName(name);
  // Only the service's own user or root may steer it this way; a link is
  // never followed.
  const TDescriptor file(OpenRegularAt(spool.Get(), name));
  struct stat st {};
  if (!file.Valid() || ::fstat(file.Get(), &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0)) {
    ::unlinkat(spool.Get(), name.c_str(), 0);
    Report(Format("CheckForCommandFile: Command File Refused (not a file of the spooler's user): \"%s\"", {path}),
           mtError);
    return false;
  }
  std::string text;
  constexpr std::size_t kFirstLineLimit = 4096;
  if (!ReadSmallFileAt(spool.Get(), name, text, kFirstLineLimit) || ::unlinkat(spool.Get(), name.c_str(), 0) != 0) {
    Report(Format("CheckForCommandFile: Cannot Access Command File: \"%s\"", {path}), mtError);
    return false;
  }
  ExecuteSpoolerCommand(text.substr(0, text.find_first_of("\r\n")));
  return true;
}

}  // namespace plenor
