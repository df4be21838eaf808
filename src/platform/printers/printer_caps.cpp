/*
 * Translates between the keywords and numbers a printer reports and the codes held in a device
 * mode. DevModeFromCaps goes one way and fills a device mode with a printer's defaults;
 * JobOptionsFor goes the other and turns a device mode into the options of a job. Both rely on
 * SupportedFields for which settings count and on the code tables for the values. Codes for a
 * printer's own sources and media types are positions in its lists, so they mean something only
 * together with the same capabilities.
 */
#include "platform/printers/printer_caps.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plenor {

namespace {

template <typename T>
bool Has(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}
// Takes string literals and views, for which the template above cannot deduce a single type.
bool Has(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

struct KeywordRow {
  int code;
  const char* keyword;
};

constexpr KeywordRow kPapers[] = {
    {1, "na_letter_8.5x11in"},        {3, "na_ledger_11x17in"},       {5, "na_legal_8.5x14in"},
    {7, "na_executive_7.25x10.5in"},  {8, "iso_a3_297x420mm"},        {9, "iso_a4_210x297mm"},
    {11, "iso_a5_148x210mm"},         {13, "jis_b5_182x257mm"},       {20, "na_number-10_4.125x9.5in"},
    {27, "iso_dl_110x220mm"},         {28, "iso_c5_162x229mm"},       {34, "iso_b5_176x250mm"},
    {70, "iso_a6_105x148mm"},
};

// The fixed codes must stay below DMBIN_USER, where the codes for a printer's own sources begin.
// The same holds for kMediaTypes and DMMEDIA_USER.
constexpr KeywordRow kSources[] = {
    {1, "top"},    {2, "bottom"},          {3, "middle"}, {4, "manual"},   {5, "envelope"},
    {7, "auto"},   {11, "large-capacity"}, {257, "tray-1"}, {258, "by-pass-tray"}, {259, "tray-2"},
    {260, "tray-3"},
};

constexpr KeywordRow kDuplex[] = {
    {DMDUP_SIMPLEX, "one-sided"}, {DMDUP_VERTICAL, "two-sided-long-edge"}, {DMDUP_HORIZONTAL, "two-sided-short-edge"}};

constexpr KeywordRow kColors[] = {{DMCOLOR_MONOCHROME, "monochrome"}, {DMCOLOR_COLOR, "color"}};

constexpr KeywordRow kCollate[] = {{DMCOLLATE_FALSE, "separate-documents-uncollated-copies"},
                                   {DMCOLLATE_TRUE, "separate-documents-collated-copies"}};

constexpr KeywordRow kMediaTypes[] = {
    {DMMEDIA_STANDARD, "stationery"}, {DMMEDIA_TRANSPARENCY, "transparency"}, {DMMEDIA_GLOSSY, "photographic-glossy"}};

// An unknown code gives an empty string, which JobOptionsFor takes as "leave this option out".
template <size_t N>
std::string KeywordOf(const KeywordRow (&rows)[N], int code) {
  for (const auto& row : rows)
    if (row.code == code) return row.keyword;
  return {};
}

// 0 stands for an unknown keyword. For collation 0 is also DMCOLLATE_FALSE, so an unknown
// collation keyword reads as uncollated.
template <size_t N>
int CodeOf(const KeywordRow (&rows)[N], std::string_view keyword) {
  for (const auto& row : rows)
    if (keyword == row.keyword) return row.code;
  return 0;
}

// Keywords without a fixed row get a printer-specific code: base + their
// place in the printer's own list.
template <size_t N>
std::string KeywordOrListed(const KeywordRow (&rows)[N], int code, int base, const std::vector<std::string>& list) {
  // With base 1000, code 1002 is the third entry of the printer's list. A code past the end of the
  // list falls through to the fixed rows, has no match there and gives an empty string.
  if (code >= base && size_t(code - base) < list.size()) return list[size_t(code - base)];
  return KeywordOf(rows, code);
}

template <size_t N>
int CodeOrListed(const KeywordRow (&rows)[N], std::string_view keyword, int base, const std::vector<std::string>& list) {
  // Fixed rows win over the list, so a common keyword has the same code on every printer. One
  // without a row gets its position: the third source in the list becomes 1000 + 2 = 1002.
  if (int code = CodeOf(rows, keyword)) return code;
  auto it = std::find(list.begin(), list.end(), keyword);
  return it == list.end() ? 0 : base + int(it - list.begin());
}

// The whole text must be a number, so trailing characters fail. The upper bound keeps the scaled
// size within an int: 100000 inches times 2540 is 254 million.
bool ParseNumber(std::string_view text, double& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value > 0 && value < 100000;
}

}  // namespace

// A field is set only where the printer leaves something to choose: copies need a maximum above 1,
// and orientation, colour and collation need both values. One listed resolution is enough for
// print quality, whereas a single quality level is not.
uint32_t SupportedFields(const TPrinterCaps& caps) {
  uint32_t fields = 0;
  if (caps.CopiesMax > 1) fields |= DM_COPIES;
  if (Has(caps.Orientations, 3) && Has(caps.Orientations, 4)) fields |= DM_ORIENTATION;
  if (!caps.Media.empty()) fields |= DM_PAPERSIZE;
  if (caps.CustomSize) fields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
  if (!caps.MediaSources.empty()) fields |= DM_DEFAULTSOURCE;
  if (caps.Qualities.size() > 1 || !caps.Resolutions.empty()) fields |= DM_PRINTQUALITY;
  if (Has(caps.ColorModes, "monochrome") && Has(caps.ColorModes, "color")) fields |= DM_COLOR;
  if (Has(caps.Sides, "two-sided-long-edge") || Has(caps.Sides, "two-sided-short-edge")) fields |= DM_DUPLEX;
  if (Has(caps.Collations, kCollate[0].keyword) && Has(caps.Collations, kCollate[1].keyword)) fields |= DM_COLLATE;
  if (!caps.MediaTypes.empty()) fields |= DM_MEDIATYPE;
  return fields;
}

std::string PaperKeyword(int code) { return KeywordOf(kPapers, code); }
int PaperCode(std::string_view keyword) {
  if (int code = CodeOf(kPapers, keyword)) return code;
  // Another name of one of our sizes (a printer's own alias) counts as it.
  int x = 0, y = 0;
  // A keyword whose size cannot be read gives 0; one with a readable size that is near no row
  // gives DMPAPER_USER.
  if (!MediaSizeOf(keyword, x, y)) return 0;
  for (const auto& row : kPapers) {
    int rx = 0, ry = 0;
    // The tolerance of 100 is 1 mm per side and absorbs rounding between units: a keyword ending
    // in "_216x279mm" is 21600 x 27900, close enough to letter at 21590 x 27940, and gets code 1.
    if (MediaSizeOf(row.keyword, rx, ry) && std::abs(rx - x) <= 100 && std::abs(ry - y) <= 100) return row.code;
  }
  return DMPAPER_USER;
}

std::string SourceKeyword(int code, const TPrinterCaps& caps) {
  return KeywordOrListed(kSources, code, DMBIN_USER, caps.MediaSources);
}
int SourceCode(std::string_view keyword, const TPrinterCaps& caps) {
  return CodeOrListed(kSources, keyword, DMBIN_USER, caps.MediaSources);
}
std::string DuplexKeyword(int code) { return KeywordOf(kDuplex, code); }
int DuplexCode(std::string_view keyword) { return CodeOf(kDuplex, keyword); }
std::string ColorKeyword(int code) { return KeywordOf(kColors, code); }
int ColorCode(std::string_view keyword) {
  // Any other keyword without "monochrome" in it, such as "auto", counts as colour.
  if (keyword.empty()) return 0;
  // "bi-level", "process-monochrome", "auto-monochrome" print without colour.
  return keyword.find("monochrome") != std::string_view::npos || keyword == "bi-level" ? DMCOLOR_MONOCHROME
                                                                                         : DMCOLOR_COLOR;
}
std::string CollateKeyword(int code) { return KeywordOf(kCollate, code); }
int CollateCode(std::string_view keyword) { return CodeOf(kCollate, keyword); }

// Draft and low share the value 3, and QualityCode turns 3 back into draft, so low does not
// survive a round trip.
int QualityEnum(int code) {
  switch (code) {
    case DMRES_DRAFT:
    case DMRES_LOW: return 3;
    case DMRES_MEDIUM: return 4;
    case DMRES_HIGH: return 5;
    default: return 0;
  }
}
int QualityCode(int qualityEnum) {
  switch (qualityEnum) {
    case 3: return DMRES_DRAFT;
    case 4: return DMRES_MEDIUM;
    case 5: return DMRES_HIGH;
    default: return 0;
  }
}

std::string MediaTypeKeyword(int code, const TPrinterCaps& caps) {
  return KeywordOrListed(kMediaTypes, code, DMMEDIA_USER, caps.MediaTypes);
}
int MediaTypeCode(std::string_view keyword, const TPrinterCaps& caps) {
  return CodeOrListed(kMediaTypes, keyword, DMMEDIA_USER, caps.MediaTypes);
}

int OrientationEnum(int code) {
  return code == DMORIENT_PORTRAIT ? 3 : code == DMORIENT_LANDSCAPE ? 4 : 0;
}
// Both 4 and 5 become landscape, which OrientationEnum writes back as 4. Everything else,
// including an unset 0, is portrait.
int OrientationCode(int orientationEnum) {
  return orientationEnum == 4 || orientationEnum == 5 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
}

// Reads the size from the part after the last underscore, in hundredths of a millimetre:
// "na_letter_8.5x11in" gives 8.5 * 2540 = 21590 and 11 * 2540 = 27940. On failure x and y are left
// as they were.
bool MediaSizeOf(std::string_view keyword, int& x, int& y) {
  size_t us = keyword.rfind('_');
  if (us == std::string_view::npos) return false;
  std::string_view dims = keyword.substr(us + 1);
  double scale;
  if (dims.ends_with("mm")) {
    scale = 100.0;
  } else if (dims.ends_with("in")) {
    scale = 2540.0;
  } else {
    return false;
  }
  dims.remove_suffix(2);
  size_t cross = dims.find('x');
  double w = 0, h = 0;
  if (cross == std::string_view::npos || !ParseNumber(dims.substr(0, cross), w) ||
      !ParseNumber(dims.substr(cross + 1), h)) {
    return false;
  }
  x = int(std::lround(w * scale));
  y = int(std::lround(h * scale));
  return true;
}

// Builds the name from the size, so 1005 by 1500 becomes "custom_100.5x150mm_100.5x150mm", which
// MediaSizeOf can read back. Both values must be positive; JobOptionsFor checks that before
// calling.
std::string CustomMediaKeyword(int widthTenthsMm, int lengthTenthsMm) {
  auto mm = [](int tenths) {
    std::string s = std::to_string(tenths / 10);
    if (tenths % 10) s += "." + std::to_string(tenths % 10);
    return s;
  };
  return "custom_" + mm(widthTenthsMm) + "x" + mm(lengthTenthsMm) + "mm_" + mm(widthTenthsMm) + "x" +
         mm(lengthTenthsMm) + "mm";
}

// Starts from a fresh block, so nothing of the old device mode remains and settings the printer
// lacks mostly stay 0. Copies, orientation and paper dimensions are written even when their field
// bits are not set.
void DevModeFromCaps(const TPrinterCaps& caps, std::string_view deviceName, TDeviceMode& dm) {
  dm = TDeviceMode();
  dm.SetDeviceName(deviceName);
  uint32_t fields = SupportedFields(caps);
  dm.SetFields(fields);
  dm.SetCopies(std::max(1, caps.CopiesDefault));
  dm.SetOrientation(OrientationCode(caps.OrientationDefault));
  if (fields & DM_PAPERSIZE) dm.SetPaperSize(PaperCode(caps.MediaDefault));
  if (caps.SizeX > 0 && caps.SizeY > 0) {
    dm.SetPaperWidth(caps.SizeX / 10);
    dm.SetPaperLength(caps.SizeY / 10);
  }
  if (fields & DM_DEFAULTSOURCE) dm.SetDefaultSource(SourceCode(caps.SourceDefault, caps));
  // An unknown sides default gives code 0, which is not a duplex value, so it is raised to
  // one-sided.
  if (fields & DM_DUPLEX) dm.SetDuplex(std::max(DMDUP_SIMPLEX, DuplexCode(caps.SidesDefault)));
  if (fields & DM_COLOR) dm.SetColor(ColorCode(caps.ColorDefault));
  if (fields & DM_COLLATE) dm.SetCollate(CollateCode(caps.CollateDefault));
  if (fields & DM_MEDIATYPE) dm.SetMediaType(uint32_t(MediaTypeCode(caps.TypeDefault, caps)));
  if (fields & DM_PRINTQUALITY) {
    // Print quality holds two kinds of value told apart by sign: a negative quality code, or a
    // positive resolution when the printer has no choice of quality or no known default for it.
    int quality = caps.Qualities.size() > 1 ? QualityCode(caps.QualityDefault) : 0;
    dm.SetPrintQuality(quality ? quality : caps.XDpi);
  }
  dm.SetDriverRecord(DriverSignatureOf(caps.MakeAndModel), caps.ExtraDefaults);
}

TJobOptions JobOptionsFor(const TDeviceMode& dm, const TPrinterCaps& caps) {
  TJobOptions options;
  // The device mode may have been set up for another printer or changed by a caller, so a field
  // counts only if this printer supports it too.
  uint32_t fields = dm.Fields() & SupportedFields(caps);
  auto add = [&](const char* name, std::string value) {
    if (!value.empty()) options.emplace_back(name, std::move(value));
  };
  // Gives an empty string for a keyword the printer does not list, and add then drops the option,
  // so the job does not ask for a value missing from the capabilities.
  auto listed = [](const std::vector<std::string>& list, std::string keyword) {
    return Has(list, keyword) ? keyword : std::string();
  };
  if (fields & DM_COPIES && dm.Copies() >= 1 && dm.Copies() <= caps.CopiesMax) {
    add("copies", std::to_string(dm.Copies()));
  }
  if (fields & DM_ORIENTATION) add("orientation-requested", std::to_string(OrientationEnum(dm.Orientation())));
  // A custom size is sent without a look at the media list, as its generated name would not be
  // found there. If a dimension is missing, the next branch finds no keyword for DMPAPER_USER and
  // no media option is sent.
  if (dm.PaperSize() == DMPAPER_USER && (fields & DM_PAPERWIDTH) && (fields & DM_PAPERLENGTH) && dm.PaperWidth() > 0 &&
      dm.PaperLength() > 0) {
    add("media", CustomMediaKeyword(dm.PaperWidth(), dm.PaperLength()));
  } else if (fields & DM_PAPERSIZE) {
    add("media", listed(caps.Media, PaperKeyword(dm.PaperSize())));
  }
  if (fields & DM_DEFAULTSOURCE) add("media-source", listed(caps.MediaSources, SourceKeyword(dm.DefaultSource(), caps)));
  if (fields & DM_DUPLEX) add("sides", listed(caps.Sides, DuplexKeyword(dm.Duplex())));
  if (fields & DM_COLOR) add("print-color-mode", listed(caps.ColorModes, ColorKeyword(dm.Color())));
  if (fields & DM_COLLATE) add("multiple-document-handling", listed(caps.Collations, CollateKeyword(dm.Collate())));
  if (fields & DM_PRINTQUALITY) {
    int q = dm.PrintQuality();
    // A value of 0 matches neither branch, so the job then names neither resolution nor quality.
    if (q > 0 && Has(caps.Resolutions, q)) {
      add("printer-resolution", std::to_string(q) + "dpi");
    } else if (q < 0 && Has(caps.Qualities, QualityEnum(q))) {
      add("print-quality", std::to_string(QualityEnum(q)));
    }
  }
  if (fields & DM_MEDIATYPE) add("media-type", listed(caps.MediaTypes, MediaTypeKeyword(int(dm.MediaType()), caps)));
  // Extra options go out only if the same make and model wrote them. A foreign record has
  // signature 0, which DriverSignatureOf never returns, so it cannot match.
  if (dm.DriverSignature() == DriverSignatureOf(caps.MakeAndModel)) {
    for (const auto& option : dm.DriverOptions()) {
      const std::string& name = option.first;  // clang 14 lambdas cannot capture structured bindings
      // Options already set from the public fields win over the record. The check also sees names
      // added by this loop, so of two records with the same name the first is used.
      bool taken = std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
      // The record is only text, so a name must still be among the printer's extra options. An
      // empty value is passed on here, unlike in add.
      if (!taken && Has(caps.ExtraOptionNames, name)) options.emplace_back(name, option.second);
    }
  }
  return options;
}

}  // namespace plenor
