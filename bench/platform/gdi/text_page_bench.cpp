// A full page of fixed-pitch text cells (80 columns by 66 lines, Courier New
// 11 points at 300 dpi) drawn through the drawing layer and, side by side,
// the same glyphs drawn straight with QPainter. The layer's overhead is the
// ratio of the two times; the goal is below 1.3.

#include <benchmark/benchmark.h>

#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <string>
#include <vector>

#include "platform/fonts/realized_font.h"
#include "platform/gdi/raster_device.h"

namespace {

using namespace plenor;

// Two benchmarks draw the same strings in the same font at the same pitch, one through
// RasterDevice and one with glyph runs on a QImage. PageFont and PageText feed both, so a change
// there keeps them comparable, while a change to one drawing loop must be matched in the other.
// Neither loop clears its image, so later iterations draw over the same pixels.
constexpr int kDpi = 300;
constexpr int kWidth = 2550;   // Letter at 300 dpi
constexpr int kHeight = 3300;
constexpr int kColumns = 80;
constexpr int kLines = 66;
// 300 / 6 = 50 pixels, and 66 lines of 50 fill the page height of 3300 exactly.
constexpr int kLinePitch = kDpi / 6;  // six lines per inch
constexpr int kLeft = 150;

LogFont PageFont() {
  LogFont lf;
  lf.lfFaceName = u"Courier New";
  lf.lfHeight = HeightFromPoints(11, kDpi);
  return lf;
}

// Printable text that changes from line to line.
std::vector<std::u16string> PageText() {
  std::vector<std::u16string> lines;
  for (int l = 0; l < kLines; ++l) {
    std::u16string line;
    for (int c = 0; c < kColumns; ++c) line += char16_t(u'!' + (l * 7 + c * 13) % 94);
    lines.push_back(line);
  }
  return lines;
}

void EnsureApp() {
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Must be set before the application is constructed, since that is when Qt chooses its
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
  }
}

void BM_PageThroughLayer(benchmark::State& state) {
  EnsureApp();
  const auto lines = PageText();
  RasterDevice dc(kWidth, kHeight, kDpi);
  dc.SelectFont(PageFont());
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  // One width serves all characters because the font is fixed-pitch.
  const int cell = dc.GetTextExtentPoint32W(u"M").cx;
  const std::vector<int> dx(kColumns, cell);
  for (auto _ : state) {
    for (int l = 0; l < kLines; ++l) dc.ExtTextOutW(kLeft, l * kLinePitch, 0, nullptr, lines[l], dx);
    benchmark::DoNotOptimize(dc.Pixel(kLeft + 10, 20));
  }
  // Counts 66 * 80 = 5280 characters per iteration, as the other benchmark does.
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_PageThroughLayer)->Unit(benchmark::kMillisecond);

void BM_PageStraightQPainter(benchmark::State& state) {
  EnsureApp();
  const auto lines = PageText();
  const RealizedFont font(PageFont(), kDpi);
  const auto data = font.FontData();
  const QRawFont raw(QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())),
                     font.EmHeight(), QFont::PreferNoHinting);
  const int cell = font.TextExtent(u"M").cx;
  // Glyph runs are placed by their baseline, while the layer is given the top of the line. Adding
  // the ascent brings both to the same place.
  const int ascent = font.Metrics().tmAscent;
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, false);
  painter.setPen(Qt::black);
  for (auto _ : state) {
    for (int l = 0; l < kLines; ++l) {
      // The string, positions and glyph lookup are made anew for each line inside the timed loop,
      // so they count towards the direct drawing time.
      const QString text = QString::fromUtf16(lines[l].data(), qsizetype(lines[l].size()));
      QList<QPointF> positions;
      for (int c = 0; c < kColumns; ++c) positions.append(QPointF(c * cell, 0));
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes(raw.glyphIndexesForString(text));
      run.setPositions(positions);
      painter.drawGlyphRun(QPointF(kLeft, l * kLinePitch + ascent), run);
    }
    benchmark::DoNotOptimize(image.pixel(kLeft + 10, 20));
  }
  state.SetItemsProcessed(state.iterations() * kLines * kColumns);
}
BENCHMARK(BM_PageStraightQPainter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
