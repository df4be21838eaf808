#pragma once
// The device mode of a printer: one fixed-size byte block, a public part of
// fields at fixed offsets followed by the driver's private record.
//
// The block keeps the byte semantics callers rely on (a copy of the first N
// bytes, the driver part after the public part, "same size only" for the
// driver part), so everything that reads it checks sizes first and a block
// from elsewhere can never be read past its end. All values little-endian.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plenor {

// Field mask bits (Fields()).
inline constexpr uint32_t DM_ORIENTATION = 0x1;
inline constexpr uint32_t DM_PAPERSIZE = 0x2;
inline constexpr uint32_t DM_PAPERLENGTH = 0x4;
inline constexpr uint32_t DM_PAPERWIDTH = 0x8;
inline constexpr uint32_t DM_COPIES = 0x100;
inline constexpr uint32_t DM_DEFAULTSOURCE = 0x200;
inline constexpr uint32_t DM_PRINTQUALITY = 0x400;
inline constexpr uint32_t DM_COLOR = 0x800;
inline constexpr uint32_t DM_DUPLEX = 0x1000;
inline constexpr uint32_t DM_COLLATE = 0x8000;
inline constexpr uint32_t DM_MEDIATYPE = 0x8000000;

// Field values.
inline constexpr int DMORIENT_PORTRAIT = 1;
inline constexpr int DMORIENT_LANDSCAPE = 2;
inline constexpr int DMDUP_SIMPLEX = 1;
inline constexpr int DMDUP_VERTICAL = 2;    // long edge
inline constexpr int DMDUP_HORIZONTAL = 3;  // short edge
inline constexpr int DMCOLOR_MONOCHROME = 1;
inline constexpr int DMCOLOR_COLOR = 2;
inline constexpr int DMCOLLATE_FALSE = 0;
inline constexpr int DMCOLLATE_TRUE = 1;
inline constexpr int DMRES_DRAFT = -1;
inline constexpr int DMRES_LOW = -2;
inline constexpr int DMRES_MEDIUM = -3;
inline constexpr int DMRES_HIGH = -4;
inline constexpr int DMMEDIA_STANDARD = 1;
inline constexpr int DMMEDIA_TRANSPARENCY = 2;
inline constexpr int DMMEDIA_GLOSSY = 3;
inline constexpr int DMMEDIA_USER = 256;  // printer-specific types from here on
inline constexpr int DMPAPER_USER = 256;  // custom size: width and length fields count
inline constexpr int DMBIN_USER = 1000;   // printer-specific sources from here on

// Layout of the block.
inline constexpr size_t kDevModeNameSize = 64;
inline constexpr size_t kDevModePublicSize = 96;
// The driver record: magic "PLDR", driver signature (32 bits), text length
// (16 bits), then "name=value" lines of extra job options, zero-padded.
inline constexpr size_t kDriverRecordSize = 1024;
inline constexpr size_t kDriverRecordHeader = 10;

class TDeviceMode {
 public:
  // A zeroed block with the public part's size and kDriverRecordSize of
  // driver part.
  TDeviceMode();

  uint8_t* Data() { return bytes_.data(); }
  const uint8_t* Data() const { return bytes_.data(); }
  // The whole block (public part plus driver part).
  size_t BlockSize() const { return bytes_.size(); }

  std::string DeviceName() const;
  void SetDeviceName(std::string_view name);  // cut to 63 bytes
  // The public part's size and the driver part's size as the block states
  // them (after a foreign copy they may be anything: see DriverExtraValid).
  uint16_t Size() const { return Get16(64); }
  uint16_t DriverExtra() const { return Get16(66); }
  void SetDriverExtra(uint16_t n) { Set16(66, n); }
  // True when the stated driver part lies inside the block.
  bool DriverExtraValid() const { return size_t(Size()) + DriverExtra() <= bytes_.size(); }

  uint32_t Fields() const { return Get32(68); }
  void SetFields(uint32_t f) { Set32(68, f); }
  int16_t Orientation() const { return int16_t(Get16(72)); }
  void SetOrientation(int v) { Set16(72, uint16_t(v)); }
  int16_t PaperSize() const { return int16_t(Get16(74)); }
  void SetPaperSize(int v) { Set16(74, uint16_t(v)); }
  int16_t PaperLength() const { return int16_t(Get16(76)); }
  void SetPaperLength(int v) { Set16(76, uint16_t(v)); }
  int16_t PaperWidth() const { return int16_t(Get16(78)); }
  void SetPaperWidth(int v) { Set16(78, uint16_t(v)); }
  int16_t Copies() const { return int16_t(Get16(80)); }
  void SetCopies(int v) { Set16(80, uint16_t(v)); }
  int16_t DefaultSource() const { return int16_t(Get16(82)); }
  void SetDefaultSource(int v) { Set16(82, uint16_t(v)); }
  int16_t PrintQuality() const { return int16_t(Get16(84)); }
  void SetPrintQuality(int v) { Set16(84, uint16_t(v)); }
  int16_t Color() const { return int16_t(Get16(86)); }
  void SetColor(int v) { Set16(86, uint16_t(v)); }
  int16_t Duplex() const { return int16_t(Get16(88)); }
  void SetDuplex(int v) { Set16(88, uint16_t(v)); }
  int16_t Collate() const { return int16_t(Get16(90)); }
  void SetCollate(int v) { Set16(90, uint16_t(v)); }
  uint32_t MediaType() const { return Get32(92); }
  void SetMediaType(uint32_t v) { Set32(92, v); }

  // The driver record: extra job options and the signature of the driver
  // that wrote them. Reading a record that is not ours (wrong magic, length
  // or size) gives no options and signature 0.
  uint32_t DriverSignature() const;
  std::vector<std::pair<std::string, std::string>> DriverOptions() const;
  // Writes a fresh record; options that do not fit are left out.
  void SetDriverRecord(uint32_t signature, const std::vector<std::pair<std::string, std::string>>& options);

 private:
  uint16_t Get16(size_t at) const { return uint16_t(bytes_[at] | bytes_[at + 1] << 8); }
  uint32_t Get32(size_t at) const { return uint32_t(Get16(at)) | uint32_t(Get16(at + 2)) << 16; }
  void Set16(size_t at, uint16_t v) {
    bytes_[at] = uint8_t(v);
    bytes_[at + 1] = uint8_t(v >> 8);
  }
  void Set32(size_t at, uint32_t v) {
    Set16(at, uint16_t(v));
    Set16(at + 2, uint16_t(v >> 16));
  }
  bool OwnRecord() const;

  std::vector<uint8_t> bytes_;
};

// The device-mode handle a printer hands out: shared between the printer
// and whoever works on it, alive as long as either holds it.
using TDevModeHandle = std::shared_ptr<TDeviceMode>;

// A 32-bit signature of a driver name (FNV-1a), never 0.
uint32_t DriverSignatureOf(std::string_view driverName);

}  // namespace plenor
