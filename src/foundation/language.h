#pragma once
// User-interface languages and the message-text tables of windows.
//
// The dispatcher holds the six languages in a fixed order and the active one
// (1-based, 1 = English). Every window (and the application data module)
// carries a table of texts by key ("IDS_0", "IDS_1", ...) with a column per
// language; a text missing in the active language falls back to English.

#include <array>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace plenor {

inline constexpr int kLanguageCount = 6;

class TLanguageDispatcher {
 public:
  // "English", "Thai", "French", "Spanish", "German", "Italian".
  static const std::array<const char*, kLanguageCount>& LanguageNames();
  int LanguageCount() const { return kLanguageCount; }
  int ActiveLanguage() const { return active_; }
  // A value outside 1..LanguageCount() makes English active.
  void SetActiveLanguage(int language);

 private:
  int active_ = 1;
};

class TLanguageTexts {
 public:
  struct Entry {
    std::string key;
    std::array<std::string, kLanguageCount> texts;  // English first; empty = not translated
  };

  TLanguageTexts(const TLanguageDispatcher& dispatcher, std::initializer_list<Entry> entries);

  // The key's text in the active language (English when not translated);
  // empty for an unknown key.
  std::string Text(std::string_view key) const;

 private:
  const TLanguageDispatcher& dispatcher_;
  std::map<std::string, std::array<std::string, kLanguageCount>, std::less<>> texts_;
};

}  // namespace plenor
