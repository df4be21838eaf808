#include "foundation/app_messenger.h"

namespace plenor {

namespace {
constexpr size_t kUnusedTrailerBytes = 2;
}

bool SendCopyDataText(MessengerHandle window, std::string_view text, int timeoutMs) {
  if (window == 0) return false;
  if (text.size() + 1 + kUnusedTrailerBytes > kMaxCopyDataSize) return false;
  CopyDataMessage message;
  message.dwData = 0;
  message.data.reserve(text.size() + 1 + kUnusedTrailerBytes);
  message.data.append(text);
  message.data.append(1 + kUnusedTrailerBytes, '\0');
  try {
    return SendCopyData(window, message, timeoutMs) == SendResult::Delivered;
  } catch (const EMessengerError&) {
    return false;  // no usable runtime folder: no window can be reached
  }
}

bool SendTextToWindow(std::string_view className, std::string_view title, std::string_view text, int timeoutMs) {
  MessengerHandle window = 0;
  try {
    window = FindMessengerWindow(className, title);
  } catch (const EMessengerError&) {
    return false;
  }
  return window != 0 && SendCopyDataText(window, text, timeoutMs);
}

std::string GetCopyDataText(const CopyDataMessage& message) {
  size_t end = message.data.find('\0');
  return end == std::string::npos ? message.data : message.data.substr(0, end);
}

}  // namespace plenor
