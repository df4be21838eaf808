#pragma once
// The requests this system makes to the CUPS scheduler: the printer list,
// the default printer, a printer's capabilities, its job list and job
// submission. The server is the one libcups finds (CUPS_SERVER, client.conf,
// the local socket). No call throws: failures answer false, an empty result
// or an error code, so a machine without a scheduler still runs.

#include <string>
#include <vector>

#include "platform/printers/printer_caps.h"

namespace plenor {

struct TCupsPrinter {
  std::string Name;
  std::string MakeAndModel;
  std::string DeviceUri;
};

// A not-completed job and the states that bear on it.
struct TCupsJob {
  int Id = 0;
  std::string Name;
  int State = 0;                              // ipp job-state enum (3 pending .. 9 completed)
  std::vector<std::string> Reasons;           // job-state-reasons
  std::vector<std::string> PrinterReasons;    // printer-state-reasons at the time of the query
  int Pages = 0;                              // job-impressions (or media sheets) when known
};

// Error codes answered by the job requests (the spooler's numbers).
inline constexpr int kPrinterErrorNone = 0;
inline constexpr int kPrinterErrorInvalidFunction = 1;  // no such printer
inline constexpr int kPrinterErrorServerUnavailable = 1722;

// Forgets the cached server and connection, so the next request finds the
// server anew (after CUPS_SERVER changed).
void CupsResetServer();

// The scheduler's printers in name order; ok = false when it cannot be asked.
std::vector<TCupsPrinter> CupsPrinters(bool* ok = nullptr);
// The user's default printer (lpoptions, LPDEST/PRINTER, else the
// scheduler's); empty when there is none.
std::string CupsDefaultPrinter();
// Makes a listed printer the user's default (as lpoptions -d does); false for
// a printer the scheduler does not know or when the setting cannot be saved.
bool CupsSetDefaultPrinter(const std::string& name);
// Asks the printer's attributes; false when the printer is unknown or the
// scheduler does not answer.
bool CupsPrinterCaps(const std::string& name, TPrinterCaps& caps);
// The printer's not-completed jobs; kPrinterErrorNone or an error code.
int CupsJobs(const std::string& name, std::vector<TCupsJob>& jobs);
// Prints a file with the options (title and page count go with it; pages 0 =
// unknown, held = kept in the queue until released). The job id, or 0 when
// the scheduler refused it (error text in *error).
int CupsSubmitFile(const std::string& name, const std::string& ansiFile, const std::string& title,
                   const TJobOptions& options, int pages, bool held, std::string* error = nullptr);

}  // namespace plenor
