#pragma once
// The process's font service: finds an installed face for a logical font.
//
// Face names that forms use (Arial, Times New Roman, Courier New, MS Sans
// Serif, Tahoma, Symbol, the Thai and CJK faces) go through our substitution
// table first, which names installed, metric-compatible faces where one
// exists; fontconfig then matches with our own rules loaded on top of the
// system's configuration. Only scalable (outline) faces are returned.
// Faces are loaded once and shared; the service is safe to use from any
// thread. Fonts that font packages install for the process (font_install.h)
// join the service's configuration as they are added or removed. When no
// outline face at all can be found, Resolve raises EFontError.

#include <memory>
#include <mutex>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fonts/font_face.h"
#include "platform/fonts/log_font.h"

namespace plenor {

// One row of the substitution table: a face name as forms give it and the
// installed families to try, best first.
struct FontSubstitute {
  std::string_view faceName;
  std::vector<std::string_view> families;
};

// The substitution table.
const std::vector<FontSubstitute>& FontSubstitutes();
// Our fontconfig rules (XML), generated from the substitution table.
std::string FontconfigRules();

class FontService {
 public:
  static FontService& Instance();
  ~FontService();
  FontService(const FontService&) = delete;
  FontService& operator=(const FontService&) = delete;

  // The face for a logical font's face name, weight, italic and character
  // set. Never null; throws EFontError when no outline font is installed.
  // With `trueTypeOnly` (for faces whose data will be embedded) a face
  // without TrueType outlines is replaced by the closest TrueType face.
  std::shared_ptr<const FontFace> Resolve(const LogFont& font, bool trueTypeOnly = false);
  // The installed family a face name resolves to ("Arial" -> "Liberation Sans").
  std::string ResolvedFamily(std::u16string_view faceName, int weight = FW_NORMAL,
                             bool italic = false);
  // Makes the fonts of a folder (a private font folder for installed font
  // packages) available to later resolutions. False when fontconfig refuses.
  bool AddFontFolder(const std::string& folder);

 private:
  FontService();
  struct Match {
    std::string file;
    int index = 0;
  };
  Match FindFile(const std::string& family, int weight, bool italic, std::uint8_t charSet, bool exact,
                 bool trueTypeOnly);
  std::shared_ptr<const FontFace> LoadCached(const Match& match);
  void FontsChanged(const std::string& file, bool added);

  struct Config;
  std::unique_ptr<Config> config_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<const FontFace>> faces_;   // by file + index
  std::map<std::string, std::shared_ptr<const FontFace>> byRequest_;
  int listener_ = 0;
};

}  // namespace plenor
