/*
 * Handles the two parts of the device-mode block that need more than one field access: the name at
 * its start and the driver record behind the public part. SetDriverRecord stores extra job options
 * as text under a signature, and DriverOptions and DriverSignature read them back. Both readers go
 * through OwnRecord each time, because Data() lets callers overwrite the raw bytes between calls.
 */
#include "platform/printers/device_mode.h"

#include <algorithm>
#include <cstring>

namespace plenor {

namespace {
constexpr char kMagic[4] = {'P', 'L', 'D', 'R'};
}

TDeviceMode::TDeviceMode() : bytes_(kDevModePublicSize + kDriverRecordSize, 0) {
  Set16(64, uint16_t(kDevModePublicSize));
  Set16(66, uint16_t(kDriverRecordSize));
}

std::string TDeviceMode::DeviceName() const {
  const char* p = reinterpret_cast<const char*>(bytes_.data());
  return std::string(p, strnlen(p, kDevModeNameSize));
}

void TDeviceMode::SetDeviceName(std::string_view name) {
  std::fill_n(bytes_.begin(), kDevModeNameSize, 0);
  std::copy_n(name.begin(), std::min(name.size(), kDevModeNameSize - 1), bytes_.begin());
}

// The sizes are compared before the record is touched, so the magic and length are read only where
// a full record fits. The text may fill at most 1024 - 10 = 1014 bytes.
bool TDeviceMode::OwnRecord() const {
  if (Size() != kDevModePublicSize || DriverExtra() != kDriverRecordSize) return false;
  if (bytes_.size() < kDevModePublicSize + kDriverRecordSize) return false;
  const uint8_t* r = bytes_.data() + kDevModePublicSize;
  if (std::memcmp(r, kMagic, 4) != 0) return false;
  return Get16(kDevModePublicSize + 8) <= kDriverRecordSize - kDriverRecordHeader;
}

uint32_t TDeviceMode::DriverSignature() const { return OwnRecord() ? Get32(kDevModePublicSize + 4) : 0; }

std::vector<std::pair<std::string, std::string>> TDeviceMode::DriverOptions() const {
  std::vector<std::pair<std::string, std::string>> options;
  if (!OwnRecord()) return options;
  size_t length = Get16(kDevModePublicSize + 8);
  std::string_view text(reinterpret_cast<const char*>(bytes_.data()) + kDevModePublicSize + kDriverRecordHeader, length);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    size_t eq = line.find('=');
    // Only the first '=' splits a line, so "a=b=c" gives name "a" and value "b=c".
    if (eq == 0 || eq == std::string_view::npos) continue;
    options.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return options;
}

void TDeviceMode::SetDriverRecord(uint32_t signature,
                                  const std::vector<std::pair<std::string, std::string>>& options) {
  std::string text;
  for (const auto& [name, value] : options) {
    if (name.empty() || name.find_first_of("=\n") != std::string::npos || value.find('\n') != std::string::npos) {
      continue;
    }
    std::string line = name + "=" + value + "\n";
    // A long option is skipped, not the end of the loop: a shorter one after it may still fit.
    if (text.size() + line.size() > kDriverRecordSize - kDriverRecordHeader) continue;
    text += line;
  }
  // The sizes are stated again because a foreign copy may have changed them, and OwnRecord would
  // then reject the new record.
  Set16(64, uint16_t(kDevModePublicSize));
  Set16(66, uint16_t(kDriverRecordSize));
  auto record = bytes_.begin() + kDevModePublicSize;
  std::fill(record, bytes_.end(), 0);
  std::copy_n(kMagic, 4, record);
  Set32(kDevModePublicSize + 4, signature);
  Set16(kDevModePublicSize + 8, uint16_t(text.size()));
  std::copy(text.begin(), text.end(), record + kDriverRecordHeader);
}

uint32_t DriverSignatureOf(std::string_view driverName) {
  uint32_t h = 2166136261u;
  for (unsigned char c : driverName) {
    h ^= c;
    h *= 16777619u;
  }
  // 0 is what DriverSignature answers for a record that is not ours, so no name may hash to it.
  return h ? h : 1;
}

}  // namespace plenor
