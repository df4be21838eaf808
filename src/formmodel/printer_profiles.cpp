#include "formmodel/printer_profiles.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

#include "formmodel/form_utilities.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/event_log_utils.h"
#include "foundation/printer_mgr.h"
#include "foundation/run_mode.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

// Where the fields lie in the header, in the order a profile is loaded.
enum TProfileField { pfInt32, pfInt16, pfByte, pfBool };
struct TProfileSlot {
  const char* name;
  int offset;
  TProfileField kind;
};
constexpr TProfileSlot kSlots[] = {
    {"Copies", 516, pfInt32},      {"TextOnly", 520, pfBool},      {"BinLocation", 524, pfInt32},
    {"PaperSize", 528, pfInt16},   {"Orientation", 530, pfByte},   {"PaperWidth", 532, pfInt32},
    {"PaperLength", 536, pfInt32}, {"Duplex", 540, pfInt32},       {"PpiX", 544, pfInt32},
    {"PpiY", 548, pfInt32},        {"AlwaysUpdate", 552, pfBool},  {"Collate", 556, pfInt32},
    {"Color", 560, pfInt32},       {"PrintQuality", 564, pfInt32}, {"MediaType", 568, pfInt32},
};
constexpr int kFormatOffset = 0;
constexpr int kNameOffset = 260;
constexpr int kDriverLengthOffset = 576;

using THeader = std::array<std::uint8_t, kPrinterProfileHeaderSize>;

std::int32_t GetInt32(const THeader& h, int at) {
  return std::int32_t(std::uint32_t(h[at]) | std::uint32_t(h[at + 1]) << 8 | std::uint32_t(h[at + 2]) << 16 |
                      std::uint32_t(h[at + 3]) << 24);
}
void PutInt32(THeader& h, int at, std::int32_t value) {
  for (int i = 0; i < 4; ++i) h[size_t(at + i)] = std::uint8_t(std::uint32_t(value) >> (8 * i));
}

// A block's value as a number; a text that is none (a damaged form) counts
// as 0.
std::int64_t IntValue(const TPlDgmPersistant& block, const char* name) {
  try {
    return block.GetValue(name).AsInteger();
  } catch (const std::exception&) {
    return 0;
  }
}
bool BoolValue(const TPlDgmPersistant& block, const char* name) {
  try {
    return block.GetValue(name).AsBoolean();
  } catch (const std::exception&) {
    return false;
  }
}

void LogProfileError(const std::string& fileName, const std::string& text) {
  WriteEventLog(EVENTLOG_WARNING_TYPE, "Printer profile " + fileName + ": " + text);
}

// Binds the settings object to the printer now selected.
void BindSettings() { PrinterSettings().AssignPrinter(Printer()); }

void SelectDefaultPrinter() {
  TPrinter& printer = Printer();
  if (RunMode() == rmService) {
    const std::string name = GetDefaultPrinterName();
    const auto& names = printer.Printers();
    const auto it = std::find(names.begin(), names.end(), name);
    printer.SetPrinterIndex(it == names.end() ? -1 : int(it - names.begin()));
  } else {
    printer.SetPrinterIndex(-1);
  }
  BindSettings();
}

}  // namespace

bool LoadPrinterProfile(const std::string& fileName, TPlDgmPersistant& block) {
  THeader header{};
  std::string driverData;
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    const std::int64_t got = file.Read(header.data(), kPrinterProfileHeaderSize);
    const std::int32_t length = got >= kPrinterProfileHeaderSize ? GetInt32(header, kDriverLengthOffset) : 0;
    if (length < 0 || length > std::max<std::int64_t>(size - kPrinterProfileHeaderSize, 0)) {
      LogProfileError(fileName, "driver data length " + IntToStr(length) + " does not fit the file of " +
                                    IntToStr(size) + " bytes");
      return false;
    }
    driverData.resize(size_t(length));
    if (length > 0 && file.Read(driverData.data(), length) != length) {
      LogProfileError(fileName, "driver data cut short");
      return false;
    }
  } catch (const std::exception&) {
    return false;
  }

  block.Clear();
  const int nameLength = std::min<int>(header[kNameOffset], 255);
  block.SetValue("Name",
                 std::string(reinterpret_cast<const char*>(header.data()) + kNameOffset + 1, size_t(nameLength)));
  for (const TProfileSlot& slot : kSlots) {
    std::int32_t value = 0;
    switch (slot.kind) {
      case pfInt32: value = GetInt32(header, slot.offset); break;
      case pfInt16: value = std::int16_t(std::uint16_t(header[slot.offset] | header[slot.offset + 1] << 8)); break;
      case pfByte: value = header[slot.offset]; break;
      case pfBool: block.SetValue(slot.name, header[slot.offset] != 0); continue;
    }
    if (std::string_view(slot.name) == "Copies" && value <= 0) value = 1;
    block.SetValue(slot.name, int(value));
  }
  block.Binary().SetSize(0);
  block.Binary().SetPosition(0);
  if (!driverData.empty()) block.Binary().WriteBuffer(driverData.data(), std::int64_t(driverData.size()));
  block.Binary().SetPosition(0);
  return true;
}

bool SavePrinterProfile(const std::string& fileName, const TPlDgmPersistant& block) {
  THeader header{};
  PutInt32(header, kFormatOffset, 1);
  std::string name = block.GetValue("Name").AsString();
  if (name.size() > 255) name.resize(255);
  header[kNameOffset] = std::uint8_t(name.size());
  std::copy(name.begin(), name.end(), header.begin() + kNameOffset + 1);
  for (const TProfileSlot& slot : kSlots) {
    switch (slot.kind) {
      case pfInt32: PutInt32(header, slot.offset, std::int32_t(IntValue(block, slot.name))); break;
      case pfInt16: {
        const auto value = std::uint16_t(IntValue(block, slot.name));
        header[size_t(slot.offset)] = std::uint8_t(value);
        header[size_t(slot.offset + 1)] = std::uint8_t(value >> 8);
        break;
      }
      case pfByte: header[size_t(slot.offset)] = std::uint8_t(IntValue(block, slot.name)); break;
      case pfBool: header[size_t(slot.offset)] = BoolValue(block, slot.name) ? 1 : 0; break;
    }
  }
  TMemoryStream& binary = block.Binary();
  PutInt32(header, kDriverLengthOffset, std::int32_t(binary.Size()));
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes.append(reinterpret_cast<const char*>(binary.Memory()), size_t(binary.Size()));
  try {
    WriteFileAtomic(fileName, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

int FindPrinterEndingWith(const std::vector<std::string>& printers, const std::string& name) {
  const std::string wanted = AnsiUpperCase(name) + ";";
  for (size_t i = 0; i < printers.size(); ++i) {
    const std::string candidate = AnsiUpperCase(printers[i]) + ";";
    if (candidate.size() >= wanted.size() &&
        candidate.compare(candidate.size() - wanted.size(), wanted.size(), wanted) == 0)
      return int(i);
  }
  return -1;
}

std::string SelectPrinterByName(const std::string& name) {
  std::string result;
  TPrinter& printer = Printer();
  try {
    const int previous = printer.PrinterIndex();
    const int index = FindPrinterEndingWith(printer.Printers(), name);
    if (index >= 0) {
      printer.SetPrinterIndex(index);
      try {
        BindSettings();
        result = name;
      } catch (const std::exception&) {
        printer.SetPrinterIndex(previous);
        BindSettings();
        result = printer.Printers().at(size_t(printer.PrinterIndex()));
      }
    }
  } catch (const std::exception&) {
    // A printer list that cannot be walked selects the default below.
  }
  if (result.empty()) SelectDefaultPrinter();
  return result;
}

void ApplyPrinterProperties(const TPlDgmPersistant& block) {
  TPrinterSettings& settings = PrinterSettings();
  settings.SetCopies(int(IntValue(block, "Copies")));
  settings.SetPaperSize(int(IntValue(block, "PaperSize")));
  settings.SetPaperLength(int(IntValue(block, "PaperLength")));
  settings.SetPaperWidth(int(IntValue(block, "PaperWidth")));
  settings.SetLandscape(IntValue(block, "Orientation") != 0);
  settings.SetDefaultSource(int(IntValue(block, "BinLocation")));
  settings.SetDuplex(int(IntValue(block, "Duplex")));
  settings.SetColor(int(IntValue(block, "Color")));
  settings.SetCollate(int(IntValue(block, "Collate")));
  settings.SetPrintQuality(int(IntValue(block, "PrintQuality")));
  settings.SetMediaType(int(IntValue(block, "MediaType")));
  block.Binary().SetPosition(0);
  settings.LoadDriverData(block.Binary());
  settings.ApplyToPrinter();
}

void StorePrinterProperties(TPlDgmPersistant* block, bool useDefault) {
  TPrinter& printer = Printer();
  if (printer.Printers().empty()) return;
  if (!block) throw Exception("Printer Property is not defined");
  if (!block->HasValue("AlwaysUpdate")) block->SetValue("AlwaysUpdate", false);
  TPrinterSettings& settings = PrinterSettings();
  if (useDefault) {
    printer.SetPrinterIndex(-1);
    BindSettings();
    block->SetValue("Name", "");
  } else {
    block->SetValue("Name", settings.DeviceName());
  }
  block->SetValue("Copies", settings.Copies());
  block->SetValue("BinLocation", settings.DefaultSource());
  block->SetValue("PaperSize", int(std::int16_t(settings.PaperSize())));
  block->SetValue("Orientation", settings.Landscape() ? 1 : 0);
  block->SetValue("PaperWidth", settings.PaperWidth());
  block->SetValue("PaperLength", settings.PaperLength());
  block->SetValue("Duplex", settings.Duplex());
  block->SetValue("PpiX", settings.XDpi());
  block->SetValue("PpiY", settings.YDpi());
  block->SetValue("Color", settings.Color());
  block->SetValue("Collate", settings.Collate());
  block->SetValue("PrintQuality", settings.PrintQuality());
  block->SetValue("MediaType", settings.MediaType());
  settings.SaveDriverData(block->Binary());
}

}  // namespace plenor
