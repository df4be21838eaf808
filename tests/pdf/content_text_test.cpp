// Text output of the page-content writer through the document device:
// the operators a text record turns into, the fonts' width arrays and
// Unicode maps, and text drawn as glyph outlines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "document_support.h"
#include "pdf/pdf_fonts.h"
#include "pdf/truetype_tables.h"
#include "pdf_test_support.h"
#include "platform/fonts/realized_font.h"

namespace plenor {
namespace {

using namespace test;

TPxLogFont PxFont(const char16_t* face, int height, int weight = 400, int width = 0, bool italic = false) {
  TPxLogFont f;
  f.height = height;
  f.width = width;
  f.weight = weight;
  f.italic = italic ? 1 : 0;
  f.charSet = 1;
  for (int i = 0; face[i] && i < 15; ++i) f.faceName[i] = face[i];
  return f;
}

TPxTextOut Wide(int x, int y, std::u16string text, std::vector<int> advances = {}, std::uint32_t options = 0) {
  TPxTextOut t;
  t.x = x, t.y = y;
  t.text16 = std::move(text);
  t.wide = true;
  t.advances = std::move(advances);
  t.options = options;
  return t;
}

// A device on an uncompressed page of 612 by 792 units.
class ContentTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    device.CompressStreamMethod = wpCompressNone;
    device.FontMode = wpUseTrueTypeFonts;
  }
  void Open() {
    device.StartDoc(612, 792, 0, 72);
    device.StartPage(612, 792, 72, 72, 0);
    device.EnsureOutput();
  }
  void Select(const TPxLogFont& font) { device.SelectObject(device.CreateFont(font)); }
  // The page's content so far.
  std::string Content() { return std::string(device.WorkBuffer().Text()); }
  // The rounded advances of a text in the font service's face for `face`.
  static std::vector<int> Advances(const char16_t* face, int height, std::u16string_view text) {
    LogFont lf;
    lf.lfHeight = height;
    lf.lfFaceName = face;
    const RealizedFont font(lf);
    std::vector<int> a;
    for (char16_t c : text) a.push_back(font.CharAdvance(c));
    return a;
  }
  static double Natural(const char16_t* face, std::u16string_view text, double size) {
    LogFont lf;
    lf.lfHeight = -1000;
    lf.lfFaceName = face;
    const RealizedFont font(lf);
    double sum = 0;
    for (char16_t c : text)
      sum += font.Face().GlyphAdvance(font.Face().GlyphIndex(c)) * 1000.0 / font.Face().Metrics().unitsPerEm;
    return sum * size / 1000;
  }
  TestDevice device;
};

// A recording device: the links the text asks for.
class LinkDevice : public TestDevice {
 public:
  void AddLink(const Rect& box, const std::string& target, int kind) override {
    links.push_back(std::to_string(kind) + " " + target + " " + std::to_string(box.right - box.left));
  }
  std::vector<std::string> links;
};

TEST_F(ContentTextTest, TabAloneAndBookmarkLinksDrawNothing) {
  LinkDevice links;
  links.CompressStreamMethod = wpCompressNone;
  links.StartDoc(612, 792, 0, 72);
  links.StartPage(612, 792, 72, 72, 0);
  links.EnsureOutput();
  links.SelectObject(links.CreateFont(PxFont(u"Arial", -12)));
  const std::size_t before = links.WorkBuffer().Text().size();
  links.TextOut(Wide(10, 20, u"\t", {30}));
  std::u16string bookmark = u"bookm://Intro";
  links.TextOut(Wide(10, 40, bookmark, std::vector<int>(bookmark.size(), 6)));
  const std::string_view content = links.WorkBuffer().Text().substr(before);
  EXPECT_EQ(content.find("Tj"), std::string_view::npos) << content;
  EXPECT_EQ(content.find("TJ"), std::string_view::npos) << content;
  ASSERT_EQ(links.links.size(), 1u);
  EXPECT_TRUE(links.links[0].starts_with("1 Intro ")) << links.links[0];
}

TEST_F(ContentTextTest, RightAlignedTextIsNeverClipped) {
  Open();
  Select(PxFont(u"Arial", -12));
  TPxTextOut t = Wide(200, 100, u"Right", {7, 7, 4, 7, 4}, 4 /* clipped */);
  t.clip = {100, 80, 160, 110};
  device.SetTextAlign(TA_RIGHT);
  device.TextOut(t);
  EXPECT_EQ(Content().find("re W n"), std::string::npos) << Content();
  device.SetTextAlign(TA_LEFT);
  device.TextOut(t);
  EXPECT_NE(Content().find("re W n"), std::string::npos) << Content();
}

TEST_F(ContentTextTest, SpacingOnlyWhereTheAdvancesDifferFromTheFont) {
  Open();
  Select(PxFont(u"Arial", -100));
  const std::u16string text = u"Wide text";
  const int natural = int(std::nearbyint(Natural(u"Arial", text, 100)));
  std::vector<int> advances(text.size(), natural / int(text.size()));
  advances.back() += natural - natural / int(text.size()) * int(text.size());
  device.TextOut(Wide(10, 200, text, advances));
  EXPECT_EQ(Content().find(" Tc "), std::string::npos) << Content();
  EXPECT_EQ(Content().find(" Tw "), std::string::npos) << Content();
  // Ten units more: the blank takes them as word spacing.
  advances[0] += 10;
  device.TextOut(Wide(10, 400, text, advances));
  EXPECT_NE(Content().find("10 Tw "), std::string::npos) << Content();
  // Without a blank the characters share them.
  const std::u16string word = u"Word";
  std::vector<int> wordAdvances = {0, 0, 0, 0};
  wordAdvances[0] = int(std::nearbyint(Natural(u"Arial", word, 100))) + 9;
  device.TextOut(Wide(10, 600, word, wordAdvances));
  EXPECT_NE(Content().find("3 Tc "), std::string::npos) << Content();
}

TEST_F(ContentTextTest, BoldWithASetWidthIsScaledByTheRatioOverOnePointOneFive) {
  Open();
  Select(PxFont(u"Arial", -40, 700, 30));
  device.TextOut(Wide(10, 100, u"Bold", {30, 30, 30, 30}));
  LogFont lf;
  lf.lfHeight = -40;
  lf.lfWeight = 700;
  lf.lfFaceName = u"Arial";
  const TextMetric m = RealizedFont(lf).Metrics();
  const double scale = std::abs((30.0 / m.tmAveCharWidth) / (40.0 / m.tmHeight)) / 1.15;
  char expected[32];
  std::snprintf(expected, sizeof expected, "%g Tz ", std::nearbyint(scale * 100 * 1000) / 1000);
  EXPECT_NE(Content().find(expected), std::string::npos) << expected << " in " << Content();
}

TEST_F(ContentTextTest, ItalicWithoutAnItalicFaceIsSkewedPerCharacter) {
  Open();
  // The Japanese face has no italic of its own.
  Select(PxFont(u"IPAGothic", -20, 400, 0, true));
  device.TextOut(Wide(10, 100, u"abc", {10, 10, 10}));
  const std::string content = Content();
  std::size_t skews = 0;
  for (std::size_t at = 0; (at = content.find("BT 0.8500 0 0.1500 1 ", at)) != std::string::npos; ++at) ++skews;
  EXPECT_EQ(skews, 3u) << content;
}

TEST_F(ContentTextTest, UnicodeCidCodesAndGlyphMap) {
  device.CidFontMode = wpCIDUnicode;
  Open();
  Select(PxFont(u"Arial", -10));
  device.TextOut(Wide(10, 100, u"AAB", {7, 7, 7}));
  // The codes, between the position corrections.
  const std::string content = Content();
  const std::size_t open = content.rfind('['), close = content.rfind("]TJ");
  ASSERT_LT(open, close) << content;
  std::string codes;
  bool inside = false;
  for (char c : content.substr(open, close - open)) {
    if (c == '<' || c == '>')
      inside = c == '<';
    else if (inside)
      codes += c;
  }
  EXPECT_EQ(codes, "004100410042") << content;
  // Each glyph is 0.34 wider in the record than in the font (7 against
  // 0.666 of 10): the character spacing moves them all, and no glyph needs
  // a correction of its own.
  EXPECT_NE(content.find(" 0.34 Tc "), std::string::npos) << content;
  EXPECT_NE(content.find("[<004100410042>]TJ"), std::string::npos) << content;
  const std::string pdf = device.Finish();
  // The glyph map stream runs from code 0 to 66.
  EXPECT_NE(pdf.find("/CIDToGIDMap"), std::string::npos);
  EXPECT_NE(pdf.find("/Length 134"), std::string::npos);
  // The identity Unicode map keeps each range within one high byte.
  EXPECT_NE(pdf.find("<0000> <00FF> <0000>"), std::string::npos);
  EXPECT_NE(pdf.find("<FF00> <FFFF> <FF00>"), std::string::npos);
  EXPECT_EQ(pdf.find("<0000> <FFFF> <0000>"), std::string::npos);
}

TEST_F(ContentTextTest, CompressedCidsFollowFirstUse) {
  device.CidFontMode = wpCIDCompressed;
  device.FontMode = wpEmbedSubsetTrueType_UsedChar;
  Open();
  Select(PxFont(u"Arial", -10));
  device.TextOut(Wide(10, 100, u"BAB", {7, 7, 7}));
  EXPECT_NE(Content().find("<000100020001>"), std::string::npos) << Content();
  const std::string pdf = device.Finish();
  // The font program: three glyphs, .notdef, B and A.
  const std::size_t length1 = pdf.find("/Length1 ");
  ASSERT_NE(length1, std::string::npos);
  const std::size_t start = pdf.find("stream\n", length1) + 7;
  const std::size_t size = std::stoul(pdf.substr(length1 + 9));
  const std::vector<std::uint8_t> font(pdf.begin() + long(start), pdf.begin() + long(start + size));
  const TPx_TTF_CMAP tables(font);
  ASSERT_FALSE(tables.Invalid) << tables.Error;
  EXPECT_EQ(tables.NumGlyphs, 3);
}

TEST(CidFontObjects, WidthArrayAndUnicodeMapRuns) {
  TestDevice device;
  TPxPDFWArray widths(device);
  widths.Make(65) = {500, 65};
  widths.Make(66) = {1000, 66};
  EXPECT_EQ(widths.AsString(), "[65[500 1000]]");
  TPxPDFWArray same(device);
  same.Make(65) = {600, 65};
  same.Make(66) = {600, 66};
  same.Make(67) = {1000, 67};
  EXPECT_EQ(same.AsString(), "[65 66 600 ]");

  auto map = [&](const TPxPDFWArray& w) {
    TPxCMapString cmap(device);
    cmap.FillUnicodeMap(&w);
    return cmap.Data().DataString();
  };
  // 150 characters whose codes and values never both grow by one.
  TPxPDFWArray scattered(device);
  scattered.Compressed = true;
  for (int i = 0; i < 150; ++i) scattered.Make(char16_t(0x100 + 2 * i)) = {500, std::uint16_t(i + 1)};
  const std::string blocks = map(scattered);
  EXPECT_NE(blocks.find("99 beginbfchar"), std::string::npos);
  EXPECT_NE(blocks.find("51 beginbfchar"), std::string::npos);
  EXPECT_EQ(blocks.find("beginbfrange"), std::string::npos);
  // A to Z in order: one range.
  TPxPDFWArray alphabet(device);
  alphabet.Compressed = true;
  for (int i = 0; i < 26; ++i) alphabet.Make(char16_t('A' + i)) = {500, std::uint16_t(i + 1)};
  const std::string range = map(alphabet);
  EXPECT_NE(range.find("1 beginbfrange\n<0001> <001A> <0041>\nendbfrange"), std::string::npos) << range;
  EXPECT_EQ(range.find("beginbfchar"), std::string::npos);
}

TEST_F(ContentTextTest, GlyphOutlinesScaleAlignAndCountGlyphs) {
  Open();
  // Cell height 20: drawn at character height 16.
  Select(PxFont(u"Arial", 20));
  device.TextOut(Wide(10, 100, u"A", {}, 0x10 /* glyph indices */));
  EXPECT_NE(Content().find("q 0.16000 0 0 0.16000 10.00000 -100.00000 cm "), std::string::npos) << Content();
  // A space only moves the pen: no point between "cm" and "f".
  Select(PxFont(u"Arial", -20));
  device.Modes.Include(wpTextAsGlyphs);
  const std::size_t before = Content().size();
  device.TextOut(Wide(10, 100, u" ", {10}));
  const std::string space = Content().substr(before);
  EXPECT_NE(space.find(" cm  0 g f Q"), std::string::npos) << space;
  // Right-aligned at 180 degrees: the reference point moves right by the
  // advance sum.
  TPxLogFont turned = PxFont(u"Arial", -20);
  turned.escapement = 1800;
  Select(turned);
  device.SetTextAlign(TA_RIGHT);
  const std::size_t mark = Content().size();
  device.TextOut(Wide(100, 100, u"ab", {12, 13}));
  const std::string moved = Content().substr(mark);
  EXPECT_NE(moved.find(" 125.00000 -100.00000 cm"), std::string::npos) << moved;
}

TEST_F(ContentTextTest, GlyphIndexRecordsDrawByGlyphNumber) {
  Open();
  Select(PxFont(u"Arial", -100));
  LogFont lf;
  lf.lfHeight = -1000;
  lf.lfFaceName = u"Arial";
  const RealizedFont font(lf);
  const std::u16string byCharacter = u"B";
  const std::u16string byGlyph(1, char16_t(font.Face().GlyphIndex(u'B')));
  device.Modes.Include(wpTextAsGlyphs);
  std::size_t mark = Content().size();
  device.TextOut(Wide(10, 100, byCharacter, {60}));
  const std::string a = Content().substr(mark);
  device.Modes.Exclude(wpTextAsGlyphs);
  mark = Content().size();
  device.TextOut(Wide(10, 100, byGlyph, {60}, 0x10));
  const std::string b = Content().substr(mark);
  EXPECT_EQ(a.substr(a.rfind(" cm ")), b.substr(b.rfind(" cm ")));
}

// Every curve of an outline is a quadratic piece raised exactly: both
// control points lead back to one quadratic control point.
TEST_F(ContentTextTest, OutlineCurvesAreExactQuadratics) {
  Open();
  Select(PxFont(u"Liberation Serif", -100));
  device.Modes.Include(wpTextAsGlyphs);
  device.TextOut(Wide(10, 100, u"OSg@", {60, 60, 60, 60}));
  const std::string content = Content();
  std::istringstream in(content.substr(content.rfind(" cm ") + 4));
  std::vector<double> numbers;
  double last[2] = {0, 0};
  int curves = 0;
  for (std::string token; in >> token;) {
    if (token == "m" || token == "l") {
      last[0] = numbers[numbers.size() - 2], last[1] = numbers.back();
      numbers.clear();
    } else if (token == "c") {
      ASSERT_EQ(numbers.size(), 6u);
      for (int k = 0; k < 2; ++k) {
        const double fromStart = last[k] + 1.5 * (numbers[std::size_t(k)] - last[k]);
        const double fromEnd =
            numbers[std::size_t(4 + k)] + 1.5 * (numbers[std::size_t(2 + k)] - numbers[std::size_t(4 + k)]);
        EXPECT_NEAR(fromStart, fromEnd, 2.0) << "curve " << curves;
      }
      last[0] = numbers[4], last[1] = numbers[5];
      numbers.clear();
      ++curves;
    } else if (token == "f" || token == "Q") {
      break;
    } else if (token != "g") {
      numbers.push_back(std::stod(token));
    }
  }
  EXPECT_GT(curves, 20);
}

// A character beyond the Basic Multilingual Plane comes as a surrogate
// pair: it is drawn as the outline of its one glyph, placed by the
// advances of both code units, and the text around it as text.
TEST_F(ContentTextTest, CharactersBeyondTheBasicPlaneAreDrawnAsTheirOutline) {
  Open();
  Select(PxFont(u"DejaVu Sans", -100));
  device.TextOut(Wide(10, 100, u"AB\U0001F600C", {70, 70, 100, 0, 70}));
  const std::string content = Content();
  LogFont lf;
  lf.lfHeight = -1000;
  lf.lfFaceName = u"DejaVu Sans";
  const RealizedFont font(lf);
  const std::uint16_t glyph = font.Face().GlyphIndexOf(0x1F600);
  ASSERT_NE(glyph, 0) << "DejaVu Sans has U+1F600";
  const GlyphOutline outline = font.Outline(glyph);
  const std::size_t text = content.find("(AB  C)Tj");
  ASSERT_NE(text, std::string::npos) << content;
  const std::size_t fill = content.rfind(" f Q", text);
  const std::size_t cm = content.rfind(" cm ", fill);
  ASSERT_NE(fill, std::string::npos) << content;
  ASSERT_NE(cm, std::string::npos) << content;
  const std::string path = content.substr(cm, fill - cm + 2);
  // The glyph stands at the third character's place, 140 units on.
  double x = 0;
  std::istringstream(path.substr(path.find(" g ") + 3)) >> x;
  EXPECT_GE(x, 140) << path;
  EXPECT_LT(x, 240) << path;
  const auto count = [&](GlyphOutline::Op op) { return int(std::count(outline.ops.begin(), outline.ops.end(), op)); };
  EXPECT_EQ(CountToken(path, "m"), count(GlyphOutline::Op::Move)) << path;
  EXPECT_EQ(CountToken(path, "c"), count(GlyphOutline::Op::Quad) + count(GlyphOutline::Op::Cubic)) << path;
  EXPECT_GT(CountToken(path, "m"), 1) << path;
}

// A lone WingDings bullet is Arial's bullet (code 149), the round one at
// twice the size; the DC keeps its face.
TEST_F(ContentTextTest, LoneWingDingsBulletsBecomeArialBullets) {
  Open();
  TPxLogFont wing = PxFont(u"Wingdings", -20);
  wing.charSet = 2;
  Select(wing);
  struct Case {
    std::u16string text;
    const char* size;
  };
  // The font in force after each run: the first is the WingDings font.
  for (const Case& c : {Case{u"l", "/F2 40"}, Case{u"?", "/F2 20"}, Case{u"\x9F", "/F2 20"}}) {
    const std::size_t mark = Content().size();
    device.TextOut(Wide(10, 100, c.text, {20}));
    const std::string all = Content(), run = all.substr(mark);
    const std::size_t tf = all.rfind(" Tf ");
    const std::size_t name = all.rfind('/', tf);
    EXPECT_EQ(all.substr(name, tf - name), c.size) << run;
    EXPECT_NE(run.find("(\x95)"), std::string::npos) << run;
    EXPECT_EQ(device.DCStack().Top().faceName, "Wingdings");
    EXPECT_EQ(device.DCStack().Top().font.charSet, 2);
  }
  // Two characters stay WingDings text.
  const std::size_t mark = Content().size();
  device.TextOut(Wide(10, 100, u"ll", {20, 20}));
  EXPECT_EQ(Content().find("\x95", mark), std::string::npos) << Content().substr(mark);
}

// Simulated bold strokes its text; the text after it is filled again.
TEST_F(ContentTextTest, TextAfterSimulatedBoldIsFilledAgain) {
  device.Modes.Include(wpSimulateBoldFonts);
  Open();
  Select(PxFont(u"Arial", -20, 700));
  device.TextOut(Wide(10, 100, u"Bold", {12, 12, 12, 12}));
  Select(PxFont(u"Arial", -20));
  device.TextOut(Wide(10, 200, u"Plain", {12, 12, 12, 12, 12}));
  device.TextOut(Wide(10, 300, u"Plain", {12, 12, 12, 12, 12}));
  const std::string content = Content();
  const std::size_t bold = content.find(" 2 Tr "), plain = content.find("0 Tr ");
  ASSERT_NE(bold, std::string::npos) << content;
  ASSERT_NE(plain, std::string::npos) << content;
  EXPECT_LT(bold, plain);
  EXPECT_LT(plain, content.find("(Plain)"));
  EXPECT_EQ(CountToken(content, "Tr"), 2) << content;
}

// Invisible text of the metafile command: in the first font, tiny and
// white, inside a text object; the next text selects its font and colour
// again, and a bracket's path stays whole.
TEST_F(ContentTextTest, InvisibleTextReselectsTheFont) {
  Open();
  Select(PxFont(u"Arial", -20));
  device.TextOut(Wide(10, 100, u"Seen", {12, 12, 12, 12}));
  device.TextCommand({}, 513, "Found (not seen)");
  device.TextOut(Wide(10, 200, u"Seen", {12, 12, 12, 12}));
  const std::string content = Content();
  const std::size_t hidden = content.find("/F1 0.0001 Tf 1 g 0 0 Td (Found \\(not seen\\))Tj");
  ASSERT_NE(hidden, std::string::npos) << content;
  EXPECT_LT(content.rfind("BT", hidden), hidden);
  const std::size_t again = content.find("/F1 20 Tf", hidden);
  ASSERT_NE(again, std::string::npos) << content.substr(hidden);
  EXPECT_NE(content.find("0 g", again), std::string::npos) << content.substr(hidden);
  EXPECT_TRUE(PathsInOrder(content)) << content;

  const std::size_t mark = Content().size();
  device.BeginPath(3);
  device.Rectangle({0, 0, 50, 50});
  device.TextCommand({}, 513, "In a path");
  device.EndPath();
  device.StrokeFillPath(true, false);
  const std::string path = Content().substr(mark);
  EXPECT_TRUE(PathsInOrder(path)) << path;
  const std::size_t inPath = path.find("BT /F1 0.0001 Tf 1 g 0 0 Td (In a path)Tj\nET ");
  ASSERT_NE(inPath, std::string::npos) << path;
  EXPECT_LT(inPath, path.find(" re ")) << path;
}

// Converted old metafiles: each printing character takes the width the
// font gives it, so natural advances write no spacing; the record's own
// advances do.
TEST_F(ContentTextTest, OldMetafileTextTakesTheFontsWidths) {
  Open();
  Select(PxFont(u"Arial", -100));
  device.Modes.Include(wpInputIsWMFData);
  device.TextOut(Wide(10, 400, u"ABC", {1, 1, 1}));
  EXPECT_EQ(Content().find(" Tc "), std::string::npos) << Content();
  EXPECT_NE(Content().find("(ABC)Tj"), std::string::npos) << Content();
  device.Modes.Exclude(wpInputIsWMFData);
  device.TextOut(Wide(10, 200, u"ABC", {1, 1, 1}));
  EXPECT_NE(Content().find(" Tc "), std::string::npos) << Content();
}

}  // namespace
}  // namespace plenor
