#pragma once
// Drives the printer vendor's RPCS interface for one printer at a time:
// opens it, sends status lines, fetches the vendor's device mode into the
// printer settings object and closes it. Process-wide state: one open
// handle and its printer's name; the handle is closed at the end of the
// process when still open. Failures raise plenor::Exception with the
// system's messages.

#include <array>
#include <string>

#include "platform/rtl/string_list.h"

namespace plenor {

// Opens the interface for the printer unless a handle for it is open.
void RpcsOpenPrinter(const std::string& printerName);
// Sends one status with its seven values on the open handle.
void RpcsSetPrinterStatus(int statusCode, const std::array<int, 7>& values);
// Takes the vendor's device mode into PrinterSettings() and closes the
// handle; nothing when no handle is open.
void RpcsLoadDevmode();
// Closes the open handle.
void RpcsClosePrinter();
// Sends every line "code,v1,...,v7" for the printer; the first failure ends
// the list and goes to the message routine as an error.
void ApplyRpcsStatusList(const std::string& printerName, const TStringList& lines);

// The open handle (0 = none) and its printer, for tests and diagnostics.
int RpcsHandle();
std::string RpcsPrinterName();

}  // namespace plenor
