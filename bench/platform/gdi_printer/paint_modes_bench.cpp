// A form-like page (200 blocks: text cells, lines, shapes and one picture,
// in 96-dpi page pixels) painted in every paint mode of the drawing layer:
// onto the screen's raster image, into a thumbnail bitmap, recorded as a
// metafile, the metafile played back onto a raster image, and printed as
// 100 pages to the "PDF File" printer. Each reports pages per second.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"
#include "platform/gdi_printer/printer_device.h"

namespace {

using namespace plenor;

// Paints one and the same form on different devices. PaintForm issues its calls in page pixels to
// whatever DeviceContext it gets, and MapPage sets the scale beforehand where the device does not
// work in 96-dpi pixels. The benchmarks differ in the device and in what is done once outside the
// timed loop.
constexpr int kPageWidth = 816, kPageHeight = 1056;  // Letter at 96 dpi

Dib Picture() {
  Dib dib;
  dib.info.header.biWidth = 64;
  dib.info.header.biHeight = 64;
  dib.info.header.biBitCount = 24;
  // A row of 64 pixels at 3 bytes is 192 bytes, already a multiple of four, so the picture takes
  // 192 * 64 = 12288 bytes.
  dib.bits.resize(DibStride(64, 24) * 64);
  for (std::size_t i = 0; i < dib.bits.size(); ++i) dib.bits[i] = std::uint8_t(i * 7);
  return dib;
}

void PaintForm(DeviceContext& dc, const Dib& picture) {
  LogFont font;
  // A negative height asks for the character height without internal leading, in logical units, so
  // the text scales with the mapping.
  font.lfHeight = -12;
  font.lfFaceName = u"Arial";
  dc.SelectFont(font);
  dc.SetBkMode(TRANSPARENT);
  for (int i = 0; i < 200; ++i) {
    // Five columns by 40 rows. Block 7 lands in column 2, row 1, at x = 340, y = 64, and is an
    // ellipse (7 % 4 = 3).
    const int col = i % 5, row = i / 5;
    const int x = 40 + col * 150, y = 40 + row * 24;
    switch (i % 4) {
      case 0:
        // In GDI a pen of width 0 is one device pixel under any mapping, while the width of 1 used
        // below scales with it.
        dc.SelectPen(LogPen{PS_SOLID, 0, RGB(0, 0, 0)});
        // The last block of this kind is 196, so blue goes down to 59 and stays within a byte.
        // Each of these blocks asks for a new brush colour.
        dc.SelectBrush(LogBrush{BS_SOLID, RGB(240, 240, 255 - i), 0});
        dc.Rectangle(x, y, x + 140, y + 20);
        dc.TextOutW(x + 4, y + 3, u"Field " + std::u16string(1, char16_t(u'A' + i % 26)) + u" value 12345");
        break;
      case 1:
        dc.SelectPen(LogPen{PS_SOLID, 1, RGB(0, 0, 128)});
        dc.MoveToEx(x, y + 20);
        dc.LineTo(x + 140, y + 20);
        dc.TextOutW(x, y + 4, u"Label text");
        break;
      case 2:
        // No pen is selected here or in the default case. Both outline with the blue pen left by
        // the line block before them, so the order of the cases matters.
        dc.SelectBrush(LogBrush{BS_SOLID, RGB(200, 255, 200), 0});
        dc.RoundRect(x, y, x + 140, y + 20, 8, 8);
        break;
      default:
        dc.SelectBrush(LogBrush{BS_HATCHED, RGB(128, 0, 0), HS_BDIAGONAL});
        dc.Ellipse(x, y, x + 140, y + 20);
        break;
    }
  }
  dc.StretchDIBits(600, 1000 - 128, 128, 128, 0, 0, 64, 64, picture.bits, picture.info);
}

void MapPage(DeviceContext& dc, int windowExt, int viewportExt) {
  // The mode comes first, because GDI ignores extents set under a fixed mapping mode. With extents
  // 4 and 1, x = 640 lands on device pixel 160.
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(windowExt, windowExt);
  dc.SetViewportExt(viewportExt, viewportExt);
}

std::vector<std::uint8_t> RecordForm(const Dib& picture) {
  // The frame is in hundredths of a millimetre: 816 * 2540 / 96 = 21590 and 1056 * 2540 / 96 =
  // 27940, which is Letter size.
  EmfRecorder rec(Rect{0, 0, kPageWidth * 2540 / 96, kPageHeight * 2540 / 96});
  MapPage(rec, 96, rec.GetDeviceCaps(LOGPIXELSX));
  PaintForm(rec, picture);
  return rec.Finish();
}

// Call it after the loop, when the iteration count is final. The library divides the product by
// the measured time.
void Pages(benchmark::State& state, double perIteration) {
  state.counters["pages/s"] =
      benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

void BM_Screen(benchmark::State& state) {
  const Dib picture = Picture();
  RasterDevice dc(kPageWidth, kPageHeight, 96);
  for (auto _ : state) {
    dc.Clear(RGB(255, 255, 255));
    PaintForm(dc, picture);
  }
  Pages(state, 1);
}
BENCHMARK(BM_Screen)->Unit(benchmark::kMillisecond);

void BM_ThumbnailBitmap(benchmark::State& state) {
  const Dib picture = Picture();
  RasterDevice dc(kPageWidth / 4, kPageHeight / 4, 96);
  // Set once, since PaintForm leaves the mapping alone.
  MapPage(dc, 4, 1);
  for (auto _ : state) {
    dc.Clear(RGB(255, 255, 255));
    PaintForm(dc, picture);
  }
  Pages(state, 1);
}
BENCHMARK(BM_ThumbnailBitmap)->Unit(benchmark::kMillisecond);

void BM_RecordMetafile(benchmark::State& state) {
  const Dib picture = Picture();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = RecordForm(picture).size();
  state.counters["bytes"] = double(bytes);
  Pages(state, 1);
}
BENCHMARK(BM_RecordMetafile)->Unit(benchmark::kMillisecond);

void BM_PlayMetafile(benchmark::State& state) {
  // Recorded before the loop, so only clearing and playback are timed.
  const auto emf = RecordForm(Picture());
  RasterDevice dc(kPageWidth, kPageHeight, 96);
  for (auto _ : state) {
    dc.Clear(RGB(255, 255, 255));
    PlayEnhMetaFile(dc, emf, {0, 0, kPageWidth, kPageHeight});
  }
  Pages(state, 1);
}
BENCHMARK(BM_PlayMetafile)->Unit(benchmark::kMillisecond);

void BM_Print100PagesToPdfFile(benchmark::State& state) {
  const Dib picture = Picture();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "plenor_paint_bench";
  std::filesystem::create_directories(folder);
  PrinterSetup setup;
  // Tenths of a millimetre: 215.9 by 279.4 mm, the same Letter page.
  setup.paperWidth = 2159;
  setup.paperLength = 2794;
  setup.outputFile = (folder / "form.pdf").string();
  for (auto _ : state) {
    PrinterDevice dc(setup);
    dc.BeginDoc("Benchmark");
    for (int page = 0; page < 100; ++page) {
      dc.StartPage();
      // Paired with RestoreDC(-1), which returns to the state saved last, so mapping and selected
      // objects do not carry over to the next page.
      dc.SaveDC();
      MapPage(dc, 96, dc.GetDeviceCaps(LOGPIXELSX));
      PaintForm(dc, picture);
      dc.RestoreDC(-1);
      dc.EndPage();
    }
    dc.EndDoc();
  }
  std::filesystem::remove_all(folder);
  Pages(state, 100);
}
// Fixed at one iteration, which is already a job of 100 pages.
BENCHMARK(BM_Print100PagesToPdfFile)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
