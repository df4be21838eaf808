#include "foundation/printer_utils.h"

#include <algorithm>
#include <vector>

#include "platform/printers/cups_client.h"
#include "platform/printers/printer.h"

namespace plenor {

namespace {

bool Contains(const std::vector<std::string>& list, std::initializer_list<const char*> names) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& s) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
  });
}

}  // namespace

// The status bits of one queued job: held jobs are paused; a job whose
// processing stopped is in error. A job the printer is working on, or one
// waiting because the printer stopped, also shows the printer's trouble:
// an error state, offline, paper out.
int JobStatusBits(const TCupsJob& job) {
  int bits = 0;
  if (job.State == 4) bits |= JOB_STATUS_PAUSED;
  if (job.State == 6) bits |= JOB_STATUS_ERROR;
  bool atPrinter = job.State == 5 || job.State == 6 ||
                   (job.State == 3 && Contains(job.Reasons, {"printer-stopped"}));
  if (!atPrinter) return bits;
  if (std::any_of(job.PrinterReasons.begin(), job.PrinterReasons.end(),
                  [](const std::string& r) { return r.ends_with("-error"); })) {
    bits |= JOB_STATUS_ERROR;
  }
  if (Contains(job.PrinterReasons, {"offline-report", "offline-error", "offline-warning", "offline"})) {
    bits |= JOB_STATUS_OFFLINE;
  }
  if (Contains(job.PrinterReasons, {"media-empty", "media-empty-error", "media-empty-report", "media-empty-warning",
                                    "media-needed", "media-needed-error", "media-needed-report",
                                    "media-needed-warning"})) {
    bits |= JOB_STATUS_PAPEROUT;
  }
  return bits;
}

std::string JobStatusWords(const std::vector<int>& jobBits) {
  static constexpr struct {
    int bit;
    const char* word;
  } kWords[] = {{JOB_STATUS_ERROR, "Error"},
                {JOB_STATUS_OFFLINE, "Offline"},
                {JOB_STATUS_PAPEROUT, "Paperout"},
                {JOB_STATUS_PAUSED, "Paused"}};
  std::vector<std::string> words;
  for (int bits : jobBits) {
    for (const auto& w : kWords) {
      if ((bits & w.bit) && std::find(words.begin(), words.end(), w.word) == words.end()) words.emplace_back(w.word);
    }
  }
  std::string status;
  for (const auto& w : words) status += (status.empty() ? "" : ", ") + w;
  return status;
}

bool SetDefaultPrinterByName(const std::string& printerName) {
  if (!CupsSetDefaultPrinter(printerName)) return false;
  Printer().Refresh();
  return true;
}

int GetPrinterJobInfo(const std::string& printerName, TMyPrintJobInfo& info) {
  if (printerName == kPdfFilePrinter) return kPrinterErrorNone;  // writes at once, never queues
  std::vector<TCupsJob> jobs;
  int error = CupsJobs(printerName, jobs);
  if (error != kPrinterErrorNone || jobs.empty()) return error;
  int total = 0;
  std::vector<int> bits;
  for (const TCupsJob& job : jobs) {
    total += job.Pages;
    bits.push_back(JobStatusBits(job));
  }
  std::string status = JobStatusWords(bits);
  info.Total = total;
  info.Status = status;
  return kPrinterErrorNone;
}

}  // namespace plenor
