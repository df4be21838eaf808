// Captured-file preparation: text filter files, their cuts and
// replacements, ".FMP" translation read back by the text layer, CSV
// captures, replacement characters, the plug-ins through fake libraries,
// queue-file helpers and OEM text.

#include "formmodel/capture_preparation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "canvas/diagram_registry.h"
#include "formmodel/text_layer.h"
#include "foundation/desktop_control.h"
#include "foundation/overprint_loader.h"
#include "foundation/plenor_global.h"
#include "foundation/ps_pdf_converter.h"
#include "foundation/queue_files.h"
#include "foundation/translate_loader.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

TWideStringList Lines(std::initializer_list<std::u16string> lines) {
  TWideStringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

std::vector<std::u16string> AsVector(const TWideStringList& list) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

class CapturePreparationTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    ResetGlobalSettings();
    layer = form.CreateComponent<TPlDiagTextLayer>();
  }
  void TearDown() override {
    TranslateUnload();
    OverprintUnload();
  }
  std::string File(const std::string& name, std::string_view content) {
    home.write(name, content);
    return (home.path() / name).string();
  }
  std::vector<std::u16string> Filtered(std::initializer_list<std::u16string> lines, std::string_view filters) {
    TWideStringList list = Lines(lines);
    EXPECT_TRUE(ApplyTextFilters(list, File("filters.fmp", filters)));
    return AsVector(list);
  }
  void Install(const char* fake, const std::string& name) {
    std::filesystem::create_directories(home.file("Plugins"));
    std::filesystem::copy_file(fake, home.file("Plugins/" + name));
  }

  TComponent form;
  TPlDiagTextLayer* layer = nullptr;
};

TEST(TextFilters, LinesParseOrAreSkipped) {
  const auto filters = ParseTextFilters(
      "BOD: 12\r\n"
      "  eod : 27, 69 \r\n"
      "\r\n"
      "9=32\r\n"
      "tab: 65,abc,300,0,66 = 67,,68\r\n"
      "garbage\r\n"
      "=65\r\n"
      "99999999999999999999=65\r\n"
      "13,10=32\n");
  ASSERT_EQ(filters.size(), 5u);
  EXPECT_EQ(filters[0].FilterKind, TTextFilters::kBeginOfData);
  EXPECT_EQ(filters[0].FindChars, "\f");
  EXPECT_EQ(filters[1].FilterKind, TTextFilters::kEndOfData);
  EXPECT_EQ(filters[1].FindChars,
            "\x1b"
            "E");
  EXPECT_EQ(filters[2].FilterKind, TTextFilters::kReplace);
  EXPECT_EQ(filters[2].FindChars, "\t");
  EXPECT_EQ(filters[2].NewChars, " ");
  EXPECT_EQ(filters[3].FilterKind, TTextFilters::kReplace);  // any other word
  EXPECT_EQ(filters[3].FindChars, "AB");
  EXPECT_EQ(filters[3].NewChars, "CD");
  EXPECT_EQ(filters[4].FindChars, "\r\n");
}

TEST(TextFilters, Utf16FilterFilesReadLikeEightBitOnes) {
  std::string bytes = "\xFF\xFE";
  for (char c : std::string("BOD:12\r\n9=32\r\n")) bytes += std::string{c, '\0'};
  const auto filters = ParseTextFilters(bytes);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].FilterKind, TTextFilters::kBeginOfData);
  EXPECT_EQ(filters[1].NewChars, " ");
}

TEST_F(CapturePreparationTest, FiltersCutAndReplace) {
  using V = std::vector<std::u16string>;
  // An end marker that never occurs leaves the text whole.
  EXPECT_EQ(Filtered({u"a", u"b"}, "EOD:90"), (V{u"a", u"b"}));
  // Two begin markers: the first cut, then the second in what is left.
  EXPECT_EQ(Filtered({u"x#y", u"z#w", u"v"}, "BOD:35\r\nBOD:35"), (V{u"w", u"v"}));
  // Line breaks are out of reach of replace filters.
  EXPECT_EQ(Filtered({u"a", u"b"}, "13,10=32"), (V{u"a", u"b"}));
  EXPECT_EQ(Filtered({u"a\tb", u"", u"c\td"}, "9=32,32"), (V{u"a  b", u"", u"c  d"}));
  EXPECT_EQ(Filtered({u"head", u"data", u"END", u"tail"}, "EOD:69,78,68\r\nBOD:104,101,97,100"), (V{u"", u"data"}));
  TWideStringList lines = Lines({u"kept"});
  EXPECT_FALSE(ApplyTextFilters(lines, (home.path() / "missing.fmp").string()));
  EXPECT_EQ(AsVector(lines), (V{u"kept"}));
}

TEST_F(CapturePreparationTest, FilterMapTranslationReadsBackInTheTextLayer) {
  const std::string capture = File("capture.txt", "junk\fName:\tAlice\r\nSum:\t12\r\n");
  const std::string map = File("map.fmp", "BOD:12\r\n9=32\r\n");
  const std::string target = (home.path() / "out.txt").string();
  ASSERT_TRUE(TranslateWithFilterMap(capture, target, map));
  EXPECT_EQ(ReadFileBytes(target).substr(0, 2), "\xFF\xFE");
  layer->LoadTextFile(AnsiToWide(target));
  layer->GotoPage(1);
  EXPECT_EQ(layer->Lines()[0], u"Name: Alice");
  EXPECT_EQ(layer->Lines()[1], u"Sum: 12");
  EXPECT_FALSE(TranslateWithFilterMap((home.path() / "none.txt").string(), target, map));
}

TEST_F(CapturePreparationTest, CsvRecordsBecomePages) {
  const std::string csv = File("orders.csv", " 1,\"Smith, John\",12.50 \r\n2,Doe,3\n");
  const std::string target = (home.path() / "orders.txt").string();
  ASSERT_TRUE(CsvToText(csv, target));
  EXPECT_EQ(ReadFileBytes(target), "1\r\nSmith, John\r\n12.50\f2\r\nDoe\r\n3\f");
  EXPECT_FALSE(CsvToText(File("empty.csv", ""), (home.path() / "empty.txt").string()));
  EXPECT_FALSE(CsvToText((home.path() / "missing.csv").string(), target));
}

TEST_F(CapturePreparationTest, ConversionMakesATextFileOnlyForCsv) {
  const std::string work = (home.path() / "work").string() + "/";
  std::filesystem::create_directories(FsPath(work));
  const std::string csv = File("in.CSV", "a,b\n");
  const std::string converted = ConvertToTextFile(csv, work, true);
  EXPECT_EQ(ExtractFilePath(converted), work);
  EXPECT_EQ(ExtractFileName(converted).rfind("TR-", 0), 0u);
  EXPECT_EQ(ReadFileBytes(converted), "a\r\nb\f");
  EXPECT_FALSE(FileExists(csv));
  const std::string text = File("in.txt", "plain");
  EXPECT_EQ(ConvertToTextFile(text, work, true), text);
  EXPECT_TRUE(FileExists(text));
  // A CSV file without records converts to nothing and leaves no file.
  const std::string empty = File("none.csv", "");
  EXPECT_EQ(ConvertToTextFile(empty, work, true), empty);
  EXPECT_TRUE(FileExists(empty));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FsPath(work)), {}), 1);
}

TEST_F(CapturePreparationTest, ReplaceCharsRewriteTheFilesStart) {
  GlobalSettings().ReplaceCount = 6;
  GlobalSettings().ReplaceChars = "65, x";  // "x" counts as a blank
  const std::string file = File("cap.txt", "A B AAA");
  ApplyReplaceChars(file);
  EXPECT_EQ(ReadFileBytes(file),
            "\x1e\x1e"
            "B\x1e\x1e\x1e"
            "A");
  const std::string zero = File("zero.txt", std::string("AB\0AAAA", 7));
  ApplyReplaceChars(zero);
  EXPECT_EQ(ReadFileBytes(zero), std::string("\x1e"
                                             "B\0AAAA",
                                             7));
  const std::string shorter = File("short.txt", "AAA");
  ApplyReplaceChars(shorter);
  EXPECT_EQ(ReadFileBytes(shorter), "AAA");
  GlobalSettings().ReplaceCount = 0;
  const std::string off = File("off.txt", "AAAAAAA");
  ApplyReplaceChars(off);
  EXPECT_EQ(ReadFileBytes(off), "AAAAAAA");
}

TEST_F(CapturePreparationTest, LayerLoadsThroughMapsFoundInTheFormFolder) {
  EssentialPaths().FormPath = (home.path() / "Forms").string() + "/";
  File("Forms/form.fmp", "66=45\r\n");
  const std::string capture = File("capture.txt", "aBc\r\n");
  LoadLayerTextFile(*layer, capture, "C:\\Maps\\form.fmp");
  layer->GotoPage(1);
  EXPECT_EQ(layer->Lines()[0], u"a-c");
  EXPECT_EQ(ExtractFilePath(WideToAnsi(layer->TextFileName())), GetTempFolder());

  // A map no one can apply: the capture itself, not an older translation.
  File("Forms/other.map", "x");
  LoadLayerTextFile(*layer, capture, "other.map");
  layer->GotoPage(1);
  EXPECT_EQ(WideToAnsi(layer->TextFileName()), capture);
  EXPECT_EQ(layer->Lines()[0], u"aBc");

  // A map that does not exist anywhere: the capture as it is.
  LoadLayerTextFile(*layer, " " + capture + " ", "missing.fmp");
  layer->GotoPage(1);
  EXPECT_EQ(WideToAnsi(layer->TextFileName()), capture);
}

TEST_F(CapturePreparationTest, LayerLoadsThroughThePlugins) {
  Install(FAKE_TRANSLATE, "Translate.zpg");
  Install(FAKE_OVERPRINT, "Overprint.zpg");
  ASSERT_TRUE(TranslateLoad());
  ASSERT_TRUE(OverprintLoad());
  const std::string capture = File("capture.txt", "text\r\n");
  const std::string map = File("customer.map", "x");
  LoadLayerTextFile(*layer, capture, map);
  layer->GotoPage(1);
  EXPECT_EQ(layer->Lines()[0], AnsiToWide("translated by " + map));
  const std::string translated = WideToAnsi(layer->TextFileName());
  LoadLayerTextFile(*layer, capture, "");
  layer->GotoPage(1);
  EXPECT_EQ(layer->Lines()[0], AnsiToWide("overprinted " + capture));
  EXPECT_FALSE(FileExists(translated));  // each call deletes what the one before made
}

TEST(CaptureHelpers, ExtensionCharacters) {
  struct Case {
    const char* name;
    char expected;
  } cases[] = {{"job.~A1", '~'}, {"job", ' '},    {"job.", '\0'}, {"job.txt", 'T'},
               {"a.b/job", ' '}, {"job.)x", ')'}, {"job.`1", '`'}};
  for (const Case& c : cases) EXPECT_EQ(GetFileExtChar(c.name), c.expected) << c.name;
}

TEST(CaptureHelpers, RandomSuffixes) {
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string suffix = RandomFileSuffix("~", 6);
    ASSERT_EQ(suffix.size(), 8u);
    EXPECT_EQ(suffix.substr(0, 2), ".~");
    for (char c : suffix.substr(2)) {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << c;
      seen.insert(c);
    }
  }
  EXPECT_GT(seen.size(), 30u);
  EXPECT_EQ(RandomFileSuffix("~", 0), ".~");
  EXPECT_EQ(RandomFileSuffix("Q", -3), ".Q");
}

TEST_F(CapturePreparationTest, OemTextAndQueueFiles) {
  // 0x82 is "‚" in the ANSI code page and "é" in code page 437.
  EXPECT_EQ(OemToWide(u"caf\u201A"), u"café");
  GlobalSettings().OEMCodePage = 850;
  EXPECT_EQ(OemToWide(u"\u00D5"), u"\u0131");  // 0xD5: dotless i in 850

  File("Spooler/a.~AB12CD", "q");
  File("Spooler/b.txt", "k");
  ClearMonitorTempFiles();
  EXPECT_FALSE(std::filesystem::exists(home.file("Spooler/a.~AB12CD")));
  EXPECT_TRUE(std::filesystem::exists(home.file("Spooler/b.txt")));
}

// A one-page PDF showing the text in Helvetica (the offsets of its cross
// reference table computed as it is written).
std::string TinyPdf(const std::string& text) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class ConverterTest : public CapturePreparationTest {
 protected:
  void SetUp() override {
    CapturePreparationTest::SetUp();
    ASSERT_TRUE(VgPsFlowLoadFrom(VGPSFLOW_LIBRARY));
    work = (home.path() / "work").string() + "/";
    std::filesystem::create_directories(FsPath(work));
  }
  void TearDown() override {
    VgPsFlowUnload();
    CapturePreparationTest::TearDown();
  }
  std::string work;
};

TEST_F(ConverterTest, PdfAndPostScriptCapturesBecomeText) {
  const std::string pdf = File("capture.pdf", TinyPdf("Invoice 4711"));
  EXPECT_TRUE(FileIsPDF(pdf));
  EXPECT_FALSE(FileIsPostScript(pdf));
  std::string converted = ConvertToTextFile(pdf, work, false);
  ASSERT_NE(converted, pdf);
  EXPECT_NE(ReadFileBytes(converted).find("Invoice 4711"), std::string::npos);

  const std::string ps = File("-capture.ps",
                              "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                              "72 700 moveto (Total 99) show showpage\n");
  EXPECT_TRUE(FileIsPostScript(ps));
  converted = ConvertToTextFile(ps, work, false);
  ASSERT_NE(converted, ps);
  EXPECT_NE(ReadFileBytes(converted).find("Total 99"), std::string::npos);
}

TEST_F(ConverterTest, PostScriptCannotWriteFilesAndFailuresKeepTheCapture) {
  // The write is refused; the program goes on and its page converts.
  const std::string victim = (home.path() / "written.txt").string();
  const std::string ps =
      File("evil.ps", "%!PS\n{ (" + victim +
                          ") (w) file dup (owned) writestring closefile } stopped pop\n"
                          "/Helvetica findfont 24 scalefont setfont 72 700 moveto (Still here) show showpage\n");
  const std::string converted = ConvertToTextFile(ps, work, false);
  EXPECT_FALSE(std::filesystem::exists(victim));
  ASSERT_NE(converted, ps);
  EXPECT_NE(ReadFileBytes(converted).find("Still here"), std::string::npos);
  std::filesystem::remove(FsPath(converted));
  // A capture the tools cannot read stays where it is, and no file is left.
  const std::string broken = File("broken.pdf", "%PDF-1.4\nnothing else");
  EXPECT_EQ(ConvertToTextFile(broken, work, true), broken);
  EXPECT_TRUE(FileExists(broken));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FsPath(work)), {}), 0);
}

}  // namespace
}  // namespace plenor
