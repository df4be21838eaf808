#pragma once
// The process-wide printer settings object: a working copy of the current
// printer's device-mode fields that the print run and the page setup use,
// plus a copy of the driver's private device-mode bytes for printer profiles.
//
// TPrinterSettings reads the bound printer object's device mode when loaded
// and writes its values back only through ApplyToPrinter, which leaves out
// every field the driver does not list. Reading never throws; binding or
// applying to a printer that vanished throws EPrinter. PrinterSettings() is
// the one object of the process, created and loaded from the current printer
// on first use (the program calls it at start).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/printers/printer.h"
#include "platform/rtl/streams.h"

namespace plenor {

class TPrinterSettings {
 public:
  TPrinterSettings() = default;
  TPrinterSettings(const TPrinterSettings&) = delete;
  TPrinterSettings& operator=(const TPrinterSettings&) = delete;

  // Binds to the printer object and loads from it when it lists a printer.
  void AssignPrinter(TPrinter& printer);
  TPrinter* Printer() const { return printer_; }

  // Fills every field from the bound printer; nothing when none is bound.
  void LoadFromPrinter();
  // Writes the held values of the fields the device mode supports back into
  // it, with the driver-private bytes, and re-selects the printer with it.
  void ApplyToPrinter();
  // Replaces the device mode's first length bytes and re-selects the
  // printer. False (nothing changed) when no printer is bound, the buffer is
  // null or the length exceeds the device-mode block.
  bool SetDevMode(const void* buffer, size_t length);
  // The size of the bound printer's device-mode block (0 when none).
  size_t DevModeSize() const;
  // True when a printer is bound, the mask is not negative and all its bits
  // are listed in the device mode's fields.
  bool IsFieldSupported(int64_t mask) const;

  int Copies() const { return copies_; }
  bool SetCopies(int value);
  int Duplex() const { return duplex_; }
  bool SetDuplex(int value);
  bool Landscape() const { return landscape_; }
  bool SetLandscape(bool value);
  int DefaultSource() const { return defaultSource_; }
  bool SetDefaultSource(int value);

  int PaperSize() const { return paperSize_; }
  void SetPaperSize(int value) { paperSize_ = value; }
  int PaperWidth() const { return paperWidth_; }
  void SetPaperWidth(int value) { paperWidth_ = value; }
  int PaperLength() const { return paperLength_; }
  void SetPaperLength(int value) { paperLength_ = value; }
  int Collate() const { return collate_; }
  void SetCollate(int value) { collate_ = value; }
  int Color() const { return color_; }
  void SetColor(int value) { color_ = value; }
  int PrintQuality() const { return printQuality_; }
  void SetPrintQuality(int value) { printQuality_ = value; }
  int MediaType() const { return mediaType_; }
  void SetMediaType(int value) { mediaType_ = value; }

  int XDpi() const { return xDpi_; }
  int YDpi() const { return yDpi_; }
  int OffsetLeft() const { return offsetLeft_; }  // tenths of mm
  int OffsetTop() const { return offsetTop_; }
  std::string BinName() const;

  const std::string& DeviceName() const { return device_; }
  const std::string& DriverName() const { return driver_; }
  const std::string& Port() const { return port_; }

  // Empties the stream and writes the driver-private bytes (when any).
  void SaveDriverData(TStream& stream) const;
  // Takes the stream's bytes only when its size equals the held data's.
  void LoadDriverData(TStream& stream);
  size_t DriverDataSize() const { return driverData_.size(); }

 private:
  bool SetChecked(uint32_t field, int& target, int value);

  std::string device_, driver_, port_;
  TDevModeHandle devMode_;
  TPrinter* printer_ = nullptr;
  int printerIndex_ = -1;
  int copies_ = 0, duplex_ = 0, defaultSource_ = 0, paperSize_ = 0, paperWidth_ = 0, paperLength_ = 0;
  bool landscape_ = false;
  int collate_ = 0, printQuality_ = 0, mediaType_ = 0, color_ = 0;
  int xDpi_ = 0, yDpi_ = 0, offsetLeft_ = 0, offsetTop_ = 0;
  std::vector<uint8_t> driverData_;
};

// The bin name of a default-source code; "Other" for codes without a name.
std::string BinNameOf(int defaultSource);

// The process's settings object, bound to the current printer on first use.
TPrinterSettings& PrinterSettings();

// True when the platform reports a default printer.
bool DefaultPrinterExists();
// Makes the first printer whose upper-cased name contains the upper-cased
// text current (empty: the first printer); true when one was selected.
bool SelectPrinterContaining(const std::string& text);
// Binds PrinterSettings() to the printer object again; when that fails the
// first printer is selected instead.
void ReloadPrinterSettings();

}  // namespace plenor
