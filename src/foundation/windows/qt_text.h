#pragma once
// 8-bit ANSI texts at the edge of the window kit.

#include <QString>

#include <string>
#include <string_view>

#include "platform/codepage/codepage.h"

namespace plenor {

inline QString AnsiToQString(std::string_view ansi) {
  std::u16string wide = AnsiToWide(ansi);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

inline std::string QStringToAnsi(const QString& text) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size())));
}

}  // namespace plenor
