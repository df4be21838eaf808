#include "platform/gdi/emf_recorder.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "emf_test_support.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/gdi_error.h"
#include "platform/gdi/raster_device.h"

namespace plenor {
namespace {

using test::EmfRecord;
using test::EmfRecords;
using test::F32At;
using test::I32At;
using test::U32At;

// Record numbers of the public format, written out here independently.
enum : std::uint32_t {
  kHeader = 1, kPolygon = 3, kPolyline = 4, kEof = 14, kSetMapMode = 17, kSetWindowExt = 9,
  kSetViewportExt = 11, kIntersectClip = 30, kExcludeClip = 29, kSaveDC = 33, kRestoreDC = 34,
  kSetWorldTransform = 35, kSelectObject = 37, kCreatePen = 38, kCreateBrush = 39, kDeleteObject = 40,
  kRectangle = 43, kBeginPath = 59, kEndPath = 60, kSelectClipPath = 67, kExtSelectClipRgn = 75, kBitBlt = 76,
  kStretchDIBits = 81, kCreateFont = 82, kTextOutA = 83, kTextOutW = 84, kPolyPolygon = 8, kExtCreatePen = 95
};

std::vector<EmfRecord> OfType(const std::vector<std::uint8_t>& bytes, std::uint32_t type) {
  std::vector<EmfRecord> out;
  for (const auto& r : EmfRecords(bytes))
    if (r.type == type) out.push_back(r);
  return out;
}

// Checks that every object a record selects or deletes exists, that no
// object is deleted while the context or a saved state selects it, and
// that handles stay within the header's count.
void ExpectConsistentHandles(const std::vector<std::uint8_t>& b) {
  const std::uint32_t handles = U32At(b, 56) & 0xFFFF;
  std::set<std::uint32_t> live;
  struct Sel {
    std::map<int, std::uint32_t> slot;  // 0 pen, 1 brush, 2 font
  };
  std::map<std::uint32_t, int> kind;
  std::vector<Sel> stack(1);
  auto selectedAnywhere = [&](std::uint32_t h) {
    for (const Sel& s : stack)
      for (const auto& [k, v] : s.slot)
        if (v == h) return true;
    return false;
  };
  for (const auto& r : EmfRecords(b)) {
    const std::uint32_t ih = U32At(b, r.offset + 8);
    switch (r.type) {
      case kCreatePen:
      case kExtCreatePen:
      case kCreateBrush:
      case kCreateFont:
        ASSERT_LT(ih, handles);
        ASSERT_GT(ih, 0u);
        ASSERT_FALSE(live.count(ih)) << "handle " << ih << " created twice";
        live.insert(ih);
        kind[ih] = r.type == kCreateBrush ? 1 : r.type == kCreateFont ? 2 : 0;
        break;
      case kDeleteObject:
        ASSERT_TRUE(live.count(ih)) << "handle " << ih << " deleted but not live";
        ASSERT_FALSE(selectedAnywhere(ih)) << "handle " << ih << " deleted while selected";
        live.erase(ih);
        break;
      case kSelectObject:
        if (ih & 0x80000000u) {
          const std::uint32_t stock = ih & 0xFF;
          stack.back().slot[stock <= 5 || stock == 18 ? 1 : stock >= 10 && stock <= 17 ? 2 : 0] = ih;
          break;
        }
        ASSERT_TRUE(live.count(ih)) << "handle " << ih << " selected but not live";
        stack.back().slot[kind[ih]] = ih;
        break;
      case kSaveDC: stack.push_back(stack.back()); break;
      case kRestoreDC:
        ASSERT_EQ(I32At(b, r.offset + 8), -1);
        ASSERT_GT(stack.size(), 1u);
        stack.pop_back();
        break;
      default: break;
    }
  }
}

TEST(EmfRecorder, HeaderDescribesDeviceFrameBoundsAndCounts) {
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.Rectangle(10, 20, 110, 60);
  const auto& b = rec.Finish();
  const auto records = EmfRecords(b);
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front().type, kHeader);
  EXPECT_EQ(records.front().size, 108u);
  EXPECT_EQ(records.back().type, kEof);
  EXPECT_EQ(U32At(b, 40), 0x464D4520u);  // " EMF"
  EXPECT_EQ(U32At(b, 44), 0x10000u);
  EXPECT_EQ(U32At(b, 48), b.size());
  EXPECT_EQ(U32At(b, 52), records.size());
  EXPECT_EQ(rec.RecordCount(), records.size());
  // Frame as given, in 0.01 mm.
  EXPECT_EQ(I32At(b, 24), 0);
  EXPECT_EQ(I32At(b, 32), 21590);
  EXPECT_EQ(I32At(b, 36), 27940);
  // The 600-dpi A4 reference device in pixels, millimetres and micrometres.
  EXPECT_EQ(I32At(b, 72), 4961);
  EXPECT_EQ(I32At(b, 76), 7016);
  EXPECT_EQ(I32At(b, 80), 210);
  EXPECT_EQ(I32At(b, 84), 297);
  EXPECT_NEAR(I32At(b, 100), 210000, 50);
  EXPECT_NEAR(I32At(b, 104), 297000, 50);
  EXPECT_EQ(rec.GetDeviceCaps(LOGPIXELSX), 600);
  // Bounds: the pixels the rectangle covers (its right and bottom edges
  // left out), inclusive.
  EXPECT_EQ(I32At(b, 8), 10);
  EXPECT_EQ(I32At(b, 12), 20);
  EXPECT_NEAR(I32At(b, 16), 108, 1);
  EXPECT_NEAR(I32At(b, 20), 58, 1);
  EXPECT_GE(U32At(b, 56) & 0xFFFF, 1u);
}

TEST(EmfRecorder, EmptyRecordingHasEmptyBoundsAndFrameFromNothing) {
  EmfRecorder rec;
  const auto& b = rec.Finish();
  EXPECT_EQ(EmfRecords(b).size(), 2u);
  EXPECT_EQ(I32At(b, 8), 0);
  EXPECT_EQ(I32At(b, 16), -1);
  EXPECT_EQ(U32At(b, 52), 2u);
}

TEST(EmfRecorder, MappingIsRecordedNotBakedIntoCoordinates) {
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  rec.SetGraphicsMode(GM_ADVANCED);
  const XForm turn = RotationAbout(30, 144, 120);
  ASSERT_TRUE(rec.SetWorldTransform(turn));
  rec.Rectangle(96, 96, 192, 144);
  const auto& b = rec.Finish();

  const auto mode = OfType(b, kSetMapMode);
  ASSERT_EQ(mode.size(), 1u);
  EXPECT_EQ(I32At(b, mode[0].offset + 8), MM_ANISOTROPIC);
  const auto window = OfType(b, kSetWindowExt);
  ASSERT_EQ(window.size(), 1u);
  EXPECT_EQ(I32At(b, window[0].offset + 8), 96);
  const auto viewport = OfType(b, kSetViewportExt);
  ASSERT_EQ(viewport.size(), 1u);
  EXPECT_EQ(I32At(b, viewport[0].offset + 12), 600);
  const auto world = OfType(b, kSetWorldTransform);
  ASSERT_EQ(world.size(), 1u);
  EXPECT_FLOAT_EQ(F32At(b, world[0].offset + 8), turn.eM11);
  EXPECT_FLOAT_EQ(F32At(b, world[0].offset + 28), turn.eDy);
  const auto box = OfType(b, kRectangle);
  ASSERT_EQ(box.size(), 1u);
  EXPECT_EQ(I32At(b, box[0].offset + 8), 96);
  EXPECT_EQ(I32At(b, box[0].offset + 20), 144);
  // The header's bounds are device pixels: the turned box near 600..1200.
  EXPECT_GT(I32At(b, 16), 1100);
  EXPECT_LT(I32At(b, 8), 700);
}

TEST(EmfRecorder, RestoresAreSingleRelativeLevels) {
  EmfRecorder rec;
  rec.SaveDC();
  rec.SaveDC();
  rec.SaveDC();
  EXPECT_TRUE(rec.RestoreDC(-2));  // two records
  EXPECT_FALSE(rec.RestoreDC(5));  // no such level: nothing recorded
  EXPECT_TRUE(rec.RestoreDC(1));   // the last one
  EXPECT_FALSE(rec.RestoreDC(-1));
  const auto& b = rec.Finish();
  EXPECT_EQ(OfType(b, kSaveDC).size(), 3u);
  const auto restores = OfType(b, kRestoreDC);
  ASSERT_EQ(restores.size(), 3u);
  for (const auto& r : restores) EXPECT_EQ(I32At(b, r.offset + 8), -1);
}

TEST(EmfRecorder, ObjectsAreMadeOnUseAndDeletedWhenNothingSelectsThem) {
  EmfRecorder rec;
  for (int i = 0; i < 50; ++i) {
    rec.SelectPen(LogPen{PS_SOLID, 1, RGB(i, 0, 0)});
    rec.SelectBrush(LogBrush{BS_SOLID, RGB(0, i, 0), 0});
    rec.Rectangle(i, i, i + 10, i + 10);
  }
  // A pen kept in a saved state survives the selections made after it.
  rec.SelectPen(LogPen{PS_DASH, 1, RGB(200, 0, 0)});
  rec.LineTo(5, 5);
  rec.SaveDC();
  rec.SelectPen(LogPen{PS_SOLID, 3, RGB(0, 0, 200)});
  rec.LineTo(9, 9);
  rec.SelectPen(LogPen{PS_SOLID, 4, RGB(0, 0, 100)});
  rec.LineTo(19, 9);
  rec.RestoreDC(-1);
  rec.LineTo(29, 9);
  // Selecting without drawing records nothing.
  rec.SelectPen(LogPen{PS_SOLID, 7, RGB(1, 2, 3)});
  const auto& b = rec.Finish();
  ExpectConsistentHandles(b);
  EXPECT_LE(U32At(b, 56) & 0xFFFF, 6u);
  EXPECT_EQ(OfType(b, kCreatePen).size(), 53u);
  EXPECT_EQ(OfType(b, kCreateBrush).size(), 50u);
  EXPECT_GE(OfType(b, kDeleteObject).size(), 95u);
}

TEST(EmfRecorder, GeometricPensKeepTheirEndsAndJoins) {
  EmfRecorder rec;
  const LogPen pen{PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 12, RGB(1, 2, 3)};
  rec.SelectPen(pen);
  rec.MoveToEx(0, 0);
  rec.LineTo(100, 0);
  const auto& b = rec.Finish();
  const auto pens = OfType(b, kExtCreatePen);
  ASSERT_EQ(pens.size(), 1u);
  EXPECT_EQ(U32At(b, pens[0].offset + 28), pen.style);
  EXPECT_EQ(U32At(b, pens[0].offset + 32), 12u);
  EXPECT_EQ(U32At(b, pens[0].offset + 40), RGB(1, 2, 3));
}

TEST(EmfRecorder, TextIsWideTextWithAnAdvanceForEveryCharacter) {
  EmfRecorder rec;
  LogFont font;
  font.lfHeight = -40;
  font.lfFaceName = u"Courier New";
  rec.SelectFont(font);
  const std::vector<int> widths = rec.GetCharWidth32W(u'A', u'Z');
  rec.TextOutW(100, 200, u"HELLO");
  const std::vector<int> dx = {30, 31, 32, 33, 34};
  rec.ExtTextOutW(100, 300, 0, nullptr, u"WORLD", dx);
  const auto& b = rec.Finish();
  EXPECT_TRUE(OfType(b, kTextOutA).empty());
  const auto fonts = OfType(b, kCreateFont);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(I32At(b, fonts[0].offset + 12), -40);
  std::u16string face;
  for (std::size_t i = 0; i < 32 && b[fonts[0].offset + 40 + 2 * i]; ++i)
    face.push_back(char16_t(b[fonts[0].offset + 40 + 2 * i]));
  EXPECT_EQ(face, u"Courier New");

  const auto texts = OfType(b, kTextOutW);
  ASSERT_EQ(texts.size(), 2u);
  for (std::size_t t = 0; t < 2; ++t) {
    const std::size_t at = texts[t].offset;
    EXPECT_EQ(I32At(b, at + 36), 100);                 // reference point
    EXPECT_EQ(I32At(b, at + 40), t == 0 ? 200 : 300);
    ASSERT_EQ(U32At(b, at + 44), 5u);                  // characters
    const std::uint32_t offString = U32At(b, at + 48), offDx = U32At(b, at + 72);
    ASSERT_NE(offDx, 0u);
    ASSERT_LE(offDx + 20, texts[t].size);
    const std::u16string expect = t == 0 ? u"HELLO" : u"WORLD";
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(char16_t(b[at + offString + 2 * i] | b[at + offString + 2 * i + 1] << 8), expect[i]);
      const int advance = I32At(b, at + offDx + 4 * i);
      EXPECT_EQ(advance, t == 0 ? widths[std::size_t(expect[i] - u'A')] : dx[i]);
    }
  }
}

struct DibCase {
  const char* name;
  int bitCount;
  std::uint32_t compression;
  int colors;
  int expectBits;
  int expectColors;
};

class EmfPictures : public ::testing::TestWithParam<DibCase> {};

TEST_P(EmfPictures, AreStretchDibRecordsWithA40ByteHeader) {
  const DibCase& c = GetParam();
  BitmapInfo info;
  info.header.biWidth = 3;
  info.header.biHeight = 2;
  info.header.biBitCount = std::uint16_t(c.bitCount);
  info.header.biCompression = c.compression;
  if (c.compression == BI_BITFIELDS) {
    info.header.biSize = 56;  // a larger header comes in, a 40-byte one goes out
    info.masks = {0xF800, 0x07E0, 0x001F};
  }
  for (int i = 0; i < c.colors; ++i) info.colors.push_back({std::uint8_t(i * 40), 0, 0, 0});
  const std::vector<std::uint8_t> bits(DibStride(3, c.bitCount) * 2, 0x11);
  EmfRecorder rec;
  ASSERT_EQ(rec.StretchDIBits(10, 20, 30, 40, 0, 0, 3, 2, bits, info), 2);
  const auto& b = rec.Finish();
  const auto pics = OfType(b, kStretchDIBits);
  ASSERT_EQ(pics.size(), 1u);
  const std::size_t at = pics[0].offset;
  EXPECT_EQ(I32At(b, at + 24), 10);   // xDest
  EXPECT_EQ(I32At(b, at + 28), 20);   // yDest
  EXPECT_EQ(I32At(b, at + 40), 3);    // cxSrc
  EXPECT_EQ(I32At(b, at + 72), 30);   // cxDest
  EXPECT_EQ(I32At(b, at + 76), 40);   // cyDest
  EXPECT_EQ(U32At(b, at + 68), SRCCOPY);
  const std::uint32_t offBmi = U32At(b, at + 48), cbBmi = U32At(b, at + 52);
  const std::uint32_t offBits = U32At(b, at + 56), cbBits = U32At(b, at + 60);
  EXPECT_EQ(cbBmi, 40u + 4u * std::uint32_t(c.expectColors));
  EXPECT_EQ(U32At(b, at + offBmi), 40u);
  EXPECT_EQ(U32At(b, at + offBmi + 14) & 0xFFFF, std::uint32_t(c.expectBits));
  EXPECT_EQ(U32At(b, at + offBmi + 16), BI_RGB);
  EXPECT_EQ(cbBits, DibStride(3, c.expectBits) * 2);
  EXPECT_LE(offBits + cbBits, pics[0].size);
}

INSTANTIATE_TEST_SUITE_P(Layouts, EmfPictures,
                         ::testing::Values(DibCase{"rgb24", 24, BI_RGB, 0, 24, 0},
                                           DibCase{"palette8", 8, BI_RGB, 2, 8, 2},
                                           DibCase{"rgb32", 32, BI_RGB, 0, 32, 0},
                                           DibCase{"bitfields16", 16, BI_BITFIELDS, 0, 24, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmfRecorder, BrokenPictureRaisesAndRecordsNothing) {
  BitmapInfo info;
  info.header.biWidth = 100;
  info.header.biHeight = 100;
  const std::vector<std::uint8_t> bits(10, 0);
  EmfRecorder rec;
  EXPECT_THROW(rec.StretchDIBits(0, 0, 10, 10, 0, 0, 100, 100, bits, info), EGdiError);
  EXPECT_TRUE(OfType(rec.Finish(), kStretchDIBits).empty());
}

TEST(EmfRecorder, ComplexClipsBecomeClipPathsRectangularOnesStayRegions) {
  EmfRecorder rec;
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  const Region ellipse = Region::FromEllipse({100, 100, 400, 300});
  ASSERT_EQ(rec.SelectClipRgn(&ellipse), COMPLEXREGION);
  EXPECT_EQ(rec.ClipRegion()->Box(), ellipse.Box());
  const Region box = Region::FromRect({10, 10, 50, 50});
  rec.SelectClipRgn(&box);
  rec.IntersectClipRect(0, 0, 5, 5);
  rec.SelectClipRgn(nullptr);
  rec.ExcludeClipRect(1, 2, 3, 4);
  rec.ExtSelectClipRgn(&box, RGN_DIFF);  // page writers only intersect rectangles
  const auto& b = rec.Finish();

  const auto records = EmfRecords(b);
  std::vector<std::uint32_t> types;
  for (const auto& r : records) types.push_back(r.type);
  EXPECT_TRUE(OfType(b, kExcludeClip).empty());
  const auto clipPaths = OfType(b, kSelectClipPath);
  ASSERT_EQ(clipPaths.size(), 3u);
  EXPECT_EQ(I32At(b, clipPaths[0].offset + 8), RGN_COPY);
  EXPECT_EQ(I32At(b, clipPaths[1].offset + 8), RGN_DIFF);
  EXPECT_EQ(I32At(b, clipPaths[2].offset + 8), RGN_DIFF);
  EXPECT_EQ(OfType(b, kBeginPath).size(), 3u);
  EXPECT_EQ(OfType(b, kEndPath).size(), 3u);
  // The ellipse's rectangles in device pixels, drawn with the mapping
  // switched to device units and put back afterwards.
  const auto polys = OfType(b, kPolyPolygon);
  ASSERT_EQ(polys.size(), 2u);
  EXPECT_EQ(U32At(b, polys[0].offset + 24), ellipse.Rects().size());
  EXPECT_EQ(U32At(b, polys[1].offset + 24), 1u);
  EXPECT_EQ(I32At(b, polys[0].offset + 8), 100);
  const auto viewports = OfType(b, kSetViewportExt);
  ASSERT_GE(viewports.size(), 3u);
  EXPECT_EQ(I32At(b, viewports.back().offset + 8), 600);
  const auto regions = OfType(b, kExtSelectClipRgn);
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(U32At(b, regions[0].offset + 8), 48u);  // one rectangle
  EXPECT_EQ(I32At(b, regions[0].offset + 48), 10);
  EXPECT_EQ(U32At(b, regions[1].offset + 8), 0u);   // no clip
  EXPECT_EQ(I32At(b, regions[1].offset + 12), RGN_COPY);
  EXPECT_EQ(OfType(b, kIntersectClip).size(), 1u);
  EXPECT_EQ(OfType(b, kPolygon).size(), 1u);  // the excluded box
}

TEST(EmfRecorder, FillRectIsAPatternFillOfTheGivenBrush) {
  EmfRecorder rec;
  rec.FillRect({30, 40, 10, 20}, LogBrush{BS_SOLID, RGB(10, 20, 30), 0});
  rec.FillRect({0, 0, 5, 5}, LogBrush{});  // the selected white brush: no object
  const auto& b = rec.Finish();
  ExpectConsistentHandles(b);
  const auto brushes = OfType(b, kCreateBrush);
  ASSERT_EQ(brushes.size(), 1u);
  EXPECT_EQ(U32At(b, brushes[0].offset + 16), RGB(10, 20, 30));
  const auto blits = OfType(b, kBitBlt);
  ASSERT_EQ(blits.size(), 2u);
  const std::size_t at = blits[0].offset;
  EXPECT_EQ(I32At(b, at + 24), 10);
  EXPECT_EQ(I32At(b, at + 28), 20);
  EXPECT_EQ(I32At(b, at + 32), 20);
  EXPECT_EQ(I32At(b, at + 36), 20);
  EXPECT_EQ(U32At(b, at + 40), 0x00F00021u);  // PATCOPY
  EXPECT_EQ(U32At(b, at + 88), 0u);           // no source bitmap
}

TEST(EmfRecorder, WritesOnlyRecordsThePdfWriterPlays) {
  EmfRecorder rec;
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  rec.SetBkMode(TRANSPARENT);
  rec.SetTextColor(RGB(1, 2, 3));
  rec.SetBkColor(RGB(4, 5, 6));
  rec.SetROP2(R2_XORPEN);
  rec.SetTextAlign(TA_BASELINE);
  rec.SetPolyFillMode(WINDING);
  rec.SetBrushOrg(1, 1);
  rec.SelectBrush(LogBrush{BS_HATCHED, RGB(0, 0, 255), HS_CROSS});
  const Point pts[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  rec.Polygon(pts);
  rec.Polyline(pts);
  rec.PolyBezier(pts);
  rec.PolylineTo(pts);
  rec.Ellipse(0, 0, 20, 10);
  rec.RoundRect(0, 0, 20, 10, 4, 4);
  rec.SetPixel(3, 3, RGB(9, 9, 9));
  rec.BeginPath();
  rec.MoveToEx(0, 0);
  rec.LineTo(5, 5);
  rec.CloseFigure();
  rec.EndPath();
  rec.StrokeAndFillPath();
  rec.FillRgn(Region::FromEllipse({0, 0, 50, 50}), LogBrush{BS_SOLID, RGB(7, 7, 7), 0});
  rec.TextOutW(5, 5, u"x");
  const std::uint8_t comment[4] = {1, 2, 3, 4};
  rec.GdiComment(comment);
  const auto& b = rec.Finish();
  ExpectConsistentHandles(b);
  const std::set<std::uint32_t> played = {1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12, 13, 14, 15, 17, 18, 19,
                                          20, 22, 24, 25, 27, 30, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 44,
                                          54, 59, 60, 61, 62, 63, 64, 67, 68, 70, 75, 76, 81, 82, 84, 95};
  for (const auto& r : EmfRecords(b)) {
    EXPECT_TRUE(played.count(r.type)) << "record type " << r.type;
    EXPECT_EQ(r.size % 4, 0u);
    if (r.type == kBitBlt) {
      EXPECT_EQ(U32At(b, r.offset + 40), 0x00F00021u);
    }
  }
  // Region fills became pattern fills.
  EXPECT_GE(OfType(b, kBitBlt).size(), Region::FromEllipse({0, 0, 50, 50}).Rects().size());
}

TEST(EmfRecorder, EndedRecordingRefusesDrawing) {
  EmfRecorder rec;
  rec.Rectangle(0, 0, 5, 5);
  const std::vector<std::uint8_t> first = rec.Finish();
  EXPECT_TRUE(rec.Finished());
  EXPECT_THROW(rec.Rectangle(0, 0, 5, 5), EGdiError);
  EXPECT_THROW(rec.SetMapMode(MM_TEXT), EGdiError);
  EXPECT_EQ(rec.Finish(), first);
  EXPECT_THROW(EmfRecorder(Rect{}, EmfReference{0, 10, 10}), EGdiError);
}

// A context recorded in parts (a printer's pages): each part starts with
// the state the context has, so that it plays as a whole, and a restore to
// a level saved in an earlier part brings back that level's state.
TEST(EmfRecorder, EachRecordingOfAContextInPartsPlaysOnItsOwn) {
  const EmfReference reference{96, 200, 200};
  EmfRecorder rec(Rect{0, 0, 5292, 5292}, reference);  // 200 pixels at 96 dpi
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(1, 1);
  rec.SetViewportExt(2, 2);  // two device pixels a unit
  rec.SelectBrush(LogBrush{BS_SOLID, RGB(255, 0, 0), 0});
  rec.SelectPen(LogPen{PS_NULL, 0, 0});
  const Region clip = Region::FromRect({0, 0, 100, 200});
  rec.SelectClipRgn(&clip);
  rec.SaveDC();
  rec.SelectBrush(LogBrush{BS_SOLID, RGB(0, 0, 255), 0});
  rec.Rectangle(0, 0, 10, 10);
  const std::vector<std::uint8_t> first = rec.NextRecording(Rect{0, 0, 5292, 5292});
  EXPECT_FALSE(rec.Finished());
  // The next part draws with the blue brush, the mapping and the clip.
  rec.Rectangle(40, 10, 60, 30);
  EXPECT_TRUE(rec.RestoreDC(-1));  // saved in the first part: red again
  rec.Rectangle(40, 50, 60, 70);
  const std::vector<std::uint8_t> second = rec.NextRecording(Rect{0, 0, 5292, 5292});
  ExpectConsistentHandles(first);
  ExpectConsistentHandles(second);
  EXPECT_TRUE(OfType(second, kRestoreDC).empty()) << "no restore of a level the part did not save";

  RasterDevice dc(200, 200);
  EXPECT_TRUE(PlayEnhMetaFile(dc, second, {0, 0, 200, 200}).complete);
  EXPECT_EQ(dc.Pixel(90, 30), RGB(0, 0, 255));   // (45, 15) mapped
  EXPECT_EQ(dc.Pixel(90, 110), RGB(255, 0, 0));  // (45, 55) mapped
  EXPECT_EQ(dc.Pixel(110, 30), RGB(255, 255, 255)) << "clipped at 100";
  EXPECT_EQ(dc.Pixel(10, 10), RGB(255, 255, 255)) << "the first part's drawing is not in the second";
  RasterDevice firstPart(200, 200);
  PlayEnhMetaFile(firstPart, first, {0, 0, 200, 200});
  EXPECT_EQ(firstPart.Pixel(10, 10), RGB(0, 0, 255));
}

}  // namespace
}  // namespace plenor
