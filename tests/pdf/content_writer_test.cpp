// The page-content writer: output states, matrix, pen and brush state,
// paths, painting and clipping, as the content stream shows them.

#include "pdf/content_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

#include "emf_builder.h"
#include "pdf_test_support.h"
#include "platform/rtl/exception.h"

namespace plenor {
namespace {

using namespace test;

constexpr std::uint32_t kStock = 0x80000000;

struct Row {
  const char* name;
  std::function<void(EmfBuilder&)> build;
  std::string expected;
};

std::string Page(const std::function<void(EmfBuilder&)>& build, TPxDevModes modes = {wpClipRectSupport}) {
  EmfBuilder b;
  build(b);
  const PlayedPage page = PlayPage(b.Finish(), modes);
  EXPECT_TRUE(Balanced(page.content)) << page.content;
  EXPECT_TRUE(PathsInOrder(page.content)) << page.content;
  EXPECT_EQ(page.content.find("nan"), std::string::npos) << page.content;
  EXPECT_EQ(page.content.find("inf"), std::string::npos) << page.content;
  return page.content;
}

// The content without the first matrix: what the drawing wrote.
std::string Drawn(const std::string& content) {
  const std::size_t cm = content.find(" cm ");
  return cm == std::string::npos ? content : content.substr(cm + 4);
}

bool Has(const std::string& content, const std::string& part) { return content.find(part) != std::string::npos; }

// The parts stand in the content in this order, anything between them.
bool InOrder(const std::string& content, std::initializer_list<std::string> parts) {
  std::size_t at = 0;
  for (const std::string& p : parts) {
    at = content.find(p, at);
    if (at == std::string::npos) return false;
    at += p.size();
  }
  return true;
}

// Selects a solid pen of width `width` and a solid brush.
void Pen(EmfBuilder& b, int width, COLORREF colour = 0, std::uint32_t style = PS_SOLID) {
  static std::uint32_t handle = 0;
  handle = handle % 14 + 1;
  b.Add(kEmrCreatePen, {double(handle), double(style), double(width), 0, double(colour)});
  b.Add(kEmrSelectObject, {double(handle)});
}
void Brush(EmfBuilder& b, COLORREF colour, std::uint32_t style = BS_SOLID) {
  b.Add(kEmrCreateBrushIndirect, {15, double(style), double(colour), 0});
  b.Add(kEmrSelectObject, {15});
}

TEST(ContentWriter, OutputOpensOnceAndClosesOnce) {
  PageDevice d;
  TStringStream out;
  d.StartOutput(out);
  EXPECT_THROW(d.StartOutput(out), Exception);
  d.EndOutput();
  try {
    d.EndOutput();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Output is not open!");
  }
  EXPECT_EQ(out.DataString(), "q Q ");
}

TEST(ContentWriter, PenWidths) {
  struct Row {
    int width;
    const char* expected;
  } rows[] = {{0, " 0 w "}, {1, " 0.5 w "}, {3, " 3 w "}};
  for (const Row& r : rows) {
    const std::string c = Page([&](EmfBuilder& b) {
      Pen(b, r.width);
      b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {100, 100});
    });
    EXPECT_TRUE(Has(c, r.expected)) << r.width << ": " << c;
  }
}

TEST(ContentWriter, StateIsWrittenOnlyWhereItChanges) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    Pen(b, 2, 0x0000FF);
    Brush(b, 0x00FF00);
    b.Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrRectangle, {20, 0, 30, 10});
    Brush(b, 0xFF0000);
    b.Add(kEmrRectangle, {40, 0, 50, 10});
  }));
  EXPECT_EQ(c, "0 1 0 rg 1 0 0 RG 2 w 1 J 1 j 0 0 10 -10 re b* 20 0 10 -10 re b* 0 0 1 rg 40 0 10 -10 re b* Q ");
}

TEST(ContentWriter, CapsJoinsAndMiterLimit) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrSetMiterLimit, {4});
    Pen(b, 5, 0, PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER);
    b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {10, 10});
    Pen(b, 5, 0, PS_GEOMETRIC | PS_ENDCAP_SQUARE | PS_JOIN_BEVEL);
    b.Add(kEmrLineTo, {20, 0});
  }));
  EXPECT_TRUE(Has(c, "5 w 0 J 4 M 0 j ")) << c;
  EXPECT_TRUE(Has(c, "2 J 2 j ")) << c;
}

TEST(ContentWriter, DashArrays) {
  struct Row {
    std::uint32_t style;
    std::size_t numbers;
  } rows[] = {{PS_DASH, 2}, {PS_DOT, 2}, {PS_DASHDOT, 4}, {PS_DASHDOTDOT, 6}};
  for (const Row& r : rows) {
    const std::string c = Page([&](EmfBuilder& b) {
      Pen(b, 0, 0, r.style);
      b.Add(kEmrMoveToEx, {0, 0}).Add(kEmrLineTo, {100, 0});
      Pen(b, 0, 0, PS_SOLID);
      b.Add(kEmrLineTo, {100, 100});
    });
    const std::size_t open = c.find('['), close = c.find("] 0 d ");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << c;
    std::istringstream numbers(c.substr(open + 1, close - open - 1));
    std::size_t n = 0;
    for (double v; numbers >> v; ++n) EXPECT_GT(v, 0);
    EXPECT_EQ(n, r.numbers) << c;
    EXPECT_TRUE(Has(c, "[] 0 d ")) << "back to solid: " << c;
  }
}

TEST(ContentWriter, DivisorFourWritesQuarters) {
  const std::string c = Page([](EmfBuilder& b) {
    b.Add(kEmrSetMapMode, {MM_ANISOTROPIC})
        .Add(kEmrSetWindowExtEx, {40000, 40000})
        .Add(kEmrSetViewportExtEx, {1000, 1000});
    b.Add(kEmrMoveToEx, {10, 10}).Add(kEmrLineTo, {12, 10});
  });
  // The matrix scale is 0.75 / 40 * 4.
  EXPECT_TRUE(Has(c, "q 0.075000 0 0 0.075000 ")) << c;
  EXPECT_TRUE(Has(c, " 2.5 -2.5 m 3 -2.5 l ")) << c;
  const std::string turned = Page([](EmfBuilder& b) {
    b.Add(kEmrSetMapMode, {MM_ANISOTROPIC})
        .Add(kEmrSetWindowExtEx, {40000, 40000})
        .Add(kEmrSetViewportExtEx, {1000, 1000});
    b.Add(kEmrSetWorldTransform, {0, 1, -1, 0, 0, 0});
    b.Add(kEmrMoveToEx, {10, 10}).Add(kEmrLineTo, {12, 10});
  });
  EXPECT_TRUE(Has(turned, " 10 -10 m 12 -10 l ")) << "a turned matrix writes whole units: " << turned;
}

TEST(ContentWriter, AnOriginChangeMovesTheMatrix) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrRectangle, {0, 0, 10, 10});
    b.Add(kEmrSetWindowOrgEx, {-20, 8});
    b.Add(kEmrRectangle, {0, 0, 10, 10});
  }));
  EXPECT_TRUE(Has(c, "re b* 1 0 0 1 20.00000 8.00000 cm 0 0 10 -10 re b* ")) << c;
}

TEST(ContentWriter, WhiteIsTransparentWhenAsked) {
  auto build = [](EmfBuilder& b) {
    Brush(b, 0xFFFFFF);
    b.Add(kEmrBitBlt, {0, 0, 0, 0, 5, 6, 70, 80, 0x00F00021, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    b.Add(kEmrSelectObject, {double(kStock | 8)});
    b.Add(kEmrRectangle, {0, 0, 10, 10});
  };
  const std::string plain = Drawn(Page(build));
  EXPECT_TRUE(Has(plain, "q 1 1 1 rg 5 -6 70 -80 re f Q ")) << plain;
  const std::string transparent = Drawn(Page(build, {wpClipRectSupport, wpWhiteBrushIsTransparent}));
  EXPECT_FALSE(Has(transparent, "re f Q")) << transparent;
  EXPECT_TRUE(Has(transparent, "0 0 10 -10 re n ")) << transparent;
}

TEST(ContentWriter, NullPenAndBrushEndThePath) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrSelectObject, {double(kStock | 8)});
    b.Add(kEmrSelectObject, {double(kStock | 5)});
    b.Add(kEmrRectangle, {0, 0, 10, 10});
  }));
  EXPECT_TRUE(Has(c, "0 0 10 -10 re n ")) << c;
}

TEST(ContentWriter, PatBltColours) {
  struct Row {
    std::uint32_t rop;
    const char* colour;
  } rows[] = {{0x00000042, " 0 g "}, {0x00FF0062, "1 1 1 rg "}, {0x00CC0020, " 0 g "}, {0x00F00021, "1 0 0 rg "}};
  for (const Row& r : rows) {
    const std::string c = Drawn(Page([&](EmfBuilder& b) {
      Brush(b, 0x0000FF);
      b.Add(kEmrBitBlt, {0, 0, 0, 0, 1, 2, 3, 4, double(r.rop), 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    }));
    EXPECT_EQ(c, std::string("q ") + r.colour + "1 -2 3 -4 re f Q Q ") << r.rop;
  }
  const std::string hollow = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrSelectObject, {double(kStock | 5)});
    b.Add(kEmrBitBlt, {0, 0, 0, 0, 1, 2, 3, 4, 0x00F00021, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  }));
  EXPECT_FALSE(Has(hollow, "re f")) << "a hollow brush paints nothing: " << hollow;
}

TEST(ContentWriter, PolygonInsideAPathEndsOnItsFirstPoint) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Poly(kEmrPolygon, {{0, 0}, {10, 0}, {5, 5}});
    b.Add(kEmrBeginPath).Poly(kEmrPolygon, {{0, 0}, {10, 0}, {5, 5}}).Add(kEmrEndPath);
    b.Add(kEmrStrokeAndFillPath, {0, 0, 0, 0});
  }));
  EXPECT_TRUE(Has(c, "0 0 m 10 0 l 5 -5 l h b* ")) << c;
  EXPECT_TRUE(Has(c, "0 0 m 10 0 l 5 -5 l 0 0 l b* ")) << c;
}

TEST(ContentWriter, StateOperatorsStandBeforeThePathTheyPaint) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrBeginPath).Poly(kEmrPolygon, {{0, 0}, {10, 0}, {5, 5}}).Add(kEmrEndPath);
    Brush(b, 0x0000FF);
    b.Add(kEmrFillPath, {0, 0, 0, 0});
  }));
  EXPECT_LT(c.find("1 0 0 rg"), c.find(" m ")) << c;
  EXPECT_TRUE(Has(c, "0 0 l f* ")) << c;
}

TEST(ContentWriter, APathLeftUnpaintedIsEnded) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrBeginPath).Poly(kEmrPolyline, {{0, 0}, {10, 0}}).Add(kEmrEndPath);
    b.Add(kEmrRectangle, {0, 0, 10, 10});
  }));
  EXPECT_TRUE(Has(c, "0 0 m 10 0 l n ")) << c;
  const std::string aborted = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrBeginPath).Add(kEmrBeginPath).Poly(kEmrPolyline, {{0, 0}, {10, 0}}).Add(kEmrAbortPath);
  }));
  EXPECT_TRUE(Has(aborted, "10 0 l h n ")) << "the inner bracket closes its figure: " << aborted;
  const std::string open = Page([](EmfBuilder& b) { b.Add(kEmrBeginPath).Poly(kEmrPolyline, {{0, 0}, {10, 0}}); });
  EXPECT_TRUE(Has(open, "10 0 l n Q ")) << "a bracket left open ends with the page: " << open;
}

// Operators the records ask for while a bracket's path is being built come
// before that path, or wait for its end: none stands inside the path.
TEST(ContentWriter, NothingStandsInsideAPath) {
  const Row rows[] = {
      {"a save",
       [](auto& b) {
         b.Add(kEmrBeginPath).Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrSaveDC).Add(kEmrRectangle, {0, 0, 5, 5});
         b.Add(kEmrRestoreDC, {-1});
       },
       "q 0 0 10 -10 re 0 0 5 -5 re n Q "},
      {"a filled rectangle",
       [](auto& b) {
         b.Add(kEmrBeginPath).Add(kEmrRectangle, {0, 0, 10, 10});
         b.Add(kEmrBitBlt, {0, 0, 0, 0, 1, 2, 3, 4, 0x00000042, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
         b.Add(kEmrEndPath).Add(kEmrFillPath, {0, 0, 0, 0});
       },
       "q  0 g 1 -2 3 -4 re f Q 0 0 10 -10 re f* "},
      {"a clip rectangle",
       [](auto& b) {
         b.Add(kEmrBeginPath).Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrIntersectClipRect, {0, 0, 5, 5});
         b.Add(kEmrEndPath).Add(kEmrStrokePath, {0, 0, 0, 0});
       },
       "0 -5 5 5 re W n 0 0 10 -10 re S "},
      {"a new origin",
       [](auto& b) {
         b.Add(kEmrBeginPath).Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrSetWindowOrgEx, {5, 5});
         b.Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrEndPath).Add(kEmrFillPath, {0, 0, 0, 0});
         b.Add(kEmrRectangle, {0, 0, 10, 10});
       },
       "0 0 10 -10 re 0 0 10 -10 re f* 1 0 0 1 -5.00000 5.00000 cm 0 0 10 -10 re b* "},
      {"painting before the bracket ends",
       [](auto& b) {
         b.Add(kEmrBeginPath).Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrFillPath, {0, 0, 0, 0});
         b.Add(kEmrSelectClipPath, {RGN_AND});
       },
       "0 0 10 -10 re n Q "},
      {"a clip without a path",
       [](auto& b) {
         b.Add(kEmrRectangle, {0, 0, 10, 10}).Add(kEmrSelectClipPath, {RGN_AND}).Add(kEmrFillPath, {0, 0, 0, 0});
       },
       "0 0 10 -10 re b* Q "},
  };
  for (const Row& r : rows) {
    const std::string c = Page(r.build);
    EXPECT_TRUE(Has(c, r.expected)) << r.name << ": " << c;
  }
}

// Text inside a bracket adds its glyph outlines to the bracket's path, at
// the places the filled outlines of the same text take outside a bracket;
// the bracket's painting strokes them. A "q", matrix or colour there would
// stand inside the path.
TEST(ContentWriter, TextInsideABracketJoinsItsPath) {
  auto text = [](EmfBuilder& b) {
    b.Font(1, -20, 0, u"Arial").Add(kEmrSelectObject, {1});
    b.TextW(10, 20, u"So", {12, 11});
  };
  const std::string inPath = Drawn(Page([&](EmfBuilder& b) {
    b.Add(kEmrBeginPath).Add(kEmrRectangle, {1, 1, 50, 50});
    text(b);
    b.Add(kEmrEndPath).Add(kEmrStrokePath, {0, 0, 0, 0});
  }));
  const std::size_t re = inPath.find(" re "), stroke = inPath.find(" S ");
  ASSERT_NE(re, std::string::npos) << inPath;
  ASSERT_NE(stroke, std::string::npos) << inPath;
  const std::string path = inPath.substr(re + 4, stroke - re - 4);
  EXPECT_GT(CountToken(path, "c"), 4) << path;
  for (const char* op : {"q", "Q", "cm", "g", "rg", "f"}) EXPECT_EQ(CountToken(path, op), 0) << op << ": " << path;

  // The first point of the outlines, through the matrix of the filled form.
  const std::string filled = Drawn(Page(text, {wpClipRectSupport, wpTextAsGlyphs}));
  std::istringstream in(filled.substr(filled.find("q ") + 2));
  double m[6], u = 0, v = 0, x = 0, y = 0;
  for (double& value : m) in >> value;
  std::string token;
  in >> token >> token >> token >> u >> v;  // "cm", the colour, its operator
  ASSERT_TRUE(in) << filled;
  std::istringstream first(path);
  first >> x >> y;
  EXPECT_NEAR(x, m[0] * u + m[2] * v + m[4], 0.01) << filled << " | " << path;
  EXPECT_NEAR(y, m[1] * u + m[3] * v + m[5], 0.01) << filled << " | " << path;

  // A blank adds nothing, and leaves no path to paint.
  const std::string blank = Drawn(Page([](EmfBuilder& b) {
    b.Font(1, -20, 0, u"Arial").Add(kEmrSelectObject, {1});
    b.Add(kEmrBeginPath).TextW(10, 20, u" ", {12}).Add(kEmrEndPath).Add(kEmrFillPath, {0, 0, 0, 0});
  }));
  EXPECT_EQ(CountToken(blank, "f*"), 0) << blank;

  // A WingDings font outside the symbol set takes the outline way first.
  const std::string wing = Drawn(Page([](EmfBuilder& b) {
    b.Font(1, -20, 0, u"Wingdings").Add(kEmrSelectObject, {1});
    b.Add(kEmrBeginPath).Add(kEmrRectangle, {1, 1, 50, 50}).TextW(10, 20, u"l", {12});
    b.Add(kEmrEndPath).Add(kEmrFillPath, {0, 0, 0, 0});
  }));
  EXPECT_EQ(CountToken(wing, "q"), 0) << wing;
  EXPECT_GT(CountToken(wing, "m"), 0) << wing;
}

// RestoreDC with a level of -2 writes as many "Q" as it pops.
TEST(ContentWriter, RestoreTwoLevelsWritesTwoQ) {
  const std::string c = Page([](EmfBuilder& b) {
    b.Add(kEmrSaveDC).Add(kEmrIntersectClipRect, {0, 0, 50, 50});
    b.Add(kEmrSaveDC).Add(kEmrIntersectClipRect, {10, 10, 20, 20});
    b.Add(kEmrRestoreDC, {-2});
    b.Add(kEmrRectangle, {0, 0, 100, 100});
  });
  EXPECT_TRUE(Has(c, "W n Q Q ")) << c;
  EXPECT_EQ(CountToken(c, "q"), 3) << c;
  EXPECT_EQ(CountToken(c, "Q"), 3) << c;
}

// Writes the numbers of the curves of a content stream: the end point of
// each "c" and the point before the first.
std::vector<PointF> CurveEnds(const std::string& c) {
  std::vector<PointF> ends;
  std::istringstream in(c);
  std::vector<double> numbers;
  std::string token;
  while (in >> token) {
    char* end;
    const double v = std::strtod(token.c_str(), &end);
    if (*end == 0) {
      numbers.push_back(v);
      continue;
    }
    if ((token == "c" && numbers.size() >= 6) || ((token == "l" || token == "m") && numbers.size() >= 2))
      ends.push_back({numbers[numbers.size() - 2], numbers.back()});
    numbers.clear();
  }
  return ends;
}

TEST(ContentWriter, AngleArcOf45DegreesDrawsAnEighth) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrMoveToEx, {100, 100});
    b.Add(kEmrAngleArc, {100, 100, 100, 0, 45});
  }));
  EXPECT_EQ(CountToken(c, "c"), 1) << c;
  EXPECT_TRUE(Has(c, "100 -100 m 200 -100 l ")) << c;
  const std::vector<PointF> ends = CurveEnds(c);
  ASSERT_FALSE(ends.empty());
  EXPECT_NEAR(ends.back().x, 100 + 100 * std::cos(std::numbers::pi / 4), 1);
  EXPECT_NEAR(ends.back().y, -100 + 100 * std::sin(std::numbers::pi / 4), 1);
  EXPECT_TRUE(Has(c, "c S ")) << "an angle arc is stroked, not filled: " << c;
  // A negative sweep turns the other way.
  const std::string back = Drawn(Page([](EmfBuilder& b) { b.Add(kEmrAngleArc, {100, 100, 100, 0, -45}); }));
  EXPECT_NEAR(CurveEnds(back).back().y, -100 - 100 * std::sin(std::numbers::pi / 4), 1) << back;
}

TEST(ContentWriter, AnArcWithEqualEndsIsTheWholeEllipse) {
  const std::string c = Drawn(Page([](EmfBuilder& b) { b.Add(kEmrArc, {0, 0, 201, 101, 200, 50, 200, 50}); }));
  EXPECT_EQ(CountToken(c, "c"), 3) << c;
  const std::vector<PointF> ends = CurveEnds(c);
  ASSERT_EQ(ends.size(), 4u);
  EXPECT_EQ(ends.front().x, ends.back().x);
  EXPECT_EQ(ends.front().y, ends.back().y);
  EXPECT_NEAR(ends.front().x, 200, 1);
  EXPECT_NEAR(ends.front().y, -50, 1);
}

TEST(ContentWriter, ArcsRunCounterClockwiseUnlessToldOtherwise) {
  // From the right (0°) to the top (90°) of a circle about (100, 100).
  auto arc = [](bool clockwise) {
    return CurveEnds(Drawn(Page([&](EmfBuilder& b) {
      if (clockwise) b.Add(kEmrSetArcDirection, {AD_CLOCKWISE});
      b.Add(kEmrArc, {0, 0, 201, 201, 200, 100, 100, 0});
    })));
  };
  const std::vector<PointF> ccw = arc(false), cw = arc(true);
  EXPECT_EQ(ccw.size(), 2u) << "a quarter is one curve";
  EXPECT_NEAR(ccw.back().x, 100, 1);
  EXPECT_NEAR(ccw.back().y, 0, 1) << "ends at the top";
  EXPECT_EQ(cw.size(), 4u) << "three quarters clockwise";
  EXPECT_NEAR(cw.back().y, 0, 1);
}

// Chords were left out; an arc closed by its chord now.
TEST(ContentWriter, ChordIsTheArcClosedByItsChord) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    Brush(b, 0x0000FF);
    b.Add(kEmrChord, {0, 0, 201, 201, 200, 100, 100, 0});
  }));
  EXPECT_TRUE(InOrder(c, {"200 -100 m ", " c h b* "})) << c;
  EXPECT_EQ(CountToken(c, "c"), 1) << c;
  const std::string pie = Drawn(Page([](EmfBuilder& b) { b.Add(kEmrPie, {0, 0, 201, 201, 200, 100, 100, 0}); }));
  EXPECT_TRUE(InOrder(pie, {"100 -100 m 200 -100 l ", " c 100 -100 l b* "})) << pie;
}

// PolyDraw figures were left out; they are drawn by their point types now.
TEST(ContentWriter, PolyDrawFollowsThePointTypes) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrMoveToEx, {1, 1});
    b.PolyDraw({{10, 0}, {20, 0}, {30, 10}, {40, 0}, {50, 50}, {60, 0}, {70, 10}},
               {PT_LINETO, PT_MOVETO, PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO | PT_CLOSEFIGURE, PT_MOVETO, PT_LINETO});
  }));
  EXPECT_TRUE(Has(c, "1 -1 m 10 0 l 20 0 m 30 -10 40 0 50 -50 c h 60 0 m 70 -10 l S ")) << c;
  const std::string bad = Page([](EmfBuilder& b) { b.PolyDraw({{1, 1}, {2, 2}}, {PT_MOVETO, PT_BEZIERTO}); });
  EXPECT_EQ(bad, "q Q ") << "types that make no whole figure draw nothing";
}

TEST(ContentWriter, SetPixelPaintsOnePixelInItsColour) {
  const std::string c = Drawn(Page([](EmfBuilder& b) { b.Add(kEmrSetPixelV, {5, 6, 0x0000FF}); }));
  EXPECT_EQ(c, "q 1 0 0 rg 5 -6 1 -1 re f Q Q ");
}

TEST(ContentWriter, RoundRectAndEllipse) {
  const std::string c = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrRoundRect, {0, 0, 100, 60, 40, 20});
    b.Add(kEmrEllipse, {0, 0, 101, 61});
  }));
  EXPECT_TRUE(Has(c, "20 0 m 80 0 l 90 0 100 -5 100 -10 c 100 -50 l ")) << c;
  EXPECT_TRUE(Has(c, "0 -10 l 0 -5 10 0 20 0 c h b* ")) << c;
  EXPECT_EQ(CountToken(c, "c"), 8) << c;
  EXPECT_TRUE(Has(c, "100.501 -30.499 m ")) << c;
}

TEST(ContentWriter, ClipRectanglesAndRegions) {
  const std::string rect = Drawn(Page([](EmfBuilder& b) { b.Add(kEmrIntersectClipRect, {10, 20, 30, 50}); }));
  EXPECT_TRUE(Has(rect, "10 -50 20 30 re W n ")) << rect;
  // Region rectangles are device units: with a viewport twice the window
  // they are halved back into logical units.
  const std::string region = Drawn(Page([](EmfBuilder& b) {
    b.Add(kEmrSetMapMode, {MM_ANISOTROPIC}).Add(kEmrSetWindowExtEx, {100, 100}).Add(kEmrSetViewportExtEx, {200, 200});
    b.ClipRegion(RGN_AND, {{0, 0, 20, 20}, {40, 0, 60, 20}});
  }));
  EXPECT_TRUE(Has(region, "0 -10 10 10 re 20 -10 10 10 re W n ")) << region;
  const std::string excluded = Drawn(Page([](EmfBuilder& b) { b.ClipRegion(RGN_DIFF, {{0, 0, 20, 20}}); }));
  EXPECT_TRUE(InOrder(excluded, {"0 -20 20 20 re ", " re W* n "})) << excluded;
  const std::string off = Page([](EmfBuilder& b) { b.Add(kEmrIntersectClipRect, {10, 20, 30, 50}); }, {});
  EXPECT_EQ(off, "q Q ") << "without clip support";
}

TEST(ContentWriter, ExclusionClipsUnderBothFillModes) {
  auto clip = [](int fillMode, const std::vector<Point>& path) {
    return Drawn(Page([&](EmfBuilder& b) {
      b.Add(kEmrSetPolyFillMode, {double(fillMode)});
      b.Add(kEmrBeginPath).Poly(kEmrPolygon, path).Add(kEmrEndPath).Add(kEmrSelectClipPath, {RGN_DIFF});
    }));
  };
  const std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const std::vector<Point> star = {{50, 0}, {80, 90}, {0, 35}, {100, 35}, {20, 90}};
  const std::string alternate = clip(ALTERNATE, star);
  EXPECT_EQ(CountToken(alternate, "W*"), 1) << alternate;
  EXPECT_EQ(CountToken(alternate, "re"), 1) << alternate;
  EXPECT_TRUE(Has(alternate, "50 0 m 80 -90 l 0 -35 l 100 -35 l 20 -90 l 50 0 l ")) << "the path itself: " << alternate;
  // Winding: the outline of the filled area takes the path's place; the
  // star's middle winds twice, its outline has ten corners.
  const std::string simple = clip(WINDING, square);
  EXPECT_EQ(CountToken(simple, "W*"), 1) << simple;
  EXPECT_EQ(CountToken(simple, "l"), 3) << simple;
  const std::string overlapping = clip(WINDING, star);
  EXPECT_EQ(CountToken(overlapping, "W*"), 1) << overlapping;
  EXPECT_EQ(CountToken(overlapping, "m"), 1) << overlapping;
  EXPECT_EQ(CountToken(overlapping, "l"), 9) << overlapping;
}

TEST(ContentWriter, QAndQBalanceOnEveryPage) {
  // Saves left open, restores beyond the saves and clip pushes.
  const std::string c = Page([](EmfBuilder& b) {
    b.Add(kEmrSaveDC).Add(kEmrSaveDC).Add(kEmrIntersectClipRect, {0, 0, 5, 5});
    b.ClipRegion(RGN_AND, {{0, 0, 10, 10}});
    b.Add(kEmrRestoreDC, {-5});
    b.Add(kEmrSaveDC).Add(kEmrRectangle, {0, 0, 1, 1});
  });
  EXPECT_TRUE(Balanced(c)) << c;
}

// Bitmap records reach DrawImage with their placement and transparency;
// raster operations without bits fill rectangles.
class ImageDevice : public PageDevice {
 public:
  int DrawImage(const TPxStretchBits& b, double x, double y, double width, double height, bool crop) override {
    calls.push_back(std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(int(width)) + "x" +
                    std::to_string(int(height)) + (crop ? " crop" : "") +
                    (TransparentMode ? " mask " + std::to_string(TransparentColour) : "") + " bits " +
                    std::to_string(b.bits.size()));
    return 1;
  }
  std::vector<std::string> calls;
};

TEST(ContentWriter, BitmapsGoToDrawImage) {
  auto play = [](const std::function<void(EmfBuilder&)>& draw, TPxDevModes modes = {}) {
    EmfBuilder b;
    draw(b);
    ImageDevice device;
    device.Modes = modes;
    const auto emf = b.Finish();
    device.PlayMetafile(emf, 0, 0, 0, 0, false, 0, 0);
    return device.calls;
  };
  EXPECT_EQ(play([](EmfBuilder& b) { b.Picture(3, 4, 10, 20); }), std::vector<std::string>{"3,4 10x20 crop bits 4"});
  EXPECT_EQ(play([](EmfBuilder& b) { b.Picture(3, 4, 10, 20); }, {wpDontCropBitmaps}),
            std::vector<std::string>{"3,4 10x20 bits 4"});
  // A mapping mode with its y axis up passes a negated y.
  EXPECT_EQ(play([](EmfBuilder& b) { b.Add(kEmrSetMapMode, {MM_LOMETRIC}).Picture(3, 4, 10, 20); }),
            std::vector<std::string>{"3,-4 10x20 crop bits 4"});
}

// Comment records: colour slots and commands; anything else is ignored.
class CommandDevice : public PageDevice {
 public:
  void TextCommand(const Rect& rect, int code, const std::string& text) override {
    commands.push_back(std::to_string(code) + " " + text + " " + std::to_string(rect.left) + "," +
                       std::to_string(rect.top));
  }
  void DataCommand(const Rect&, int code, std::span<const std::uint8_t> data) override {
    commands.push_back(std::to_string(code) + " data " + std::to_string(data.size()));
  }
  std::vector<std::string> commands;
};

std::vector<std::uint8_t> Record(std::vector<std::int32_t> head, const std::string& payload) {
  std::vector<std::uint8_t> bytes(head.size() * 4);
  std::memcpy(bytes.data(), head.data(), bytes.size());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

std::vector<std::uint8_t> Slot(std::int32_t slot, std::int32_t model, std::vector<float> c) {
  std::vector<std::uint8_t> bytes(28);
  const std::int32_t head[3] = {slot, 291100, model};
  std::memcpy(bytes.data(), head, 12);
  std::memcpy(bytes.data() + 12, c.data(), 16);
  return bytes;
}

TEST(ContentWriter, CommentRecords) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> comment;
    std::vector<std::string> commands;
  } cases[] = {
      {"foreign", {1, 2, 3}, {}},
      {"text without its final zero",
       Record({502, 120269, 72, 72, 80, 80, 5}, std::string("Dest\0", 5)),
       {"502 Dest 72,72"}},
      {"data", Record({3010, 120269, 0, 0, 10, 10, 3}, "abc"), {"3010 data 3"}},
      {"payload beyond the data", Record({502, 120269, 0, 0, 10, 10, 9}, "abc"), {}},
      {"negative payload length", Record({3010, 120269, 0, 0, 10, 10, -1}, "abc"), {}},
      {"slot 4", Slot(4, 1, {1, 0, 0, 0}), {}},
  };
  for (const auto& c : cases) {
    EmfBuilder b;
    b.Comment(c.comment);
    CommandDevice device;
    TStringStream out;
    device.StartOutput(out);
    device.PlayMetafile(b.Finish(), 0, 0, 0, 0, false, 72, 72);
    device.EndOutput();
    EXPECT_EQ(device.commands, c.commands) << c.name;
    EXPECT_TRUE(device.messages.empty()) << c.name;
  }
}

TEST(ContentWriter, FillSlotFixesTheFillColour) {
  const std::string c = Page([](EmfBuilder& b) {
    b.Comment(Slot(3, 2, {0, 0, 0, 1}));
    Brush(b, RGB(255, 0, 0));
    b.Add(kEmrRectangle, {0, 0, 10, 10});
  });
  EXPECT_NE(c.find("0 0 0 1 k"), std::string::npos) << c;
  EXPECT_EQ(c.find(" rg"), std::string::npos) << c;
}

}  // namespace
}  // namespace plenor
