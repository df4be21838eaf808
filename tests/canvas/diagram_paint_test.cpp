#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "canvas/diagram.h"
#include "canvas_fixture.h"
#include "platform/classes/graphic.h"
#include "platform/classes/text_form.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

using test::CanvasTest;

// A block that records where the paint loop asks it to draw, and how often
// its handles are drawn; it can fail while painting.
class RecordingBlock : public test::TDiagramBlock {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<RecordingBlock>("TRecordingBlock", &test::TDiagramBlock::StaticClassInfo()).Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Paint(TCanvas& canvas, const TRect& rect) override {
    painted.push_back(rect);
    if (log) log->push_back(Name());
    if (redrawWhilePainting && Diagram()) Diagram()->Redraw();
    if (fail) throw std::runtime_error("item failed");
    test::TDiagramBlock::Paint(canvas, rect);
  }
  void DrawHandle(TCanvas& canvas, TStretchHandle& handle) override {
    ++handlesDrawn;
    test::TDiagramBlock::DrawHandle(canvas, handle);
  }
  std::vector<TRect> painted;
  std::vector<std::string>* log = nullptr;
  int handlesDrawn = 0;
  bool fail = false;
  bool redrawWhilePainting = false;
};

class RecordingLine : public test::TDiagramLine {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<RecordingLine>("TRecordingLine", &test::TDiagramLine::StaticClassInfo()).Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void Paint(TCanvas& canvas, const TRect& rect) override {
    if (log) log->push_back(Name());
    test::TDiagramLine::Paint(canvas, rect);
  }
  std::vector<std::string>* log = nullptr;
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kGray = RGB(128, 128, 128);

class DiagramPaintTest : public CanvasTest {
 protected:
  RecordingBlock* AddRecordingBlock(TRect r) {
    auto* b = diagram->CreateDControl<RecordingBlock>();
    diagram->AddDControl(b);
    b->SetBoundsRect(r);
    return b;
  }
  // Whether any pixel of row y between x0 and x1 (exclusive) has the colour.
  static bool RowHas(const RasterDevice& dev, int y, int x0, int x1, COLORREF color) {
    for (int x = x0; x < x1; ++x)
      if (dev.Pixel(x, y) == color) return true;
    return false;
  }
};

// --- page outline and margins (screen) ---

TEST_F(DiagramPaintTest, MarginRectangleOnlyWhenAMarginIsAboveZero) {
  struct Row {
    const char* name;
    float left, top, right, bottom;
    bool marginDrawn;
  };
  const Row rows[] = {
      {"all zero", 0, 0, 0, 0, false},
      {"only bottom", 0, 0, 0, 0.5f, true},
      {"all half an inch", 0.5f, 0.5f, 0.5f, 0.5f, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    diagram->LeftMargin = row.left;
    diagram->TopMargin = row.top;
    diagram->RightMargin = row.right;
    diagram->BottomMargin = row.bottom;
    RasterDevice dev(900, 1100);
    diagram->PaintWindow(dev);
    // The page is 816 x 1056 at 96 dpi; the bottom margin line lies 48
    // pixels above the page's bottom edge.
    EXPECT_EQ(RowHas(dev, 1056 - 48, 60, 760, kBlack), row.marginDrawn);
    EXPECT_EQ(dev.Pixel(0, 500), kBlack) << "page outline";
    EXPECT_EQ(dev.Pixel(816 + 1, 500), kBlack) << "page shadow";
  }
}

TEST_F(DiagramPaintTest, ScreenFillsWithColourAndOtherTargetsWithWhite) {
  diagram->Color = clAqua;
  diagram->DrawPageBorder = false;
  RasterDevice screen(100, 100);
  diagram->PaintWindow(screen);
  EXPECT_EQ(screen.Pixel(50, 50), RGB(0, 255, 255));

  RasterDevice bitmap(100, 100);
  bitmap.Clear(RGB(255, 0, 0));
  TCanvas canvas(bitmap);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  EXPECT_EQ(bitmap.Pixel(50, 50), kWhite);
}

TEST_F(DiagramPaintTest, StreamDiagramPaintsNothing) {
  TStreamDiagram copy;
  copy.Color = clRed;
  RasterDevice dev(50, 50);
  copy.PaintWindow(dev);
  EXPECT_EQ(dev.Pixel(25, 25), kWhite);
}

// --- decorations by paint mode ---

TEST_F(DiagramPaintTest, ExportDrawsNoHandlesNoOutlineEvenWithSelectedItems) {
  RecordingBlock* b = AddRecordingBlock({50, 50, 150, 100});
  b->SetShape(bsNoShape);  // only the decorations may ink the corners
  b->Handles().AddHandle(0, 0, 0, 0, hsSize);
  b->Handles().AddHandle(100, 100, 0, 0, hsSize);
  b->SetSelected(true);
  diagram->SetDrawBounds(true);

  int visibleHandles = 0;
  for (int i = 0; i < b->Handles().Count(); ++i) visibleHandles += b->Handles().Items(i)->Visible ? 1 : 0;
  ASSERT_GE(visibleHandles, 2);

  RasterDevice screen(900, 1100);
  diagram->PaintWindow(screen);
  EXPECT_EQ(b->handlesDrawn, visibleHandles);
  EXPECT_EQ(screen.Pixel(0, 500), kBlack);
  EXPECT_EQ(screen.Pixel(147, 50), kGray) << "corner mark";

  for (unsigned char mode : {pmBitmap, pmMetafile}) {
    SCOPED_TRACE(int(mode));
    b->handlesDrawn = 0;
    RasterDevice bitmap(900, 1100);
    TCanvas canvas(bitmap);
    diagram->PaintToCanvas(canvas, {0, 0}, mode, 1.0);
    EXPECT_EQ(b->handlesDrawn, 0);
    EXPECT_EQ(bitmap.Pixel(0, 500), kWhite);
    EXPECT_EQ(bitmap.Pixel(147, 50), kWhite);
    EXPECT_EQ(b->painted.back(), (TRect{50, 50, 150, 100}));
  }
}

TEST_F(DiagramPaintTest, ItemsOutsideTheClipAreSkippedTouchingOnesPainted) {
  diagram->DrawPageBorder = false;
  RecordingBlock* inside = AddRecordingBlock({10, 10, 40, 40});
  RecordingBlock* touching = AddRecordingBlock({100, 20, 140, 40});
  RecordingBlock* touchingBelow = AddRecordingBlock({20, 100, 40, 130});
  RecordingBlock* outside = AddRecordingBlock({101, 101, 150, 150});
  RasterDevice dev(300, 300);
  dev.IntersectClipRect(0, 0, 100, 100);
  TCanvas canvas(dev);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  EXPECT_EQ(inside->painted.size(), 1u);
  EXPECT_EQ(touching->painted.size(), 1u);
  EXPECT_EQ(touchingBelow->painted.size(), 1u);
  EXPECT_TRUE(outside->painted.empty());
}

TEST_F(DiagramPaintTest, HiddenItemsAreNotPainted) {
  RecordingBlock* hidden = AddRecordingBlock({10, 10, 40, 40});
  hidden->SetVisible(false);
  RecordingBlock* otherLayer = AddRecordingBlock({10, 10, 40, 40});
  otherLayer->SetLayer(3);
  RasterDevice dev(100, 100);
  diagram->PaintWindow(dev);
  EXPECT_TRUE(hidden->painted.empty());
  EXPECT_TRUE(otherLayer->painted.empty());
  diagram->SetActiveLayers(1 << 3);
  diagram->PaintWindow(dev);
  EXPECT_EQ(otherLayer->painted.size(), 1u);
}

TEST_F(DiagramPaintTest, LinesFirstPaintsEveryLineBeforeOtherItems) {
  std::vector<std::string> log;
  RecordingBlock* b = AddRecordingBlock({10, 10, 40, 40});
  b->log = &log;
  auto* l = diagram->CreateDControl<RecordingLine>();
  l->Handles().AddHandle(5, 5, 0, 0, hsSize);
  l->Handles().AddHandle(60, 60, 0, 0, hsSize);
  diagram->AddDControl(l);
  l->log = &log;
  RasterDevice dev(100, 100);
  diagram->PaintWindow(dev);
  EXPECT_EQ(log, (std::vector<std::string>{b->Name(), l->Name()}));
  log.clear();
  diagram->PaintLinesFirst = true;
  diagram->PaintWindow(dev);
  EXPECT_EQ(log, (std::vector<std::string>{l->Name(), b->Name()}));
}

TEST_F(DiagramPaintTest, RulerCornerOnScreenOnly) {
  diagram->TopRuler.SetVisible(true);
  diagram->LeftRuler.SetVisible(true);
  diagram->TopRuler.SetColor(clYellow);
  diagram->TopRuler.SetTickColor(clRed);
  diagram->LeftRuler.SetTickColor(clBlue);
  RasterDevice screen(200, 200);
  diagram->PaintWindow(screen);
  const int left = diagram->LeftRuler.Size(), top = diagram->TopRuler.Size();
  EXPECT_EQ(screen.Pixel(left / 2, top / 2), RGB(255, 255, 0));
  EXPECT_EQ(screen.Pixel(left, top / 2), RGB(255, 0, 0)) << "the top ruler's tick colour down its side";
  EXPECT_EQ(screen.Pixel(left / 2, top), RGB(0, 0, 255)) << "the left ruler's tick colour along its top";
  EXPECT_EQ(screen.Pixel(0, top), RGB(0, 0, 255));

  RasterDevice bitmap(200, 200);
  TCanvas canvas(bitmap);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  EXPECT_EQ(bitmap.Pixel(left / 2, top / 2), kWhite);
  EXPECT_EQ(bitmap.Pixel(left, top / 2), kWhite);
}

TEST_F(DiagramPaintTest, CollapseMarksOnScreenEvenWithoutLinkPoints) {
  RecordingBlock* b = AddRecordingBlock({20, 20, 80, 60});
  AddSideLinkPoints(b);
  b->LinkPoints().Items(1)->SetCollapsable(true);
  auto* line = diagram->CreateDControl<RecordingLine>();
  line->Handles().AddHandle(80, 40, 0, 0, hsSize);
  line->Handles().AddHandle(150, 40, 0, 0, hsSize);
  line->LinkPoints().AddLinkPoint(0, 0);
  diagram->AddDControl(line);
  line->LinkPoints().Items(0)->SetAnchorLink(b->LinkPoints().Items(1));
  ASSERT_TRUE(b->LinkPoints().Items(1)->CanCollapse());
  diagram->SetShowLinkPoints(false);
  std::vector<TPoint> drawn;
  diagram->OnDrawLinkPoint = [&](TqmDiagram*, TCanvas&, TLinkPoint*, TPoint p, bool& done) {
    drawn.push_back(p);
    done = true;
  };
  RasterDevice screen(200, 200);
  diagram->PaintWindow(screen);
  EXPECT_EQ(drawn, (std::vector<TPoint>{{80, 40}})) << "only the collapsible link point";
  drawn.clear();
  TCanvas canvas(screen);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 1.0);
  EXPECT_TRUE(drawn.empty());
}

// --- conversions of the paint modes ---

TEST_F(DiagramPaintTest, QuarterScaleExportPutsDiagram400x200At100x50) {
  RecordingBlock* b = AddRecordingBlock({400, 200, 480, 240});
  RasterDevice dev(300, 300);
  TCanvas canvas(dev);
  diagram->PaintToCanvas(canvas, {0, 0}, pmBitmap, 0.25);
  ASSERT_EQ(b->painted.size(), 1u);
  EXPECT_EQ(b->painted[0], (TRect{100, 50, 120, 60}));
  EXPECT_EQ(diagram->ZoomFactor(), 1.0);
  EXPECT_EQ(diagram->PaintMode(), pmScreen);
}

TEST_F(DiagramPaintTest, PrinterRatioOfA600DpiPrinterIs6Point25) {
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  RecordingBlock* b = AddRecordingBlock({96, 96, 192, 144});
  double ratioX = 0, ratioY = 0;
  diagram->OnBeforePaint = [&](TqmDiagram* d, TCanvas&) {
    ratioX = d->PrinterRatioX();
    ratioY = d->PrinterRatioY();
  };
  TCanvas canvas(printer);
  diagram->PaintDiagram(canvas, pmPrinterPage, {0, 0});
  EXPECT_DOUBLE_EQ(ratioX, 6.25);
  EXPECT_DOUBLE_EQ(ratioY, 6.25);
  ASSERT_EQ(b->painted.size(), 1u);
  EXPECT_EQ(b->painted[0], (TRect{600, 600, 1200, 900}));
  EXPECT_EQ(diagram->PaintMode(), pmScreen);
  EXPECT_EQ(diagram->DPI(), 96) << "not printing";
  // A printable area that starts 100 and 50 pixels into the sheet moves
  // everything back by that much.
  diagram->PaintDiagram(canvas, pmPrinterPage, {100, 50});
  ASSERT_EQ(b->painted.size(), 2u);
  EXPECT_EQ(b->painted[1], (TRect{500, 550, 1100, 850}));
}

// --- failures inside a paint leave the view state as it was ---

TEST_F(DiagramPaintTest, FailingPaintRestoresTheViewState) {
  struct Row {
    const char* name;
    bool failInItem;
    bool failBefore;
    bool failAfter;
  };
  const Row rows[] = {
      {"item", true, false, false},
      {"before-paint handler", false, true, false},
      {"after-paint handler", false, false, true},
  };
  diagram->SetZoom(150);
  diagram->SetPaintState(pmScreen, {0, 0}, 1.0, 1.0, 1.0);
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  RecordingBlock* b = AddRecordingBlock({10, 10, 40, 40});
  int invalidated = 0;
  diagram->OnInvalidate = [&](TqmDiagram*) { ++invalidated; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    b->fail = row.failInItem;
    diagram->OnBeforePaint = [&](TqmDiagram*, TCanvas&) {
      if (row.failBefore) throw std::runtime_error("before");
    };
    diagram->OnAfterPaint = [&](TqmDiagram*, TCanvas&) {
      if (row.failAfter) throw std::runtime_error("after");
    };
    auto expectRestored = [&] {
      EXPECT_EQ(diagram->ZoomFactor(), 1.5);
      EXPECT_EQ(diagram->PaintMode(), pmScreen);
      EXPECT_EQ(diagram->PaintOrigin(), (TPoint{0, 0}));
      EXPECT_EQ(diagram->PrinterRatioX(), 1.0);
      EXPECT_EQ(diagram->PrinterRatioY(), 1.0);
      EXPECT_EQ(diagram->PrintScale(), 1.0);
      EXPECT_FALSE(diagram->IsPainting());
      invalidated = 0;
      diagram->Redraw();
      EXPECT_EQ(invalidated, 1) << "redraw works again";
    };
    RasterDevice dev(100, 100);
    TCanvas canvas(dev);
    EXPECT_THROW(diagram->PaintToCanvas(canvas, {7, 9}, pmBitmap, 0.25), std::runtime_error);
    expectRestored();
    TCanvas printerCanvas(printer);
    EXPECT_THROW(diagram->PaintDiagram(printerCanvas, pmPrinterPage, {30, 40}), std::runtime_error);
    expectRestored();
    EXPECT_THROW(diagram->PaintWindow(dev), std::runtime_error);
    expectRestored();
  }
}

TEST_F(DiagramPaintTest, RedrawFromInsideAPaintDoesNotInvalidate) {
  RecordingBlock* b = AddRecordingBlock({10, 10, 40, 40});
  b->redrawWhilePainting = true;
  int invalidated = 0;
  diagram->OnInvalidate = [&](TqmDiagram*) { ++invalidated; };
  bool paintingSeen = false;
  diagram->OnAfterPaint = [&](TqmDiagram* d, TCanvas&) { paintingSeen = d->IsPainting(); };
  RasterDevice dev(100, 100);
  diagram->PaintWindow(dev);
  EXPECT_EQ(b->painted.size(), 1u);
  EXPECT_EQ(invalidated, 0);
  EXPECT_TRUE(paintingSeen);
  EXPECT_FALSE(diagram->IsPainting());
}

// --- bounds marks ---

TEST_F(DiagramPaintTest, CornerMarksOfAnUnturnedBlock) {
  RasterDevice dev(100, 100);
  TCanvas canvas(dev);
  diagram->DrawCornerMarks(canvas, {20, 20, 59, 49});
  // Each corner: a stroke along both sides, the right and bottom ones one
  // pixel outside the rectangle.
  const TPoint marked[] = {{20, 22}, {22, 20}, {57, 20}, {60, 22}, {60, 47}, {57, 50}, {22, 50}, {20, 47}};
  for (TPoint p : marked) EXPECT_EQ(dev.Pixel(p.x, p.y), kGray) << p.x << "," << p.y;
  const TPoint clear[] = {{40, 20}, {20, 35}, {59, 49}, {40, 50}, {26, 20}};
  for (TPoint p : clear) EXPECT_EQ(dev.Pixel(p.x, p.y), kWhite) << p.x << "," << p.y;
}

TEST_F(DiagramPaintTest, BoundsMarksTurnWithTheBlockAndTheTransformIsRestored) {
  RecordingBlock* b = AddRecordingBlock({100, 100, 141, 141});
  b->SetAngle(45);
  RasterDevice dev(300, 300);
  TCanvas canvas(dev);
  diagram->DrawBlockBounds(canvas, b);
  // The turned frame's top corner: the unturned corner (100, 100) lies
  // 20 * sqrt(2) above the centre (120, 120) once turned by 45 degrees.
  bool nearTop = false;
  for (int y = 89; y <= 94; ++y)
    for (int x = 117; x <= 123; ++x) nearTop = nearTop || dev.Pixel(x, y) == kGray;
  EXPECT_TRUE(nearTop);
  EXPECT_EQ(dev.Pixel(100, 100), kWhite);
  EXPECT_EQ(dev.Pixel(102, 100), kWhite);
  EXPECT_TRUE(dev.GetWorldTransform().IsIdentity());
  EXPECT_EQ(dev.GetGraphicsMode(), GM_COMPATIBLE);
}

// --- helpers for items ---

TEST_F(DiagramPaintTest, ClipRegionHelpers) {
  RasterDevice dev(100, 100);
  TCanvas canvas(dev);
  dev.IntersectClipRect(0, 0, 10, 10);
  TqmDiagram::SetClipRegion(canvas, Region::FromRect({20, 30, 60, 70}));
  ASSERT_TRUE(dev.ClipRegion().has_value());
  EXPECT_EQ(canvas.ClipRect(), (TRect{20, 30, 60, 70})) << "the old clip is replaced, not combined";
  TqmDiagram::ClearClipRegion(canvas);
  EXPECT_FALSE(dev.ClipRegion().has_value());
}

// A graphic of a given size and nothing else.
class SizedGraphic : public TGraphic {
 public:
  SizedGraphic(int w, int h) : w_(w), h_(h) {}
  bool Empty() const override { return w_ == 0 || h_ == 0; }
  int Width() const override { return w_; }
  int Height() const override { return h_; }
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}

 private:
  int w_, h_;
};

TEST_F(DiagramPaintTest, PictureIsEmptyOnlyWhenWidthAndHeightAreZero) {
  TPicture picture;
  EXPECT_TRUE(TqmDiagram::PictureIsEmpty(picture)) << "no graphic";
  const struct {
    int w, h;
    bool empty;
  } rows[] = {{0, 0, true}, {5, 0, false}, {0, 5, false}, {5, 5, false}};
  for (const auto& row : rows) {
    picture.SetGraphic(std::make_unique<SizedGraphic>(row.w, row.h));
    EXPECT_EQ(TqmDiagram::PictureIsEmpty(picture), row.empty) << row.w << " x " << row.h;
  }
}

TEST_F(DiagramPaintTest, PageBorderAndBoundsSettingsTravelInDesignStateOnly) {
  diagram->DrawPageBorder = false;
  diagram->SetDrawBounds(true);
  auto text = [&] {
    TMemoryStream s;
    diagram->SaveToStream(s);
    return ObjectBinaryToText(std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())));
  };
  const std::string runTime = text();
  EXPECT_EQ(runTime.find("DrawPageBorder"), std::string::npos);
  EXPECT_EQ(runTime.find("DrawBounds"), std::string::npos);
  diagram->SetDesigning(true);
  const std::string design = text();
  EXPECT_NE(design.find("DrawPageBorder = False"), std::string::npos) << design;
  EXPECT_NE(design.find("DrawBounds = True"), std::string::npos);

  TqmDiagram copy;
  copy.SetDesigning(true);
  TMemoryStream s;
  diagram->SaveToStream(s);
  s.SetPosition(0);
  copy.LoadFromStream(s);
  EXPECT_FALSE(copy.DrawPageBorder);
  EXPECT_TRUE(copy.DrawBounds());
}

// --- print order errors ---

TEST_F(DiagramPaintTest, PrintPageOutsideAJobIsAnError) {
  PrinterDevice printer(PrinterSetup{kPdfFilePrinter, 600, 2159, 2794, false, 1, "", {}, ""});
  diagram->SetPrintDevice(&printer);
  EXPECT_THROW(diagram->PrintPage(), EPrinter);
  EXPECT_FALSE(diagram->IsPrinting());
  diagram->EndPrint();  // nothing to end
  EXPECT_FALSE(diagram->IsPrinting());
}

}  // namespace
}  // namespace plenor
