#pragma once
// Captured print files made ready before a form is laid over them: CSV and
// PostScript/PDF captures turned into plain text, bytes replaced at the
// file's start, translation maps (the form's own ".FMP" text filters or the
// Translate plug-in) and the Overprint plug-in applied, then the text layer
// loads the result. Also the text filter files the spooler applies to key
// lines, and small helpers of the spool queue.
//
// Captured files and filter files are untrusted: lines are read in bounded
// chunks, filter lines that do not parse are skipped, and a conversion that
// fails leaves the captured file as it was. Files this code makes lie in
// the process's private temporary folder under names claimed exclusively.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/string_list.h"

namespace plenor {

class TPlDiagTextLayer;

// One filter of a text filter file.
struct TTextFilters {
  enum : uint8_t { kReplace = 0, kBeginOfData = 1, kEndOfData = 2 };
  uint8_t FilterKind = kReplace;
  std::string FindChars;  // 8-bit
  std::string NewChars;   // 8-bit; replace filters only
};

// Filter files larger than this are refused.
inline constexpr int64_t kMaxFilterFileBytes = 1 << 20;

// Parses the lines of a filter file (8-bit, or UTF-16 with a byte-order
// mark): "[word:] find codes [= new codes]", codes decimal 1..255 separated
// by ","; the word "BOD" or "EOD" (any case) gives the kind. Lines that give
// no find character are skipped.
std::vector<TTextFilters> ParseTextFilters(std::string_view fileBytes);
// ParseTextFilters of the file; false when it cannot be read.
bool LoadTextFilters(const std::string& filterFile, std::vector<TTextFilters>& filters);
// Replace filters on each line, then begin- and end-of-data cuts on the
// lines joined by CR LF; false (lines unchanged) when the filter file
// cannot be read.
bool ApplyTextFilters(TWideStringList& lines, const std::string& filterFile);
// Every line of the capture (its encoding found from its start) through
// the filters of the map file, saved as UTF-16LE text with a byte-order
// mark. False when the capture cannot be read or the target written.
bool TranslateWithFilterMap(const std::string& captureFile, const std::string& targetFile, const std::string& mapFile);
// Each CSV record becomes one page: its fields one per line (a "," inside
// quotes stays), then a form feed. True when at least one line was written.
bool CsvToText(const std::string& csvFile, const std::string& targetFile);
// The file to load for a capture: a text file made in workFolder ("TR-"
// prefix) from a CSV file, or from a PDF or PostScript file when the
// converter is loaded; else the capture itself. With deleteOriginal a
// converted capture is deleted.
std::string ConvertToTextFile(const std::string& file, const std::string& workFolder, bool deleteOriginal);
// Replaces the characters of the "ReplaceChars" setting by character 30
// within the file's first "ReplaceCount" bytes (up to a zero byte). Nothing
// when the file is shorter or cannot be opened exclusively.
void ApplyReplaceChars(const std::string& file);
// Loads the capture into the layer: through the Overprint plug-in when no
// map is named; through the ".FMP" text filters or the Translate plug-in
// when a map is named (found as given or in the form folder). A map the
// system cannot apply loads the capture untranslated, with a warning in the
// event log.
void LoadLayerTextFile(TPlDiagTextLayer& layer, const std::string& file, const std::string& map);
// The text's 8-bit form read as text of the OEM code page (setting
// "OEMCodePage", 437 unless set).
std::u16string OemToWide(std::u16string_view text);
// The upper-cased first character of the file's extension; a blank without
// extension, character 0 for a bare dot.
char GetFileExtChar(std::string_view fileName);
// "." + prefix + count characters drawn from 0-9 and A-Z.
std::string RandomFileSuffix(std::string_view prefix, int count);

}  // namespace plenor
