// Recorded metafiles checked by an independent EMF reader: libuemf
// (Debian libuemf-dev), loaded at run time so the build needs no link to it.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "emf_test_support.h"
#include "platform/gdi/emf_recorder.h"

namespace plenor {
namespace {

using RecordSafe = int (*)(const char*);
using RecordPrint = int (*)(const char*, char*, int, int);

class Libuemf : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen("libuemf.so.0", RTLD_NOW);
    if (!handle_) handle_ = dlopen("libuemf.so", RTLD_NOW);
    if (!handle_) GTEST_SKIP() << "libuemf is not installed (Debian libuemf0)";
    safe_ = reinterpret_cast<RecordSafe>(dlsym(handle_, "U_emf_record_safe"));
    print_ = reinterpret_cast<RecordPrint>(dlsym(handle_, "U_emf_onerec_print"));
    ASSERT_NE(safe_, nullptr);
    ASSERT_NE(print_, nullptr);
  }
  void TearDown() override {
    if (handle_) dlclose(handle_);
  }

  // Every record passes the reader's safety checks and its record printer.
  void ExpectReadable(std::vector<std::uint8_t> bytes) {
    const auto records = test::EmfRecords(bytes);
    ASSERT_EQ(records.size(), test::U32At(bytes, 52));
    char* data = reinterpret_cast<char*>(bytes.data());
    char* limit = data + bytes.size();
    // The record printer writes to stdout; keep the test log short.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 1);
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const char* rec = data + records[i].offset;
      if (!safe_(rec)) failures.push_back("unsafe record " + std::to_string(records[i].type));
      if (print_(data, limit, int(i), int(records[i].offset)) < 0)
        failures.push_back("unprintable record " + std::to_string(records[i].type));
    }
    std::fflush(stdout);
    if (saved >= 0) dup2(saved, 1), close(saved);
    if (null >= 0) close(null);
    for (const auto& f : failures) ADD_FAILURE() << f;
  }

  void* handle_ = nullptr;
  RecordSafe safe_ = nullptr;
  RecordPrint print_ = nullptr;
};

TEST_F(Libuemf, ReadsEveryKindOfRecordTheRecorderWrites) {
  EmfRecorder rec(Rect{0, 0, 21590, 27940});
  rec.SetMapMode(MM_ANISOTROPIC);
  rec.SetWindowExt(96, 96);
  rec.SetViewportExt(600, 600);
  rec.SetGraphicsMode(GM_ADVANCED);
  rec.SaveDC();
  rec.SetWorldTransform(RotationAbout(15, 100, 100));
  rec.SelectPen(LogPen{PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, RGB(255, 0, 0)});
  rec.SelectBrush(LogBrush{BS_HATCHED, RGB(0, 0, 255), HS_DIAGCROSS});
  rec.Rectangle(10, 10, 200, 100);
  rec.RestoreDC(-1);
  rec.SelectPen(LogPen{PS_DOT, 0, RGB(0, 128, 0)});
  rec.Ellipse(10, 110, 100, 160);
  rec.RoundRect(110, 110, 200, 160, 20, 20);
  const Point pts[4] = {{0, 0}, {40, 10}, {60, 50}, {10, 30}};
  rec.Polygon(pts);
  rec.Polyline(pts);
  rec.PolyBezier(pts);
  rec.MoveToEx(5, 5);
  rec.PolylineTo(pts);
  rec.PolyBezierTo(std::span<const Point>(pts + 1, 3));
  rec.SetPixel(1, 1, RGB(1, 1, 1));
  rec.FillRect({0, 0, 30, 30}, LogBrush{BS_SOLID, RGB(9, 9, 9), 0});
  rec.FillRgn(Region::FromEllipse({0, 0, 60, 40}), LogBrush{BS_SOLID, RGB(8, 8, 8), 0});
  const Region round = Region::FromRoundRect({100, 100, 400, 300}, 40, 40);
  rec.SelectClipRgn(&round);
  rec.IntersectClipRect(0, 0, 300, 300);
  rec.ExcludeClipRect(10, 10, 20, 20);
  rec.BeginPath();
  rec.Ellipse(0, 0, 50, 50);
  rec.EndPath();
  rec.SelectClipPath(RGN_AND);
  LogFont font;
  font.lfHeight = -16;
  font.lfFaceName = u"Arial";
  rec.SelectFont(font);
  rec.SetTextAlign(TA_BASELINE);
  rec.SetBkMode(TRANSPARENT);
  rec.SetTextColor(RGB(0, 0, 0));
  const Rect cell{0, 0, 80, 20};
  rec.ExtTextOutW(2, 15, ETO_CLIPPED | ETO_OPAQUE, &cell, u"Grüße");
  rec.SelectClipRgn(nullptr);
  BitmapInfo info;
  info.header.biWidth = 2;
  info.header.biHeight = 2;
  info.header.biBitCount = 8;
  info.colors = {{0, 0, 255, 0}, {0, 255, 0, 0}};
  const std::vector<std::uint8_t> bits = {0, 1, 0, 0, 1, 0, 0, 0};
  rec.StretchDIBits(10, 200, 80, 80, 0, 0, 2, 2, bits, info);
  rec.BeginPath();
  rec.MoveToEx(0, 0);
  rec.LineTo(10, 10);
  rec.CloseFigure();
  rec.EndPath();
  rec.StrokeAndFillPath();
  rec.BeginPath();
  rec.Rectangle(0, 0, 3, 3);
  rec.AbortPath();
  ExpectReadable(rec.Finish());
}

TEST_F(Libuemf, NoticesABrokenRecord) {
  // The reader is no rubber stamp: an advance array beyond its record fails.
  EmfRecorder rec;
  rec.TextOutW(0, 0, u"abc");
  std::vector<std::uint8_t> bytes = rec.Finish();
  for (const auto& r : test::EmfRecords(bytes))
    if (r.type == 84) {
      ASSERT_TRUE(safe_(reinterpret_cast<const char*>(bytes.data() + r.offset)));
      bytes[r.offset + 72 + 3] = 0x7F;  // offDx far outside
      EXPECT_FALSE(safe_(reinterpret_cast<const char*>(bytes.data() + r.offset)));
    }
}

}  // namespace
}  // namespace plenor
