#pragma once
// The printer object: the list of printers, the current one and its device
// mode, the stand-in for the class library's printer. One process-wide
// object (Printer()); window-free and usable in the service.
//
// The list is the scheduler's printers followed by the built-in printer
// "PDF File", which always exists, so there is always a current printer.
// Each printer's device mode lives in this object for the process: changing
// it (SetPrinter with a handle) changes what the next job of this process
// uses, never the printer's defaults for others. Errors of the scheduler
// never throw here; selecting an index outside the list throws EPrinter.
// Used from the main thread only, as the class library's printer is.

#include <map>
#include <string>
#include <vector>

#include "platform/printers/cups_client.h"
#include "platform/printers/device_mode.h"
#include "platform/printers/printer_caps.h"
#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EPrinter, Exception);

inline constexpr const char* kPdfFilePrinter = "PDF File";

// The physical facts of a printer that device capabilities and escapes tell.
struct TPrinterMetrics {
  int XDpi = 600, YDpi = 600;  // pixels per inch
  bool HasOffsets = false;     // printing offsets known
  int OffsetX = 0, OffsetY = 0;          // device pixels
  bool HasPhysicalSize = false;
  int PhysicalWidth = 0, PhysicalHeight = 0;  // device pixels
};

class TPrinter {
 public:
  TPrinter() = default;
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // Printer names; the list is read on first use and by Refresh().
  const std::vector<std::string>& Printers();
  // Reads the list anew; keeps the current printer when it still exists,
  // else selects the default printer.
  void Refresh();
  // The current printer's place in the list.
  int PrinterIndex();
  // -1 selects the default printer; other values outside the list throw
  // EPrinter "Printer selected is not valid".
  void SetPrinterIndex(int index);
  // The default printer's name: the scheduler's default when it is listed,
  // else "PDF File".
  std::string DefaultPrinterName();
  // True when the scheduler names a default printer.
  bool SchedulerHasDefault();

  // The current printer's device name, driver name (make and model, at most
  // 63 characters), port (device URI) and device-mode handle.
  void GetPrinter(std::string& device, std::string& driver, std::string& port, TDevModeHandle& handle);
  // Selects the printer with that device name and makes the handle its
  // device mode (a null handle keeps the one it has). EPrinter for an
  // unknown device name.
  void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                  const TDevModeHandle& handle);

  // The current printer's capabilities and metrics.
  const TPrinterCaps& Caps();
  TPrinterMetrics Metrics();
  // The job options for the current printer's device mode.
  TJobOptions JobOptions();

  // Forgets the list and every device mode (after the scheduler changed).
  void Reset();

 private:
  struct Entry {
    std::string name;
    bool builtIn = false;
    bool capsLoaded = false;
    TPrinterCaps caps;
    TDevModeHandle devMode;
  };
  void EnsureList();
  Entry& Current();
  void LoadEntry(Entry& entry);

  bool listed_ = false;
  bool schedulerDefault_ = false;
  std::string defaultName_;
  std::vector<std::string> names_;
  std::vector<Entry> entries_;
  int index_ = -1;
};

// The process's printer object.
TPrinter& Printer();

// The built-in "PDF File" printer's capabilities.
TPrinterCaps PdfFileCaps();

}  // namespace plenor
