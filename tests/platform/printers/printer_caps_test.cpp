#include "platform/printers/printer_caps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/printers/printer.h"

namespace plenor {
namespace {

TPrinterCaps OfficeCaps() {
  TPrinterCaps caps;
  caps.MakeAndModel = "Plenor Test Office";
  caps.CopiesMax = 9999;
  caps.Orientations = {3, 4, 5, 6};
  caps.Media = {"iso_a4_210x297mm", "na_letter_8.5x11in"};
  caps.MediaSources = {"auto", "tray-1", "tray-2", "manual", "rear"};
  caps.MediaTypes = {"stationery", "transparency", "photographic-glossy", "labels"};
  caps.Sides = {"one-sided", "two-sided-long-edge", "two-sided-short-edge"};
  caps.ColorModes = {"monochrome", "color"};
  caps.Collations = {"separate-documents-uncollated-copies", "separate-documents-collated-copies"};
  caps.Qualities = {4};
  caps.Resolutions = {300, 600};
  caps.ExtraOptionNames = {"output-bin"};
  return caps;
}

struct TableRow {
  const char* label;
  int code;
  const char* keyword;
};

TEST(PrinterCapsTables, CodesAndKeywordsMapBothWays) {
  TPrinterCaps caps = OfficeCaps();
  const TableRow papers[] = {{"letter", 1, "na_letter_8.5x11in"}, {"legal", 5, "na_legal_8.5x14in"},
                             {"a4", 9, "iso_a4_210x297mm"},       {"a3", 8, "iso_a3_297x420mm"},
                             {"a5", 11, "iso_a5_148x210mm"}};
  for (const auto& r : papers) {
    EXPECT_EQ(PaperKeyword(r.code), r.keyword) << r.label;
    EXPECT_EQ(PaperCode(r.keyword), r.code) << r.label;
  }
  const TableRow sources[] = {{"upper", 1, "top"},      {"lower", 2, "bottom"},  {"manual", 4, "manual"},
                              {"auto", 7, "auto"},       {"tray 1", 257, "tray-1"}, {"tray 2", 259, "tray-2"},
                              {"listed only", DMBIN_USER + 4, "rear"}};
  for (const auto& r : sources) {
    EXPECT_EQ(SourceKeyword(r.code, caps), r.keyword) << r.label;
    EXPECT_EQ(SourceCode(r.keyword, caps), r.code) << r.label;
  }
  const TableRow duplex[] = {{"simplex", 1, "one-sided"}, {"long", 2, "two-sided-long-edge"},
                             {"short", 3, "two-sided-short-edge"}};
  for (const auto& r : duplex) {
    EXPECT_EQ(DuplexKeyword(r.code), r.keyword) << r.label;
    EXPECT_EQ(DuplexCode(r.keyword), r.code) << r.label;
  }
  const TableRow types[] = {{"plain", 1, "stationery"}, {"transparency", 2, "transparency"},
                            {"glossy", 3, "photographic-glossy"}, {"listed only", DMMEDIA_USER + 3, "labels"}};
  for (const auto& r : types) {
    EXPECT_EQ(MediaTypeKeyword(r.code, caps), r.keyword) << r.label;
    EXPECT_EQ(MediaTypeCode(r.keyword, caps), r.code) << r.label;
  }
  EXPECT_EQ(ColorKeyword(DMCOLOR_MONOCHROME), "monochrome");
  EXPECT_EQ(ColorCode("process-monochrome"), DMCOLOR_MONOCHROME);
  EXPECT_EQ(ColorCode("auto"), DMCOLOR_COLOR);
  EXPECT_EQ(CollateCode(CollateKeyword(DMCOLLATE_TRUE)), DMCOLLATE_TRUE);
  EXPECT_EQ(QualityEnum(DMRES_DRAFT), 3);
  EXPECT_EQ(QualityCode(QualityEnum(DMRES_HIGH)), DMRES_HIGH);
  EXPECT_EQ(OrientationEnum(DMORIENT_LANDSCAPE), 4);
  EXPECT_EQ(OrientationCode(4), DMORIENT_LANDSCAPE);
  EXPECT_EQ(OrientationCode(3), DMORIENT_PORTRAIT);
}

TEST(PrinterCapsTables, UnknownCodesMapToNothing) {
  TPrinterCaps caps = OfficeCaps();
  EXPECT_EQ(PaperKeyword(9999), "");
  EXPECT_EQ(SourceKeyword(DMBIN_USER + 99, caps), "");
  EXPECT_EQ(SourceCode("no-such-tray", caps), 0);
  EXPECT_EQ(DuplexKeyword(7), "");
  EXPECT_EQ(QualityEnum(600), 0);
  EXPECT_EQ(MediaTypeCode("no-such-type", caps), 0);
}

TEST(PrinterCapsTables, MediaSizesFromNames) {
  struct Row {
    const char* name;
    bool ok;
    int x, y;
  } rows[] = {{"iso_a4_210x297mm", true, 21000, 29700}, {"na_letter_8.5x11in", true, 21590, 27940},
              {"custom_x_100.5x20mm", true, 10050, 2000}, {"oe_photo-l_3.5x5in", true, 8890, 12700},
              {"iso_a4", false, 0, 0},                   {"x_axmm", false, 0, 0},
              {"x_10x", false, 0, 0},                     {"x_-5x10mm", false, 0, 0},
              {"", false, 0, 0}};
  for (const auto& r : rows) {
    int x = 0, y = 0;
    EXPECT_EQ(MediaSizeOf(r.name, x, y), r.ok) << r.name;
    if (r.ok) {
      EXPECT_EQ(x, r.x) << r.name;
      EXPECT_EQ(y, r.y) << r.name;
    }
  }
  EXPECT_EQ(PaperCode("iso_a4-alias_210x297mm"), 9);  // another name of a known size
  EXPECT_EQ(PaperCode("custom_x_100x150mm"), DMPAPER_USER);
}

TEST(PrinterCapsFields, SupportedFieldsFollowTheLists) {
  EXPECT_EQ(SupportedFields(OfficeCaps()), DM_COPIES | DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE |
                                               DM_PRINTQUALITY | DM_COLOR | DM_DUPLEX | DM_COLLATE | DM_MEDIATYPE);
  TPrinterCaps raw;
  raw.CopiesMax = 9999;
  raw.Orientations = {3, 4};
  raw.Collations = OfficeCaps().Collations;
  raw.ColorModes = {"monochrome"};
  EXPECT_EQ(SupportedFields(raw), DM_COPIES | DM_ORIENTATION | DM_COLLATE);
  EXPECT_EQ(SupportedFields(PdfFileCaps()) & (DM_DUPLEX | DM_DEFAULTSOURCE | DM_MEDIATYPE), 0u);
  EXPECT_NE(SupportedFields(PdfFileCaps()) & DM_PAPERWIDTH, 0u);
}

TEST(PrinterCapsJobOptions, OnlyMarkedSupportedAndListedValuesGo) {
  TPrinterCaps caps = OfficeCaps();
  TDeviceMode dm;
  DevModeFromCaps(caps, "office", dm);
  dm.SetCopies(3);
  dm.SetDuplex(DMDUP_HORIZONTAL);
  dm.SetPaperSize(1);
  dm.SetDefaultSource(259);
  dm.SetPrintQuality(300);
  dm.SetMediaType(DMMEDIA_USER + 3);
  dm.SetColor(DMCOLOR_MONOCHROME);
  TJobOptions options = JobOptionsFor(dm, caps);
  TJobOptions expected = {{"copies", "3"},
                          {"orientation-requested", "3"},
                          {"media", "na_letter_8.5x11in"},
                          {"media-source", "tray-2"},
                          {"sides", "two-sided-short-edge"},
                          {"print-color-mode", "monochrome"},
                          {"multiple-document-handling", "separate-documents-uncollated-copies"},
                          {"printer-resolution", "300dpi"},
                          {"media-type", "labels"}};
  EXPECT_EQ(options, expected);

  // A field the device mode does not mark, or a value the printer does not
  // list, stays out.
  dm.SetFields(dm.Fields() & ~DM_DUPLEX);
  dm.SetPaperSize(8);        // A3: not listed
  dm.SetPrintQuality(1200);  // not listed
  options = JobOptionsFor(dm, caps);
  for (const auto& [name, value] : options) {
    EXPECT_NE(name, "sides");
    EXPECT_NE(name, "media");
    EXPECT_NE(name, "printer-resolution");
  }
}

TEST(PrinterCapsJobOptions, CustomPaperNeedsFreeSizes) {
  TDeviceMode dm;
  DevModeFromCaps(PdfFileCaps(), "PDF File", dm);
  dm.SetPaperSize(DMPAPER_USER);
  dm.SetPaperWidth(1000);
  dm.SetPaperLength(1505);
  TJobOptions options = JobOptionsFor(dm, PdfFileCaps());
  EXPECT_NE(std::find(options.begin(), options.end(),
                      std::pair<std::string, std::string>("media", "custom_100x150.5mm_100x150.5mm")),
            options.end());
  TPrinterCaps fixed = OfficeCaps();
  for (const auto& [name, value] : JobOptionsFor(dm, fixed)) EXPECT_NE(name, "media");
}

TEST(DeviceModeRecord, DriverOptionsTravelOnlyToTheSameDriver) {
  TPrinterCaps caps = OfficeCaps();
  TDeviceMode dm;
  DevModeFromCaps(caps, "office", dm);
  dm.SetDriverRecord(DriverSignatureOf(caps.MakeAndModel), {{"output-bin", "face-up"}, {"bad\nname", "x"}});
  EXPECT_EQ(dm.DriverOptions(), (TJobOptions{{"output-bin", "face-up"}}));
  TJobOptions options = JobOptionsFor(dm, caps);
  EXPECT_EQ(options.back(), (std::pair<std::string, std::string>("output-bin", "face-up")));

  dm.SetDriverRecord(DriverSignatureOf("Another Driver"), {{"output-bin", "face-up"}});
  for (const auto& [name, value] : JobOptionsFor(dm, caps)) EXPECT_NE(name, "output-bin");
}

TEST(DeviceModeRecord, ForeignBytesAreNeverReadPastTheBlock) {
  TDeviceMode dm;
  EXPECT_EQ(dm.BlockSize(), kDevModePublicSize + kDriverRecordSize);
  EXPECT_TRUE(dm.DriverExtraValid());
  std::memset(dm.Data(), 0xFF, dm.BlockSize());  // a block from somewhere else
  EXPECT_FALSE(dm.DriverExtraValid());
  EXPECT_EQ(dm.DriverSignature(), 0u);
  EXPECT_TRUE(dm.DriverOptions().empty());
  EXPECT_EQ(dm.DeviceName().size(), kDevModeNameSize);
  dm.SetDeviceName(std::string(200, 'n'));
  EXPECT_EQ(dm.DeviceName().size(), kDevModeNameSize - 1);
}

}  // namespace
}  // namespace plenor
