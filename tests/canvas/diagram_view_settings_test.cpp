// Snap grid and rulers: defaults, setters and their redraws, the ruler
// scale table, Assign, streaming in design state, and their painting on the
// raster device (dots and lines, ticks and labels, the inverting position
// marker).

#include "canvas/diagram_view_settings.h"

#include <gtest/gtest.h>

#include "canvas/diagram.h"
#include "platform/classes/text_form.h"
#include "platform/gdi/raster_device.h"
#include "platform/rtl/sysutils.h"
#include "stream_fixture.h"

namespace plenor::test {
namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kYellow = RGB(255, 255, 0);

// Pixels of rect (inclusive-exclusive) that differ from `background`.
int CountOther(const RasterDevice& d, TRect r, COLORREF background) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (d.Pixel(x, y) != background) ++n;
  return n;
}

// Bounds of the pixels of rect that differ from `background`.
TRect OtherBounds(const RasterDevice& d, TRect r, COLORREF background) {
  // The bounds start inverted so that the first differing pixel replaces all four. If none
  // differs, left stays greater than right, which callers can test for. For {0, 101, 11, 135} the
  // start value is {11, 135, -1, 100}.
  TRect b{r.right, r.bottom, r.left - 1, r.top - 1};
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      if (d.Pixel(x, y) != background) {
        b.left = std::min(b.left, x);
        b.top = std::min(b.top, y);
        // Right and bottom are stored one past the pixel, so a single differing pixel gives a
        // width and height of 1.
        b.right = std::max(b.right, x + 1);
        b.bottom = std::max(b.bottom, y + 1);
      }
  return b;
}

using SnapGridTest = StreamTest;

TEST_F(SnapGridTest, NewDiagramGridIsInactiveHiddenEightByEight) {
  const TSnapGrid& g = diagram->SnapGrid;
  EXPECT_FALSE(g.Active());
  EXPECT_FALSE(g.Visible());
  EXPECT_EQ(g.SizeX(), 8);
  EXPECT_EQ(g.SizeY(), 8);
  EXPECT_EQ(g.Style(), gsDots);
  EXPECT_EQ(g.Pen().Color(), clBlack);
  EXPECT_EQ(g.Pen().Style(), psSolid);
  EXPECT_FALSE(g.SnapToRuler());
  EXPECT_EQ(g.Diagram(), diagram);
}

TEST_F(SnapGridTest, SettersRedrawOnlyOnChange) {
  TSnapGrid& g = diagram->SnapGrid;
  // Each change runs twice: the first run shows whether it redraws, the second that setting the
  // same value again does not. Switching Active redraws nothing, since it affects snapping and not
  // what is painted. All rows work on one grid, so earlier changes stay in force.
  const struct {
    const char* what;
    std::function<void()> change;
    bool redraws;
  } cases[] = {
      {"active", [&] { g.SetActive(true); }, false},
      {"visible", [&] { g.SetVisible(true); }, true},
      {"size x", [&] { g.SetSizeX(12); }, true},
      {"size y", [&] { g.SetSizeY(12); }, true},
      {"style", [&] { g.SetStyle(gsLines); }, true},
      {"pen", [&] { g.Pen().SetColor(clRed); }, true},
  };
  for (const auto& c : cases) {
    diagram->ClearRedrawn();
    c.change();
    EXPECT_EQ(diagram->Redrawn(), c.redraws) << c.what;
    diagram->ClearRedrawn();
    c.change();
    EXPECT_FALSE(diagram->Redrawn()) << c.what << " again";
  }
}

TEST_F(SnapGridTest, SnapToRulerFollowsTheRulerTicks) {
  diagram->LeftRuler.SetUnits(unInch);
  diagram->LeftRuler.SetDivisions(8);
  // From here on the horizontal step comes from the top ruler and the vertical step from the left
  // one. The left ruler has 96 / 8 = 12 pixels between ticks, while the top one still has its
  // default centimetres.
  diagram->SnapGrid.SetSnapToRuler(true);
  // 96 dpi, centimetres in five divisions, 100 %.
  EXPECT_NEAR(diagram->SnapGrid.SizeX(), 96.0 / 5 / 2.54, 1e-9);
  EXPECT_NEAR(diagram->SnapGrid.SizeY(), 12, 1e-9);
  // A ruler change reaches the grid.
  diagram->TopRuler.SetUnits(unPixel);
  EXPECT_NEAR(diagram->SnapGrid.SizeX(), 50.0 / 5, 1e-9);
  // Zoom changes both tick and scale: the grid stays the same in canvas units.
  diagram->SetZoom(300);
  // At 300 % the label factor is 0.5, so the left ruler's ticks are 12 * 3 * 0.5 = 18 client
  // pixels apart. Divided by the zoom of 3, that is a grid step of 6, half of what it was at 100
  // %.
  EXPECT_NEAR(diagram->SnapGrid.SizeY(), 12 * 3 * 0.5 / 3, 1e-9);
  // Off: the grid keeps its size.
  diagram->SnapGrid.SetSnapToRuler(false);
  diagram->TopRuler.SetUnits(unInch);
  // The last followed step was 10 * 3 * 0.5 / 3 = 5. It stays after the top ruler changes to
  // inches, because the link is already off.
  EXPECT_NEAR(diagram->SnapGrid.SizeX(), 10.0 * 3 * 0.5 / 3, 1e-9);
}

TEST_F(SnapGridTest, AssignCopiesAllButSnapToRuler) {
  TSnapGrid src;
  src.SetActive(true);
  src.SetVisible(true);
  src.SetSizeX(3.5);
  src.SetSizeY(4.5);
  src.SetStyle(gsLines);
  src.Pen().SetColor(clRed);
  src.Pen().SetWidth(2);
  // The source has no diagram and thus no rulers to follow, so its sizes remain 3.5 and 4.5. The
  // flag is left out of the copy; were it set on the target, the target's rulers would determine
  // the sizes instead.
  src.SetSnapToRuler(true);
  TSnapGrid& g = diagram->SnapGrid;
  g.Assign(src);
  EXPECT_TRUE(g.Active());
  EXPECT_TRUE(g.Visible());
  EXPECT_EQ(g.SizeX(), 3.5);
  EXPECT_EQ(g.SizeY(), 4.5);
  EXPECT_EQ(g.Style(), gsLines);
  EXPECT_EQ(g.Pen().Color(), clRed);
  EXPECT_EQ(g.Pen().Width(), 2);
  EXPECT_FALSE(g.SnapToRuler());
  // A grid accepts only another grid; assigning an object of a different class raises the
  // conversion error.
  TDiagramRuler notAGrid;
  EXPECT_THROW(g.Assign(notAGrid), EConvertError);
}

class GridPaintTest : public SnapGridTest {
 protected:
  // Paints the grid on a white 100 x 100 device, clip = the device.
  void PaintGrid() {
    // A new device for each call keeps earlier drawing out of the pixel counts. It is a member
    // because the tests read it after the canvas is gone. The grid is never made visible in these
    // tests, so Paint itself does not depend on that flag.
    dev = std::make_unique<RasterDevice>(100, 100);
    TCanvas canvas(*dev);
    diagram->SnapGrid.Paint(canvas);
  }
  std::unique_ptr<RasterDevice> dev;
};

TEST_F(GridPaintTest, DotsAtEveryStepFromTheOrigin) {
  diagram->SnapGrid.SetSizeX(10);
  diagram->SnapGrid.SetSizeY(20);
  diagram->SnapGrid.Pen().SetColor(clRed);
  PaintGrid();
  for (TPoint p : {TPoint{0, 0}, TPoint{10, 0}, TPoint{90, 80}, TPoint{50, 40}})
    EXPECT_EQ(dev->Pixel(p.x, p.y), ColorToRGB(clRed)) << p.x << "," << p.y;
  for (TPoint p : {TPoint{5, 0}, TPoint{10, 10}, TPoint{11, 20}, TPoint{99, 99}})
    EXPECT_EQ(dev->Pixel(p.x, p.y), kWhite) << p.x << "," << p.y;
  // Columns 0 to 90 give 10 dots and rows 0 to 80 give 5, so the count also rules out stray pixels
  // that the samples above would miss.
  EXPECT_EQ(CountOther(*dev, {0, 0, 100, 100}, kWhite), 10 * 5);
}

TEST_F(GridPaintTest, DotsFollowZoomAndRulerOffset) {
  diagram->SnapGrid.SetSizeX(10);
  diagram->SnapGrid.SetSizeY(10);
  diagram->TopRuler.SetVisible(true);
  diagram->LeftRuler.SetVisible(true);
  diagram->SetZoom(250);  // 25 client pixels a step, origin at (16, 16)
  PaintGrid();
  for (TPoint p : {TPoint{16, 16}, TPoint{41, 16}, TPoint{66, 91}})
    EXPECT_EQ(dev->Pixel(p.x, p.y), kBlack) << p.x << "," << p.y;
  // Nothing left of or above the origin.
  EXPECT_EQ(CountOther(*dev, {0, 0, 16, 100}, kWhite), 0);
  EXPECT_EQ(CountOther(*dev, {0, 0, 100, 16}, kWhite), 0);
  // Along each axis the dots fall at 16, 41, 66 and 91; the next one, at 116, is off the device.
  EXPECT_EQ(CountOther(*dev, {0, 0, 100, 100}, kWhite), 4 * 4);
}

TEST_F(GridPaintTest, LinesAcrossThePaintArea) {
  diagram->SnapGrid.SetStyle(gsLines);
  diagram->SnapGrid.SetSizeX(25);
  diagram->SnapGrid.SetSizeY(25);
  diagram->SnapGrid.Pen().SetColor(clBlue);
  PaintGrid();
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(dev->Pixel(25, i), ColorToRGB(clBlue)) << i;
    ASSERT_EQ(dev->Pixel(i, 75), ColorToRGB(clBlue)) << i;
  }
  EXPECT_EQ(dev->Pixel(10, 10), kWhite);
  EXPECT_EQ(dev->Pixel(30, 60), kWhite);
}

TEST_F(GridPaintTest, DegenerateStepsNeverHang) {
  // A step of zero or less in either direction suppresses the whole grid, even if the other step
  // is usable. A step of 1e-9 would mean 1e11 positions across 100 pixels, so drawing one dot per
  // position would practically never end. With steps of 1e-9 and 50, the rows at 0 and 50 fill up,
  // giving 2 * 100 pixels.
  const struct {
    double sx, sy;
    TGridStyle style;
    int expected;  // pixels drawn on the 100 x 100 device
  } cases[] = {
      {0, 10, gsDots, 0},      {10, -3, gsDots, 0},     {-1, -1, gsLines, 0},
      {1e-9, 1e-9, gsDots, 100 * 100},  // the dots merge into one area
      {1e-9, 50, gsDots, 100 * 2},      // two rows of dots side by side
      {1e-9, 1e-9, gsLines, 100 * 100},
  };
  for (const auto& c : cases) {
    diagram->SnapGrid.SetSizeX(c.sx);
    diagram->SnapGrid.SetSizeY(c.sy);
    diagram->SnapGrid.SetStyle(c.style);
    PaintGrid();
    EXPECT_EQ(CountOther(*dev, {0, 0, 100, 100}, kWhite), c.expected) << c.sx << " x " << c.sy;
  }
}

TEST_F(GridPaintTest, NothingWithoutADiagram) {
  RasterDevice d(20, 20);
  TCanvas canvas(d);
  // Without a diagram there is no zoom or origin to draw with, and Paint leaves the canvas as it
  // is.
  TSnapGrid loose;
  loose.Paint(canvas);
  EXPECT_EQ(CountOther(d, {0, 0, 20, 20}, kWhite), 0);
}

// --- rulers ---

using RulerTest = StreamTest;

TEST_F(RulerTest, Defaults) {
  const TDiagramRuler& r = diagram->TopRuler;
  EXPECT_EQ(r.Orientation(), roHorizontal);
  EXPECT_EQ(diagram->LeftRuler.Orientation(), roVertical);
  EXPECT_EQ(r.Zoom(), 100);
  EXPECT_EQ(r.Units(), unCenti);
  EXPECT_EQ(r.Divisions(), 5);
  EXPECT_EQ(r.Font().Name(), "Arial");
  EXPECT_EQ(r.Font().Size(), 7);
  EXPECT_EQ(r.MajorTickLength(), 6);
  EXPECT_EQ(r.MinorTickLength(), 4);
  EXPECT_EQ(r.Color(), clWhite);
  EXPECT_EQ(r.TickColor(), clBlack);
  EXPECT_EQ(r.Size(), 16);
  EXPECT_TRUE(r.AutoFactor());
  EXPECT_EQ(r.UnitsPerInch(), 0);
  EXPECT_EQ(r.LabelDivision(), 1);
  EXPECT_FALSE(r.Visible());
  // VisibleSize is the space the ruler takes up, so it is 0 while the ruler is hidden, although
  // Size is 16.
  EXPECT_EQ(r.VisibleSize(), 0);
  EXPECT_EQ(r.MarkerPosition(), TCustomRuler::kNoMarker);
  // Font angles are in tenths of a degree: 900 turns the text by 90 degrees so that it reads
  // upward.
  EXPECT_EQ(r.RotatedLabelFont().lfEscapement, 900);
  EXPECT_EQ(r.RotatedLabelFont().lfOrientation, 900);
  EXPECT_EQ(r.LabelFont().lfEscapement, 0);
  TDiagramRuler loose;
  // A ruler without a diagram starts with size 0 and must be given one before it can be painted
  // usefully.
  EXPECT_EQ(loose.Size(), 0);
  EXPECT_EQ(loose.DPI(), 96);
}

TEST_F(RulerTest, UnitsPerInchSwitchesToCustomWithOneDivision) {
  TDiagramRuler& r = diagram->TopRuler;
  // This one setter changes three things: the value, the units and the number of divisions. With
  // 72 units to the inch at 96 dpi, a tick comes every 96 / 72 = 1.33 pixels and each tick is
  // labelled with its own number.
  r.SetUnitsPerInch(72);
  EXPECT_EQ(r.Units(), unCustom);
  EXPECT_EQ(r.Divisions(), 1);
  EXPECT_NEAR(r.TickStep(), 96.0 / 72, 1e-12);
  EXPECT_EQ(r.LabelFactor(), 1);
  EXPECT_EQ(r.TickLabel(3), "3");
  // Setting the units keeps the divisions.
  TDiagramRuler& left = diagram->LeftRuler;
  left.SetUnits(unInch);
  EXPECT_EQ(left.Divisions(), 5);
}

TEST_F(RulerTest, ScaleByUnitsAndZoom) {
  // A label is tick / divisions * label factor. In inches tick 12 gives 12 / 8 * 1 = 1.5; in
  // millimetres tick 10 gives 10 / 5 * 10 = 20; at 30 % tick 10 gives 10 / 5 * 4 = 8. The step in
  // pixels is the unscaled step times the zoom times the automatic factor, which keeps ticks from
  // crowding at low zoom. The custom row sets no units per inch and falls back to centimetres.
  const struct {
    TRulerUnits units;
    int divisions;
    int zoom;
    double step;
    double labelFactor;
    std::int64_t tick;
    const char* label;
  } cases[] = {
      {unCenti, 5, 100, 96.0 / 5 / 2.54, 1, 5, "1"},
      {unMili, 5, 100, 96.0 / 5 / 2.54, 10, 10, "20"},
      {unInch, 8, 100, 12, 1, 12, "1.5"},
      {unPixel, 10, 100, 5, 50, 30, "150"},
      {unCustom, 1, 100, 96 / 2.54, 1, 2, "2"},
      // 30 %: factor 4, ticks 8 mm apart on the page, labels 4, 8, 12.
      {unCenti, 5, 30, 96.0 / 5 * 0.3 / 2.54 * 4, 4, 10, "8"},
      // 200 %: factor 0.5, a tick every page millimetre, labels 0.5, 1, 1.5.
      {unCenti, 5, 200, 96.0 / 25.4 * 2, 0.5, 15, "1.5"},
      {unCenti, 5, 200, 96.0 / 25.4 * 2, 0.5, 5, "0.5"},
  };
  for (const auto& c : cases) {
    // Each row gets a new ruler, so no setting carries over from the row before.
    TDiagramRuler r;
    r.SetUnits(c.units);
    r.SetDivisions(c.divisions);
    r.SetZoom(c.zoom);
    EXPECT_NEAR(r.TickStep(), c.step, 1e-9) << int(c.units) << " @" << c.zoom;
    EXPECT_EQ(r.LabelFactor(), c.labelFactor) << int(c.units) << " @" << c.zoom;
    EXPECT_EQ(r.TickLabel(c.tick), c.label) << int(c.units) << " @" << c.zoom;
  }
}

TEST_F(RulerTest, FactorTableEdgesAndClamp) {
  // Both sides of each limit are listed, and a limit belongs to the lower range: 125 still gives 1
  // and 126 gives 0.5. With centimetres the label factor is exactly the table value, so it can be
  // read directly.
  const struct {
    int zoom;
    double factor;
  } cases[] = {{1, 100},   {2, 50},     {3, 25},     {5, 25},   {6, 20},   {8, 20},    {9, 10},
               {12, 10},   {13, 5},     {25, 5},     {26, 4},   {35, 4},   {36, 2},    {50, 2},
               {51, 1},    {125, 1},    {126, 0.5},  {300, 0.5}, {301, 0.25}, {400, 0.25}, {401, 0.2},
               {500, 0.2}, {501, 0.1},  {1000, 0.1},
               // Outside the diagram's range: the table's ends.
               {0, 100},   {-40, 100},  {5000, 0.1}};
  for (const auto& c : cases) {
    TDiagramRuler r;
    r.SetZoom(c.zoom);
    EXPECT_EQ(r.LabelFactor(), c.factor) << c.zoom;
  }
  TDiagramRuler off;
  // With the automatic factor off, zoom 1 gives 1 where the table would give 100.
  off.SetAutoFactor(false);
  off.SetZoom(1);
  EXPECT_EQ(off.LabelFactor(), 1);
}

TEST_F(RulerTest, DivisionsBelowOneCountAsOne) {
  for (int n : {0, -4}) {
    TDiagramRuler r;
    r.SetDivisions(n);
    r.SetLabelDivision(n);
    // The getter returns the number as it was set; only the calculations treat it as 1. That
    // avoids a division by zero and gives a full centimetre per tick, 96 / 2.54 = 37.8 pixels.
    EXPECT_EQ(r.Divisions(), n);  // kept as set
    EXPECT_NEAR(r.TickStep(), 96 / 2.54, 1e-9) << n;
    EXPECT_EQ(r.TickLabel(3), "3") << n;
  }
}

TEST_F(RulerTest, LabelsUseTheUsersDecimalSeparator) {
  TFormatSettings& fs = FormatSettings();
  // The format settings are shared with other code in the process, so the separator has to be put
  // back. EXPECT checks do not leave the function when they fail, so the restoring line is still
  // reached.
  const char saved = fs.DecimalSeparator;
  fs.DecimalSeparator = ',';
  TDiagramRuler r;
  r.SetZoom(200);
  EXPECT_EQ(r.TickLabel(5), "0,5");
  // At 200 % the factor is 0.5, so tick 7 of 5 divisions is 7 / 5 * 0.5 = 0.7.
  EXPECT_EQ(r.TickLabel(7), "0,7");
  fs.DecimalSeparator = saved;
}

TEST_F(RulerTest, ChangesRedrawTheDiagram) {
  TDiagramRuler& r = diagram->TopRuler;
  // As with the grid, each change runs twice and only the first may redraw. The font row changes
  // the font object itself, so its change must travel through the ruler to the diagram. The label
  // division is the one setting here that does not request a redraw.
  const struct {
    const char* what;
    std::function<void()> change;
    bool redraws;
  } cases[] = {
      {"zoom", [&] { r.SetZoom(50); }, true},
      {"units", [&] { r.SetUnits(unInch); }, true},
      {"divisions", [&] { r.SetDivisions(4); }, true},
      {"colour", [&] { r.SetColor(clAqua); }, true},
      {"tick colour", [&] { r.SetTickColor(clRed); }, true},
      {"minor", [&] { r.SetMinorTickLength(3); }, true},
      {"major", [&] { r.SetMajorTickLength(8); }, true},
      {"auto factor", [&] { r.SetAutoFactor(false); }, true},
      {"visible", [&] { r.SetVisible(true); }, true},
      {"size", [&] { r.SetSize(20); }, true},
      {"units per inch", [&] { r.SetUnitsPerInch(10); }, true},
      {"font", [&] { r.Font().SetSize(9); }, true},
      {"label division", [&] { r.SetLabelDivision(2); }, false},
  };
  for (const auto& c : cases) {
    diagram->ClearRedrawn();
    c.change();
    EXPECT_EQ(diagram->Redrawn(), c.redraws) << c.what;
    diagram->ClearRedrawn();
    c.change();
    EXPECT_FALSE(diagram->Redrawn()) << c.what << " again";
  }
}

TEST_F(RulerTest, DiagramZoomReachesBothRulers) {
  diagram->SetZoom(30);
  EXPECT_EQ(diagram->TopRuler.Zoom(), 30);
  EXPECT_EQ(diagram->LeftRuler.Zoom(), 30);
  // Clearing the settings brings the zoom, the rulers and a grid that
  // follows them back to 100 %.
  diagram->SnapGrid.SetSnapToRuler(true);
  diagram->Clear(true);
  EXPECT_EQ(diagram->GetZoom(), 100);
  EXPECT_EQ(diagram->TopRuler.Zoom(), 100);
  EXPECT_EQ(diagram->LeftRuler.Zoom(), 100);
  // At 30 % the grid step had been 96 / 5 / 2.54 * 4 = 30.2 units. Finding 7.56 here shows that it
  // was worked out again after the zoom was reset.
  EXPECT_NEAR(diagram->SnapGrid.SizeX(), 96.0 / 5 / 2.54, 1e-9);
}

TEST_F(RulerTest, SizeIsRaisedToFitLabelsOnceThereIsAWindow) {
  TDiagramRuler& r = diagram->TopRuler;
  r.SetSize(5);
  // Without a window the size is kept as set, even if labels do not fit into it.
  EXPECT_EQ(r.Size(), 5);
  const int space = r.LabelSpace();
  EXPECT_GT(space, r.MinorTickLength() + 5);
  diagram->SetHandleAllocated(true);
  // Once the window exists, the stored 5 is raised to the space the labels need. The left ruler
  // was never set and goes from its 16 to that space only if it is larger.
  EXPECT_EQ(r.Size(), space);
  EXPECT_EQ(diagram->LeftRuler.Size(), std::max(16, space));
  r.SetSize(3);
  // The minimum also applies to later calls: 3 is raised, while 40 is large enough and is kept.
  EXPECT_EQ(r.Size(), space);
  r.SetSize(40);
  EXPECT_EQ(r.Size(), 40);
}

TEST_F(RulerTest, AssignCopiesTheLookButNotTheScale) {
  TDiagramRuler src;
  src.SetVisible(true);
  src.SetDivisions(3);
  src.SetUnits(unPixel);
  src.SetMinorTickLength(2);
  src.SetMajorTickLength(9);
  src.SetColor(clSilver);
  src.SetSize(30);
  src.Font().SetName("Courier New");
  src.SetTickColor(clRed);
  src.SetAutoFactor(false);
  src.SetLabelDivision(4);
  TDiagramRuler& r = diagram->LeftRuler;
  // Clears what the setup left behind, so the redraw seen next comes from Assign.
  diagram->ClearRedrawn();
  r.Assign(src);
  EXPECT_TRUE(diagram->Redrawn());
  EXPECT_TRUE(r.Visible());
  EXPECT_EQ(r.Divisions(), 3);
  EXPECT_EQ(r.Units(), unPixel);
  EXPECT_EQ(r.MinorTickLength(), 2);
  EXPECT_EQ(r.MajorTickLength(), 9);
  EXPECT_EQ(r.Color(), clSilver);
  EXPECT_EQ(r.Size(), 30);
  EXPECT_EQ(r.Font().Name(), "Courier New");
  // From here the target's own values are expected. Tick colour, automatic factor and label
  // division were changed in the source but are not copied, and a vertical ruler stays vertical.
  EXPECT_EQ(r.TickColor(), clBlack);
  EXPECT_TRUE(r.AutoFactor());
  EXPECT_EQ(r.LabelDivision(), 1);
  EXPECT_EQ(r.Orientation(), roVertical);
  TSnapGrid notARuler;
  EXPECT_THROW(r.Assign(notARuler), EConvertError);
}

TEST_F(RulerTest, PublishedInOrder) {
  // The names are compared as whole lists, so an added, missing or moved property fails the test
  // as well as a renamed one.
  auto names = [](const TClassInfo& info) {
    std::vector<std::string> out;
    for (const TPropInfo* p : info.Properties()) out.push_back(p->name);
    return out;
  };
  EXPECT_EQ(names(TDiagramRuler::StaticClassInfo()),
            (std::vector<std::string>{"Visible", "Divisions", "Font", "Units", "MinorTickLength", "MajorTickLength",
                                      "Color", "TickColor", "Size", "AutoFactor", "UnitsPerInch", "LabelDivision"}));
  EXPECT_EQ(names(TSnapGrid::StaticClassInfo()),
            (std::vector<std::string>{"Active", "Visible", "SizeX", "SizeY", "Style", "Pen", "SnapToRuler"}));
}

TEST_F(RulerTest, GridAndRulersTravelInDesignStateOnly) {
  diagram->TopRuler.SetUnits(unInch);
  diagram->TopRuler.SetVisible(true);
  diagram->LeftRuler.Font().SetName("Courier New");
  diagram->SnapGrid.SetSizeX(12.5);
  diagram->SnapGrid.SetStyle(gsLines);
  diagram->SnapGrid.Pen().SetColor(clRed);

  // Outside design state neither the grid nor the rulers may appear in the output, although they
  // differ from their defaults.
  std::string text = ObjectBinaryToText(Save(diagram));
  EXPECT_EQ(text.find("TopRuler"), std::string::npos) << text;
  EXPECT_EQ(text.find("SnapGrid"), std::string::npos) << text;

  diagram->SetDesigning(true);
  // The binary form is kept for loading further down; the text form serves only for searching.
  const std::string bytes = Save(diagram);
  text = ObjectBinaryToText(bytes);
  EXPECT_NE(text.find("TopRuler.Units = unInch"), std::string::npos) << text;
  EXPECT_NE(text.find("SnapGrid.Style = gsLines"), std::string::npos) << text;
  EXPECT_NE(text.find("SnapGrid.Pen.Color = clRed"), std::string::npos) << text;

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  // The target is put into design state too, matching the state in which the bytes were written.
  target->SetDesigning(true);
  TStringStream in(bytes);
  target->LoadFromStream(in);
  EXPECT_EQ(target->TopRuler.Units(), unInch);
  EXPECT_TRUE(target->TopRuler.Visible());
  EXPECT_EQ(target->LeftRuler.Font().Name(), "Courier New");
  EXPECT_EQ(target->SnapGrid.SizeX(), 12.5);
  EXPECT_EQ(target->SnapGrid.Style(), gsLines);
  EXPECT_EQ(target->SnapGrid.Pen().Color(), clRed);
  form2.DestroyComponent(target);
}

// --- ruler painting ---

class RulerPaintTest : public ::testing::Test {
 protected:
  // This ruler has no diagram, so its size must be set by hand. Yellow separates the painted
  // background from the white of an untouched device.
  RulerPaintTest() {
    ruler.SetColor(clYellow);
    ruler.SetSize(16);
  }
  TDiagramRuler ruler;
};

TEST_F(RulerPaintTest, HorizontalTicksAndLabels) {
  ruler.SetUnits(unPixel);
  ruler.SetDivisions(10);  // a tick every 5 pixels, "50" every tenth
  // The device is four rows higher than the ruler, so painting below the rectangle would show.
  RasterDevice d(300, 20);
  TCanvas canvas(d);
  ruler.Paint(canvas, {0, 0, 300, 16}, 0);
  // Outside the rectangle nothing is painted.
  EXPECT_EQ(CountOther(d, {0, 16, 300, 20}, kWhite), 0);
  EXPECT_EQ(d.Pixel(3, 14), kYellow);
  // Ticks grow up from the bottom edge at 16. A minor one is 4 long and starts at 12, every fifth
  // is 6 long and starts at 10, and every tenth carries a label and runs up to row 1.
  const struct {
    int x;
    int top;  // first tick pixel from the top
  } ticks[] = {{0, 1}, {5, 12}, {20, 12}, {25, 10}, {45, 12}, {50, 1}, {75, 10}, {100, 1}};
  for (const auto& t : ticks) {
    for (int y = t.top; y < 16; ++y) ASSERT_EQ(d.Pixel(t.x, y), kBlack) << t.x << "," << y;
    // The pixel above the tick must be background, which pins its length exactly.
    EXPECT_EQ(d.Pixel(t.x, t.top - 1), kYellow) << t.x;
  }
  EXPECT_EQ(CountOther(d, {1, 12, 5, 16}, kYellow), 0) << "between ticks";
  // Labels just right of the labelled ticks: "0", "50", "100".
  for (int x : {0, 50, 100}) EXPECT_GT(CountOther(d, {x + 2, 0, x + 5, 10}, kYellow), 0) << x;
  EXPECT_EQ(CountOther(d, {10, 0, 48, 9}, kYellow), 0) << "no label between";
}

TEST_F(RulerPaintTest, OffsetShiftsTicksAndLabels) {
  ruler.SetUnits(unPixel);
  ruler.SetDivisions(10);
  RasterDevice d(300, 16);
  TCanvas canvas(d);
  ruler.Paint(canvas, {0, 0, 300, 16}, 7);
  // Tick k sits at 5k - 7: the labelled tick 10 at 43, a major one at 18.
  for (int y = 1; y < 16; ++y) ASSERT_EQ(d.Pixel(43, y), kBlack) << y;
  for (int y = 10; y < 16; ++y) ASSERT_EQ(d.Pixel(18, y), kBlack) << y;
  EXPECT_EQ(d.Pixel(18, 9), kYellow);
  // The label "50" moves along with its tick and now begins to the right of 43.
  EXPECT_GT(CountOther(d, {45, 0, 55, 10}, kYellow), 0);
}

TEST_F(RulerPaintTest, FarOffsetAndFineScalesDoNotHang) {
  RasterDevice d(100, 16);
  TCanvas canvas(d);
  ruler.SetUnits(unPixel);
  ruler.SetDivisions(10);
  // Tick 0 lies 400,000,000 ticks to the left of the rectangle, so painting has to start near the
  // visible range instead of counting up from zero.
  ruler.Paint(canvas, {0, 0, 100, 16}, 2000000000);
  EXPECT_GT(CountOther(d, {0, 0, 100, 16}, kYellow), 0);
  // A scale too fine to tick: only the background.
  ruler.SetUnitsPerInch(1e12);
  // Clearing to white first proves that the background is still filled when the ticks are left
  // out. The step here is 96 / 1e12 pixels.
  d.Clear(kWhite);
  ruler.Paint(canvas, {0, 0, 100, 16}, 0);
  EXPECT_EQ(CountOther(d, {0, 0, 100, 16}, kYellow), 0);
  // A negative number of units and a zoom of 0 give no usable step either, and again only the
  // background is painted.
  ruler.SetUnitsPerInch(-5);
  ruler.SetZoom(0);
  ruler.Paint(canvas, {0, 0, 100, 16}, 0);
  EXPECT_EQ(CountOther(d, {0, 0, 100, 16}, kYellow), 0);
}

TEST_F(RulerPaintTest, VerticalLabelsReadUpwardBelowTheirTick) {
  TDiagramRuler left(nullptr, roVertical);
  left.SetColor(clYellow);
  left.SetSize(16);
  left.SetUnits(unPixel);
  left.SetDivisions(10);
  RasterDevice d(20, 300);
  TCanvas canvas(d);
  left.Paint(canvas, {0, 0, 16, 300}, 0);
  // The labelled tick at y = 100 runs across, minor ones from the right.
  for (int x = 1; x < 16; ++x) ASSERT_EQ(d.Pixel(x, 100), kBlack) << x;
  // Minor ticks are 4 long and start from the right edge, covering x = 12 to 15.
  for (int x = 12; x < 16; ++x) ASSERT_EQ(d.Pixel(x, 105), kBlack) << x;
  EXPECT_EQ(d.Pixel(10, 105), kYellow);
  // The label "100" lies below the tick, taller than wide.
  const TRect b = OtherBounds(d, {0, 101, 11, 135}, kYellow);
  // OtherBounds returns left greater than right when it finds nothing, so this must hold before
  // the size of the label is compared.
  ASSERT_LT(b.left, b.right) << "no label";
  // Upright text "100" would be wider than high; the reverse shows that it was turned.
  EXPECT_GT(b.bottom - b.top, b.right - b.left);
  EXPECT_GE(b.top, 102);
  // Nothing of a label above it, left of the minor ticks.
  EXPECT_EQ(CountOther(d, {0, 85, 11, 100}, kYellow), 0);
}

TEST_F(RulerPaintTest, ClipIsRestoredAfterPainting) {
  RasterDevice d(100, 40);
  TCanvas canvas(d);
  ruler.Paint(canvas, {0, 0, 100, 16}, 0);
  EXPECT_FALSE(d.ClipRegion().has_value());
  // Now the caller has a clip of its own, half as wide as the ruler painted next. Paint must put
  // back exactly this region, neither dropping it nor leaving its own narrower one.
  d.IntersectClipRect(0, 0, 50, 40);
  ruler.Paint(canvas, {0, 20, 100, 36}, 0);
  ASSERT_TRUE(d.ClipRegion().has_value());
  EXPECT_EQ(d.GetClipBox(), (TRect{0, 0, 50, 40}));
}

TEST_F(RulerPaintTest, PositionMarkerInvertsAndErasesItself) {
  RasterDevice d(100, 16);
  TCanvas canvas(d);
  ruler.Paint(canvas, {0, 0, 100, 16}, 0);
  // A deep copy is needed, because the device keeps drawing into its own image.
  const QImage before = d.Image().copy();
  canvas.Pen().SetMode(pmCopy);

  // The first call only changes the stored position from kNoMarker to (-1, -1) and draws nothing.
  ruler.DrawPositionMarker(canvas, {40, 5}, false);  // only arms
  EXPECT_EQ(ruler.MarkerPosition(), (TPoint{-1, -1}));
  EXPECT_TRUE(d.Image() == before);

  ruler.DrawPositionMarker(canvas, {33, 5}, false);
  EXPECT_EQ(ruler.MarkerPosition(), (TPoint{33, 5}));
  EXPECT_EQ(d.Pixel(33, 14), RGB(0, 0, 255));  // yellow inverted
  EXPECT_EQ(d.Pixel(33, 1), RGB(0, 0, 255));
  // The line starts at row 1, so the top row keeps its background.
  EXPECT_EQ(d.Pixel(33, 0), kYellow);
  EXPECT_EQ(canvas.Pen().Mode(), pmCopy);

  // Inverting the same pixels twice restores them. Each call therefore first draws over the old
  // line at 33 and then draws the new one at 61, which relies on the stored position matching what
  // is on the canvas.
  ruler.DrawPositionMarker(canvas, {61, 5}, false);
  EXPECT_EQ(d.Pixel(33, 14), kYellow);
  EXPECT_EQ(d.Pixel(61, 8), RGB(0, 0, 255));

  // With true the old line is erased and no new one is drawn, so the image matches the one taken
  // at the start.
  ruler.DrawPositionMarker(canvas, {70, 5}, true);  // the pointer left
  EXPECT_TRUE(d.Image() == before);
  // Back at kNoMarker, the next call again only arms the marker.
  ruler.SetMarkerPosition(TCustomRuler::kNoMarker);
  ruler.DrawPositionMarker(canvas, {10, 5}, false);
  EXPECT_TRUE(d.Image() == before);
}

TEST_F(RulerPaintTest, MarkLinesAcrossEitherRuler) {
  RasterDevice d(40, 40);
  TCanvas canvas(d);
  canvas.Pen().SetMode(pmCopy);
  // A horizontal ruler uses only the x of the point and draws from row 1 to 14, leaving row 15
  // free. Inverting white gives black, and a second identical call takes the line away again.
  ruler.DrawMarkLine(canvas, {20, 30}, pmNot);
  EXPECT_EQ(d.Pixel(20, 1), kBlack);
  EXPECT_EQ(d.Pixel(20, 14), kBlack);
  EXPECT_EQ(d.Pixel(20, 15), kWhite);
  EXPECT_EQ(canvas.Pen().Mode(), pmCopy);
  ruler.DrawMarkLine(canvas, {20, 30}, pmNot);
  EXPECT_EQ(CountOther(d, {0, 0, 40, 40}, kWhite), 0);

  TDiagramRuler left(nullptr, roVertical);
  left.SetSize(16);
  // A vertical ruler uses only the y of the point. The line ends inside the ruler's width of 16,
  // so (20, 30) itself stays white.
  left.DrawMarkLine(canvas, {20, 30}, pmCopy);
  EXPECT_EQ(d.Pixel(1, 30), kBlack);
  EXPECT_EQ(d.Pixel(14, 30), kBlack);
  EXPECT_EQ(d.Pixel(20, 30), kWhite);
}

}  // namespace
}  // namespace plenor::test
