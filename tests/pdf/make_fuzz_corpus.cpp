// Writes the seed corpus of the PDF writer's player fuzz target: metafiles
// made by the EMF builder (records of every kind the player reads, in
// every mapping mode) and by the drawing layer's recorder (a drawing with
// clips and a canvas page), and metafiles with file attachment records.
// Run as
//   pdf_fuzz_corpus tests/fuzz/corpus/pdf_player

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "attachment_records.h"
#include "canvas/diagram.h"
#include "canvas/diagram_block.h"
#include "canvas/diagram_registry.h"
#include "emf_builder.h"
#include "platform/classes/persistent.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/emf_recorder.h"

using namespace plenor;
using namespace plenor::test;

namespace {

constexpr std::uint32_t kStock = 0x80000000;

std::vector<std::uint8_t> Built(const std::function<void(EmfBuilder&)>& build) {
  EmfBuilder b;
  build(b);
  return b.Finish();
}

std::vector<std::vector<std::uint8_t>> Seeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  const std::vector<Point> four = {{10, 20}, {300, 40}, {50, 600}, {700, 80}};
  seeds.push_back(Built([&](EmfBuilder& b) {
    b.Add(kEmrCreatePen, {1, PS_DASH, 3, 0, 0x0000FF}).Add(kEmrSelectObject, {1});
    b.Add(kEmrCreateBrushIndirect, {2, BS_SOLID, 0x00FF00, 0}).Add(kEmrSelectObject, {2});
    for (std::uint32_t t : {kEmrPolyBezier, kEmrPolygon, kEmrPolyline, kEmrPolyBezierTo, kEmrPolylineTo,
                            kEmrPolyBezier16, kEmrPolygon16, kEmrPolyline16, kEmrPolyBezierTo16, kEmrPolylineTo16})
      b.Poly(t, four);
    for (std::uint32_t t : {kEmrPolyPolyline, kEmrPolyPolygon, kEmrPolyPolyline16, kEmrPolyPolygon16})
      b.PolyPoly(t, {{{1, 2}, {300, 4}, {50, 200}}, {{5, 6}, {7, 800}, {90, 6}}});
    b.Add(kEmrRectangle, {10, 10, 200, 100}).Add(kEmrEllipse, {10, 10, 200, 100});
    b.Add(kEmrRoundRect, {10, 10, 200, 100, 40, 30}).Add(kEmrSetPixelV, {5, 5, 0xFF});
    b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {400, 300});
  }));
  seeds.push_back(Built([](EmfBuilder& b) {
    b.Add(kEmrSetArcDirection, {AD_CLOCKWISE}).Add(kEmrArc, {0, 0, 200, 100, 200, 50, 100, 0});
    b.Add(kEmrArcTo, {0, 0, 200, 100, 100, 0, 0, 50}).Add(kEmrChord, {0, 0, 200, 100, 200, 50, 100, 0});
    b.Add(kEmrPie, {0, 0, 200, 100, 200, 50, 200, 50}).Add(kEmrAngleArc, {100, 100, 50, 30, -270});
    b.Add(kEmrSetRop2, {R2_NOP}).Add(kEmrArcTo, {0, 0, 200, 100, 100, 0, 0, 50});
    b.PolyDraw({{1, 1}, {50, 1}, {60, 60}, {70, 1}, {80, 80}},
               {PT_MOVETO, PT_LINETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE});
  }));
  for (int mode = MM_TEXT; mode <= MM_ANISOTROPIC; ++mode) {
    seeds.push_back(Built([&](EmfBuilder& b) {
      b.Add(kEmrSetMapMode, {double(mode)}).Add(kEmrSetWindowExtEx, {40000, -30000});
      b.Add(kEmrSetViewportExtEx, {1000, 800}).Add(kEmrSetWindowOrgEx, {-100, 50}).Add(kEmrSetViewportOrgEx, {5, 6});
      b.Add(kEmrScaleWindowExtEx, {1, 2, 3, 4}).Add(kEmrSetWorldTransform, {0.8f, 0.6f, -0.6f, 0.8f, 10, 20});
      b.Add(kEmrModifyWorldTransform, {2, 0, 0, 2, 5, 5, MWT_LEFTMULTIPLY});
      b.Add(kEmrRectangle, {100, 100, 3000, 2000});
      b.Add(kEmrCreatePen, {1, PS_DOT, 0, 0, 0}).Add(kEmrSelectObject, {1});
      b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {4000, 3000});
    }));
  }
  seeds.push_back(Built([&](EmfBuilder& b) {
    b.Add(kEmrSaveDC).Add(kEmrIntersectClipRect, {0, 0, 500, 500});
    b.ClipRegion(RGN_AND, {{0, 0, 100, 100}, {200, 0, 300, 100}});
    b.Add(kEmrSaveDC).ClipRegion(RGN_DIFF, {{10, 10, 50, 50}}).Add(kEmrRestoreDC, {-1});
    b.ClipRegion(RGN_COPY, {}).Add(kEmrRectangle, {0, 0, 400, 400}).Add(kEmrRestoreDC, {-2});
    b.Add(kEmrSetPolyFillMode, {WINDING}).Add(kEmrBeginPath);
    b.Poly(kEmrPolygon, {{50, 0}, {80, 90}, {0, 35}, {100, 35}, {20, 90}});
    b.Add(kEmrEndPath).Add(kEmrSelectClipPath, {RGN_DIFF});
    b.Add(kEmrBeginPath).Add(kEmrBeginPath).Poly(kEmrPolyline, four).Add(kEmrAbortPath);
    b.Add(kEmrBeginPath).Poly(kEmrPolygon, four).Add(kEmrCloseFigure).Add(kEmrEndPath);
    b.Add(kEmrStrokeAndFillPath, {0, 0, 0, 0});
  }));
  seeds.push_back(Built([](EmfBuilder& b) {
    b.Font(1, -20, 900, u"Arial").Add(kEmrSelectObject, {1}).Palette(2, {1, 2, 3}).Add(kEmrSelectPalette, {2});
    b.Add(kEmrExtCreatePen, {3, 0, 0, 0, 0, PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE, 9, 0, 0xFF, 0, 0});
    b.Add(kEmrSelectObject, {3}).Add(kEmrSetMiterLimit, {3}).Add(kEmrSelectObject, {double(kStock | 5)});
    b.Add(kEmrDeleteObject, {3}).Add(kEmrSelectObject, {3}).Add(kEmrRectangle, {1, 1, 50, 50});
    b.TextW(10, 20, u"Seed", {10, 10, 10, 10}).Picture(0, 0, 20, 20).Comment({1, 2, 3, 4});
    b.Add(kEmrBitBlt, {0, 0, 0, 0, 5, 6, 70, 80, 0x00F00021, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    b.Add(kEmrSetTextJustification, {2, 1});
  }));

  // The recorder: a drawing with clips, and a canvas page.
  {
    EmfRecorder rec(Rect{0, 0, 10160, 7620});
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetWindowExt(96, 96);
    rec.SetViewportExt(600, 600);
    rec.SelectPen(LogPen{PS_SOLID, 3, RGB(0, 0, 128)});
    rec.SelectBrush(LogBrush{BS_SOLID, RGB(220, 0, 0), 0});
    rec.Rectangle(20, 80, 120, 140);
    rec.SaveDC();
    rec.BeginPath();
    rec.Ellipse(20, 20, 180, 140);
    rec.EndPath();
    rec.SelectClipPath(RGN_AND);
    rec.FillRect({0, 0, 200, 160}, LogBrush{BS_SOLID, RGB(128, 0, 128), 0});
    rec.RestoreDC(-1);
    rec.ExcludeClipRect(40, 190, 100, 250);
    rec.FillRect({20, 170, 120, 270}, LogBrush{BS_SOLID, RGB(0, 0, 160), 0});
    seeds.push_back(rec.Finish());
  }
  {
    RegisterDiagramBlock();
    TComponent form;
    auto* diagram = form.CreateComponent<TqmDiagram>();
    for (int shape = bsRectangle; shape <= bsDiamond; shape += 3) {
      auto* b = diagram->CreateDControl<TDiagramBlock>();
      diagram->AddDControl(b);
      b->SetBoundsRect({10 + 60 * shape, 10, 60 + 60 * shape, 50});
      b->SetShape(TBlockShape(shape));
      b->SetAngle(shape * 10.0);
      b->Shadow().SetVisible(true);
    }
    EmfRecorder rec(Rect{0, 0, 21000, 10000});
    {
      TCanvas canvas(rec);
      diagram->PaintToCanvas(canvas, {0, 0}, pmMetafile, rec.GetDeviceCaps(LOGPIXELSX) / 96.0);
    }
    seeds.push_back(rec.Finish());
    form.DestroyComponent(diagram);
  }
  // File attachment records in comments: whole ones of both text kinds,
  // and one whose file record claims more than it holds.
  AttachedFile deflated{"x\x9c+I-.\x01\x00\x04]\x01\xc1", "octet-stream", 5, 2};
  const std::vector<std::uint8_t> attachment =
      AttachmentPayload("a.txt", 0, "Title=t,Contents=c", {{"hello"}, deflated});
  std::vector<std::uint8_t> overlong = attachment;
  PutInt(overlong, 116 + 18, 4000);
  seeds.push_back(Built([&](EmfBuilder& b) {
    b.Add(kEmrRectangle, {10, 10, 200, 100});
    b.Comment(CommandRecord(3010, {10, 10, 40, 40}, attachment));
    b.Comment(CommandRecord(3011, {50, 10, 80, 40}, AttachmentPayload("\xC3\xA4.txt", 3, "", {{"data"}})));
    b.Comment(CommandRecord(3010, {90, 10, 120, 40}, overlong));
  }));
  // Bitmaps of 1, 8 (a gray and a colour table) and 24 bits, a part of one
  // stretched, a transfer with bits; image commands around them.
  {
    EmfRecorder rec(Rect{0, 0, 10160, 7620});
    rec.SetMapMode(MM_ANISOTROPIC);
    rec.SetWindowExt(96, 96);
    rec.SetViewportExt(600, 600);
    for (int bits : {1, 8, 24}) {
      BitmapInfo info;
      info.header.biWidth = 5, info.header.biHeight = bits == 8 ? -3 : 3, info.header.biBitCount = std::uint16_t(bits);
      for (int i = 0; bits <= 8 && i < (1 << bits); ++i)
        info.colors.push_back({std::uint8_t(i * 7), std::uint8_t(i), std::uint8_t(255 - i), 0});
      const std::vector<std::uint8_t> pixels(std::size_t((5 * bits + 31) / 32 * 4 * 3), 0x5A);
      rec.StretchDIBits(10 * bits, 10, 40, 30, 0, 0, 5, 3, pixels, info, DIB_RGB_COLORS, SRCCOPY);
      rec.StretchDIBits(10 * bits, 50, 40, 30, 1, 1, 3, 2, pixels, info, DIB_RGB_COLORS, 0x008800C6);
    }
    std::vector<std::uint8_t> emf = rec.Finish();
    seeds.push_back(emf);
  }
  seeds.push_back(Built([&](EmfBuilder& b) {
    b.Comment(CommandRecord(512, {0, 0, 0, 0}, {'L', 'o', 'g', 'o'})).Picture(0, 0, 20, 20);
    b.Comment(CommandRecord(512, {0, 0, 0, 0}, {'L', 'O', 'G', 'O'})).Picture(30, 0, 20, 20);
    b.Comment(CommandRecord(522, {0, 0, 0, 0}, {'R', 'e', 's'}));
    b.Comment(CommandRecord(3001, {7, 8, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    b.Comment(CommandRecord(2001, {10, 10, 50, 50}, {'Q', 'u', 'o', 'r', 'v', 'e', 'l', 'J', 'I', 'F', '_', '7'}));
  }));
  return seeds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pdf_fuzz_corpus <folder>\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  int n = 0;
  for (const auto& seed : Seeds()) {
    char name[32];
    std::snprintf(name, sizeof name, "seed_%02d.emf", ++n);
    std::ofstream((std::filesystem::path(argv[1]) / name).string(), std::ios::binary)
        .write(reinterpret_cast<const char*>(seed.data()), std::streamsize(seed.size()));
  }
  std::printf("%d seeds\n", n);
  return 0;
}
