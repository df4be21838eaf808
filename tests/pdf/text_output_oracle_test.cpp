// Text recorded through the drawing layer and written by the PDF writer,
// read back by outside tools: pdftotext gives back the text and its word
// boxes, pdffonts the fonts, mutool the embedded font programs (checked by
// FreeType and fontTools), pdftoppm the outline glyphs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

#include "document_support.h"
#include "pdf/pdf_fonts.h"
#include "platform/fonts/font_face.h"
#include "platform/fonts/font_service.h"
#include "platform/gdi/emf_recorder.h"
#include "render_compare.h"

namespace plenor {
namespace {

// A subset's name in pdffonts' list: six capital letters and "+".
const std::regex kSubsetName("(^|\\n)[A-Z]{6}\\+");

using namespace test;

// US Letter; logical units of 1/96 inch (0.75 pt) on the 600-dpi reference.
constexpr int kFrameWidth = 21590, kFrameHeight = 27940;

LogFont Font(const char16_t* face, int height, int charset = DEFAULT_CHARSET, int weight = FW_NORMAL) {
  LogFont f;
  f.lfHeight = height;
  f.lfWeight = weight;
  f.lfCharSet = std::uint8_t(charset);
  f.lfFaceName = face;
  return f;
}

class TextOracleTest : public ::testing::Test, protected RenderCompare {
 protected:
  static std::vector<std::uint8_t> Record(const std::function<void(DeviceContext&)>& draw, int width = kFrameWidth,
                                          int height = kFrameHeight, int unitsPerInch = 96) {
    EmfRecorder rec(Rect{0, 0, width, height});
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetWindowExt(unitsPerInch, unitsPerInch);
    rec.SetViewportExt(600, 600);
    draw(rec);
    return rec.Finish();
  }
  // A one-page document of the recording; qpdf must accept it.
  std::string Document(const std::string& name, const std::vector<std::uint8_t>& emf,
                       const std::function<void(TestDevice&)>& configure = {}) {
    TestDevice device;
    device.CompressStreamMethod = wpCompressNone;
    if (configure) configure(device);
    device.StartDoc(816, 1056, 0, 96);
    device.StartPage(816, 1056, 96, 96, 0);
    device.DrawMetafile(emf, 0);
    const std::string bytes = device.Finish();
    messages = device.messages;
    const std::string path = home.file(name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    PdfCheck(path);
    return path;
  }
  static void PdfCheck(const std::string& path) {
    EXPECT_TRUE(RunCapture({"qpdf", "--check", path}).has_value()) << "qpdf --check fails for " << path;
  }
  static std::string Text(const std::string& path) {
    return RunCapture({"pdftotext", "-enc", "UTF-8", path, "-"}).value_or("pdftotext failed");
  }
  static std::string Fonts(const std::string& path) {
    return RunCapture({"pdffonts", path}).value_or("pdffonts failed");
  }
  std::vector<std::string> messages;
};

TEST_F(TextOracleTest, ScriptsComeBackFromTheText) {
  struct Case {
    const char16_t* face;
    int charset;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {u"Arial", ANSI_CHARSET, u"Latin gr\u00FC\u00DFe"},
      {u"Arial", DEFAULT_CHARSET, u"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
      {u"Arial", DEFAULT_CHARSET, u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439"},
      {u"Arial", EASTEUROPE_CHARSET, u"\u017Blu\u0165ou\u010Dk\u00FD"},
      {u"Arial", DEFAULT_CHARSET, u"\u05E2\u05D1\u05E8\u05D9\u05EA"},
      {u"Tlwg Mono", THAI_CHARSET, u"\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
      {u"IPAGothic", SHIFTJIS_CHARSET, u"\u65E5\u672C\u8A9E"},
  };
  for (TPxPDFFontMode mode : {wpUseTrueTypeFonts, wpEmbedSubsetTrueType_UsedChar}) {
    const auto emf = Record([&](DeviceContext& dc) {
      int y = 40;
      for (const auto& c : cases) {
        dc.SelectFont(Font(c.face, -16, c.charset));
        dc.TextOutW(40, y, c.text);
        y += 40;
      }
    });
    const std::string path = Document("scripts.pdf", emf, [&](TestDevice& d) { d.FontMode = mode; });
    // Right-to-left text comes out in the order it stands on the page.
    QString text = QString::fromStdString(Text(path));
    text.remove(QChar(0x202B)).remove(QChar(0x202C));
    for (const auto& c : cases) {
      QString wanted = QString::fromStdU16String(c.text);
      if (c.text[0] >= 0x0590 && c.text[0] <= 0x05FF) std::reverse(wanted.begin(), wanted.end());
      EXPECT_TRUE(text.contains(wanted)) << "mode " << mode << ": " << QString::fromStdU16String(c.text).toStdString()
                                         << " not in\n"
                                         << text.toStdString();
    }
  }
}

TEST_F(TextOracleTest, FontsAreFoundOnceAndEmbeddedAsAsked) {
  const auto emf = Record([](DeviceContext& dc) {
    dc.SelectFont(Font(u"Arial", -16, ANSI_CHARSET, FW_BOLD));
    dc.TextOutW(40, 40, u"Bold once");
    dc.TextOutW(40, 80, u"Bold twice");
    dc.SelectFont(Font(u"Arial", -16, EASTEUROPE_CHARSET));
    dc.TextOutW(40, 120, u"Central \u0165");
    dc.SelectFont(Font(u"Arial CE", -16, EASTEUROPE_CHARSET));
    dc.TextOutW(40, 160, u"Same \u010D");
    dc.SelectFont(Font(u"MS Sans Serif", -16, EASTEUROPE_CHARSET));
    dc.TextOutW(40, 200, u"Also \u010D");
    dc.SelectFont(Font(u"Arial", -16, ANSI_CHARSET));
    dc.TextOutW(40, 240, u"Plain \u03A9");
  });
  // PDF/A: every font a subset.
  const std::string subset = Document("pdfa.pdf", emf, [](TestDevice& d) {
    d.FontMode = wpUseTrueTypeFonts;
    d.PDFAMode = wpPDFA1b;
  });
  const std::string fonts = Fonts(subset);
  std::istringstream lines(fonts);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, kSubsetName) || line.starts_with("Liberation")) rows.push_back(line);
  // Bold Arial once; Arial in two character sets; "Arial CE" and "MS Sans
  // Serif" are the Central European Arial.
  ASSERT_EQ(rows.size(), 3u) << fonts;
  std::set<std::string> regularTags, boldTags;
  for (const auto& row : rows) {
    EXPECT_TRUE(std::regex_search(row, std::regex("^[A-Z]{6}\\+LiberationSans"))) << row;
    EXPECT_NE(row.find("TrueType"), std::string::npos) << row;
    EXPECT_NE(row.find("yes yes"), std::string::npos) << "embedded subset: " << row;
    (row.find("-Bold") != std::string::npos ? boldTags : regularTags).insert(row.substr(0, 6));
  }
  // Each subset has a tag of its own; the fonts that share one program share its tag.
  ASSERT_EQ(boldTags.size(), 1u) << fonts;
  ASSERT_EQ(regularTags.size(), 1u) << fonts;
  EXPECT_NE(*boldTags.begin(), *regularTags.begin()) << fonts;
  // The programs load in FreeType and pass fontTools' checks; Ω keeps the
  // Ohm sign.
  const std::string folder = home.file("extract").string();
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(RunCapture({"sh", "-c", "cd \"$0\" && mutool extract \"$1\"", folder, subset}).has_value());
  // mutool writes a program once for each font that uses it.
  std::set<std::string> programs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ttf") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    programs.insert(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    const auto face = FontFace::Load(entry.path().string());
    EXPECT_GT(face->NumGlyphs(), 0);
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    EXPECT_EQ(RunCapture({python, std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/fonts/check_font_program.py",
                          entry.path().string()})
                  .value_or("problems"),
              "ok\n")
        << entry.path();
  }
  EXPECT_EQ(programs.size(), 2u) << "regular and bold";

  // Whole files: no prefix, not a subset, the file's own bytes.
  const std::string whole = Document("whole.pdf", emf, [](TestDevice& d) { d.FontMode = wpEmbedTrueTypeFonts; });
  const std::string wholeFonts = Fonts(whole);
  EXPECT_FALSE(std::regex_search(wholeFonts, kSubsetName)) << wholeFonts;
  EXPECT_NE(wholeFonts.find("LiberationSans"), std::string::npos) << wholeFonts;
}

// Unicode and compressed CID fonts: the text reads back through their
// Unicode maps, and their programs pass FreeType and fontTools.
TEST_F(TextOracleTest, CidFontsReadBackAndTheirProgramsLoad) {
  const std::u16string text = u"Hello \u00C5ngstr\u00F6m \u03A9 \u0416";
  const auto emf = Record([&](DeviceContext& dc) {
    dc.SelectFont(Font(u"Arial", -20));
    dc.TextOutW(40, 40, text);
  });
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  for (TPxPDFCidFontMode mode : {wpCIDUnicode, wpCIDCompressed}) {
    const std::string name = mode == wpCIDUnicode ? "unicode" : "compressed";
    const std::string path = Document(name + ".pdf", emf, [&](TestDevice& d) { d.CidFontMode = mode; });
    EXPECT_TRUE(QString::fromStdString(Text(path)).contains(QString::fromStdU16String(text))) << name << "\n"
                                                                                              << Text(path);
    const std::string fonts = Fonts(path);
    EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+LiberationSans"))) << fonts;
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("yes yes yes"), std::string::npos) << "embedded subset with a Unicode map: " << fonts;
    const std::string folder = home.file("extract-" + name).string();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(RunCapture({"sh", "-c", "cd \"$0\" && mutool extract \"$1\"", folder, path}).has_value());
    int programs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".ttf") continue;
      ++programs;
      EXPECT_GT(FontFace::Load(entry.path().string())->NumGlyphs(), 1);
      EXPECT_EQ(RunCapture({python, std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/fonts/check_font_program.py",
                            entry.path().string()})
                    .value_or("problems"),
                "ok\n")
          << name;
    }
    EXPECT_EQ(programs, 1) << name;
  }
}

// A font whose file is gone when its program is read fails after its
// Unicode objects were made (a symbol face becomes a CID font here) and is
// made again as Arial, a simple font: nothing of the failed attempt stays
// with it, and its text reads back through Arial's own encoding.
TEST_F(TextOracleTest, ArialAfterAFailedFontKeepsNothingOfIt) {
  const std::string folder = home.file("fonts").string();
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/glyphic.ttf";
  const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  ASSERT_TRUE(RunCapture({python, std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/fonts/make_symbol_font.py", file})
                  .has_value());
  ASSERT_TRUE(FontService::Instance().AddFontFolder(folder));
  // The face is loaded, as the writer asks for it, while the file is there.
  const LogFont glyphic = Font(u"Plenor Glyphic", -1000, ANSI_CHARSET);
  ASSERT_EQ(FontService::Instance().Resolve(glyphic, true)->FamilyName(), "Plenor Glyphic");
  const std::u16string text = u"5 \u20AC \u2013 10 \u20AC";
  const auto emf = Record([&](DeviceContext& dc) {
    dc.SelectFont(Font(u"Plenor Glyphic", -20, ANSI_CHARSET));
    dc.TextOutW(40, 40, text);
  });
  std::filesystem::remove(file);

  TestDevice device;
  device.CompressStreamMethod = wpCompressNone;
  device.CidFontMode = wpCIDSymbolOnly;
  device.Modes.Include(wpDisableAutoGlyphs);
  device.StartDoc(816, 1056, 0, 96);
  device.StartPage(816, 1056, 96, 96, 0);
  device.DrawMetafile(emf, 0);
  ASSERT_EQ(device.Fonts().size(), 1u);
  const TPxPDFFont& font = *device.Fonts()[0];
  EXPECT_EQ(font.ReplacedName, "Plenor Glyphic");
  EXPECT_FALSE(font.IsCID());
  EXPECT_FALSE(font.ToUnicode || font.WArray || font.CIDToGID) << "CID objects of the failed attempt";
  EXPECT_TRUE(std::any_of(device.messages.begin(), device.messages.end(), [](const std::string& m) {
    return m.find("has been replaced with \"Arial\"") != std::string::npos;
  })) << ::testing::PrintToString(device.messages);
  const std::string path = home.file("replaced.pdf").string();
  std::ofstream(path, std::ios::binary) << device.Finish();
  PdfCheck(path);
  EXPECT_TRUE(QString::fromStdString(Text(path))
                  .remove(QRegularExpression("\\s"))
                  .contains(QString::fromStdU16String(text).remove(' ')))
      << Text(path);
}

// Latin letters in a Japanese font go to the fallback font: the runs
// alternate and the text reads back whole.
TEST_F(TextOracleTest, MixedLatinAndJapaneseAlternateRuns) {
  const std::u16string text = u"AB\u65E5\u672CCD";
  const auto emf = Record([&](DeviceContext& dc) {
    dc.SelectFont(Font(u"IPAGothic", -20, SHIFTJIS_CHARSET));
    dc.TextOutW(40, 40, text);
  });
  const std::string path = Document("mixed.pdf", emf);
  // The Japanese glyphs are narrowed to 0.8 in their cells: pdftotext may
  // see gaps between them.
  EXPECT_TRUE(QString::fromStdString(Text(path)).remove(' ').contains(QString::fromStdU16String(text))) << Text(path);
  const std::string content = RunCapture({"qpdf", "--qdf", "--object-streams=disable", path, "-"}).value_or("");
  std::vector<std::string> selected;
  for (std::size_t at = 0; (at = content.find(" Tf", at)) != std::string::npos; ++at) {
    const std::size_t name = content.rfind("/F", at);
    selected.push_back(content.substr(name, content.find(' ', name) - name));
  }
  ASSERT_EQ(selected.size(), 3u) << content;
  EXPECT_EQ(selected[0], selected[2]);
  EXPECT_NE(selected[0], selected[1]);
}

// Word boxes of pdftotext against the records: the reference point and the
// advance sum, in points (a logical unit is 0.75 pt), along the writing
// direction.
TEST_F(TextOracleTest, WordBoxesLieWhereTheRecordsPutThem) {
  struct Case {
    std::uint32_t align;
    int escapement;
    std::uint32_t options;
    bool underline, strikeOut;
  };
  const std::vector<Case> cases = {
      {TA_LEFT | TA_BASELINE, 0, 0, false, false},
      {TA_CENTER | TA_BASELINE, 0, 0, false, false},
      {TA_RIGHT | TA_BASELINE, 0, 0, false, false},
      {TA_LEFT | TA_TOP, 0, 0, true, false},
      {TA_LEFT | TA_BOTTOM, 0, 0, false, true},
      {TA_LEFT | TA_BASELINE, 0, ETO_OPAQUE, false, false},
      {TA_LEFT | TA_BASELINE, 0, ETO_CLIPPED, false, false},
      {TA_LEFT | TA_BASELINE, 900, 0, false, false},
      {TA_LEFT | TA_BASELINE, 1800, 0, false, false},
      {TA_LEFT | TA_BASELINE, 2700, 0, false, false},
      {TA_LEFT | TA_BASELINE, 450, 0, false, false},
  };
  const std::u16string word = u"Wordbox";
  for (const auto& c : cases) {
    LogFont font = Font(u"Arial", -32);
    font.lfEscapement = font.lfOrientation = c.escapement;
    font.lfUnderline = c.underline;
    font.lfStrikeOut = c.strikeOut;
    const int x = 400, y = 500;
    std::vector<int> dx;
    const auto emf = Record([&](DeviceContext& dc) {
      dc.SelectFont(font);
      dc.SetTextAlign(c.align);
      dc.SetBkColor(RGB(255, 255, 0));
      // The font's own advances, stretched a little.
      for (char16_t ch : word) dx.push_back(dc.GetTextExtentPoint32W(std::u16string(1, ch)).cx + 1);
      const Rect box{x - 300, y - 60, x + 300, y + 60};
      dc.ExtTextOutW(x, y, c.options, &box, word, dx);
    });
    const std::string path = Document("box.pdf", emf);
    const std::string xml = RunCapture({"pdftotext", "-bbox-layout", path, "-"}).value_or("");
    const QRegularExpression wordBox(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Wordbox</word>");
    double sum = 0;
    for (int a : dx) sum += a;
    const std::string what = "align " + std::to_string(c.align) + " escapement " + std::to_string(c.escapement);
    if (c.escapement == 450) {
      // Diagonal text comes in pieces whose boxes run from the baseline
      // up: the lowest point is the start. (pdftotext measures the pieces
      // of diagonal text its own way, so only the start is compared.)
      const QRegularExpression anyBox(
          "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">");
      double right = 0, low = 0;
      for (auto it = anyBox.globalMatch(QString::fromStdString(xml)); it.hasNext();) {
        const auto w = it.next();
        right = std::max(right, w.captured(3).toDouble());
        low = std::max(low, w.captured(4).toDouble());
      }
      EXPECT_NEAR(low, 0.75 * y, 0.5) << what;
      EXPECT_GT(right, 0.75 * x) << what;
      continue;
    }
    const auto m = wordBox.match(QString::fromStdString(xml));
    ASSERT_TRUE(m.hasMatch()) << what << "\n" << xml;
    const double xMin = m.captured(1).toDouble(), yMin = m.captured(2).toDouble(), xMax = m.captured(3).toDouble(),
                 yMax = m.captured(4).toDouble();
    const double offset = (c.align & TA_CENTER) == TA_CENTER ? -sum / 2 : (c.align & TA_RIGHT) ? -sum : 0;
    const double start = 0.75 * (x + offset), end = 0.75 * (x + offset + sum);
    switch (c.escapement) {
      case 0:
        EXPECT_NEAR(xMin, start, 0.5) << what;
        EXPECT_NEAR(xMax, end, 0.5) << what;
        break;
      case 1800:  // leftwards from the reference point
        EXPECT_NEAR(xMax, 0.75 * x, 0.5) << what;
        EXPECT_NEAR(xMin, 0.75 * (x - sum), 0.5) << what;
        break;
      case 900:  // upwards
        EXPECT_NEAR(yMax, 0.75 * y, 0.5) << what;
        EXPECT_NEAR(yMin, 0.75 * (y - sum), 0.5) << what;
        break;
      case 2700:  // downwards
        EXPECT_NEAR(yMin, 0.75 * y, 0.5) << what;
        EXPECT_NEAR(yMax, 0.75 * (y + sum), 0.5) << what;
        break;
    }
  }
}

// The glyphs of a CID run step evenly and get a correction of their own
// only where they would drift more than half a dot of the 600-dpi
// reference from the record's places: every word box starts within
// 0.06 pt of the reference point plus the advances before it. Advances
// that only round a fractional pitch (44.5: 44 and 45 in turn) never
// drift that far and need no correction at all; a pitch whose mean over
// the run the character spacing cannot hold exactly needs a few, the
// fractional layout of a proportional font more.
TEST_F(TextOracleTest, CidGlyphsStayWithinHalfADotOfTheRecordsPlaces) {
  struct Case {
    const char16_t* face;
    int unitsPerInch, height;
    double pitch;  // 0: the font's own widths stretched by 1.7 %
    int mostCorrections;
  };
  // Words of one letter after a first pair, so that every box is a place.
  std::u16string text = u"AB";
  for (char16_t c = u'C'; c <= u'Z'; ++c) text += std::u16string(u" ") + c;
  const int glyphs = int(text.size());
  const std::vector<Case> cases = {
      {u"Courier New", 600, -75, 44.5, 0},
      {u"Courier New", 600, -75, 45.25, 6},
      {u"Arial", 600, -75, 0, glyphs},
      {u"Arial", 96, -16, 0, glyphs},
  };
  for (const auto& c : cases) {
    const std::string what = QString::fromStdU16String(c.face).toStdString() + " at " + std::to_string(c.unitsPerInch) +
                             " units per inch, pitch " + std::to_string(c.pitch);
    const int x = c.unitsPerInch / 2, y = c.unitsPerInch;
    std::vector<int> dx;
    const auto emf = Record(
        [&](DeviceContext& dc) {
          dc.SelectFont(Font(c.face, c.height));
          dc.SetTextAlign(TA_LEFT | TA_BASELINE);
          // Whole units rounded from the layout's exact places.
          double place = 0;
          for (char16_t ch : text) {
            const double width = c.pitch != 0 ? c.pitch : dc.GetTextExtentPoint32W(std::u16string(1, ch)).cx * 1.017;
            dx.push_back(int(std::lround(place + width) - std::lround(place)));
            place += width;
          }
          dc.ExtTextOutW(x, y, 0, nullptr, text, dx);
        },
        kFrameWidth, kFrameHeight, c.unitsPerInch);
    const std::string path = Document("drift.pdf", emf, [](TestDevice& d) { d.CidFontMode = wpCIDUnicode; });
    std::ifstream in(path, std::ios::binary);
    const std::string pdf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t begin = pdf.find("Td["), end = pdf.find("]TJ", begin);
    ASSERT_NE(end, std::string::npos) << what;
    const std::string run = pdf.substr(begin, end - begin);
    const int corrections = int(std::count(run.begin(), run.end(), '>')) - 1;
    EXPECT_LE(corrections, c.mostCorrections) << what << "\n" << run;

    const std::string xml = RunCapture({"pdftotext", "-bbox", path, "-"}).value_or("");
    const QRegularExpression wordBox(
        "<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">([A-Z]+)</word>");
    const double pointsPerUnit = 72.0 / c.unitsPerInch;
    int words = 0;
    for (auto it = wordBox.globalMatch(QString::fromStdString(xml)); it.hasNext(); ++words) {
      const auto m = it.next();
      const std::size_t first = text.find(m.captured(2).toStdU16String());
      ASSERT_NE(first, std::u16string::npos) << what << "\n" << xml;
      double place = x;
      for (std::size_t i = 0; i < first; ++i) place += dx[i];
      EXPECT_NEAR(m.captured(1).toDouble(), place * pointsPerUnit, 0.061) << what << ", word " << words;
    }
    EXPECT_EQ(words, 25) << what << "\n" << xml;
  }
}

TEST_F(TextOracleTest, OutlineGlyphsRenderAsOnTheRasterDevice) {
  constexpr int kWidth = 10160, kHeight = 7620;  // 4 by 3 inches
  const auto emf = Record(
      [](DeviceContext& dc) {
        dc.SetTextColor(RGB(0, 0, 160));
        dc.SelectFont(Font(u"Arial", -48));
        dc.TextOutW(20, 20, u"Quadratic \u00C4gypt");
        dc.SelectFont(Font(u"Liberation Serif", -40));
        dc.TextOutW(20, 90, u"Serif curves @ 0.5");
        LogFont turned = Font(u"Arial", -36);
        turned.lfEscapement = 300;
        dc.SelectFont(turned);
        dc.TextOutW(60, 260, u"Turned text");
      },
      kWidth, kHeight);
  const PlayedPage page = PlayPage(emf, {wpClipRectSupport, wpTextAsGlyphs});
  EXPECT_TRUE(Balanced(page.content));
  EXPECT_TRUE(PathsInOrder(page.content));
  const std::string path = WritePdf("outline-text.pdf", page);
  // The raster back end smooths glyph edges: both renderings are compared
  // as ink (darker than mid grey) or paper.
  auto ink = [](Image image) {
    for (std::size_t i = 0; i + 2 < image.rgb.size(); i += 3) {
      const int luminance = (image.rgb[i] * 3 + image.rgb[i + 1] * 6 + image.rgb[i + 2]) / 10;
      image.rgb[i] = image.rgb[i + 1] = image.rgb[i + 2] = luminance < 128 ? 0 : 255;
    }
    return image;
  };
  for (int dpi : {96, 192}) {
    const Image pdf = ink(Render(path, dpi)), raster = ink(Raster(emf, dpi, kWidth, kHeight));
    ASSERT_EQ(pdf.width, raster.width);
    ASSERT_EQ(pdf.height, raster.height);
    long inked = 0;
    for (std::size_t i = 0; i < pdf.rgb.size(); i += 3) inked += pdf.rgb[i] == 0;
    EXPECT_GT(inked, 1000) << dpi;
    // One pixel in 500 of the page may differ beyond a pixel's reach.
    const int allowed = pdf.width * pdf.height / 500;
    EXPECT_LE(Unmatched(pdf, raster), allowed) << dpi << " dpi: PDF ink without raster ink";
    EXPECT_LE(Unmatched(raster, pdf), allowed) << dpi << " dpi: raster ink without PDF ink";
  }
  // Outline runs are paths: no text to extract.
  EXPECT_EQ(QString::fromStdString(Text(path)).trimmed().toStdString(), "");
}

}  // namespace
}  // namespace plenor
