// Gradient fill and block shadow: setters and their redraws, Assign, the
// published properties as streams carry them, and the band painting on the
// raster device.

#include "canvas/diagram_gradient.h"

#include <gtest/gtest.h>

#include "canvas/diagram.h"
#include "platform/classes/text_form.h"
#include "platform/gdi/raster_device.h"
#include "stream_fixture.h"

namespace plenor::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// An item that carries a gradient and a shadow as a block does.
class TShadedBlock : public TCustomDiagramBlock {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<TShadedBlock>("TShadedBlock", &TCustomDiagramBlock::StaticClassInfo())
            .Persistent("Gradient", [](TShadedBlock& b) { return &b.gradient; }, "TDiagramGradient")
            .Persistent("Shadow", [](TShadedBlock& b) { return &b.shadow; }, "TBlockShadow")
            .Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  TDiagramGradient gradient{this, nullptr};
  TBlockShadow shadow{this};
};

class GradientTest : public StreamTest {
 protected:
  void SetUp() override {
    RegisterDControl(&TShadedBlock::StaticClassInfo());
    StreamTest::SetUp();
  }
  TShadedBlock* AddShaded() {
    auto* b = diagram->CreateDControl<TShadedBlock>();
    diagram->AddDControl(b);
    b->SetBoundsRect({10, 10, 110, 60});
    diagram->ClearRedrawn();
    return b;
  }
};

// The colour of step i of N from `from` to `to`, channel by channel.
COLORREF BandColour(TColor from, TColor to, int i, int n) {
  auto channel = [&](int shift) {
    const int f = int(from >> shift & 0xFF), t = int(to >> shift & 0xFF);
    return n > 1 ? f + MulDiv(i, t - f, n - 1) : f;
  };
  return RGB(channel(0), channel(8), channel(16));
}

TEST_F(GradientTest, Defaults) {
  TDiagramGradient g;
  EXPECT_EQ(g.Direction(), grTopBottom);
  EXPECT_EQ(g.StartColor(), clWhite);
  EXPECT_EQ(g.EndColor(), clBlack);
  EXPECT_FALSE(g.Visible());
  EXPECT_EQ(g.Item(), nullptr);
  EXPECT_EQ(g.Diagram(), nullptr);
  TBlockShadow s;
  EXPECT_FALSE(s.Visible());
  EXPECT_EQ(s.HOffset(), 2);
  EXPECT_EQ(s.VOffset(), 2);
  EXPECT_EQ(s.Color(), clGray);
}

TEST_F(GradientTest, ChangesRedrawTheOwningItemOrDiagram) {
  TShadedBlock* b = AddShaded();
  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"direction", [&] { b->gradient.SetDirection(grInOut); }},
      {"start", [&] { b->gradient.SetStartColor(clRed); }},
      {"end", [&] { b->gradient.SetEndColor(clBlue); }},
      {"visible", [&] { b->gradient.SetVisible(true); }},
      {"shadow visible", [&] { b->shadow.SetVisible(true); }},
      {"shadow colour", [&] { b->shadow.SetColor(clRed); }},
      {"shadow h", [&] { b->shadow.SetHOffset(5); }},
      {"shadow v", [&] { b->shadow.SetVOffset(6); }},
  };
  for (const auto& c : cases) {
    diagram->ClearRedrawn();
    c.change();
    EXPECT_TRUE(diagram->Redrawn()) << c.what;
    diagram->ClearRedrawn();
    c.change();  // the same value again
    EXPECT_FALSE(diagram->Redrawn()) << c.what << " unchanged";
  }

  // The background's gradient belongs to the diagram, not to an item.
  TDiagramGradient own(nullptr, diagram);
  diagram->ClearRedrawn();
  own.SetVisible(true);
  EXPECT_TRUE(diagram->Redrawn());
}

TEST_F(GradientTest, AssignCopiesOnlyFromItsOwnKind) {
  TShadedBlock* b = AddShaded();
  TDiagramGradient src;
  src.SetDirection(grVertOutIn);
  src.SetStartColor(clRed);
  src.SetEndColor(clLime);
  src.SetVisible(true);
  b->gradient.Assign(src);
  EXPECT_EQ(b->gradient.Direction(), grVertOutIn);
  EXPECT_EQ(b->gradient.StartColor(), clRed);
  EXPECT_EQ(b->gradient.EndColor(), clLime);
  EXPECT_TRUE(b->gradient.Visible());
  EXPECT_TRUE(diagram->Redrawn());

  TBlockShadow other;
  EXPECT_NO_THROW(b->gradient.Assign(other));  // ignored
  EXPECT_EQ(b->gradient.Direction(), grVertOutIn);
}

TEST_F(GradientTest, AssigningAShadowCopiesAllAndRedraws) {
  TShadedBlock* b = AddShaded();
  TBlockShadow src;
  src.SetVisible(true);
  src.SetColor(clNavy);
  src.SetHOffset(7);
  src.SetVOffset(-3);
  diagram->ClearRedrawn();
  b->shadow.Assign(src);
  EXPECT_TRUE(b->shadow.Visible());
  EXPECT_EQ(b->shadow.Color(), clNavy);
  EXPECT_EQ(b->shadow.HOffset(), 7);
  EXPECT_EQ(b->shadow.VOffset(), -3);
  EXPECT_TRUE(diagram->Redrawn());
  TDiagramGradient g;
  EXPECT_THROW(b->shadow.Assign(g), EConvertError);
  EXPECT_EQ(b->shadow.HOffset(), 7);
}

TEST_F(GradientTest, PublishedInOrderAndStreamedWithNames) {
  auto names = [](const TClassInfo& info) {
    std::vector<std::string> out;
    for (const TPropInfo* p : info.Properties()) out.push_back(p->name);
    return out;
  };
  EXPECT_EQ(names(TDiagramGradient::StaticClassInfo()),
            (std::vector<std::string>{"Direction", "StartColor", "EndColor", "Visible"}));
  EXPECT_EQ(names(TBlockShadow::StaticClassInfo()),
            (std::vector<std::string>{"Visible", "Color", "HOffset", "VOffset"}));

  TShadedBlock* b = AddShaded();
  std::string text = ObjectBinaryToText(Save(diagram));
  EXPECT_EQ(text.find("Gradient."), std::string::npos) << "defaults are not written\n" << text;
  EXPECT_EQ(text.find("Shadow."), std::string::npos) << text;

  b->gradient.SetDirection(grHorzOutIn);
  b->gradient.SetStartColor(clYellow);
  b->gradient.SetVisible(true);
  b->shadow.SetVisible(true);
  b->shadow.SetColor(clSilver);
  b->shadow.SetVOffset(4);
  const std::string bytes = Save(diagram);
  text = ObjectBinaryToText(bytes);
  EXPECT_NE(text.find("Gradient.Direction = grHorzOutIn"), std::string::npos) << text;
  EXPECT_NE(text.find("Gradient.StartColor = clYellow"), std::string::npos) << text;
  EXPECT_NE(text.find("Shadow.Color = clSilver"), std::string::npos) << text;

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TStringStream in(bytes);
  target->LoadFromStream(in);
  auto* b2 = dynamic_cast<TShadedBlock*>(target->DControls(0));
  ASSERT_NE(b2, nullptr);
  EXPECT_EQ(b2->gradient.Direction(), grHorzOutIn);
  EXPECT_EQ(b2->gradient.StartColor(), clYellow);
  EXPECT_EQ(b2->gradient.EndColor(), clBlack);
  EXPECT_TRUE(b2->gradient.Visible());
  EXPECT_TRUE(b2->shadow.Visible());
  EXPECT_EQ(b2->shadow.Color(), clSilver);
  EXPECT_EQ(b2->shadow.HOffset(), 2);
  EXPECT_EQ(b2->shadow.VOffset(), 4);
  form2.DestroyComponent(target);
}

// --- painting ---

struct PaintCase {
  TGradientDirection direction;
  TColor start, end;
};

class GradientPaintTest : public ::testing::Test {
 protected:
  // Paints over (0, 0, w, h) of a white device one pixel larger each way.
  void PaintOn(int w, int h, TGradientDirection dir, TColor start, TColor end, double angle = 0) {
    dev = std::make_unique<RasterDevice>(w + 1, h + 1);
    canvas = std::make_unique<TCanvas>(*dev);
    g.SetDirection(dir);
    g.SetStartColor(start);
    g.SetEndColor(end);
    g.Paint(*canvas, {0, 0, w, h}, angle);
  }
  TDiagramGradient g;
  std::unique_ptr<RasterDevice> dev;
  std::unique_ptr<TCanvas> canvas;
};

TEST_F(GradientPaintTest, TopBottomWhiteToBlackHasOneBandPerRow) {
  PaintOn(100, 50, grTopBottom, clWhite, clBlack);
  for (int y = 0; y < 50; ++y)
    for (int x : {0, 50, 99}) ASSERT_EQ(dev->Pixel(x, y), BandColour(clWhite, clBlack, y, 50)) << x << "," << y;
  EXPECT_EQ(dev->Pixel(0, 0), kWhite);
  EXPECT_EQ(dev->Pixel(99, 49), RGB(0, 0, 0));
  // Nothing beyond the rectangle's right and bottom edges.
  EXPECT_EQ(dev->Pixel(100, 10), kWhite);
  EXPECT_EQ(dev->Pixel(10, 50), kWhite);
  // The canvas is left with a clear pen and the last colour.
  EXPECT_EQ(canvas->Pen().Style(), psClear);
  EXPECT_EQ(canvas->Brush().Color(), clBlack);
}

TEST_F(GradientPaintTest, LeftRightBandsAreTwoPixelsWide) {
  PaintOn(100, 50, grLeftRight, clRed, clBlue);
  for (int x = 0; x < 98; ++x) ASSERT_EQ(dev->Pixel(x, 20), BandColour(clRed, clBlue, x / 2, 50)) << x;
  EXPECT_EQ(dev->Pixel(99, 20), ColorToRGB(clBlue));
}

TEST_F(GradientPaintTest, InOutIsStartAtTheCentreAndEndAtTheBorder) {
  PaintOn(100, 50, grInOut, clRed, clBlue);
  // Half-pixel band heights: the left and right columns take the first
  // band, the top and bottom rows the second.
  for (int y = 0; y < 50; ++y) {
    ASSERT_EQ(dev->Pixel(0, y), ColorToRGB(clBlue)) << y;
    ASSERT_EQ(dev->Pixel(99, y), ColorToRGB(clBlue)) << y;
  }
  EXPECT_EQ(dev->Pixel(50, 0), BandColour(clBlue, clRed, 1, 50));
  EXPECT_EQ(dev->Pixel(50, 49), BandColour(clBlue, clRed, 1, 50));
  for (TPoint p : {TPoint{49, 24}, TPoint{50, 24}, TPoint{49, 25}, TPoint{50, 25}})
    EXPECT_EQ(dev->Pixel(p.x, p.y), ColorToRGB(clRed)) << p.x << "," << p.y;
}

TEST_F(GradientPaintTest, EveryDirectionRunsFromItsStartToItsEnd) {
  // Over 100 x 50 with StartColor red and EndColor blue: the colour band
  // `band` lies at `edge`, the final colour at `far`.
  const struct {
    TGradientDirection dir;
    TPoint edge;
    int band;
    TPoint far;
  } cases[] = {
      {grTopBottom, {50, 0}, 0, {50, 49}},   {grBottomTop, {50, 0}, 0, {50, 49}},
      {grLeftRight, {0, 25}, 0, {99, 25}},   {grRightLeft, {0, 25}, 0, {99, 25}},
      {grLeftTop, {0, 0}, 0, {99, 49}},      {grRightTop, {99, 0}, 0, {0, 49}},
      {grLeftBottom, {0, 49}, 0, {99, 0}},   {grRightBottom, {99, 49}, 0, {0, 0}},
      {grInOut, {0, 25}, 0, {50, 25}},       {grOutIn, {0, 25}, 0, {50, 25}},
      {grHorzInOut, {50, 0}, 1, {50, 25}},   {grHorzOutIn, {50, 49}, 1, {50, 25}},
      {grVertInOut, {99, 25}, 0, {50, 25}},  {grVertOutIn, {0, 25}, 0, {50, 25}},
  };
  for (const auto& c : cases) {
    PaintOn(100, 50, c.dir, clRed, clBlue);
    const std::string name = GradientDirectionIdents().Entries()[size_t(c.dir)].name;
    // The InOut kinds and the reversed ones run from EndColor to StartColor.
    const bool reversed = c.dir == grBottomTop || c.dir == grRightLeft || c.dir == grInOut ||
                          c.dir == grHorzInOut || c.dir == grVertInOut;
    const TColor from = reversed ? clBlue : clRed, to = reversed ? clRed : clBlue;
    EXPECT_EQ(dev->Pixel(c.edge.x, c.edge.y), BandColour(from, to, c.band, 50)) << name;
    EXPECT_EQ(dev->Pixel(c.far.x, c.far.y), ColorToRGB(to)) << name;
    EXPECT_EQ(dev->Pixel(100, 50), kWhite) << name;
  }
}

TEST_F(GradientPaintTest, TurnedGradientTurnsAboutTheCentre) {
  // 100 x 50 centred on (100, 100), turned a quarter clockwise: the top
  // edge (start) lands on the right, the bottom edge (end) on the left.
  RasterDevice d(200, 200);
  TCanvas c(d);
  g.SetDirection(grTopBottom);
  g.SetStartColor(clRed);
  g.SetEndColor(clBlue);
  g.Paint(c, {50, 75, 150, 125}, 90);
  auto redish = [&](int x, int y) {
    const COLORREF p = d.Pixel(x, y);
    return GetRValue(p) > 200 && GetBValue(p) < 60;
  };
  auto blueish = [&](int x, int y) {
    const COLORREF p = d.Pixel(x, y);
    return GetBValue(p) > 200 && GetRValue(p) < 60;
  };
  EXPECT_TRUE(redish(122, 100));
  EXPECT_TRUE(blueish(77, 100));
  // Near the turned corners.
  EXPECT_TRUE(redish(122, 53));
  EXPECT_TRUE(redish(122, 147));
  EXPECT_TRUE(blueish(77, 53));
  EXPECT_TRUE(blueish(77, 147));
  // The unturned rectangle's corners lie outside the turned one.
  EXPECT_EQ(d.Pixel(55, 80), kWhite);
  EXPECT_EQ(d.Pixel(145, 120), kWhite);
}

TEST_F(GradientPaintTest, TinyAndEmptyRectanglesDrawNothing) {
  const TRect rects[] = {{5, 5, 6, 6},     {5, 5, 5, 40},   {5, 5, 40, 5},
                         {40, 40, 5, 5},   {5, 5, 4, 30},
                         // Beyond any device: the width does not even fit an int.
                         {-2000000000, 0, 2000000000, 30}};
  for (const TRect& r : rects) {
    RasterDevice d(50, 50);
    TCanvas c(d);
    g.SetStartColor(clRed);
    g.SetEndColor(clRed);
    g.Paint(c, r, 0);
    g.Paint(c, r, 30);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 50; ++x) ASSERT_EQ(d.Pixel(x, y), kWhite) << r.left << "," << r.top << " " << x << "," << y;
  }
  // Two pixels one way are enough.
  PaintOn(2, 1, grLeftRight, clRed, clBlue);
  EXPECT_NE(dev->Pixel(0, 0), kWhite);
}

TEST_F(GradientPaintTest, HugeRectangleUnderAClipOnlyPaintsTheClip) {
  RasterDevice d(60, 60);
  TCanvas c(d);
  d.IntersectClipRect(10, 10, 50, 50);
  g.SetDirection(grTopBottom);
  g.SetStartColor(clRed);
  g.SetEndColor(clBlue);
  const TRect huge{0, 0, 20000000, 20000000};
  g.Paint(c, huge, 0);
  EXPECT_EQ(d.Pixel(5, 5), kWhite);
  // Rows 10..49 are the first bands: still all but red.
  EXPECT_EQ(d.Pixel(20, 20), BandColour(clRed, clBlue, 20, 10000000));
}

}  // namespace
}  // namespace plenor::test
