#include "formmodel/capture_preparation.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "formmodel/text_layer.h"
#include "formmodel/text_lines.h"
#include "foundation/app_strings.h"
#include "foundation/desktop_control.h"
#include "foundation/event_log_utils.h"
#include "foundation/file_utilities.h"
#include "foundation/overprint_loader.h"
#include "foundation/plenor_global.h"
#include "foundation/ps_pdf_converter.h"
#include "foundation/registry_settings.h"
#include "foundation/translate_loader.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/registry/registry.h"
#include "platform/rtl/scope_exit.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

// The characters of a code list ("12,13"); codes outside 1..255 and texts
// that are no numbers are left out.
std::string ParseCodes(std::string_view text) {
  std::string chars;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string code = Trim(text.substr(0, comma));
    int value = 0;
    if (TryStrToInt(code, value) && value >= 1 && value <= 255) chars.push_back(char(value));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return chars;
}

// The file's text: UTF-16 with a byte-order mark, else 8-bit.
std::u16string DecodeFilterFile(std::string_view bytes) {
  TStringStream stream{std::string(bytes)};
  const uint8_t encoding = DetectTextEncoding(stream);
  std::u16string text;
  DecodeRawText(bytes.substr(size_t(stream.Position())), encoding, 0, text);
  return text;
}

std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// A new file of the process's private temporary folder; empty on failure.
std::string NewPrivateFile(std::string_view prefix) {
  const std::string folder = GetTempFolder();
  return folder.empty() ? std::string() : MakeTempFileName(folder, prefix);
}

// The file the last LoadLayerTextFile made; the next call deletes it once
// the layer reads another file.
std::string& LastLayerFile() {
  static std::string file;
  return file;
}

void DeleteFileQuietly(const std::string& file) {
  std::error_code error;
  if (!file.empty()) std::filesystem::remove(FsPath(file), error);
}

}  // namespace

std::vector<TTextFilters> ParseTextFilters(std::string_view fileBytes) {
  std::vector<TTextFilters> filters;
  for (const std::u16string& wideLine : SplitLines(DecodeFilterFile(fileBytes))) {
    std::string line = Trim(WideToAnsi(wideLine));
    if (line.empty()) continue;
    TTextFilters filter;
    if (const size_t colon = line.find(':'); colon != std::string::npos) {
      const std::string word = AnsiUpperCase(Trim(std::string_view(line).substr(0, colon)));
      filter.FilterKind = word == "BOD"   ? TTextFilters::kBeginOfData
                          : word == "EOD" ? TTextFilters::kEndOfData
                                          : TTextFilters::kReplace;
      line.erase(0, colon + 1);
    }
    const size_t equals = line.find('=');
    filter.FindChars = ParseCodes(std::string_view(line).substr(0, equals));
    if (equals != std::string::npos) filter.NewChars = ParseCodes(std::string_view(line).substr(equals + 1));
    // A filter without characters to find would match everywhere.
    if (filter.FindChars.empty()) continue;
    filters.push_back(std::move(filter));
  }
  return filters;
}

bool LoadTextFilters(const std::string& filterFile, std::vector<TTextFilters>& filters) {
  try {
    TFileStream file(filterFile, fmOpenRead | fmShareDenyNone);
    const int64_t size = file.Size();
    if (size > kMaxFilterFileBytes) return false;
    std::string bytes(size_t(size), '\0');
    file.ReadBuffer(bytes.data(), size);
    filters = ParseTextFilters(bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ApplyTextFilters(TWideStringList& lines, const std::string& filterFile) {
  std::vector<TTextFilters> filters;
  if (!LoadTextFilters(filterFile, filters)) return false;
  std::u16string text;
  for (int i = 0; i < lines.Count(); ++i) {
    std::u16string line = lines[i];
    if (!line.empty()) {
      for (const TTextFilters& f : filters) {
        if (f.FilterKind == TTextFilters::kReplace)
          line = WideReplaceText(line, AnsiToWide(f.FindChars), AnsiToWide(f.NewChars));
      }
    }
    if (i > 0) text += u"\r\n";
    text += line;
  }
  for (const TTextFilters& f : filters) {
    const size_t at = text.find(AnsiToWide(f.FindChars));
    if (at == std::u16string::npos) continue;
    if (f.FilterKind == TTextFilters::kBeginOfData) text.erase(0, at + AnsiToWide(f.FindChars).size());
    if (f.FilterKind == TTextFilters::kEndOfData) text.erase(at);
  }
  lines.Clear();
  for (const std::u16string& line : SplitLines(text)) lines.Add(line);
  return true;
}

bool TranslateWithFilterMap(const std::string& captureFile, const std::string& targetFile, const std::string& mapFile) {
  TWideStringList lines;
  try {
    TFileStream capture(captureFile, fmOpenRead | fmShareDenyNone);
    const uint8_t encoding = DetectTextEncoding(capture);
    for (std::u16string line; ReadTextLine(capture, encoding, 0, true, line);) lines.Add(line);
  } catch (const std::exception&) {
    return false;
  }
  ApplyTextFilters(lines, mapFile);
  std::string bytes = "\xFF\xFE";
  for (int i = 0; i < lines.Count(); ++i) {
    for (char16_t c : lines[i] + u"\r\n") {
      bytes.push_back(char(c & 0xFF));
      bytes.push_back(char(c >> 8));
    }
  }
  try {
    WriteFileAtomic(targetFile, bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool CsvToText(const std::string& csvFile, const std::string& targetFile) {
  const int fd = ::open(FsPath(csvFile).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  TScopeExit closeFile{[fd] { ::close(fd); }};
  std::string text;
  bool any = false;
  for (std::string line; ReadLineFromHandle(fd, line, true);) {
    text += ReplaceCharOutsideQuotes(Trim(line), "\r\n", ',');
    text += '\f';
    any = true;
  }
  if (!any) return false;
  try {
    WriteFileAtomic(targetFile, text);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::string ConvertToTextFile(const std::string& file, const std::string& workFolder, bool deleteOriginal) {
  bool csv = AnsiSameText(ExtractFileExt(file), ".csv");
  bool convertible = csv || (VgPsFlowLoaded() && (FileIsPDF(file) || FileIsPostScript(file)));
  if (!convertible) return file;
  const std::string target = MakeTempFileName(workFolder, "TR-");
  if (target.empty()) return file;
  bool converted = false;
  if (csv) {
    converted = CsvToText(file, target);
  } else {
    VgPsConvertFile(file, target, 12, 0);
    // The claimed file exists from the start: only text written into it
    // counts as a conversion.
    converted = GetFileSizeByName(target) > 0;
  }
  if (!converted) {
    DeleteFileQuietly(target);
    return file;
  }
  ApplyReplaceChars(target);
  if (deleteOriginal) DeleteFileQuietly(file);
  return target;
}

void ApplyReplaceChars(const std::string& file) {
  const int count = GlobalSettings().ReplaceCount;
  const std::string codes = GlobalSettings().ReplaceChars;
  if (count <= 0 || Trim(codes).empty() || file.empty()) return;
  try {
    TFileStream stream(file, fmOpenReadWrite | fmShareExclusive);
    if (stream.Size() < count) return;
    std::string head(size_t(count), '\0');
    if (stream.Read(head.data(), count) != count) return;
    std::string text = head.substr(0, head.find('\0'));
    std::string rest = codes;
    while (!rest.empty()) {
      const int code = StrToIntDef(Trim(CutAtText(rest, ",", true)), 32);
      if (code < 1 || code > 255) continue;
      for (char& c : text)
        if (static_cast<unsigned char>(c) == code) c = char(30);
    }
    if (text.size() < head.size()) text.push_back('\0');
    stream.Seek(0, TSeekOrigin::soBeginning);
    stream.WriteBuffer(text.data(), int64_t(text.size()));
  } catch (const std::exception&) {
    // A file in use elsewhere stays as it is.
  }
}

void LoadLayerTextFile(TPlDiagTextLayer& layer, const std::string& file, const std::string& map) {
  std::string name = Trim(file);
  if (name.empty()) return;
  std::string made;
  if (map.empty()) {
    if (OverprintLoaded()) {
      made = NewPrivateFile("OV-");
      if (!made.empty()) {
        DoOverprint(name, made);
        name = made;
      }
    }
  } else {
    std::string m = map;
    if (!FileExists(m)) {
      m = EssentialPaths().FormPath + ExtractFileName(NormalizeWindowsPath(map));
      if (!FileExists(m)) m.clear();
    }
    if (!m.empty()) {
      layer.CloseTextFile();
      if (AnsiUpperCase(ExtractFileExt(m)) == ".FMP") {
        made = NewPrivateFile("TL-");
        if (!made.empty() && TranslateWithFilterMap(name, made, m)) name = made;
      } else if (TranslateLoaded()) {
        made = NewPrivateFile("TL-");
        if (!made.empty()) {
          DoTranslate(m, name, made);
          name = made;
        }
      } else {
        WriteEventLog(EVENTLOG_WARNING_TYPE, "Translation map \"" + m +
                                                 "\" needs the Translate plug-in, which is not loaded: \"" + name +
                                                 "\" is loaded untranslated");
      }
    }
  }
  try {
    layer.LoadTextFile(AnsiToWide(name));
  } catch (...) {
    if (made != LastLayerFile()) DeleteFileQuietly(made);
    throw;
  }
  // The layer reads the new file now; the one before is no longer needed.
  if (LastLayerFile() != made) DeleteFileQuietly(LastLayerFile());
  LastLayerFile() = name == made ? made : std::string();
  if (name != made) DeleteFileQuietly(made);
}

std::u16string OemToWide(std::u16string_view text) {
  return AnsiToWide(WideToAnsi(text), GlobalSettings().OEMCodePage);
}

char GetFileExtChar(std::string_view fileName) {
  const std::string ext = Trim(ExtractFileExt(fileName));
  if (ext.empty()) return ' ';
  if (ext.size() == 1) return '\0';
  return AnsiUpperCase(ext.substr(1, 1))[0];
}

std::string RandomFileSuffix(std::string_view prefix, int count) {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> draw(48, 90);
  std::string suffix = "." + std::string(prefix);
  for (int i = 0; i < count; ++i) {
    int c = draw(random);
    while (c >= 58 && c <= 64) c = draw(random);
    suffix.push_back(char(c));
  }
  return suffix;
}

}  // namespace plenor
