// The diagram background: defaults, setters, Assign, streaming with the
// diagram, and its painting: the gradient by paint mode, tiles that scroll
// or stay put on screen, and fixed pictures in the margin rectangle.

#include "canvas/diagram_background.h"

#include <gtest/gtest.h>

#include "canvas/diagram.h"
#include "images/bitmap_graphic.h"
#include "images/graphic_registry.h"
#include "platform/classes/text_form.h"
#include "platform/gdi/raster_device.h"
#include "stream_fixture.h"

namespace plenor::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A size x size picture: left half green, right half blue.
std::unique_ptr<TBitmapGraphic> TwoColourPicture(int size = 10) {
  auto g = std::make_unique<TBitmapGraphic>();
  g->NewImage(size, size, difTrueColor);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) g->SetPixel(x, y, x < size / 2 ? 0x00FF00 : 0x0000FF);
  return g;
}

int CountOther(const RasterDevice& d, TRect r, COLORREF background) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (d.Pixel(x, y) != background) ++n;
  return n;
}

class BackgroundTest : public StreamTest {
 protected:
  void SetUp() override {
    RegisterStandardGraphicFormats();
    StreamTest::SetUp();
  }
  TDiagramBackground& bg() { return diagram->Background; }
  void SetPicture(int size = 10) { bg().Picture().SetGraphic(TwoColourPicture(size)); }
  // Paints the background in `mode` on a fresh white device.
  void PaintIn(unsigned char mode, int w = 60, int h = 60, TPoint origin = {0, 0}) {
    dev = std::make_unique<RasterDevice>(w, h);
    TCanvas canvas(*dev);
    diagram->SetPaintState(mode, origin);
    bg().Paint(canvas);
    diagram->SetPaintState(pmScreen, {0, 0});
  }
  std::unique_ptr<RasterDevice> dev;
};

TEST_F(BackgroundTest, Defaults) {
  EXPECT_EQ(bg().Diagram(), diagram);
  EXPECT_EQ(bg().PictureMode(), pmStretch);
  EXPECT_TRUE(bg().Picture().Empty());
  EXPECT_EQ(bg().Style(), biTile);
  EXPECT_TRUE(bg().Scroll());
  EXPECT_FALSE(bg().Visible());
  EXPECT_FALSE(bg().PrintGradient());
  EXPECT_EQ(bg().Gradient().Diagram(), diagram);
  EXPECT_EQ(bg().Gradient().Item(), nullptr);
  EXPECT_FALSE(bg().Gradient().Visible());
}

TEST_F(BackgroundTest, SettersRedrawOnlyOnChange) {
  const struct {
    const char* what;
    std::function<void()> change;
    bool redraws;
  } cases[] = {
      {"picture mode", [&] { bg().SetPictureMode(pmTile); }, true},
      {"style", [&] { bg().SetStyle(biFixed); }, true},
      {"scroll", [&] { bg().SetScroll(false); }, true},
      {"visible", [&] { bg().SetVisible(true); }, true},
      {"gradient", [&] { bg().Gradient().SetEndColor(clRed); }, true},
      {"print gradient", [&] { bg().SetPrintGradient(true); }, false},
  };
  for (const auto& c : cases) {
    diagram->ClearRedrawn();
    c.change();
    EXPECT_EQ(diagram->Redrawn(), c.redraws) << c.what;
    diagram->ClearRedrawn();
    c.change();
    EXPECT_FALSE(diagram->Redrawn()) << c.what << " again";
  }
  TPicture p;
  p.SetGraphic(TwoColourPicture());
  diagram->ClearRedrawn();
  bg().SetPicture(p);
  EXPECT_TRUE(diagram->Redrawn());
  ASSERT_FALSE(bg().Picture().Empty());
  EXPECT_EQ(bg().Picture().Graphic()->Width(), 10);
  EXPECT_NE(bg().Picture().Graphic(), p.Graphic());  // a copy
}

TEST_F(BackgroundTest, AssignCopiesPictureLayoutAndGradientOnly) {
  TDiagramBackground src;
  src.Picture().SetGraphic(TwoColourPicture(6));
  src.SetPictureMode(pmCenter);
  src.SetStyle(biFixed);
  src.SetScroll(false);
  src.SetVisible(true);
  src.SetPrintGradient(true);
  src.Gradient().SetDirection(grOutIn);
  src.Gradient().SetVisible(true);
  diagram->ClearRedrawn();
  bg().Assign(src);
  EXPECT_TRUE(diagram->Redrawn());
  ASSERT_FALSE(bg().Picture().Empty());
  EXPECT_EQ(bg().Picture().Graphic()->Width(), 6);
  EXPECT_EQ(bg().PictureMode(), pmCenter);
  EXPECT_EQ(bg().Style(), biFixed);
  EXPECT_EQ(bg().Gradient().Direction(), grOutIn);
  EXPECT_TRUE(bg().Gradient().Visible());
  EXPECT_TRUE(bg().Scroll());
  EXPECT_FALSE(bg().Visible());
  EXPECT_FALSE(bg().PrintGradient());
  TSnapGrid notABackground;
  EXPECT_THROW(bg().Assign(notABackground), EConvertError);
}

TEST_F(BackgroundTest, ClearHidesTheBackgroundAndDropsThePicture) {
  SetPicture();
  bg().SetVisible(true);
  bg().SetStyle(biFixed);
  diagram->Clear(false);
  EXPECT_FALSE(bg().Visible());
  EXPECT_TRUE(bg().Picture().Empty());
  EXPECT_EQ(bg().Style(), biFixed);
}

TEST_F(BackgroundTest, TravelsWithTheDiagram) {
  auto names = [](const TClassInfo& info) {
    std::vector<std::string> out;
    for (const TPropInfo* p : info.Properties()) out.push_back(p->name);
    return out;
  };
  EXPECT_EQ(names(TDiagramBackground::StaticClassInfo()),
            (std::vector<std::string>{"Picture", "PictureMode", "Scroll", "Style", "Visible", "Gradient",
                                      "PrintGradient"}));
  SetPicture(4);
  bg().SetStyle(biFixed);
  bg().SetVisible(true);
  bg().Gradient().SetStartColor(clRed);
  const std::string bytes = Save(diagram);  // a run-time stream
  const std::string text = ObjectBinaryToText(bytes);
  EXPECT_NE(text.find("Background.Style = biFixed"), std::string::npos) << text;
  EXPECT_NE(text.find("Background.Gradient.StartColor = clRed"), std::string::npos) << text;
  EXPECT_NE(text.find("Background.Picture.Data"), std::string::npos) << text;

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TStringStream in(bytes);
  target->LoadFromStream(in);
  EXPECT_EQ(target->Background.Style(), biFixed);
  EXPECT_TRUE(target->Background.Visible());
  EXPECT_EQ(target->Background.Gradient().StartColor(), clRed);
  ASSERT_FALSE(target->Background.Picture().Empty());
  EXPECT_EQ(target->Background.Picture().Graphic()->Width(), 4);
  form2.DestroyComponent(target);
}

TEST_F(BackgroundTest, GradientByPaintMode) {
  bg().Gradient().SetVisible(true);
  bg().Gradient().SetStartColor(clRed);
  bg().Gradient().SetEndColor(clRed);
  const struct {
    unsigned char mode;
    bool printGradient;
    bool painted;
  } cases[] = {
      {pmScreen, false, true},      {pmBitmap, false, true},      {pmPrinterPage, false, false},
      {pmPrinter, false, false},    {pmMetafile, false, false},   {pmPrinterPage, true, true},
      {pmMetafile, true, true},
  };
  for (const auto& c : cases) {
    bg().SetPrintGradient(c.printGradient);
    PaintIn(c.mode);
    EXPECT_EQ(dev->Pixel(30, 30), c.painted ? ColorToRGB(clRed) : kWhite) << int(c.mode) << " " << c.printGradient;
  }
}

TEST_F(BackgroundTest, TilesCoverThePaintAreaFromTheOrigin) {
  SetPicture();
  PaintIn(pmScreen);
  for (TPoint p : {TPoint{2, 2}, TPoint{12, 12}, TPoint{52, 57}}) EXPECT_EQ(dev->Pixel(p.x, p.y), kGreen) << p.x;
  for (TPoint p : {TPoint{7, 2}, TPoint{17, 25}, TPoint{59, 59}}) EXPECT_EQ(dev->Pixel(p.x, p.y), kBlue) << p.x;
  EXPECT_EQ(CountOther(*dev, {0, 0, 60, 60}, kWhite), 60 * 60);
  // Zoomed in, each tile is larger.
  diagram->SetZoom(200);
  PaintIn(pmScreen);
  EXPECT_EQ(dev->Pixel(8, 8), kGreen);
  EXPECT_EQ(dev->Pixel(12, 8), kBlue);
  EXPECT_EQ(dev->Pixel(22, 8), kGreen);
}

TEST_F(BackgroundTest, TilesStayPutOnScreenOnlyWhenScrollIsOff) {
  SetPicture();
  diagram->SetClientSize(200, 200);  // the scroll range follows
  diagram->HorzScrollBar.SetPosition(3);
  ASSERT_EQ(diagram->HorzScrollBar.Position(), 3);
  diagram->TopRuler.SetVisible(true);
  diagram->LeftRuler.SetVisible(true);

  // Scrolling: diagram x 3 lies at the drawing area's left edge (x 16).
  PaintIn(pmScreen);
  EXPECT_EQ(dev->Pixel(16, 20), kGreen);  // picture x 3
  EXPECT_EQ(dev->Pixel(18, 20), kBlue);   // picture x 5
  // Fixed: the tiles start at the drawing area's corner whatever the scroll.
  bg().SetScroll(false);
  PaintIn(pmScreen);
  EXPECT_EQ(dev->Pixel(18, 20), kGreen);  // picture x 2
  EXPECT_EQ(dev->Pixel(21, 20), kBlue);   // picture x 5
  EXPECT_EQ(dev->Pixel(20, 16), kGreen);
  // Printed, it lies on the page as usual: the paint origin moves it.
  PaintIn(pmPrinterPage, 60, 60, {3, 0});
  EXPECT_EQ(dev->Pixel(0, 20), kGreen);  // picture x 3
  EXPECT_EQ(dev->Pixel(2, 20), kBlue);   // picture x 5
  // Exported too.
  PaintIn(pmBitmap, 60, 60, {3, 0});
  EXPECT_EQ(dev->Pixel(3, 20), kGreen);
  EXPECT_EQ(dev->Pixel(7, 20), kGreen);  // picture x 4
  EXPECT_EQ(dev->Pixel(8, 20), kBlue);
}

TEST_F(BackgroundTest, FixedPictureFillsTheMarginRectangle) {
  SetPicture();
  bg().SetStyle(biFixed);
  diagram->SetPageWidth(1);
  diagram->SetPageHeight(1);
  diagram->LeftMargin = diagram->TopMargin = diagram->RightMargin = diagram->BottomMargin = 0.25f;
  // Margins at 24 and 72 pixels; pmCenter stretches like pmStretch.
  for (TPictureMode mode : {pmStretch, pmCenter}) {
    bg().SetPictureMode(mode);
    for (unsigned char paintMode : {pmScreen, pmPrinterPage}) {
      PaintIn(paintMode, 100, 100);
      EXPECT_EQ(dev->Pixel(26, 30), kGreen) << int(mode) << " " << int(paintMode);
      EXPECT_EQ(dev->Pixel(45, 70), kGreen) << int(mode) << " " << int(paintMode);
      EXPECT_EQ(dev->Pixel(50, 30), kBlue) << int(mode) << " " << int(paintMode);
      EXPECT_EQ(dev->Pixel(71, 71), kBlue) << int(mode) << " " << int(paintMode);
      EXPECT_EQ(CountOther(*dev, {0, 0, 100, 100}, kWhite), 48 * 48) << int(mode) << " " << int(paintMode);
    }
  }
  // pmTile: one copy at the canvas origin, at its own size.
  bg().SetPictureMode(pmTile);
  PaintIn(pmScreen, 100, 100);
  EXPECT_EQ(dev->Pixel(2, 2), kGreen);
  EXPECT_EQ(dev->Pixel(7, 9), kBlue);
  EXPECT_EQ(CountOther(*dev, {0, 0, 100, 100}, kWhite), 100);
  // Scroll off on screen: the copy stays at the drawing area's corner.
  diagram->HorzScrollBar.SetPosition(4);
  bg().SetScroll(false);
  PaintIn(pmScreen, 100, 100);
  EXPECT_EQ(dev->Pixel(2, 2), kGreen);
  EXPECT_EQ(dev->Pixel(7, 9), kBlue);
}

TEST_F(BackgroundTest, NothingToDrawDrawsNothing) {
  PaintIn(pmScreen);  // no picture
  EXPECT_EQ(CountOther(*dev, {0, 0, 60, 60}, kWhite), 0);
  // Tiles smaller than a pixel at a small zoom.
  SetPicture();
  diagram->SetZoom(5);
  PaintIn(pmScreen);
  EXPECT_EQ(CountOther(*dev, {0, 0, 60, 60}, kWhite), 0);
  // No diagram.
  TDiagramBackground loose;
  loose.Picture().SetGraphic(TwoColourPicture());
  RasterDevice d(20, 20);
  TCanvas canvas(d);
  loose.Paint(canvas);
  EXPECT_EQ(CountOther(d, {0, 0, 20, 20}, kWhite), 0);
}

}  // namespace
}  // namespace plenor::test
