// A form-like canvas (200 items: text blocks, shapes, rules and one
// picture on a Letter page) painted in every paint mode: the window (mode
// 0, raster), a bitmap export (mode 3), a metafile (mode 4) recorded and
// played back, and printed to the "PDF File" printer as 100 pages per job.
// Each reports "pages_per_second".

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "canvas/diagram_block.h"
#include "images/dib_graphic.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

constexpr int kPageWidth = 816, kPageHeight = 1056;  // Letter at 96 dpi
constexpr int kPrintedPages = 100;

// A rule: a line through its handles.
class BenchLine : public TCustomDiagramLine {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<BenchLine>("TBenchLine", &TCustomDiagramLine::StaticClassInfo()).Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

std::u16string Digits(int n) {
  std::u16string s;
  for (char c : std::to_string(n)) s.push_back(char16_t(c));
  return s;
}

std::unique_ptr<TDibGraphic> Picture() {
  auto g = std::make_unique<TDibGraphic>();
  g->NewImage(64, 64, difTrueColor);
  for (int y = 0; y < 64; ++y) {
    uint8_t* row = g->ScanLine(y);
    for (int i = 0; i < g->ScanLineSize(); ++i) row[i] = uint8_t((i * 7 + y * 3) & 0xFF);
  }
  return g;
}

// A form owning one diagram with the page's items.
struct Form {
  Form() {
    diagram->Font().SetName("Arial");
    diagram->Font().SetSize(10);
    diagram->Font().SetColor(clBlack);
    for (int i = 0; i < 200; ++i) {
      const int x = 40 + (i % 5) * 150, y = 40 + (i / 5) * 24;
      if (i % 4 == 1) {
        auto* l = diagram->CreateDControl<BenchLine>();
        l->Handles().AddHandle(x, y + 20, 0, 0, hsSize);
        l->Handles().AddHandle(x + 140, y + 20, 0, 0, hsSize);
        diagram->AddDControl(l);
        continue;
      }
      auto* b = diagram->CreateDControl<TDiagramBlock>();
      diagram->AddDControl(b);
      b->SetBounds(x, y, 140, 20);
      b->Brush().SetColor(TColor(0xF0F0F0 - i));
      b->SetShape(i % 4 == 0 ? bsRectangle : i % 4 == 2 ? bsRoundRect : bsEllipse);
      b->DefaultTextCell()->SetText(u"Field " + Digits(i + 1) + u" value 12345");
    }
    auto* pictureBlock = diagram->CreateDControl<TDiagramBlock>();
    diagram->AddDControl(pictureBlock);
    pictureBlock->SetBounds(600, 872, 128, 128);
    TPicture picture;
    picture.SetGraphic(Picture());
    pictureBlock->SetPicture(picture);
  }
  std::unique_ptr<TComponent> owner = std::make_unique<TComponent>();
  TqmDiagram* diagram = owner->CreateComponent<TqmDiagram>();
};

void Pages(benchmark::State& state, int perIteration) {
  state.counters["pages_per_second"] =
      benchmark::Counter(double(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

void BM_Screen(benchmark::State& state) {
  Form form;
  RasterDevice dev(kPageWidth, kPageHeight);
  for (auto _ : state) form.diagram->PaintWindow(dev);
  Pages(state, 1);
}
BENCHMARK(BM_Screen)->Unit(benchmark::kMillisecond);

void BM_Bitmap(benchmark::State& state) {
  Form form;
  RasterDevice dev(kPageWidth, kPageHeight);
  TCanvas canvas(dev);
  for (auto _ : state) form.diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  Pages(state, 1);
}
BENCHMARK(BM_Bitmap)->Unit(benchmark::kMillisecond);

void BM_Thumbnail(benchmark::State& state) {
  Form form;
  RasterDevice dev(kPageWidth / 4, kPageHeight / 4);
  TCanvas canvas(dev);
  for (auto _ : state) form.diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 0.25);
  Pages(state, 1);
}
BENCHMARK(BM_Thumbnail)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> Record(TqmDiagram& diagram) {
  EmfRecorder rec(Rect{0, 0, kPageWidth * 2540 / 96, kPageHeight * 2540 / 96});
  TCanvas canvas(rec);
  diagram.PaintToCanvas(canvas, {0, 0}, pmMetafile, rec.GetDeviceCaps(LOGPIXELSX) / 96.0);
  return rec.Finish();
}

void BM_MetafileRecord(benchmark::State& state) {
  Form form;
  std::size_t bytes = 0;
  for (auto _ : state) bytes = Record(*form.diagram).size();
  state.counters["bytes"] = double(bytes);
  Pages(state, 1);
}
BENCHMARK(BM_MetafileRecord)->Unit(benchmark::kMillisecond);

void BM_MetafilePlayback(benchmark::State& state) {
  Form form;
  const std::vector<std::uint8_t> emf = Record(*form.diagram);
  RasterDevice dev(kPageWidth, kPageHeight);
  for (auto _ : state) PlayEnhMetaFile(dev, emf, {0, 0, kPageWidth, kPageHeight});
  Pages(state, 1);
}
BENCHMARK(BM_MetafilePlayback)->Unit(benchmark::kMillisecond);

void BM_PrintPdfFile(benchmark::State& state) {
  Form form;
  char folder[] = "/tmp/plenor-paint-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path output = std::filesystem::path(folder) / "pages.pdf";
  PrinterSetup setup;
  setup.paperWidth = 2159;
  setup.paperLength = 2794;
  setup.outputFile = output.string();
  PrinterDevice printer(setup);
  form.diagram->SetPrintDevice(&printer);
  for (auto _ : state) {
    form.diagram->BeginPrint("bench");
    for (int i = 0; i < kPrintedPages; ++i) form.diagram->PrintPage();
    form.diagram->EndPrint();
  }
  state.counters["bytes"] = double(std::filesystem::file_size(output));
  form.diagram->SetPrintDevice(nullptr);
  std::filesystem::remove_all(folder);
  Pages(state, kPrintedPages);
}
BENCHMARK(BM_PrintPdfFile)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace plenor

BENCHMARK_MAIN();
