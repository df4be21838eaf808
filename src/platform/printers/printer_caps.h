#pragma once
// What a printer can do, as its spooler reports it, and the tables that map
// the device mode's field codes to the spooler's job options and back.
//
// Every mapping is a table of rows; a code without a row, or a keyword the
// printer does not list, maps to nothing (the option is left out of a job,
// never sent to a printer that cannot take it).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/printers/device_mode.h"

namespace plenor {

using TJobOptions = std::vector<std::pair<std::string, std::string>>;

struct TPrinterCaps {
  std::string MakeAndModel;  // the driver's name
  std::string DeviceUri;     // the port
  int CopiesMax = 1;
  std::vector<int> Orientations;  // orientation-requested enums
  std::vector<std::string> Media;
  bool CustomSize = false;  // free paper width and length
  std::vector<std::string> MediaSources;
  std::vector<std::string> MediaTypes;
  std::vector<std::string> Sides;
  std::vector<std::string> ColorModes;
  std::vector<std::string> Collations;  // multiple-document-handling
  std::vector<int> Qualities;           // print-quality enums
  std::vector<int> Resolutions;         // dpi

  int CopiesDefault = 1;
  int OrientationDefault = 3;
  std::string MediaDefault, SourceDefault, TypeDefault, SidesDefault, ColorDefault, CollateDefault;
  int QualityDefault = 0;
  int XDpi = 0, YDpi = 0;                      // default resolution; 0 = not told
  int SizeX = 0, SizeY = 0;                    // default media, hundredths of mm
  int MarginLeft = 0, MarginTop = 0;           // default media, hundredths of mm
  std::vector<std::string> ExtraOptionNames;   // other job options it takes
  TJobOptions ExtraDefaults;                   // their defaults
};

// The field mask (DM_*) of what the printer supports.
uint32_t SupportedFields(const TPrinterCaps& caps);

// Code <-> keyword tables. Lookups answer an empty text / 0 when no row fits.
std::string PaperKeyword(int code);
int PaperCode(std::string_view keyword);
std::string SourceKeyword(int code, const TPrinterCaps& caps);
int SourceCode(std::string_view keyword, const TPrinterCaps& caps);
std::string DuplexKeyword(int code);
int DuplexCode(std::string_view keyword);
std::string ColorKeyword(int code);
int ColorCode(std::string_view keyword);
std::string CollateKeyword(int code);
int CollateCode(std::string_view keyword);
int QualityEnum(int code);  // DMRES_* -> print-quality; 0 for none
int QualityCode(int qualityEnum);
std::string MediaTypeKeyword(int code, const TPrinterCaps& caps);
int MediaTypeCode(std::string_view keyword, const TPrinterCaps& caps);
int OrientationEnum(int code);  // DMORIENT_* -> orientation-requested
int OrientationCode(int orientationEnum);

// The size of a self-describing media name ("iso_a4_210x297mm",
// "na_letter_8.5x11in", "custom_x_100x150mm") in hundredths of mm; false
// when the name tells none.
bool MediaSizeOf(std::string_view keyword, int& x, int& y);
// A custom media name for a size in tenths of mm.
std::string CustomMediaKeyword(int widthTenthsMm, int lengthTenthsMm);

// The printer's default device mode.
void DevModeFromCaps(const TPrinterCaps& caps, std::string_view deviceName, TDeviceMode& dm);
// The job options that carry the device mode to the printer: only fields
// that are marked in the device mode, supported by the printer and have a
// value the printer lists. The driver record's options are added when it
// was written for this printer's driver and the printer takes them.
TJobOptions JobOptionsFor(const TDeviceMode& dm, const TPrinterCaps& caps);

}  // namespace plenor
