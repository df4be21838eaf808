// The printer back end printing to the built-in "PDF File" printer, with a
// maker of the tests' own: every page's metafile is played on the raster
// back end at 96 dpi and written as a picture into a PDF of Qt's writer.
// The files are checked with qpdf and poppler, the pages' pictures and
// metafiles directly.

#include "platform/gdi_printer/printer_device.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/gdi_error.h"
#include "platform/gdi/raster_device.h"
#include "platform/gdi_core/emf_format.h"
#include "platform/rtl/streams.h"
#include "support/qt_app_test.h"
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

// What the maker was handed, job by job.
struct MadePage {
  std::vector<std::uint8_t> metafile;
  PdfPageFormat format;
  QImage picture;  // 96 dpi, the whole paper
};
struct MadeJob {
  std::string title;
  std::vector<MadePage> pages;
  bool ended = false;
};

class PictureMaker : public PdfDocumentMaker {
 public:
  PictureMaker(std::vector<MadeJob>& jobs, int failingPage) : jobs_(jobs), failingPage_(failingPage) {}
  void Begin(const std::string& fileName, std::string_view title) override {
    file_.emplace(fileName);
    buffer_.open(QIODevice::WriteOnly);
    writer_ = std::make_unique<QPdfWriter>(&buffer_);
    writer_->setResolution(96);
    jobs_.push_back({std::string(title), {}, false});
  }
  void AddPage(std::span<const std::uint8_t> metafile, const PdfPageFormat& page) override {
    MadeJob& job = jobs_.back();
    if (int(job.pages.size()) + 1 == failingPage_) throw Exception("the test's maker refuses this page");
    const int w = int(std::lround(page.widthPt * 96 / 72.0)), h = int(std::lround(page.heightPt * 96 / 72.0));
    RasterDevice dc(w, h);
    const double k = 96.0 / page.dpi;
    const int x = int(std::lround(page.offsetX * k)), y = int(std::lround(page.offsetY * k));
    PlayEnhMetaFile(dc, metafile, {x, y, x + w, y + h});
    job.pages.push_back({std::vector<std::uint8_t>(metafile.begin(), metafile.end()), page, dc.Image().copy()});
    writer_->setPageSize(QPageSize(QSizeF(page.widthPt, page.heightPt), QPageSize::Point));
    writer_->setPageMargins(QMarginsF(0, 0, 0, 0));
    if (!painter_.isActive()) {
      painter_.begin(writer_.get());
    } else {
      writer_->newPage();
    }
    painter_.drawImage(QRect(0, 0, w, h), job.pages.back().picture);
  }
  void End() override {
    painter_.end();
    file_->Write(buffer_.data().constData(), buffer_.data().size());
    file_->Commit();
    jobs_.back().ended = true;
  }

 private:
  std::vector<MadeJob>& jobs_;
  int failingPage_;
  std::optional<TAtomicFileStream> file_;
  QBuffer buffer_;
  std::unique_ptr<QPdfWriter> writer_;
  QPainter painter_;
};

// The box of the dark pixels of a picture within an area (empty: none).
QRect Ink(const QImage& picture, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(picture.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  return box;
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

class PdfFilePrinter : public test::QtAppTest<QGuiApplication, test::TempHomeTest> {
 protected:
  void SetUp() override {
    SetPdfMakerFactory([this] { return std::make_unique<PictureMaker>(jobs, failingPage); });
  }
  void TearDown() override {
    SetPrintWarningHandler(nullptr);
    SetPdfMakerFactory(nullptr);
  }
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

  std::vector<MadeJob> jobs;
  int failingPage = 0;  // the page the maker refuses (0: none)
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
  // The maker got the title and an A4 page at the printer's resolution.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, "Invoice 42/7");
  ASSERT_EQ(jobs[0].pages.size(), 1u);
  const PdfPageFormat& format = jobs[0].pages[0].format;
  EXPECT_EQ(format.widthPt, 595);
  EXPECT_EQ(format.heightPt, 842);
  EXPECT_EQ(format.dpi, 600);
  EXPECT_EQ(format.offsetX, 0);
  EXPECT_EQ(format.offsetY, 0);
  // 12-point text whose cell starts an inch from the corner: its letters
  // start just right of and below that point.
  const QImage& page = jobs[0].pages[0].picture;
  const QRect hello = Ink(page, {80, 80, 120, 40});
  ASSERT_FALSE(hello.isEmpty());
  EXPECT_NEAR(hello.left(), 97, 2);
  EXPECT_NEAR(hello.top(), 99, 3);
  EXPECT_NEAR(hello.height(), 12, 2);  // cap height of 16 pixels Arial, about
  // The baseline of "Baseline" (no descenders) is at 480.
  const QRect baseline = Ink(page, {180, 440, 200, 60});
  ASSERT_FALSE(baseline.isEmpty());
  EXPECT_NEAR(baseline.left(), 193, 2);
  EXPECT_NEAR(baseline.bottom(), 479, 1);
  // The file is the maker's page.
  const QImage rendered = Render(pdf);
  ASSERT_FALSE(rendered.isNull());
  EXPECT_NEAR(Ink(rendered, {80, 80, 120, 40}).left(), hello.left(), 1);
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
  // Each page has its own text, an inch from the corner, and nothing else.
  ASSERT_EQ(jobs.size(), 2u);
  ASSERT_EQ(jobs[1].pages.size(), 3u);
  for (const MadePage& page : jobs[1].pages) {
    const QRect ink = Ink(page.picture, {0, 0, page.picture.width(), page.picture.height()});
    EXPECT_NEAR(ink.left(), 97, 2);
    EXPECT_LT(ink.bottom(), 96 + 20);
  }
  EXPECT_NE(jobs[1].pages[0].picture, jobs[1].pages[2].picture) << "\"Page1\" and \"Page3\"";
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
  // The page's metafile holds the picture in bands.
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].pages.size(), 1u);
  const std::vector<std::uint8_t>& emf = jobs[0].pages[0].metafile;
  int bands = 0;
  for (std::size_t at = 0; at + 8 <= emf.size();) {
    const std::uint32_t type = emf[at] | emf[at + 1] << 8 | emf[at + 2] << 16 | std::uint32_t(emf[at + 3]) << 24;
    const std::uint32_t size = emf[at + 4] | emf[at + 5] << 8 | emf[at + 6] << 16 | std::uint32_t(emf[at + 7]) << 24;
    if (type == emf::EMR_STRETCHDIBITS) ++bands;
    if (size < 8) break;
    at += size;
  }
  EXPECT_GE(bands, 2);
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
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].pages.size(), 1u);
  const QRect word = Ink(jobs[0].pages[0].picture, {80, 80, 120, 40});
  EXPECT_NEAR(word.left(), 97, 2);
  EXPECT_NEAR(word.top(), 99, 3);
  const QImage page = Render(pdf);
  EXPECT_TRUE(Near(page.pixelColor(144, 240), QColor(0, 128, 0)));
  EXPECT_EQ(page.pixelColor(144, 180), QColor(255, 255, 255));
}

// Papers as the maker gets them: whole points from the paper's own size
// (never from rounded pixels), the wider side across for landscape.
TEST_F(PdfFilePrinter, ThePageFormatComesFromThePaper) {
  struct Case {
    const char* name;
    PrinterSetup setup;
    int widthPt, heightPt;
  };
  const Case cases[] = {
      {"A4", PrinterSetup{}, 595, 842},
      {"A5 at 600 dpi", PrinterSetup{kPdfFilePrinter, 600, 1480, 2100, false, 1, "", {}, ""}, 420, 595},
      {"A4 landscape", PrinterSetup{kPdfFilePrinter, 600, 2100, 2970, true, 1, "", {}, ""}, 842, 595},
      {"letter landscape at 300 dpi", PrinterSetup{kPdfFilePrinter, 300, 2159, 2794, true, 1, "", {}, ""}, 792, 612},
      {"a wide custom paper", PrinterSetup{kPdfFilePrinter, 203, 2794, 2159, false, 1, "", {}, ""}, 792, 612},
      {"a wide custom paper, landscape", PrinterSetup{kPdfFilePrinter, 300, 2794, 2159, true, 1, "", {}, ""}, 792, 612},
  };
  for (const Case& c : cases) {
    jobs.clear();
    PrinterDevice dc(c.setup);
    ASSERT_TRUE(dc.BeginDoc(c.name));
    ASSERT_TRUE(dc.StartPage());
    ASSERT_TRUE(dc.EndPage());
    ASSERT_TRUE(dc.EndDoc()) << dc.LastError();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].pages.size(), 1u);
    EXPECT_EQ(jobs[0].pages[0].format.widthPt, c.widthPt) << c.name;
    EXPECT_EQ(jobs[0].pages[0].format.heightPt, c.heightPt) << c.name;
    EXPECT_EQ(jobs[0].pages[0].format.dpi, c.setup.dpi) << c.name;
    EXPECT_EQ(jobs[0].pages[0].picture.width(), std::lround(c.widthPt * 96 / 72.0)) << c.name;
  }
}

// The context's state lasts from page to page, as on the platform's
// printers; what is drawn between pages belongs to none.
TEST_F(PdfFilePrinter, StateLastsFromPageToPageDrawingBetweenPagesIsDropped) {
  PrinterDevice dc;
  ASSERT_TRUE(dc.BeginDoc("State"));
  MapPagePixels(dc);
  dc.SelectBrush(LogBrush{BS_SOLID, RGB(0, 0, 255), 0});
  dc.SelectPen(LogPen{PS_NULL, 0, 0});
  ASSERT_TRUE(dc.StartPage());
  dc.Rectangle(96, 96, 192, 192);
  ASSERT_TRUE(dc.EndPage());
  dc.Rectangle(288, 288, 384, 384);  // between pages
  ASSERT_TRUE(dc.StartPage());
  dc.Rectangle(192, 192, 288, 288);
  ASSERT_TRUE(dc.EndPage());
  ASSERT_TRUE(dc.EndDoc());
  ASSERT_EQ(jobs.size(), 1u);
  ASSERT_EQ(jobs[0].pages.size(), 2u);
  const QImage& first = jobs[0].pages[0].picture;
  const QImage& second = jobs[0].pages[1].picture;
  EXPECT_EQ(QColor(first.pixel(144, 144)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(first.pixel(240, 240)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(second.pixel(240, 240)), QColor(0, 0, 255)) << "brush and mapping of the first page";
  EXPECT_EQ(QColor(second.pixel(144, 144)), QColor(255, 255, 255));
  EXPECT_EQ(QColor(second.pixel(336, 336)), QColor(255, 255, 255)) << "drawn between pages";
}

// A page that cannot be made fails the whole job: no file, no further
// pages, and EndDoc tells why.
TEST_F(PdfFilePrinter, APageTheMakerRefusesFailsTheJobAndLeavesNoFile) {
  failingPage = 2;
  std::vector<std::string> warnings;
  SetPrintWarningHandler([&](const std::string& m) { warnings.push_back(m); });
  PrinterDevice dc;
  ASSERT_TRUE(dc.BeginDoc("Refused"));
  ASSERT_TRUE(dc.StartPage());
  EXPECT_TRUE(dc.EndPage());
  ASSERT_TRUE(dc.StartPage());
  EXPECT_FALSE(dc.EndPage());
  EXPECT_FALSE(dc.StartPage());
  EXPECT_FALSE(dc.EndDoc());
  EXPECT_NE(dc.LastError().find("Page 2 of \"Refused\" could not be printed: the test's maker refuses this page"),
            std::string::npos)
      << dc.LastError();
  EXPECT_EQ(warnings.size(), 1u);
  EXPECT_FALSE(fs::exists(dc.OutputFile()));
  EXPECT_TRUE(fs::is_empty(Output())) << "not even a temporary file";
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_FALSE(jobs[0].ended);
}

TEST_F(PdfFilePrinter, WithoutAMakerNoJobStarts) {
  SetPdfMakerFactory(nullptr);
  PrinterDevice dc;
  EXPECT_FALSE(dc.BeginDoc("Nobody makes it"));
  EXPECT_EQ(dc.LastError(), "No PDF maker is installed for the printer \"PDF File\"");
  EXPECT_FALSE(dc.StartPage());
  EXPECT_FALSE(fs::exists(Output() / "Nobody makes it.pdf"));
}

}  // namespace
}  // namespace plenor
