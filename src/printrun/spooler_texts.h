#pragma once
// The spooler window's message texts (IDS_n), in the active user-interface
// language.

#include <string>
#include <string_view>

namespace plenor {

// The text of key ("IDS_5"); empty for a key the window does not carry.
std::string SpoolerText(std::string_view key);

}  // namespace plenor
