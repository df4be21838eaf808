#include "foundation/printer_mgr.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/printers/cups_client.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

struct BinRow {
  int code;
  const char* name;
};

// First match wins.
constexpr BinRow kBinNames[] = {
    {1, "Upper"},         {2, "Lower"},           {3, "Middle"},          {4, "Manual"},
    {5, "Envelope"},      {6, "Envelope Manual"}, {7, "Auto Select"},     {0, "Auto Select"},
    {8, "Tractor"},       {9, "Small Format"},    {10, "Large Format"},   {11, "Large Capacity"},
    {14, "Cassette"},     {256, "Auto Select"},   {258, "Manual"},        {257, "Tray1"},
    {259, "Tray2"},       {260, "Tray3"},
};

int DeviceToTenthsMm(int pixels, int dpi) { return dpi > 0 ? int(std::lround(pixels * 254.0 / dpi)) : 0; }

}  // namespace

std::string BinNameOf(int defaultSource) {
  for (const auto& row : kBinNames)
    if (row.code == defaultSource) return row.name;
  return "Other";
}

void TPrinterSettings::AssignPrinter(TPrinter& printer) {
  printer_ = &printer;
  if (!printer.Printers().empty()) LoadFromPrinter();
  printerIndex_ = printer.PrinterIndex();
}

void TPrinterSettings::LoadFromPrinter() {
  if (!printer_) return;
  TDevModeHandle dm;
  printer_->GetPrinter(device_, driver_, port_, dm);
  devMode_ = dm;
  TPrinterMetrics metrics = printer_->Metrics();
  xDpi_ = metrics.XDpi;
  yDpi_ = metrics.YDpi;
  uint32_t fields = dm->Fields();
  copies_ = fields & DM_COPIES ? dm->Copies() : 1;
  defaultSource_ = fields & DM_DEFAULTSOURCE ? dm->DefaultSource() : 0;
  duplex_ = fields & DM_DUPLEX ? dm->Duplex() : 1;
  offsetLeft_ = metrics.HasOffsets ? DeviceToTenthsMm(metrics.OffsetX, xDpi_) : 0;
  offsetTop_ = metrics.HasOffsets ? DeviceToTenthsMm(metrics.OffsetY, yDpi_) : 0;
  paperSize_ = fields & DM_PAPERSIZE ? dm->PaperSize() : 0;
  paperWidth_ = metrics.HasPhysicalSize ? DeviceToTenthsMm(metrics.PhysicalWidth, xDpi_) : 0;
  paperLength_ = metrics.HasPhysicalSize ? DeviceToTenthsMm(metrics.PhysicalHeight, yDpi_) : 0;
  collate_ = fields & DM_COLLATE ? dm->Collate() : 0;
  landscape_ = dm->Orientation() != DMORIENT_PORTRAIT;
  printQuality_ = fields & DM_PRINTQUALITY ? dm->PrintQuality() : 0;
  mediaType_ = fields & DM_MEDIATYPE ? int(dm->MediaType()) : 0;
  color_ = fields & DM_COLOR ? dm->Color() : 0;
  driverData_.clear();
  // A stated driver part that runs past the block is not read.
  if (dm->DriverExtra() != 0 && dm->DriverExtraValid()) {
    driverData_.assign(dm->Data() + dm->Size(), dm->Data() + dm->Size() + dm->DriverExtra());
  }
}

void TPrinterSettings::ApplyToPrinter() {
  if (!printer_) return;
  if (!devMode_) {
    std::string device, driver, port;
    printer_->GetPrinter(device, driver, port, devMode_);
  }
  TDevModeHandle dm = devMode_;
  uint32_t fields = dm->Fields();
  auto put = [&](uint32_t field, auto store) {
    if (fields & field) {
      dm->SetFields(dm->Fields() | field);
      store();
    }
  };
  put(DM_PAPERLENGTH, [&] { dm->SetPaperLength(paperLength_); });
  put(DM_PAPERWIDTH, [&] { dm->SetPaperWidth(paperWidth_); });
  put(DM_DUPLEX, [&] { dm->SetDuplex(duplex_); });
  put(DM_PAPERSIZE, [&] { dm->SetPaperSize(paperSize_); });
  put(DM_COPIES, [&] { dm->SetCopies(copies_); });
  put(DM_DEFAULTSOURCE, [&] { dm->SetDefaultSource(defaultSource_); });
  put(DM_ORIENTATION, [&] { dm->SetOrientation(landscape_ ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT); });
  put(DM_COLLATE, [&] { dm->SetCollate(collate_); });
  put(DM_COLOR, [&] { dm->SetColor(color_); });
  put(DM_PRINTQUALITY, [&] { dm->SetPrintQuality(printQuality_); });
  put(DM_MEDIATYPE, [&] { dm->SetMediaType(uint32_t(mediaType_)); });
  // The held bytes go back only where the device mode has room for exactly them.
  if (!driverData_.empty() && dm->DriverExtraValid() && dm->DriverExtra() == driverData_.size()) {
    std::memcpy(dm->Data() + dm->Size(), driverData_.data(), driverData_.size());
  }
  printer_->SetPrinter(device_, driver_, port_, dm);
}

size_t TPrinterSettings::DevModeSize() const {
  if (!printer_) return 0;
  if (devMode_) return devMode_->BlockSize();
  return 0;
}

bool TPrinterSettings::SetDevMode(const void* buffer, size_t length) {
  if (!printer_ || !buffer || !devMode_ || length > devMode_->BlockSize()) return false;
  std::memcpy(devMode_->Data(), buffer, length);
  printer_->SetPrinter(device_, driver_, port_, devMode_);
  return true;
}

bool TPrinterSettings::IsFieldSupported(int64_t mask) const {
  if (!printer_ || !devMode_ || mask < 0 || mask > int64_t(UINT32_MAX)) return false;
  return (uint32_t(mask) & devMode_->Fields()) == uint32_t(mask);
}

bool TPrinterSettings::SetChecked(uint32_t field, int& target, int value) {
  if (!IsFieldSupported(field)) return false;
  target = value;
  return true;
}

bool TPrinterSettings::SetCopies(int value) { return SetChecked(DM_COPIES, copies_, value); }
bool TPrinterSettings::SetDuplex(int value) { return SetChecked(DM_DUPLEX, duplex_, value); }
bool TPrinterSettings::SetDefaultSource(int value) { return SetChecked(DM_DEFAULTSOURCE, defaultSource_, value); }
bool TPrinterSettings::SetLandscape(bool value) {
  if (!IsFieldSupported(DM_ORIENTATION)) return false;
  landscape_ = value;
  return true;
}

std::string TPrinterSettings::BinName() const { return BinNameOf(defaultSource_); }

void TPrinterSettings::SaveDriverData(TStream& stream) const {
  stream.SetSize(0);
  stream.SetPosition(0);
  if (!driverData_.empty()) stream.WriteBuffer(driverData_.data(), int64_t(driverData_.size()));
}

void TPrinterSettings::LoadDriverData(TStream& stream) {
  int64_t size = stream.Size();
  if (size != int64_t(driverData_.size()) || size == 0) return;
  std::vector<uint8_t> bytes(driverData_.size());
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), size);
  driverData_ = std::move(bytes);
}

namespace {

TPrinterSettings& Instance() {
  static TPrinterSettings settings;
  return settings;
}

void Reload(TPrinterSettings& settings) {
  TPrinter& printer = plenor::Printer();
  if (printer.Printers().empty()) return;
  try {
    settings.AssignPrinter(printer);
  } catch (const std::exception&) {
    SelectPrinterContaining("");
  }
}

}  // namespace

TPrinterSettings& PrinterSettings() {
  static const bool loaded = (Reload(Instance()), true);
  (void)loaded;
  return Instance();
}

bool DefaultPrinterExists() { return !CupsDefaultPrinter().empty(); }

bool SelectPrinterContaining(const std::string& text) {
  TPrinter& printer = plenor::Printer();
  const auto& names = printer.Printers();
  std::string wanted = AnsiUpperCase(text);
  for (size_t i = 0; i < names.size(); ++i) {
    if (AnsiUpperCase(names[i]).find(wanted) != std::string::npos) {
      printer.SetPrinterIndex(int(i));
      return true;
    }
  }
  return false;
}

void ReloadPrinterSettings() { Reload(Instance()); }

}  // namespace plenor
