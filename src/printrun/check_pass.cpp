/*
 * Answers two separate questions about a spool file: whether its name rules it out, and which form
 * its text or name points to. Matching wraps the caller's stream in a line cache, cuts each form's
 * key cells out of the cached lines, and returns at the first hit. Only when no key matches are
 * the form names compared with the file name, and an empty result means that even the fallback
 * form is not listed.
 */
#include "printrun/check_pass.h"

#include <algorithm>

#include "formmodel/capture_preparation.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

// NUL, tab, form feed, 17 and 26 fall outside the set, so a line holding nothing but a tab still
// counts as text.
bool IsControlUnit(char16_t c) {
  return (c >= 1 && c <= 8) || c == 10 || c == 11 || (c >= 13 && c <= 16) || (c >= 18 && c <= 25) ||
         (c >= 27 && c <= 31);
}

std::u16string WithoutBlanks(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u' '), text.end());
  return text;
}

std::string BaseNameOf(std::string_view fileName) {
  const std::string name = ExtractFileName(fileName);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// The map's own path wins when that file exists; otherwise only its file name is kept and placed
// under formPath, without checking that it is there.
std::string FilterFile(const std::string& map, const std::string& formPath) {
  if (FileExists(map)) return map;
  return IncludeTrailingPathDelimiter(formPath) + ExtractFileName(NormalizeWindowsPath(map));
}

}  // namespace

bool HasNonControlChar(std::u16string_view line) {
  if (line.empty()) return true;
  return std::any_of(line.begin(), line.end(), [](char16_t c) { return !IsControlUnit(c); });
}

bool IsSkippedSpoolName(std::string_view fileName) {
  const std::string extension = UpperCase(ExtractFileExt(ExtractFileName(fileName)));
  if (extension.empty()) return false;
  // A substring search, so ".FO" is found as well as ".FOM", while ".FOMX" is not.
  if (std::string_view(".FOM;.FTM;.LCT;.EMF;.FCL;.FPK").find(extension) != std::string_view::npos) return true;
  const std::string afterDot = Trim(std::string_view(extension).substr(1));
  return !afterDot.empty() && (afterDot[0] == '~' || afterDot[0] == '`' || afterDot[0] == ')');
}

TKeptLines::TKeptLines(TStream& stream, bool oemTranslate) : stream_(stream), oemTranslate_(oemTranslate) {}

// Holds one language at a time: asking for another refills the same list, so a reference from an
// earlier call then shows the new lines.
const TWideStringList& TKeptLines::Lines(TLanguageType language) {
  if (read_ && language == language_) return lines_;
  read_ = true;
  language_ = language;
  lines_.Clear();
  stream_.SetPosition(0);
  const std::uint8_t encoding = DetectTextEncoding(stream_);
  const std::uint8_t charset = LanguageAccents(language).Charset;
  std::u16string line;
  while (lines_.Count() < kMaxKeptLines && ReadTextLine(stream_, encoding, charset, true, line)) {
    // Dropped lines take no row number, while empty lines do; a form's KeyRow counts the kept
    // lines only.
    if (!HasNonControlChar(line)) continue;
    std::u16string kept;
    kept.reserve(line.size());
    for (char16_t c : line) {
      if (c == u'\t') {
        // Always five blanks, whatever the column: text after a leading tab starts at column 6,
        // which is what KeyColumn has to allow for.
        kept.append(5, u' ');
      } else {
        kept.push_back(c);
      }
    }
    lines_.Add(oemTranslate_ ? OemToWide(kept) : kept);
  }
  return lines_;
}

std::string MatchCapturedFile(const TCheckMatchInput& input, TStream& work, const TSpoolerFormList& forms,
                              const std::function<void(const std::string& line)>& detailLog) {
  auto log = [&](const std::string& line) {
    if (detailLog) detailLog(line);
  };
  const std::string& n = input.FileName;
  log("Check 3:\t\tLooking for Matched Key: " + n);
  TKeptLines kept(work, input.OemTranslate);
  const auto& formList = forms.FormList();
  for (auto form = formList.rbegin(); form != formList.rend(); ++form) {
    const TFormInfo& info = form->Info;
    const auto language = static_cast<TLanguageType>(info.LanguageType);
    // Only forms naming a text filter need a copy of their own.
    const TWideStringList* lines = &kept.Lines(language);
    TWideStringList filtered;
    if (!info.TranslateMap.empty()) {
      filtered = *lines;
      ApplyTextFilters(filtered, FilterFile(WideToAnsi(info.TranslateMap), input.FormPath));
      lines = &filtered;
    }
    // KeyRow counts from 1 and is checked against the filtered list when a filter ran.
    if (info.KeyRow < 1 || info.KeyRow > lines->Count()) continue;
    std::u16string cells;
    CopyTextCells((*lines)[info.KeyRow - 1], info.KeyColumn, info.KeyColumn + info.KeyWidth, cells, language, 0);
    const std::u16string key = WithoutBlanks(WideUpperCase(cells));
    const std::string upperName = AnsiUpperCase(form->Name);
    const std::string values =
        Format("Txt=%s Form=%s SecKey=%s", {WideToAnsi(key), upperName, WideToAnsi(info.SecondaryKey)});
    log("Check 4:\t\tComparing Key: " + values);
    // Without this, an empty key would become ";;" and match every form whose SecondaryKey is
    // empty.
    if (Trim(key).empty()) continue;
    // The added semicolons force whole entries: with "INV;ORD", key "ORD" matches but "OR" does
    // not.
    const bool matched = WideToAnsi(key) == upperName ||
                         (u";" + info.SecondaryKey + u";").find(u";" + key + u";") != std::u16string::npos;
    if (matched) {
      log("Check 4a:\t\tFound Matched Key: " + values);
      return upperName;
    }
  }

  const TStringList& names = forms.FormNames();
  const std::string base = AnsiUpperCase(BaseNameOf(n));
  const bool bigEnough = input.WorkSize >= kMinNameMatchBytes;
  if (input.UseOldFileCompare) {
    log("Check 5:\t\tLooking for Matched Form: " + n);
    for (int i = names.Count() - 1; i >= 0; --i) {
      if (base.find(AnsiUpperCase(names[i])) == std::string::npos) continue;
      // The size is the same for every name, so a too-small file leaves the loop at its first hit
      // and can still reach "DEFAULT".
      if (!bigEnough) break;
      log("Check 6:\t\tFound Matched Form: " + names[i]);
      return names[i];
    }
  } else {
    log("Check 5:\t\tLooking for Exact Matched Form: " + n);
    for (int i = 0; i < names.Count(); ++i) {
      if (AnsiCompareText(names[i], BaseNameOf(n)) != 0) continue;
      if (!bigEnough) break;
      log("Check 6:\t\tFound Exact Matched Form: " + names[i]);
      return names[i];
    }
    log("Check 5a:\t\tLooking for Partial Matched Form: " + n);
    for (int i = names.Count() - 1; i >= 0; --i) {
      // The file name must begin with the form name: "INVOICE12" fits "INVOICE". Scanning from the
      // end lets the later of two fitting names win.
      if (!(":" + base).starts_with(":" + AnsiUpperCase(names[i]))) continue;
      if (!bigEnough) break;
      log("Check 6a:\t\tFound Partial Matched Form: " + names[i]);
      return names[i];
    }
  }

  for (int i = 0; i < names.Count(); ++i) {
    if (AnsiUpperCase(names[i]) == "DEFAULT") {
      log("Check 7:\t\tUse Default.fom: " + n);
      return "DEFAULT";
    }
  }
  return {};
}

}  // namespace plenor
