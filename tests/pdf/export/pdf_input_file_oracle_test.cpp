// Documents that start from an input PDF file. Append: the input's pages
// come first (pdftotext per page), new objects are numbered above the
// input's, the table's lines are 20 bytes and qpdf finds no fault; inputs
// made by the writer itself, by cairo through qpdf, and one with an
// incremental update. Watermark: each new page draws an input page as a
// Form XObject (pdftoppm shows both), contents given as arrays and as
// ASCII85 and Flate streams are taken over whole. Inputs that cannot be
// read give message 6 and a document without them.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "../document_support.h"
#include "pdf/export/pdf_export.h"
#include "pdf/pdf_stream.h"
#include "support/oracle_run.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Tool(const std::vector<std::string>& args) {
  const auto out = test::RunCapture(args);
  EXPECT_TRUE(out.has_value()) << args[0] << " fails on " << args.back();
  return out.value_or("");
}

bool QpdfClean(const std::string& path) { return test::RunCapture({"qpdf", "--check", path}).has_value(); }
int PageCount(const std::string& path) { return std::atoi(Tool({"qpdf", "--show-npages", path}).c_str()); }
std::string PageText(const std::string& path, int page) {
  const std::string n = std::to_string(page);
  return Tool({"pdftotext", "-f", n, "-l", n, path, "-"});
}

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << c.r << "," << c.g << "," << c.b; }

// Pixels of one page rendered by pdftoppm at 72 dpi (one pixel a point).
class PageImage {
 public:
  PageImage(const std::string& pdf, int page, const test::TempHome& home) {
    const std::string out = home.file("render").string();
    const std::string n = std::to_string(page);
    Tool({"pdftoppm", "-r", "72", "-aa", "no", "-aaVector", "no", "-f", n, "-l", n, "-singlefile", pdf, out});
    std::ifstream in(out + ".ppm", std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> width_ >> height_ >> max;
    in.get();
    rgb_.resize(std::size_t(width_) * std::size_t(height_) * 3);
    in.read(reinterpret_cast<char*>(rgb_.data()), std::streamsize(rgb_.size()));
  }
  Rgb At(int x, int y) const {
    if (x >= width_ || y >= height_) return {-1, -1, -1};
    const std::size_t i = (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<std::uint8_t> rgb_;
};

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A page of a document drawn through the export component: a text and a
// filled box (pixels at 72 dpi).
struct PageSpec {
  std::string text;
  TColor colour;
  Rect box;
};

struct Made {
  std::vector<std::string> messages;
  int inputPages = 0;
};

Made MakeDocument(const std::string& path, const std::vector<PageSpec>& pages, TPxPDFInputfileMode mode = pwIgnoreInput,
                  const std::string& input = {}, TPxCompressStreamMethod compress = wpCompressFlate) {
  Made made;
  TPxPDFPrinter pdf;
  pdf.Device().FixIdentityForTests(test::kTestDocumentId, test::TestStartTime());
  pdf.Filename = path;
  pdf.InputfileMode = mode;
  pdf.InputFile = input;
  pdf.CompressStreamMethod = compress;
  pdf.OnError = [&](TPxCustomPDFExport&, int n, const std::string& text) {
    made.messages.push_back(std::to_string(n) + " " + text);
  };
  pdf.BeginDoc();
  made.inputPages = pdf.InputPages();
  for (const PageSpec& page : pages) {
    pdf.StartPage(612, 792, 72, 72, 0);
    TCanvas& c = pdf.Canvas();
    c.TextOut(72, 300, page.text);
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(page.colour);
    c.FillRect(page.box);
    pdf.EndPage();
  }
  pdf.EndDoc();
  return made;
}

std::smatch Find(const std::string& bytes, const std::string& pattern) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(bytes, m, std::regex(pattern))) << pattern;
  return m;
}

// The highest object number of a file with one table: its /Size - 1.
int HighestObject(const std::string& pdf) {
  std::string::const_iterator from = pdf.begin();
  int size = 0;
  for (std::smatch s; std::regex_search(from, pdf.end(), s, std::regex("/Size (\\d+)")); from = s[0].second)
    size = std::stoi(s[1]);
  return size - 1;
}

std::int64_t StartXRef(const std::string& pdf) {
  const std::size_t at = pdf.rfind("startxref");
  return std::stoll(pdf.substr(at + 10));
}

// Appending: the input's pages first, the new ones after; the new part's
// objects above the input's highest number; a clean table.
void CheckAppended(const std::string& input, const std::string& output, const std::vector<std::string>& texts) {
  EXPECT_TRUE(QpdfClean(output));
  ASSERT_EQ(PageCount(output), int(texts.size()));
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_NE(PageText(output, int(i) + 1).find(texts[i]), std::string::npos) << "page " << i + 1;
  const std::string in = ReadFile(input), out = ReadFile(output);
  const int highest = HighestObject(in);
  const std::int64_t copied = StartXRef(in);
  // The input's last section and trailer are not copied.
  EXPECT_EQ(out.compare(0, std::size_t(copied), in, 0, std::size_t(copied)), 0);
  const std::string added = out.substr(std::size_t(copied));
  int count = 0;
  const std::regex header("(\\d+) 0 obj");
  for (auto it = std::sregex_iterator(added.begin(), added.end(), header); it != std::sregex_iterator(); ++it, ++count)
    EXPECT_GT(std::stoi((*it)[1]), highest);
  EXPECT_GT(count, 0);
  test::CheckCrossReference(out);
}

class InputFileTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) { return home.file(name).string(); }
  test::TempHome home;
};

TEST_F(InputFileTest, AppendsToTheWritersOwnFile) {
  const std::string input = File("in.pdf"), output = File("out.pdf");
  MakeDocument(input, {{"Alpha", clRed, {50, 50, 150, 150}}, {"Beta", clLime, {50, 50, 150, 150}}});
  const Made made = MakeDocument(output, {{"Gamma", clBlue, {50, 50, 150, 150}}}, pwAppendToInput, input);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  EXPECT_EQ(made.inputPages, 2);
  CheckAppended(input, output, {"Alpha", "Beta", "Gamma"});
  EXPECT_EQ(PageImage(output, 2, home).At(100, 100), kGreen);
  EXPECT_EQ(PageImage(output, 3, home).At(100, 100), kBlue);
}

TEST_F(InputFileTest, AppendsToACairoFileRewrittenByQpdf) {
  const std::string source = File("source.pdf"), cairo = File("cairo.pdf"), input = File("in.pdf");
  const std::string output = File("out.pdf");
  MakeDocument(source, {{"Alpha", clRed, {50, 50, 150, 150}}, {"Beta", clLime, {50, 50, 150, 150}}});
  Tool({"pdftocairo", "-pdf", source, cairo});
  Tool({"qpdf", "--object-streams=disable", cairo, input});
  const Made made = MakeDocument(output, {{"Gamma", clBlue, {50, 50, 150, 150}}}, pwAppendToInput, input);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  CheckAppended(input, output, {"Alpha", "Beta", "Gamma"});
  EXPECT_EQ(PageImage(output, 1, home).At(100, 100), kRed);
}

TEST_F(InputFileTest, AppendsToAFileWithAnIncrementalUpdate) {
  const std::string base = File("base.pdf"), input = File("in.pdf"), output = File("out.pdf");
  MakeDocument(base, {{"Alpha", clRed, {50, 50, 150, 150}}, {"Beta", clLime, {50, 50, 150, 150}}}, pwIgnoreInput, {},
               wpCompressNone);
  std::string bytes = ReadFile(base);
  // The update replaces the first page's content stream by a blue box
  // (two subsections and a /Prev to the first table).
  const int content = std::stoi(Find(Tool({"qpdf", "--show-pages", base}), "content:\\s+(\\d+) 0 R")[1]);
  const std::string root = Find(bytes, "/Root (\\d+) 0 R")[1];
  const int size = HighestObject(bytes) + 1;
  const std::int64_t prev = StartXRef(bytes);
  const std::string data = "0 0 1 rg 50 642 100 100 re f";
  const std::size_t object = bytes.size();
  bytes += std::to_string(content) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream\nendobj\n";
  const std::size_t xref = bytes.size();
  char entry[21];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", object);
  bytes += "xref\n0 1\n0000000000 65535 f\r\n" + std::to_string(content) + " 1\n" + entry;
  bytes += "trailer\n<< /Size " + std::to_string(size) + " /Root " + root + " 0 R /Prev " + std::to_string(prev) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  WriteFile(input, bytes);
  ASSERT_TRUE(QpdfClean(input));

  const Made made = MakeDocument(output, {{"Gamma", clBlue, {50, 50, 150, 150}}}, pwAppendToInput, input);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  // The updated object keeps its newer offset: the first page is blue.
  EXPECT_TRUE(QpdfClean(output));
  ASSERT_EQ(PageCount(output), 3);
  EXPECT_EQ(PageImage(output, 1, home).At(100, 100), kBlue);
  EXPECT_EQ(PageText(output, 1).find("Alpha"), std::string::npos);
  EXPECT_NE(PageText(output, 2).find("Beta"), std::string::npos);
  EXPECT_NE(PageText(output, 3).find("Gamma"), std::string::npos);
  test::CheckCrossReference(ReadFile(output));
}

TEST_F(InputFileTest, InputPagesLieUnderTheNewPages) {
  const std::string input = File("in.pdf"), output = File("out.pdf");
  MakeDocument(input, {{"Under1", clRed, {50, 50, 150, 150}}, {"Under2", clLime, {300, 50, 400, 150}}});
  const Made made = MakeDocument(output,
                                 {{"Over1", clBlue, {50, 400, 150, 500}},
                                  {"Over2", clBlue, {50, 400, 150, 500}},
                                  {"Over3", clBlue, {50, 400, 150, 500}}},
                                 wpUseInputAsWatermark, input, wpCompressNone);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  EXPECT_TRUE(QpdfClean(output));
  ASSERT_EQ(PageCount(output), 3);
  // Page n draws input page n, later pages the last input page.
  const char* under[] = {"Under1", "Under2", "Under2"};
  for (int page = 1; page <= 3; ++page) {
    const std::string text = PageText(output, page);
    EXPECT_NE(text.find(under[page - 1]), std::string::npos) << page;
    EXPECT_NE(text.find("Over" + std::to_string(page)), std::string::npos) << page;
  }
  const std::string out = ReadFile(output);
  EXPECT_NE(out.find("/inpage1 Do Q"), std::string::npos);
  EXPECT_NE(out.find("/inpage2 Do Q"), std::string::npos);
  const PageImage first(output, 1, home), third(output, 3, home);
  EXPECT_EQ(first.At(100, 100), kRed);
  EXPECT_EQ(first.At(100, 450), kBlue);
  EXPECT_EQ(third.At(350, 100), kGreen);
  EXPECT_EQ(third.At(100, 100), kWhite);
  EXPECT_EQ(third.At(100, 450), kBlue);
}

// A PDF file of object bodies (object n is bodies[n - 1]) with one table.
std::string BuildPdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = {}) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f\r\n";
  for (std::size_t o : offsets) {
    char line[21];
    std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
            uLong(data.size()), 9);
  out.resize(size);
  return out;
}

// Three pages: contents as an array of streams (one of them ASCII85 and
// Flate), as an indirect array (one stream that compresses far better
// than 4:1), and as one ASCII85 and Flate stream. Page 1 is blue at the
// top left, page 2 red at the top right, page 3 green at the top left.
std::string ContentsInput() {
  std::string noOps;
  for (int i = 0; i < 20000; ++i) noOps += "q Q\n";
  const std::string hello = "BT /F1 24 Tf 72 500 Td (Hello) Tj ET";
  return BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 13 0 R] /Count 3 /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents [6 0 R 7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Resources 8 0 R /Contents 9 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("", "0 0 1 rg 50 642 100 100 re f"),
      Stream("/Filter [/ASCII85Decode /FlateDecode]", ASCII85Bytes(Deflate(hello))),
      "<< /Font << /F1 5 0 R >> >>",
      "[10 0 R 11 0 R]",
      Stream("/Filter /FlateDecode", Deflate(noOps + "1 0 0 rg 400 642 100 100 re f")),
      Stream("", "BT /F1 24 Tf 72 500 Td (World) Tj ET"),
      Stream("/Filter [/ASCII85Decode /FlateDecode]", ASCII85Bytes(Deflate(hello + " 0 1 0 rg 50 642 100 100 re f"))),
      "<< /Type /Page /Parent 2 0 R /Resources 8 0 R /Contents 12 0 R >>",
  });
}

TEST_F(InputFileTest, InputPagesBecomeFormObjectsWithTheirWholeContents) {
  const std::string input = File("in.pdf"), output = File("out.pdf");
  WriteFile(input, ContentsInput());
  ASSERT_TRUE(QpdfClean(input));
  test::TestDevice device;
  device.InputfileMode = wpConvertInputToWatermark;
  device.InputFile = input;
  device.Filename = output;
  device.StartDoc(612, 792, 0, 72);
  EXPECT_EQ(device.InputPages(), 3);
  // The page's metafile command 506 names the form object to draw.
  for (int page = 1; page <= 3; ++page) {
    device.StartPage(612, 792, 72, 72, 0);
    device.TextCommand({0, 0, 0, 0}, 506, "inpage" + std::to_string(page));
    device.EndPage();
  }
  device.EndDoc();
  EXPECT_TRUE(device.messages.empty()) << device.messages.front();
  EXPECT_TRUE(QpdfClean(output));
  ASSERT_EQ(PageCount(output), 3);
  EXPECT_NE(PageText(output, 1).find("Hello"), std::string::npos);
  EXPECT_NE(PageText(output, 2).find("World"), std::string::npos);
  EXPECT_NE(PageText(output, 3).find("Hello"), std::string::npos);
  EXPECT_EQ(PageImage(output, 1, home).At(100, 100), kBlue);
  EXPECT_EQ(PageImage(output, 2, home).At(450, 100), kRed);
  EXPECT_EQ(PageImage(output, 3, home).At(100, 100), kGreen);
  // The contents moved into the forms: decoded and compressed again; the
  // input's page and stream objects are left empty.
  const std::string out = ReadFile(output);
  EXPECT_EQ(out.find("ASCII85Decode"), std::string::npos);
  for (int object : {3, 4, 6, 7, 10, 11, 12, 13})
    EXPECT_NE(out.find(std::to_string(object) + " 0 obj << >> endobj\n"), std::string::npos) << object;
  test::CheckCrossReference(out);
}

TEST_F(InputFileTest, AppendedPagesKeepWhatTheyInherited) {
  // The size and the resources stand in the page-tree node only.
  const std::string input = File("in.pdf"), output = File("out.pdf");
  WriteFile(input, BuildPdf({
                       "<< /Type /Catalog /Pages 2 0 R >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 400] /Resources << /Font << "
                       "/F1 4 0 R >> >> >>",
                       "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                       Stream("", "BT /F1 24 Tf 20 200 Td (Hello) Tj ET"),
                   }));
  const Made made = MakeDocument(output, {{"Gamma", clBlue, {50, 50, 150, 150}}}, pwAppendToInput, input);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  EXPECT_TRUE(QpdfClean(output));
  const std::string info = Tool({"pdfinfo", "-f", "1", "-l", "2", output});
  EXPECT_NE(info.find("Page    1 size:  300 x 400 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  612 x 792 pts"), std::string::npos) << info;
  EXPECT_NE(PageText(output, 1).find("Hello"), std::string::npos);
  test::CheckCrossReference(ReadFile(output));
}

TEST_F(InputFileTest, FreeNumbersOfTheInputStayFree) {
  // Object 4 (a font no page uses) is listed free.
  const std::string input = File("in.pdf"), output = File("out.pdf");
  std::string bytes = BuildPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      Stream("", "0 0 1 rg 50 642 100 100 re f"),
  });
  const std::size_t table = bytes.rfind("xref\n0 6\n") + 9;
  bytes.replace(table + 4 * 20, 20, "0000000000 00001 f\r\n");
  WriteFile(input, bytes);
  const Made made = MakeDocument(output, {{"Gamma", clLime, {50, 50, 150, 150}}}, pwAppendToInput, input);
  EXPECT_TRUE(made.messages.empty()) << made.messages.front();
  EXPECT_TRUE(QpdfClean(output));
  EXPECT_EQ(PageImage(output, 1, home).At(100, 100), kBlue);
  EXPECT_EQ(PageImage(output, 2, home).At(100, 100), kGreen);
  const std::string out = ReadFile(output);
  const std::size_t xref = std::size_t(StartXRef(out));
  const std::size_t lines = out.find("\r\n", xref + 6) + 2;
  EXPECT_EQ(out.substr(lines + 4 * 20, 20), "0000000000 65535 f\r\n");
  EXPECT_EQ(out.substr(lines + 3 * 20 + 10, 10), " 00000 n\r\n");
}

struct FailureCase {
  const char* name;
  TPxPDFInputfileMode mode;
  std::string bytes;  // empty: made by the case's tool from the writer's file
  const char* expected;
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A page with a blue box, its tree's kids and its stream's dictionary
// as given.
std::string SimpleInput(const std::string& kids = "3 0 R", const std::string& streamDict = "/Length 28") {
  return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [" + kids + "] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                   "<< " + streamDict + " >>\nstream\n0 0 1 rg 50 642 100 100 re f\nendstream"});
}

std::vector<FailureCase> FailureCases() {
  const std::string good = ContentsInput();
  const std::string simple = SimpleInput();
  std::string deep = "<< /Type /Catalog /Pages 2 0 R >>";
  std::vector<std::string> chain = {deep};
  for (int i = 2; i < 72; ++i) chain.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] >>");
  chain.push_back("<< /Type /Page >>");
  const std::string loopStart = std::to_string(StartXRef(simple));
  return {
      {"NoEof", pwAppendToInput, Replace(simple, "%%EOF", "%%EON"), "Invalid File"},
      {"NoXref", pwAppendToInput, Replace(simple, "startxref\n" + loopStart, "startxref\n9"), "xref not found"},
      {"NoTrailer", pwAppendToInput, Replace(simple, "trailer", "trailor"), "trailer not found"},
      {"MissingPages", pwAppendToInput, Replace(simple, "/Pages 2 0 R", "/Pagez 2 0 R"), "Cannot find TAG /Pages"},
      {"MissingLength", wpConvertInputToWatermark, SimpleInput("3 0 R", ""), "Cannot find TAG /Length"},
      {"BadASCII85", wpConvertInputToWatermark,
       BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", Stream("/Filter /ASCII85Decode", "9jqo{BlbD~>")}),
       "Encoding Error"},
      {"PrevLoop", pwAppendToInput, Replace(simple, "/Root 1 0 R", "/Root 1 0 R /Prev " + loopStart),
       "returns to a section already read"},
      {"KidTwice", pwAppendToInput, SimpleInput("3 0 R 3 0 R"), "met twice"},
      {"DeepTree", pwAppendToInput, BuildPdf(chain), "deeper than 64 levels"},
      {"LengthPastEnd", wpUseInputAsWatermark, SimpleInput("3 0 R", "/Length 99999"), "bad /Length"},
      {"ObjectElsewhere", wpConvertInputToWatermark, Replace(good, "3 0 obj", "33 0 obj"), "not found at its offset"},
      {"XRefStream", pwAppendToInput, {}, "xref not found"},
      {"Encrypted", pwAppendToInput, {}, "encrypted input files are not read"},
  };
}

TEST_F(InputFileTest, AnUnreadableInputIsReportedAndIgnored) {
  const std::string own = File("own.pdf");
  MakeDocument(own, {{"Alpha", clRed, {50, 50, 150, 150}}});
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    const std::string input = File(std::string(c.name) + ".pdf"), output = File(std::string(c.name) + "-out.pdf");
    if (std::string(c.name) == "XRefStream")
      Tool({"qpdf", "--object-streams=generate", own, input});
    else if (std::string(c.name) == "Encrypted")
      Tool({"qpdf", "--encrypt", "user", "owner", "256", "--", own, input});
    else
      WriteFile(input, c.bytes);
    const Made made = MakeDocument(output, {{"Gamma", clBlue, {50, 50, 150, 150}}}, c.mode, input);
    ASSERT_EQ(made.messages.size(), 1u);
    EXPECT_EQ(made.messages[0].rfind("6 Problem in importfile " + input + ": ", 0), 0u) << made.messages[0];
    EXPECT_NE(made.messages[0].find(c.expected), std::string::npos) << made.messages[0];
    EXPECT_EQ(made.inputPages, 0);
    // The document is written without the input.
    EXPECT_TRUE(QpdfClean(output));
    EXPECT_EQ(PageCount(output), 1);
    EXPECT_NE(PageText(output, 1).find("Gamma"), std::string::npos);
    const std::string out = ReadFile(output);
    EXPECT_EQ(out.rfind("%PDF-1.", 0), 0u);
    test::CheckCrossReference(out);
  }
}

TEST_F(InputFileTest, AMissingInputFileSwitchesTheInputOff) {
  test::TestDevice device;
  device.InputfileMode = pwAppendToInput;
  device.InputFile = File("missing.pdf");
  device.StartDoc(612, 792, 0, 72);
  EXPECT_EQ(device.InputfileMode, pwIgnoreInput);
  device.StartPage(612, 792, 72, 72, 0);
  device.EndPage();
  const std::string out = device.Finish();
  EXPECT_TRUE(device.messages.empty());
  EXPECT_EQ(out.rfind("%PDF-1.2", 0), 0u);
}

TEST_F(InputFileTest, AnEncryptedDocumentDoesNotTakeAnInput) {
  const std::string input = File("in.pdf"), output = File("out.pdf");
  MakeDocument(input, {{"Alpha", clRed, {50, 50, 150, 150}}});
  test::TestDevice device;
  device.InputfileMode = pwAppendToInput;
  device.InputFile = input;
  device.Encryption = {wpEncryptFile};
  device.UserPassword = "user";
  device.Filename = output;
  device.StartDoc(612, 792, 0, 72);
  device.StartPage(612, 792, 72, 72, 0);
  device.EndPage();
  device.EndDoc();
  ASSERT_EQ(device.messages.size(), 1u);
  EXPECT_NE(device.messages[0].find("an encrypted document cannot start from an input file"), std::string::npos);
  EXPECT_TRUE(test::RunCapture({"qpdf", "--check", "--password=user", output}).has_value());
  EXPECT_EQ(Tool({"qpdf", "--password=user", "--show-npages", output}), "1\n");
}

TEST_F(InputFileTest, AReadModeReadsTheInputAndWritesNothing) {
  const std::string input = File("in.pdf"), output = File("out.pdf");
  MakeDocument(input, {{"Alpha", clRed, {50, 50, 150, 150}}});
  for (const std::string& file : {input, File("missing.pdf")}) {
    TPxPDFPrinter pdf;
    pdf.Filename = output;
    pdf.PDFReadMode = wpRetrieveASCII;
    pdf.InputfileMode = pwAppendToInput;
    pdf.InputFile = file;
    std::vector<std::string> messages;
    pdf.OnError = [&](TPxCustomPDFExport&, int n, const std::string& text) {
      messages.push_back(std::to_string(n) + " " + text);
    };
    pdf.BeginDoc();
    EXPECT_EQ(pdf.InputPages(), file == input ? 1 : 0);
    pdf.StartPage(612, 792, 72, 72, 0);
    pdf.EndPage();
    pdf.EndDoc();
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_EQ(pdf.OutputStream().Size(), 0);
  }
}

}  // namespace
}  // namespace plenor
