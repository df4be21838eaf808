#include "platform/gdi_printer/printer_device.h"

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QIODevice>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/codepage/codepage.h"
#include "platform/eventlog/eventlog.h"
#include "platform/files/files.h"
#include "platform/gdi/gdi_error.h"
#include "platform/gdi/qt_convert.h"
#include "platform/gdi/region_qt.h"
#include "platform/paths/paths.h"
#include "platform/printers/cups_client.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

// Printing needs a GUI application for fonts; a headless process gets an
// offscreen one on first use.
void EnsureGuiApplication() {
  if (QCoreApplication::instance()) return;
  static int argc = 1;
  static char name[] = "PlenorQEN";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(argc, argv);
}

// Qt's PDF engine writing into one of our streams. A write that fails
// (a full disk) is remembered, since the engine does not report it.
class StreamDevice : public QIODevice {
 public:
  explicit StreamDevice(TStream& stream) : stream_(stream) { open(QIODevice::WriteOnly); }
  bool seek(qint64 pos) override {
    if (!QIODevice::seek(pos)) return false;
    stream_.SetPosition(pos);
    return true;
  }
  qint64 size() const override { return stream_.Size(); }
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (stream_.Write(data, size) == size) return size;
    failed_ = true;
    return -1;
  }

 private:
  TStream& stream_;
  bool failed_ = false;
};

Qt::BrushStyle HatchStyle(std::int32_t hatch) {
  switch (hatch) {
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;
    case HS_BDIAGONAL: return Qt::BDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    case HS_DIAGCROSS: return Qt::DiagCrossPattern;
    default: return Qt::HorPattern;
  }
}

Qt::PenStyle DashStyle(std::uint32_t style) {
  switch (style) {
    case PS_DASH: return Qt::DashLine;
    case PS_DOT: return Qt::DotLine;
    case PS_DASHDOT: return Qt::DashDotLine;
    case PS_DASHDOTDOT: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
  }
}

std::mutex warningMutex;
std::function<void(const std::string&)> warningHandler;

// A job title as a file name: no folders, no characters file systems or
// shells treat specially.
std::string SafeFileTitle(std::string_view title) {
  std::string name;
  for (char c : title) {
    const unsigned char u = static_cast<unsigned char>(c);
    name.push_back(u < 32 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c);
  }
  while (!name.empty() && (name.front() == '.' || name.front() == '_' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 100) name.resize(100);
  return name.empty() ? "Document" : name;
}

}  // namespace

void SetPrintWarningHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(warningMutex);
  warningHandler = std::move(handler);
}

void PrintWarning(const std::string& message) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(warningMutex);
    handler = warningHandler;
  }
  if (handler) {
    handler(message);
    return;
  }
  if (SystemLogOpen()) WriteSystemLog(kEventWarning, message);
  qWarning("%s", AnsiToUtf8(message).c_str());
}

namespace {

// Application fonts registered for printing, by file, shared by all
// printer devices of the process and removed when the last one goes (a
// process without an application object of its own would otherwise take
// them down after Qt's font caches at exit).
struct AppFonts {
  std::mutex mutex;
  std::map<std::string, std::pair<int, QString>> byFile;  // file -> id, family
  int devices = 0;
};
AppFonts& ApplicationFonts() {
  static AppFonts fonts;
  return fonts;
}

// A font of Qt's database by family and style, when it is the face itself
// (same glyph count), at the em height.
QRawFont FromDatabase(const QString& family, const FontFace& face, double em) {
  QFont font(family);
  font.setStyleName(QString::fromStdString(face.StyleName()));
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferMatch));
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setPixelSize(100);
  QRawFont raw = QRawFont::fromFont(font);
  const QByteArray maxp = raw.isValid() ? raw.fontTable("maxp") : QByteArray();
  if (maxp.size() < 6 || raw.familyName() != family || raw.styleName() != font.styleName()) return {};
  const int glyphs = (std::uint8_t(maxp[4]) << 8) | std::uint8_t(maxp[5]);
  if (glyphs != face.NumGlyphs()) return {};
  raw.setPixelSize(em);
  return raw;
}

}  // namespace

// Fonts for glyph runs. The page writer embeds only fonts it knows by
// file, so faces come from Qt's font database (registered by their file
// when the database lacks them); data-only fonts would print as outlines
// without text.
struct PrinterDevice::Fonts {
  std::map<std::pair<const FontFace*, long long>, QRawFont> raw;

  QRawFont Load(const FontFace& face, double em) {
    const QString family = QString::fromStdString(face.FamilyName());
    if (QRawFont r = FromDatabase(family, face, em); r.isValid()) return r;
    AppFonts& app = ApplicationFonts();
    QString registered;
    {
      std::lock_guard lock(app.mutex);
      auto it = app.byFile.find(face.FileName());
      if (it == app.byFile.end()) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(face.FileName()));
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        it = app.byFile.emplace(face.FileName(), std::make_pair(id, names.isEmpty() ? QString() : names.front())).first;
      }
      registered = it->second.second;
    }
    if (!registered.isEmpty())
      if (QRawFont r = FromDatabase(registered, face, em); r.isValid()) return r;
    if (face.FaceIndex() != 0) return {};
    const auto bytes = face.FontData(0);
    return QRawFont(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), em,
                    QFont::PreferNoHinting);
  }

  const QRawFont* Raw(const RealizedFont& font) {
    const auto key = std::make_pair(&font.Face(), std::llround(font.EmHeight() * 64));
    auto it = raw.find(key);
    if (it == raw.end()) it = raw.emplace(key, Load(font.Face(), font.EmHeight())).first;
    return it->second.isValid() ? &it->second : nullptr;
  }
};

PrinterDevice::PrinterDevice(const PrinterSetup& setup) : setup_(setup), fonts_(std::make_unique<Fonts>()) {
  if (setup.dpi < 72 || setup.dpi > 2400 || setup.paperWidth < 100 || setup.paperLength < 100 ||
      setup.paperWidth > 50000 || setup.paperLength > 50000)
    throw EGdiError("Bad printer page setup");
  {
    std::lock_guard lock(ApplicationFonts().mutex);
    ++ApplicationFonts().devices;
  }
  EnsureGuiApplication();
  const QPageSize size(QSizeF(setup.paperWidth / 10.0, setup.paperLength / 10.0), QPageSize::Millimeter, QString(),
                       QPageSize::FuzzyOrientationMatch);
  layout_ = std::make_unique<QPageLayout>(size, setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  // A queue's printable area is what its driver reports for the default
  // paper; a queue the scheduler does not know cannot start a job.
  TPrinterCaps caps;
  queueKnown_ = !IsPdfFile() && CupsPrinterCaps(setup.printer, caps);
  // The paper in device pixels, and the printable area a real printer
  // reports through its margins.
  const int dpi = setup.dpi;
  const int across = setup.landscape ? setup.paperLength : setup.paperWidth;
  const int down = setup.landscape ? setup.paperWidth : setup.paperLength;
  physicalWidth_ = int(std::lround(across * dpi / 254.0));
  physicalHeight_ = int(std::lround(down * dpi / 254.0));
  const QRect full(0, 0, physicalWidth_, physicalHeight_);
  QRect printable = full;
  if (queueKnown_) {
    const double k = dpi / 2540.0;  // hundredths of a millimetre
    const int x = int(std::lround((setup.landscape ? caps.MarginTop : caps.MarginLeft) * k));
    const int y = int(std::lround((setup.landscape ? caps.MarginLeft : caps.MarginTop) * k));
    if (2 * x < physicalWidth_ && 2 * y < physicalHeight_) printable = full.adjusted(x, y, -x, -y);
  }
  offsetX_ = printable.left();
  offsetY_ = printable.top();
  width_ = printable.width();
  height_ = printable.height();
}

PrinterDevice::~PrinterDevice() {
  if (printing_) Abort();
  painter_.reset();
  fonts_.reset();
  AppFonts& app = ApplicationFonts();
  std::lock_guard lock(app.mutex);
  if (--app.devices > 0) return;
  for (const auto& [file, entry] : app.byFile)
    if (entry.first >= 0) QFontDatabase::removeApplicationFont(entry.first);
  app.byFile.clear();
}

bool PrinterDevice::IsPdfFile() const { return setup_.printer == kPdfFilePrinter; }

int PrinterDevice::GetDeviceCaps(int index) const {
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return int(std::lround(width_ * 25.4 / setup_.dpi));
    case VERTSIZE: return int(std::lround(height_ * 25.4 / setup_.dpi));
    case HORZRES: return width_;
    case VERTRES: return height_;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return setup_.dpi;
    case PHYSICALWIDTH: return physicalWidth_;
    case PHYSICALHEIGHT: return physicalHeight_;
    case PHYSICALOFFSETX: return offsetX_;
    case PHYSICALOFFSETY: return offsetY_;
    default: return 0;
  }
}

std::string PrinterDevice::NewOutputFile(std::string_view title) const {
  const std::string folder = ProgramFolder() + "Output/";
  ForceDirectories(folder);
  const std::string base = folder + SafeFileTitle(title);
  std::string name = base + ".pdf";
  for (int n = 2; FileExists(name); ++n) name = base + " (" + std::to_string(n) + ").pdf";
  return name;
}

namespace {

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(FsPath(name), ec);
}

// Qt's PDF writer, the maker unless another is installed.
class QtPdfMaker : public PdfDocumentMaker {
 public:
  QPagedPaintDevice& Begin(QIODevice& out, const QPageLayout& layout, int dpi, std::string_view title) override {
    writer_ = std::make_unique<QPdfWriter>(&out);
    writer_->setResolution(dpi);
    writer_->setPageLayout(layout);
    writer_->setTitle(QString::fromStdString(AnsiToUtf8(title)));
    return *writer_;
  }

 private:
  std::unique_ptr<QPdfWriter> writer_;
};

PdfMakerFactory& MakerFactory() {
  static PdfMakerFactory factory;
  return factory;
}

std::unique_ptr<PdfDocumentMaker> NewPdfMaker() {
  if (MakerFactory()) return MakerFactory()();
  return std::make_unique<QtPdfMaker>();
}

}  // namespace

void SetPdfMakerFactory(PdfMakerFactory factory) { MakerFactory() = std::move(factory); }

// The job's document maker and its file, destroyed in the reverse order of
// their making.
struct PrinterDevice::PdfOutput {
  explicit PdfOutput(const std::string& fileName) : file(fileName), device(file), maker(NewPdfMaker()) {}
  TAtomicFileStream file;
  StreamDevice device;
  std::unique_ptr<PdfDocumentMaker> maker;
  QPagedPaintDevice* target = nullptr;
};

bool PrinterDevice::OpenPdfOutput(std::string_view title) {
  if (IsPdfFile()) {
    outputFile_ = setup_.outputFile.empty() ? NewOutputFile(title) : setup_.outputFile;
  } else {
    // The document waits in a private folder until the scheduler has it.
    try {
      const std::string folder = setup_.workFolder.empty() ? ProcessTempFolder() : setup_.workFolder;
      outputFile_ = CreateUniqueTempFile(folder, "PlenorJob-", ".pdf");
    } catch (const Exception& e) {
      lastError_ = e.what();
      return false;
    }
    if (outputFile_.empty()) {
      lastError_ = "Cannot create a print file for the printer \"" + setup_.printer + "\"";
      return false;
    }
  }
  try {
    pdf_ = std::make_unique<PdfOutput>(outputFile_);
    pdf_->target = &pdf_->maker->Begin(pdf_->device, *layout_, setup_.dpi, title);
  } catch (const Exception& e) {
    lastError_ = e.what();
    PrintWarning(e.what());
    pdf_.reset();
    if (!IsPdfFile()) RemoveFile(outputFile_);
    return false;
  }
  return true;
}

// Drops the maker; the file is removed unless it was committed.
void PrinterDevice::ClosePdfOutput() { pdf_.reset(); }

QPagedPaintDevice* PrinterDevice::Target() const { return pdf_ ? pdf_->target : nullptr; }

bool PrinterDevice::BeginDoc(std::string_view title) {
  if (printing_) return false;
  lastError_.clear();
  jobId_ = 0;
  if (!IsPdfFile() && !queueKnown_) {
    lastError_ = "Printer \"" + setup_.printer + "\" is not installed";
    return false;
  }
  if (!OpenPdfOutput(title)) return false;
  title_ = std::string(title);
  printing_ = true;
  pages_ = 0;
  pageOpen_ = false;
  return true;
}

bool PrinterDevice::StartPage() {
  if (!printing_ || pageOpen_) return false;
  if (pages_ == 0) {
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(Target())) {
      painter_.reset();
      return false;
    }
  } else if (!Target()->newPage()) {
    return false;
  }
  ++pages_;
  pageOpen_ = true;
  return true;
}

bool PrinterDevice::EndPage() {
  if (!pageOpen_) return false;
  pageOpen_ = false;
  return true;
}

// Hands the finished document to the scheduler, which keeps its own copy:
// the file goes whatever the answer.
bool PrinterDevice::SubmitJob() {
  std::string error;
  jobId_ = CupsSubmitFile(setup_.printer, outputFile_, title_, setup_.jobOptions, pages_, false, &error);
  RemoveFile(outputFile_);
  if (jobId_ > 0) return true;
  lastError_ = error.empty() ? "Printer \"" + setup_.printer + "\" refused the job" : error;
  return false;
}

bool PrinterDevice::EndDoc() {
  if (!printing_) return false;
  pageOpen_ = false;
  printing_ = false;
  bool ok = true;
  // A job without pages prints nothing and leaves no file.
  if (painter_) {
    ok = painter_->end();
    painter_.reset();
    if (pdf_->device.Failed()) {
      lastError_ = "Cannot write the file \"" + outputFile_ + "\"";
      PrintWarning(lastError_);
      ok = false;
    }
    if (ok) {
      try {
        pdf_->file.Commit();
      } catch (const EFCreateError& e) {
        lastError_ = e.what();
        PrintWarning(e.what());
        ok = false;
      }
    }
    if (ok && !IsPdfFile()) {
      ClosePdfOutput();
      return SubmitJob();
    }
  }
  ClosePdfOutput();
  if (!IsPdfFile()) RemoveFile(outputFile_);
  return ok;
}

void PrinterDevice::Abort() {
  if (!printing_) return;
  printing_ = pageOpen_ = false;
  if (painter_) {
    if (painter_->isActive()) painter_->end();
    painter_.reset();
  }
  ClosePdfOutput();
  if (!IsPdfFile()) RemoveFile(outputFile_);
}

// Clip, origin and colour for one drawing operation; false when nothing is
// to be drawn. Mix modes a page cannot express draw as a copy.
bool PrinterDevice::Prepare(COLORREF& color, bool useMix) {
  if (!pageOpen_ || !painter_) return false;
  if (useMix) {
    switch (GetROP2()) {
      case R2_NOP: return false;
      case R2_BLACK: color = RGB(0, 0, 0); break;
      case R2_WHITE: color = RGB(255, 255, 255); break;
      case R2_NOTCOPYPEN: color = ~color & 0xFFFFFF; break;
      default: break;
    }
  }
  const QTransform origin = QTransform::fromTranslate(offsetX_, offsetY_);
  painter_->resetTransform();
  if (const auto& clip = ClipRegion()) {
    painter_->setTransform(origin);
    painter_->setClipRegion(ToQRegion(*clip));
  } else {
    painter_->setClipping(false);
  }
  painter_->setTransform(origin);
  return true;
}

void PrinterDevice::RenderFill(const PathData& path, const XForm& toDevice, int fillMode, const LogBrush& brush,
                               bool useMix) {
  COLORREF color = brush.color;
  if (!Prepare(color, useMix)) return;
  const QPainterPath device = ToQTransform(toDevice).map(ToQPath(path, fillMode));
  painter_->setPen(Qt::NoPen);
  if (brush.style == BS_HATCHED) {
    if (GetBkMode() == OPAQUE) {
      painter_->setBrush(ToQColor(GetBkColor()));
      painter_->drawPath(device);
    }
    painter_->setBrush(QBrush(ToQColor(color), HatchStyle(brush.hatch)));
  } else {
    painter_->setBrush(ToQColor(color));
  }
  painter_->drawPath(device);
}

void PrinterDevice::RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) {
  COLORREF color = pen.color;
  if (!Prepare(color, true)) return;
  const std::uint32_t style = pen.Style() == PS_INSIDEFRAME ? PS_SOLID : pen.Style();
  QPen qpen(ToQColor(color));
  qpen.setStyle(DashStyle(style));
  painter_->setBrush(Qt::NoBrush);
  if (pen.IsCosmetic()) {
    // One device pixel whatever the transform.
    qpen.setWidthF(1);
    qpen.setCosmetic(true);
    qpen.setCapStyle(Qt::FlatCap);
    painter_->setPen(qpen);
    painter_->drawPath(ToQTransform(toDevice).map(ToQPath(path, ALTERNATE)));
    return;
  }
  qpen.setWidthF(std::max(1, pen.width));
  qpen.setCapStyle(ToQCapStyle(pen.style));
  qpen.setJoinStyle(ToQJoinStyle(pen.style));
  // Geometric pens are stroked in logical units, so their width follows
  // the transform.
  painter_->setTransform(ToQTransform(toDevice), true);
  painter_->setPen(qpen);
  painter_->drawPath(ToQPath(path, ALTERNATE));
}

void PrinterDevice::RenderGlyphs(const GlyphRun& run, const XForm& toDevice) {
  if (run.glyphs.empty() || !run.font) return;
  COLORREF color = run.color;
  if (!Prepare(color, false)) return;
  // The run's own frame: x along the baseline, y towards the descent.
  const PointF o = run.origins.front();
  const double a = run.angle * M_PI / 180.0;
  const double det = double(toDevice.eM11) * toDevice.eM22 - double(toDevice.eM12) * toDevice.eM21;
  const double ySign = det < 0 ? -1 : 1;
  const PointF d{std::cos(a), -ySign * std::sin(a)};
  const PointF n{std::sin(a), ySign * std::cos(a)};
  const RealizedFont& font = *run.font;
  const double stretch = font.ScaleY() > 0 ? font.ScaleX() / font.ScaleY() : 1;
  const QTransform local = QTransform(d.x * stretch, d.y * stretch, n.x, n.y, o.x, o.y) * ToQTransform(toDevice);
  QList<QPointF> positions;
  for (const PointF& p : run.origins) {
    const double rx = p.x - o.x, ry = p.y - o.y;
    positions.append(QPointF((rx * d.x + ry * d.y) / stretch, rx * n.x + ry * n.y));
  }
  painter_->setTransform(local, true);
  if (const QRawFont* raw = fonts_->Raw(font)) {
    QList<quint32> glyphs;
    for (auto g : run.glyphs) glyphs.append(g);
    QGlyphRun glyphRun;
    glyphRun.setRawFont(*raw);
    glyphRun.setGlyphIndexes(glyphs);
    glyphRun.setPositions(positions);
    painter_->setPen(ToQColor(color));
    painter_->drawGlyphRun(QPointF(0, 0), glyphRun);
    return;
  }
  // A face Qt cannot load is drawn as outlines.
  painter_->setPen(Qt::NoPen);
  painter_->setBrush(ToQColor(color));
  const FontFace& face = font.Face();
  const double k = font.EmHeight() / face.Metrics().unitsPerEm;
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    const GlyphOutline outline = face.Outline(run.glyphs[i]);
    QPainterPath path;
    std::size_t j = 0;
    const QPointF at = positions[qsizetype(i)];
    auto p = [&](std::size_t m) { return at + QPointF(outline.points[m].x * k, -outline.points[m].y * k); };
    for (auto op : outline.ops) {
      switch (op) {
        case GlyphOutline::Op::Move:
          path.moveTo(p(j));
          j += 1;
          break;
        case GlyphOutline::Op::Line:
          path.lineTo(p(j));
          j += 1;
          break;
        case GlyphOutline::Op::Quad:
          path.quadTo(p(j), p(j + 1));
          j += 2;
          break;
        case GlyphOutline::Op::Cubic:
          path.cubicTo(p(j), p(j + 1), p(j + 2));
          j += 3;
          break;
      }
    }
    painter_->drawPath(path);
  }
}

void PrinterDevice::RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                                std::uint32_t) {
  if (src.IsEmpty() || dest.Width() == 0 || dest.Height() == 0) return;
  COLORREF unused = 0;
  if (!Prepare(unused, false)) {
    PrintWarning("A picture drawn outside a printed page was not printed");
    return;
  }
  const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                    qsizetype(image.width) * 4, QImage::Format_RGB32);
  const double sx = double(dest.Width()) / src.Width(), sy = double(dest.Height()) / src.Height();
  const QTransform m = QTransform::fromTranslate(-src.left, -src.top) * QTransform::fromScale(sx, sy) *
                       QTransform::fromTranslate(dest.left, dest.top) * ToQTransform(toDevice);
  painter_->setTransform(m, true);
  painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter_->setRenderHint(QPainter::LosslessImageRendering, true);  // pictures print as they are
  painter_->drawImage(QPointF(src.left, src.top), view.copy(src.left, src.top, src.Width(), src.Height()));
}

void PrinterDevice::RenderPixel(int x, int y, COLORREF color) {
  if (!Prepare(color, false)) return;
  painter_->fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

// --- Pictures in bands ----------------------------------------------------------------

bool PrintDibInBands(DeviceContext& dc, const Rect& dest, const Dib& dib, const Rect& clip) {
  const int width = dib.Width(), height = dib.Height();
  if (width <= 0 || height <= 0 || dest.Width() == 0 || dest.Height() == 0) {
    PrintWarning("A picture without pixels was not printed");
    return false;
  }
  // About 4 MB of source pixels per band.
  const std::size_t stride = DibStride(width, std::max<int>(dib.info.header.biBitCount, 1));
  const int band =
      int(std::clamp<std::size_t>((std::size_t(4) << 20) / std::max<std::size_t>(stride, 1), 1, std::size_t(height)));
  const int level = dc.SaveDC();
  try {
    dc.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
    const bool bottomUp = dib.info.header.biHeight > 0;
    for (int top = 0; top < height; top += band) {
      const int rows = std::min(band, height - top);
      // Destination rows of this band, rounded so that bands meet exactly.
      const int y0 = dest.top + int(std::lround(double(dest.Height()) * top / height));
      const int y1 = dest.top + int(std::lround(double(dest.Height()) * (top + rows) / height));
      if (y1 == y0) continue;
      const int ySrc = bottomUp ? height - top - rows : top;
      if (dc.StretchDIBits(dest.left, y0, dest.Width(), y1 - y0, 0, ySrc, width, rows, dib.bits, dib.info) == 0)
        throw EGdiError("the device refused a band");
    }
  } catch (const Exception& e) {
    dc.RestoreDC(level);
    PrintWarning(std::string("A picture could not be printed: ") + e.what());
    return false;
  }
  dc.RestoreDC(level);
  return true;
}

}  // namespace plenor
