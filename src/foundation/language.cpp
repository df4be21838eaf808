#include "foundation/language.h"

namespace plenor {

const std::array<const char*, kLanguageCount>& TLanguageDispatcher::LanguageNames() {
  static const std::array<const char*, kLanguageCount> names = {"English", "Thai",   "French",
                                                                 "Spanish", "German", "Italian"};
  return names;
}

void TLanguageDispatcher::SetActiveLanguage(int language) {
  active_ = language >= 1 && language <= kLanguageCount ? language : 1;
}

TLanguageTexts::TLanguageTexts(const TLanguageDispatcher& dispatcher, std::initializer_list<Entry> entries)
    : dispatcher_(dispatcher) {
  for (const auto& entry : entries) texts_.emplace(entry.key, entry.texts);
}

std::string TLanguageTexts::Text(std::string_view key) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) return std::string();
  const std::string& text = it->second[static_cast<size_t>(dispatcher_.ActiveLanguage() - 1)];
  return text.empty() ? it->second[0] : text;
}

}  // namespace plenor
