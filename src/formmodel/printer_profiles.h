#pragma once
// A form's printer settings carried to and from the printer: printer
// profile files (".ppf"), the choice of printer by name, and the transfer
// between a printer property block and the process's printer settings
// object (foundation/printer_mgr.h).
//
// A profile is a 580-byte header followed by the printer's driver data,
// little-endian:
//
//   0  int32 format (1)          260 name: length byte + 255 characters
//   516 int32 Copies             520 byte TextOnly
//   524 int32 BinLocation        528 int16 PaperSize     530 byte Orientation
//   532 int32 PaperWidth         536 int32 PaperLength   540 int32 Duplex
//   544 int32 PpiX               548 int32 PpiY          552 byte AlwaysUpdate
//   556 int32 Collate            560 int32 Color         564 int32 PrintQuality
//   568 int32 MediaType          572 reserved (0)        576 int32 N
//   580 N bytes of driver data (the block's Binary)
//
// Unused bytes are zeros. Profiles come from anywhere: the driver-data
// length is checked against the file before anything is read into the
// block, and a profile is written under a temporary name and renamed into
// place, so a failed save leaves the old profile whole.

#include <string>
#include <vector>

namespace plenor {

class TPlDgmPersistant;

inline constexpr int kPrinterProfileHeaderSize = 580;

// Loads the profile into the block (emptied first): false, block unchanged,
// when the file cannot be opened or its driver-data length is negative or
// runs past the file's end (a log line names the file). A file shorter than
// its header leaves the missing fields at zero; Copies of 0 or less reads
// as 1.
bool LoadPrinterProfile(const std::string& fileName, TPlDgmPersistant& block);
// Writes the block as a profile, replacing the file at once; false when it
// cannot be written (the old file, if any, stays as it was).
bool SavePrinterProfile(const std::string& fileName, const TPlDgmPersistant& block);

// The place in the list of the first printer whose name ends with name
// (letter case ignored): "HP5" matches "\\server\HP5" but not "HP55"; -1
// when none does.
int FindPrinterEndingWith(const std::vector<std::string>& printers, const std::string& name);
// Selects the first printer whose name ends with name and binds the printer
// settings object to it; the answer is name. When binding fails the printer
// selected before is taken again and its name is the answer. Without a
// match (the answer is then empty) the default printer is selected: in the
// service the one named by GetDefaultPrinterName.
std::string SelectPrinterByName(const std::string& name);

// Sets the printer settings object from the block and applies it to the
// printer; the block's driver data is taken only when its size matches the
// printer's.
void ApplyPrinterProperties(const TPlDgmPersistant& block);
// Stores the printer settings object's values into the block (TextOnly is
// left alone; a missing AlwaysUpdate becomes False). With useDefault the
// default printer is bound first and the block's Name is emptied. Nothing
// when no printer is listed; a null block raises "Printer Property is not
// defined".
void StorePrinterProperties(TPlDgmPersistant* block, bool useDefault);

}  // namespace plenor
