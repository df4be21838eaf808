#pragma once
// Printer utilities of the script commands: making a printer the user's
// default printer and summarising a printer's queue. Failures are answered
// through the results, never thrown.

#include <string>
#include <vector>

namespace plenor {

struct TMyPrintJobInfo {
  int Total = 0;       // pages of all jobs in the queue
  std::string Status;  // the jobs' status words, each once, joined by ", "
};

// Job status bits as the queue summary counts them.
inline constexpr int JOB_STATUS_PAUSED = 0x1;
inline constexpr int JOB_STATUS_ERROR = 0x2;
inline constexpr int JOB_STATUS_OFFLINE = 0x20;
inline constexpr int JOB_STATUS_PAPEROUT = 0x40;

struct TCupsJob;
// The status bits of one queued job as the spooler reports it.
int JobStatusBits(const TCupsJob& job);

// The status words of a queue's jobs (their status bits, in queue order):
// "Error", "Offline", "Paperout", "Paused" tested per job in this order,
// each word once, joined by ", ".
std::string JobStatusWords(const std::vector<int>& jobBits);

// Makes the printer the user's default printer; false for a printer the
// spooler does not know or when the setting cannot be saved.
bool SetDefaultPrinterByName(const std::string& printerName);

// Summarises the printer's queue into info: 0 on success (info untouched
// when the queue is empty), 1 when the printer cannot be opened, else the
// spooler's error code (info untouched).
int GetPrinterJobInfo(const std::string& printerName, TMyPrintJobInfo& info);

}  // namespace plenor
