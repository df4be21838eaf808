// The printer back end printing to the built-in "PDF File" printer, checked
// with poppler (pdftotext -bbox, pdftoppm, pdfimages) and qpdf --check.

#include "platform/gdi_printer/printer_device.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/gdi_error.h"
#include "support/temp_home.h"

namespace plenor {
namespace {

namespace fs = std::filesystem;

// Runs a command; answers its standard output and exit status.
std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = WEXITSTATUS(rc);
  return out;
}

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

struct Word {
  double xMin = -1, yMin = -1, xMax = -1, yMax = -1;
};

// The box of a word in pdftotext's bounding-box output (points, y down).
Word FindWord(const fs::path& pdf, const std::string& word) {
  const std::string html = RunTool("pdftotext -bbox " + Quoted(pdf) + " -");
  std::istringstream in(html);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find(">" + word + "</word>") == std::string::npos) continue;
    Word w;
    std::sscanf(line.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.xMin, &w.yMin, &w.xMax,
                &w.yMax);
    return w;
  }
  return {};
}

// Page pixels at 96 dpi mapped onto the printer, as forms print.
void MapPagePixels(DeviceContext& dc) {
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(96, 96);
  dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
}

LogFont Arial(int height) {
  LogFont font;
  font.lfHeight = height;
  font.lfFaceName = u"Arial";
  return font;
}

class PdfFilePrinter : public test::TempHomeTest {
 protected:
  void TearDown() override { SetPrintWarningHandler(nullptr); }
  fs::path Output() const { return home.path() / "Output"; }
  void ExpectValidPdf(const fs::path& pdf) {
    int status = -1;
    const std::string report = RunTool("qpdf --check " + Quoted(pdf) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << report;
  }
  int Pages(const fs::path& pdf) { return std::atoi(RunTool("qpdf --show-npages " + Quoted(pdf)).c_str()); }
  // Page 1 rendered at 96 dpi.
  QImage Render(const fs::path& pdf) {
    const fs::path stem = home.path() / "render";
    RunTool("pdftoppm -r 96 -singlefile -png " + Quoted(pdf) + " " + Quoted(stem));
    return QImage(QString::fromStdString(stem.string() + ".png"));
  }
};

TEST_F(PdfFilePrinter, ReportsCapabilitiesAsThePlatformDoes) {
  struct Case {
    PrinterSetup setup;
    int horzRes, vertRes, horzSize;
  };
  const Case cases[] = {
      {PrinterSetup{}, 4961, 7016, 210},
      {PrinterSetup{kPdfFilePrinter, 300, 2159, 2794, true, 1, "", {}, ""}, 3300, 2550, 279},
  };
  for (const Case& c : cases) {
    PrinterDevice dc(c.setup);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), c.setup.dpi);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), c.setup.dpi);
    EXPECT_NEAR(dc.GetDeviceCaps(HORZRES), c.horzRes, 1);
    EXPECT_NEAR(dc.GetDeviceCaps(VERTRES), c.vertRes, 1);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALWIDTH), dc.GetDeviceCaps(HORZRES));
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETX), 0);
    EXPECT_EQ(dc.GetDeviceCaps(PHYSICALOFFSETY), 0);
    EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), c.horzSize);
    EXPECT_EQ(dc.GetDeviceCaps(TECHNOLOGY), DT_RASPRINTER);
  }
  EXPECT_THROW(PrinterDevice(PrinterSetup{kPdfFilePrinter, 0, 2100, 2970, false, 1, "", {}, ""}), EGdiError);
  EXPECT_THROW(PrinterDevice(PrinterSetup{kPdfFilePrinter, 600, 0, 0, false, 1, "", {}, ""}), EGdiError);
}

TEST_F(PdfFilePrinter, TextAtOneInchPrintsOneInchFromThePageCorner) {
  PrinterDevice dc;
  ASSERT_TRUE(dc.BeginDoc("Invoice 42/7"));
  EXPECT_FALSE(dc.BeginDoc("again"));
  ASSERT_TRUE(dc.StartPage());
  MapPagePixels(dc);
  dc.SelectFont(Arial(-16));
  dc.SetBkMode(TRANSPARENT);
  dc.TextOutW(96, 96, u"Hello");
  dc.SetTextAlign(TA_BASELINE);
  dc.TextOutW(192, 480, u"Baseline");
  ASSERT_TRUE(dc.EndPage());
  ASSERT_TRUE(dc.EndDoc());

  // The job title cannot name a folder.
  const fs::path pdf = Output() / "Invoice 42_7.pdf";
  ASSERT_EQ(fs::path(dc.OutputFile()), pdf);
  ASSERT_TRUE(fs::exists(pdf));
  ExpectValidPdf(pdf);
  const Word hello = FindWord(pdf, "Hello");
  EXPECT_NEAR(hello.xMin, 72, 0.5);
  EXPECT_NEAR(hello.yMin, 72, 0.5);
  // 12-point text: the box is about as tall as the font.
  EXPECT_NEAR(hello.yMax - hello.yMin, 12 * 1.15, 1.5);
  const Word baseline = FindWord(pdf, "Baseline");
  EXPECT_NEAR(baseline.xMin, 144, 0.5);
  EXPECT_LT(baseline.yMin, 360);
  EXPECT_GT(baseline.yMax, 360);
}

TEST_F(PdfFilePrinter, PagesJobsAndFileNames) {
  for (int job = 0; job < 2; ++job) {
    PrinterDevice dc;
    ASSERT_TRUE(dc.BeginDoc("../../Report"));
    for (int page = 0; page < 3; ++page) {
      ASSERT_TRUE(dc.StartPage());
      EXPECT_FALSE(dc.StartPage());
      dc.SelectFont(Arial(-100));
      dc.TextOutW(600, 600, u"Page" + std::u16string(1, char16_t(u'1' + page)));
      dc.EndPage();
    }
    EXPECT_EQ(dc.PageNumber(), 3);
    ASSERT_TRUE(dc.EndDoc());
    EXPECT_FALSE(dc.EndDoc());
  }
  const fs::path first = Output() / "Report.pdf", second = Output() / "Report (2).pdf";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_EQ(Pages(first), 3);
  ExpectValidPdf(second);
  EXPECT_EQ(RunTool("pdftotext -f 3 -l 3 " + Quoted(second) + " -").substr(0, 5), "Page3");
}

TEST_F(PdfFilePrinter, AQueueThatDoesNotExistCannotStartAJob) {
  PrinterSetup setup;
  setup.printer = "No Such Queue 4711";
  PrinterDevice dc(setup);
  EXPECT_FALSE(dc.BeginDoc("Lost"));
  EXPECT_FALSE(dc.StartPage());
  EXPECT_TRUE(dc.Rectangle(0, 0, 10, 10));  // draws nothing, harmlessly
  EXPECT_FALSE(dc.EndDoc());
}

TEST_F(PdfFilePrinter, AbortLeavesNoFile) {
  std::string file;
  {
    PrinterDevice dc;
    dc.BeginDoc("Dropped");
    dc.StartPage();
    dc.Rectangle(0, 0, 100, 100);
    dc.Abort();
    file = dc.OutputFile();
    EXPECT_FALSE(dc.Printing());
  }
  EXPECT_FALSE(fs::exists(file));
  {
    PrinterDevice dc;  // an unfinished job is dropped with the device
    dc.BeginDoc("Unfinished");
    dc.StartPage();
    file = dc.OutputFile();
  }
  EXPECT_FALSE(fs::exists(file));
  {
    PrinterDevice dc;  // a job without pages prints nothing
    dc.BeginDoc("Empty");
    EXPECT_TRUE(dc.EndDoc());
  }
  EXPECT_TRUE(fs::is_empty(Output())) << "nothing at all is left, not even a temporary file";
}

// A crash in the middle of a job must not leave a partial PDF under the
// job's name: the pages go to a temporary file beside it, which takes the
// name only when the job ends.
TEST_F(PdfFilePrinter, TheFileGetsItsNameOnlyWhenTheJobEnds) {
  PrinterDevice dc;
  ASSERT_TRUE(dc.BeginDoc("Growing"));
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(dc.StartPage());
    dc.SelectFont(Arial(-100));
    dc.TextOutW(600, 600, u"Page");
    ASSERT_TRUE(dc.EndPage());
  }
  const fs::path pdf = dc.OutputFile();
  EXPECT_EQ(pdf, Output() / "Growing.pdf");
  EXPECT_FALSE(fs::exists(pdf)) << "a partial PDF under the final name";
  std::vector<fs::path> entries(fs::directory_iterator(Output()), {});
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].filename().string().rfind(".Growing.pdf.", 0), 0u) << entries[0];

  ASSERT_TRUE(dc.EndDoc());
  ASSERT_TRUE(fs::exists(pdf));
  ExpectValidPdf(pdf);
  EXPECT_EQ(Pages(pdf), 2);
  EXPECT_EQ(std::distance(fs::directory_iterator(Output()), {}), 1) << "the temporary file is gone";
}

// A picture, top half red and bottom half blue, 2000 rows high so that it
// goes in several bands.
Dib TallPicture() {
  Dib dib;
  dib.info.header.biWidth = 1000;
  dib.info.header.biHeight = 2000;
  dib.info.header.biBitCount = 24;
  const std::size_t stride = DibStride(1000, 24);
  dib.bits.assign(stride * 2000, 0);
  for (int row = 0; row < 2000; ++row) {
    const bool top = row >= 1000;  // bottom-up rows
    for (int x = 0; x < 1000; ++x) {
      std::uint8_t* p = dib.bits.data() + stride * std::size_t(row) + std::size_t(x) * 3;
      p[0] = top ? 0 : 255;  // blue
      p[2] = top ? 255 : 0;  // red
    }
  }
  return dib;
}

TEST_F(PdfFilePrinter, PicturesPrintInBandsWhereTheyBelong) {
  PrinterDevice dc;
  dc.BeginDoc("Picture");
  dc.StartPage();
  MapPagePixels(dc);
  const Dib dib = TallPicture();
  // Clipped on the right: the last 48 page pixels are left out.
  ASSERT_TRUE(PrintDibInBands(dc, {96, 96, 288, 288}, dib, {96, 96, 240, 288}));
  EXPECT_FALSE(dc.ClipRegion().has_value());
  dc.EndPage();
  ASSERT_TRUE(dc.EndDoc());
  const fs::path pdf = dc.OutputFile();
  ExpectValidPdf(pdf);
  const std::string images = RunTool("pdfimages -list " + Quoted(pdf));
  EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 2 + 2) << images;  // header lines, two bands
  const QImage page = Render(pdf);
  ASSERT_FALSE(page.isNull());
  // The renderer smooths scaled pictures: colours within a few steps.
  EXPECT_TRUE(Near(page.pixelColor(150, 120), QColor(255, 0, 0))) << page.pixelColor(150, 120).name().toStdString();
  EXPECT_TRUE(Near(page.pixelColor(150, 260), QColor(0, 0, 255))) << page.pixelColor(150, 260).name().toStdString();
  EXPECT_EQ(page.pixelColor(150, 300), QColor(255, 255, 255));
  EXPECT_EQ(page.pixelColor(260, 150), QColor(255, 255, 255));  // clipped
  EXPECT_EQ(page.pixelColor(90, 150), QColor(255, 255, 255));
}

TEST_F(PdfFilePrinter, APictureThatCannotBePrintedIsReported) {
  std::vector<std::string> warnings;
  SetPrintWarningHandler([&](const std::string& m) { warnings.push_back(m); });
  PrinterDevice dc;
  dc.BeginDoc("Broken");
  dc.StartPage();
  Dib broken = TallPicture();
  broken.bits.resize(100);
  EXPECT_FALSE(PrintDibInBands(dc, {0, 0, 100, 100}, broken, {0, 0, 100, 100}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("picture could not be printed"), std::string::npos) << warnings[0];
  EXPECT_FALSE(PrintDibInBands(dc, {0, 0, 100, 100}, Dib{}, {0, 0, 100, 100}));
  EXPECT_EQ(warnings.size(), 2u);
  dc.EndPage();
  // Outside a page nothing can be printed: said, not silently dropped.
  const Dib dib = TallPicture();
  PrintDibInBands(dc, {0, 0, 100, 100}, dib, {0, 0, 100, 100});
  EXPECT_GE(warnings.size(), 3u);
  dc.EndDoc();
}

TEST_F(PdfFilePrinter, RecordedPagesPrintThroughThePlayer) {
  EmfRecorder rec(Rect{0, 0, 21000, 29700});
  MapPagePixels(rec);
  rec.SelectFont(Arial(-16));
  rec.SetBkMode(TRANSPARENT);
  rec.TextOutW(96, 96, u"Recorded");
  rec.SelectBrush(LogBrush{BS_SOLID, RGB(0, 128, 0), 0});
  rec.Rectangle(96, 192, 192, 288);
  const auto emf = rec.Finish();

  PrinterDevice dc;
  dc.BeginDoc("Recorded");
  dc.StartPage();
  const EmfPlayResult result =
      PlayEnhMetaFile(dc, emf, {0, 0, dc.GetDeviceCaps(PHYSICALWIDTH), dc.GetDeviceCaps(PHYSICALHEIGHT)});
  EXPECT_TRUE(result.complete);
  dc.EndPage();
  dc.EndDoc();
  const fs::path pdf = dc.OutputFile();
  ExpectValidPdf(pdf);
  const Word word = FindWord(pdf, "Recorded");
  EXPECT_NEAR(word.xMin, 72, 0.5);
  EXPECT_NEAR(word.yMin, 72, 0.5);
  const QImage page = Render(pdf);
  EXPECT_TRUE(Near(page.pixelColor(144, 240), QColor(0, 128, 0)));
  EXPECT_EQ(page.pixelColor(144, 180), QColor(255, 255, 255));
}

}  // namespace
}  // namespace plenor
