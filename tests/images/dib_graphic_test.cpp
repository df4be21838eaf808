#include "images/dib_graphic.h"

#include <gtest/gtest.h>

#include <vector>

#include "images/graphic_registry.h"
#include "images/image_limits.h"
#include "images/jpeg_graphic.h"
#include "platform/rtl/streams.h"

namespace plenor {
namespace {

TEST(DibGraphic, NewBlackAndWhiteImageHasPaddedRowsAndDefaultPalette) {
  TDibGraphic image;
  image.NewImage(10, 3, difBlackWhite, nullptr, 0, 0);
  const TBitmapInfoHeader& h = image.BitmapInfo().bmiHeader;
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biBitCount, 1);
  EXPECT_EQ(image.ScanLineSize(), 4);
  EXPECT_EQ(h.biSizeImage, 12u);
  EXPECT_EQ(h.biClrUsed, 2u);
  EXPECT_EQ(image.LogicalPalette().palVersion, 0x300);
  EXPECT_EQ(image.LogicalPalette().palNumEntries, 2);
  EXPECT_EQ(image.GetPixel(0, 0), 0x000000u);
  EXPECT_EQ(image.GetXDpi(), 96);
  EXPECT_EQ(image.GetYDpi(), 96);
  EXPECT_EQ(h.biXPelsPerMeter, 3780);
  EXPECT_EQ(image.BitmapInfo().bmiColors[1].rgbRed, 255);
}

TEST(DibGraphic, FormatTableAndDefaultPalettes) {
  struct Case {
    int format;
    const char* name;
    int bits;
    int entries;
  } cases[] = {
      {0, "Black and white", 1, 2},  {1, "16 shades of gray", 4, 16}, {2, "256 shades of gray", 8, 256},
      {3, "16 color", 4, 16},        {4, "256 color", 8, 256},         {5, "True color", 24, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DibImageFormatName(c.format), c.name);
    TDibGraphic image;
    image.NewImage(3, 2, c.format);
    EXPECT_EQ(image.BitmapInfo().bmiHeader.biBitCount, c.bits) << c.format;
    EXPECT_EQ(image.BitmapInfo().bmiHeader.biClrUsed, static_cast<uint32_t>(c.entries)) << c.format;
  }
  EXPECT_EQ(DibImageFormatName(6), "");
  EXPECT_EQ(DibImageFormatName(-1), "");

  const TLogPalette& gray16 = DefaultPalette(1);
  EXPECT_EQ(gray16.palPalEntry[15], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(gray16.palPalEntry[3], (TPaletteEntry{51, 51, 51, 0}));
  const TLogPalette& vga = DefaultPalette(4);
  EXPECT_EQ(vga.palPalEntry[6], (TPaletteEntry{170, 85, 0, 0}));
  EXPECT_EQ(vga.palPalEntry[16], (TPaletteEntry{0, 0, 0, 0}));
  EXPECT_EQ(vga.palPalEntry[17], (TPaletteEntry{20, 20, 20, 0}));   // level 5
  EXPECT_EQ(vga.palPalEntry[31], (TPaletteEntry{255, 255, 255, 0}));
  EXPECT_EQ(vga.palPalEntry[32], (TPaletteEntry{0, 0, 255, 0}));    // (m, m, M) of the first wheel
  EXPECT_EQ(vga.palPalEntry[33], (TPaletteEntry{65, 0, 255, 0}));   // s1 = 16
  EXPECT_EQ(vga.palPalEntry[56], (TPaletteEntry{125, 125, 255, 0}));  // second wheel starts (31, 31, 63)
  EXPECT_EQ(vga.palPalEntry[247], (TPaletteEntry{44, 48, 65, 0}));  // last wheel's (m, s1, M)
  EXPECT_EQ(vga.palPalEntry[248], (TPaletteEntry{0, 0, 0, 0}));
}

TEST(DibGraphic, TrueColourIgnoresPaletteAndBadFormatRaises) {
  TDibGraphic image;
  image.NewImage(4, 4, difTrueColor, &DefaultPalette(4));
  EXPECT_EQ(image.BitmapInfo().bmiHeader.biClrUsed, 0u);
  EXPECT_EQ(image.LogicalPalette().palNumEntries, 0);
  try {
    image.NewImage(4, 4, 6);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Internal error: Invalid image format");
  }
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.Width(), 0);
}

TEST(DibGraphic, ResolutionConvertsThroughPixelsPerMetre) {
  TDibGraphic image;
  image.NewImage(2, 2, difGray256, nullptr, 300, 96);
  EXPECT_EQ(image.BitmapInfo().bmiHeader.biXPelsPerMeter, 11811);
  EXPECT_EQ(image.BitmapInfo().bmiHeader.biYPelsPerMeter, 3780);
  EXPECT_EQ(image.GetXDpi(), 300);
  image.SetXDpi(96);
  EXPECT_EQ(image.BitmapInfo().bmiHeader.biXPelsPerMeter, 3780);
  EXPECT_EQ(image.GetWidth(), 2);  // pixels unchanged
}

TEST(DibGraphic, RowsAreTopDownInMemory) {
  TDibGraphic image;
  image.NewImage(3, 4, difGray256);
  EXPECT_EQ(image.ScanLine(0), image.Bits());
  EXPECT_EQ(image.ScanLine(3), image.Bits() + 3 * 4);
  image.SetPixelIndex(1, 2, 200);
  EXPECT_EQ(image.ScanLine(2)[1], 200);
  EXPECT_EQ(image.GetPixel(1, 2), 0x00C8C8C8u);
}

TEST(DibGraphic, PixelPackingPerFormat) {
  TDibGraphic bw;
  bw.NewImage(9, 1, difBlackWhite);
  bw.SetPixel(0, 0, 0xFFFFFF);
  bw.SetPixel(8, 0, 0xF0F0F0);
  EXPECT_EQ(bw.ScanLine(0)[0], 0x80);
  EXPECT_EQ(bw.ScanLine(0)[1], 0x80);
  TDibGraphic nibbles;
  nibbles.NewImage(3, 1, difGray16);
  nibbles.SetPixelIndex(0, 0, 0xA);
  nibbles.SetPixelIndex(1, 0, 0x5);
  nibbles.SetPixelIndex(2, 0, 0xF);
  EXPECT_EQ(nibbles.ScanLine(0)[0], 0xA5);
  EXPECT_EQ(nibbles.ScanLine(0)[1], 0xF0);
  TDibGraphic rgb;
  rgb.NewImage(2, 1, difTrueColor);
  rgb.SetPixel(1, 0, 0x123456);
  EXPECT_EQ(rgb.ScanLine(0)[3], 0x56);  // blue first
  EXPECT_EQ(rgb.ScanLine(0)[5], 0x12);
  EXPECT_EQ(rgb.GetPixel(1, 0), 0x123456u);
}

TEST(DibGraphic, SetPixelTakesNearestPaletteEntryFirstOfEqual) {
  TDibGraphic image;
  image.NewImage(2, 1, difColor16);
  image.SetPixel(0, 0, 0x00FE0000);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 4);
  image.SetPixel(1, 0, 0x00550000);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 0);
  // Cached answer is the same.
  image.SetPixel(1, 0, 0x00FE0000);
  EXPECT_EQ(image.GetPixelIndex(1, 0), 4);
}

TEST(DibGraphic, IndexAccessOnTrueColourRaises) {
  TDibGraphic image;
  image.NewImage(1, 1, difTrueColor);
  EXPECT_THROW(image.GetPixelIndex(0, 0), EZedoduvoError);
  try {
    image.SetPixelIndex(0, 0, 1);
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "The image does not have a palette");
  }
}

TEST(DibGraphic, SizeIsChangedOnlyByNewImage) {
  TDibGraphic image;
  try {
    image.SetWidth(5);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Dimensions must be change with the NewImage method");
  }
  EXPECT_THROW(image.SetHeight(5), EZedoduvoError);
}

TEST(DibGraphic, FillSetsEveryPixel) {
  TDibGraphic image;
  image.Fill(0xFFFFFF);  // empty: nothing
  image.NewImage(5, 3, difColor16);
  image.Fill(0x00AA0000);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.GetPixelIndex(x, y), 4);
}

TEST(DibGraphic, SizesOutsideTheLimitsAreRefusedBeforeAllocation) {
  TImageLimits saved = ImageLimits();
  TImageLimits small = saved;
  small.MaxPixels = 1000;
  SetImageLimits(small);
  TDibGraphic image;
  try {
    image.NewImage(100, 100, difTrueColor);
    ADD_FAILURE();
  } catch (const EOutOfResources& e) {
    EXPECT_STREQ(e.what(), "Image size 100 x 100 exceeds the allowed limits");
  }
  SetImageLimits(saved);
  EXPECT_THROW(image.NewImage(0, 5, difTrueColor), EOutOfResources);
  EXPECT_THROW(image.NewImage(-3, 5, difTrueColor), EOutOfResources);
  EXPECT_THROW(image.NewImage(70000, 1, difTrueColor), EOutOfResources);
  EXPECT_FALSE(ImageSizeAllowed(65535, 65535, 24));  // 12 GB of pixels
  EXPECT_TRUE(image.IsEmpty());
}

TEST(DibGraphic, AssignCopiesEverythingAndNoneEmpties) {
  TDibGraphic source;
  source.NewImage(3, 2, difColor256, nullptr, 200, 150);
  source.SetPixelIndex(2, 1, 77);
  source.FrameDelay = 50;
  TDibGraphic copy;
  copy.Assign(&source);
  EXPECT_EQ(copy.Width(), 3);
  EXPECT_EQ(copy.Format(), difColor256);
  EXPECT_EQ(copy.GetPixelIndex(2, 1), 77);
  EXPECT_EQ(copy.GetXDpi(), 200);
  EXPECT_EQ(copy.GetYDpi(), 150);
  EXPECT_EQ(copy.FrameDelay, 50);
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(DibGraphic, TransparentColourBySelector) {
  TDibGraphic image;
  image.NewImage(2, 2, difTrueColor);
  image.SetPixel(0, 0, 1);
  image.SetPixel(1, 0, 2);
  image.SetPixel(0, 1, 3);
  image.SetPixel(1, 1, 4);
  image.TransparentColor = 0x123456;
  const TRgbValue expected[] = {1, 2, 3, 4, 0x123456};
  for (uint8_t i = 0; i <= 4; ++i) {
    image.TransparentPixel = i;
    EXPECT_EQ(image.TransparentRgb(), expected[i]);
  }
  image.TransparentPixel = 5;
  EXPECT_THROW(image.TransparentRgb(), Exception);
}

// A format whose files hold several one-pixel images, image n of gray value
// n * 10, for the multi-image paths.
class TFakeMultiGraphic : public TDibGraphic {
  PLENOR_CLASS_INFO
 public:
  int GetImageCount(TStream& stream) override {
    uint8_t count = 0;
    stream.ReadBuffer(&count, 1);
    return count;
  }
  void LoadImageFromStream(TStream& stream, int index) override {
    uint8_t count = 0;
    stream.ReadBuffer(&count, 1);
    NewImage(1, 1, difGray256);
    SetPixelIndex(0, 0, index * 10);
  }
};

const TClassInfo& TFakeMultiGraphic::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TFakeMultiGraphic>("TFakeMultiGraphic", &TDibGraphic::StaticClassInfo()).Build();
  return *info;
}

TEST(DibGraphic, AnimationStoppedByTheChangeHandlerStaysStopped) {
  TFakeMultiGraphic image;
  image.LoadAllImages = true;
  TStringStream stream(std::string(1, '\3'));
  image.LoadFromStream(stream);
  std::vector<bool> timer;
  image.AnimationTimer = [&](bool enabled, int) { timer.push_back(enabled); };
  image.OnChange = [&](TDibGraphic* sender) { sender->SetAnimate(false); };
  image.SetAnimate(true);
  image.AnimationTick();
  EXPECT_EQ(image.ShownFrame(), 2);
  EXPECT_FALSE(image.AnimationTimerEnabled());
  EXPECT_FALSE(timer.back());
}

TEST(DibGraphic, LoadAllImagesMakesFramesAndAnimationCycles) {
  TFakeMultiGraphic image;
  image.LoadAllImages = true;
  TStringStream stream(std::string(1, '\3'));
  image.LoadFromStream(stream);
  ASSERT_EQ(image.FrameCount(), 3);
  EXPECT_EQ(image.ShownFrame(), 1);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 10);
  EXPECT_EQ(image.Frame(3).GetPixelIndex(0, 0), 30);

  std::vector<std::pair<bool, int>> timer;
  image.AnimationTimer = [&](bool enabled, int interval) { timer.emplace_back(enabled, interval); };
  int changes = 0;
  image.OnChange = [&](TDibGraphic*) { ++changes; };
  // Each frame brings its own delay when it is shown.
  for (int i = 1; i <= 3; ++i) image.Frame(i).FrameDelay = 120;
  image.SetAnimate(true);
  EXPECT_TRUE(image.AnimationTimerEnabled());
  std::vector<int> shown;
  for (int i = 0; i < 4; ++i) {
    image.AnimationTick();
    shown.push_back(image.ShownFrame());
  }
  EXPECT_EQ(shown, (std::vector<int>{2, 3, 1, 2}));
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(timer.back(), std::make_pair(true, 120));
  image.ShowFrame(2);  // already shown
  EXPECT_EQ(changes, 4);
  try {
    image.ShowFrame(4);
    ADD_FAILURE();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Frame 4 does not exist");
  }
  image.SetAnimate(false);
  EXPECT_FALSE(image.AnimationTimerEnabled());
}

TEST(DibGraphic, LoadAllImagesOnSingleImageFileLoadsItDirectly) {
  TFakeMultiGraphic image;
  image.LoadAllImages = true;
  TStringStream stream(std::string(1, '\1'));
  image.LoadFromStream(stream);
  EXPECT_FALSE(image.LoadAllImages);
  EXPECT_EQ(image.FrameCount(), 0);
  EXPECT_EQ(image.GetPixelIndex(0, 0), 10);  // ImageIndex 1
}

TEST(DibGraphic, AppendToStreamOfSingleImageFormatRaises) {
  TJpegGraphic jpeg;
  TMemoryStream stream;
  try {
    jpeg.AppendToStream(stream);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "The TJpegGraphic format does not support multiple images");
  }
}

TEST(DibGraphic, SaveMultiImageWritesFirstThenAppends) {
  TJpegGraphic jpeg;
  TDibGraphic page;
  page.NewImage(4, 4, difGray256);
  TMemoryStream stream;
  int asked = 0;
  auto get = [&](void*, int, bool& freeIt) -> TDibGraphic* {
    ++asked;
    freeIt = false;
    return &page;
  };
  jpeg.SaveMultiImage(stream, 0, get, nullptr);
  EXPECT_EQ(stream.Size(), 0);
  jpeg.SaveMultiImage(stream, 1, get, nullptr);
  EXPECT_GT(stream.Size(), 0);
  EXPECT_THROW(jpeg.SaveMultiImage(stream, 2, get, nullptr), EZedoduvoError);
  EXPECT_EQ(asked, 3);
}

TEST(GraphicRegistry, ExtensionLookup) {
  struct Case {
    const char* file;
    const char* cls;
  } cases[] = {
      {"/x/page.jpg", "TJpegGraphic"}, {"PAGE.JPEG", "TJpegGraphic"}, {"JPG", "TJpegGraphic"},
      {"jpeg", "TJpegGraphic"},        {"a/b.xyz", nullptr},          {"noext", nullptr},
  };
  for (const auto& c : cases) {
    TGraphicClass cls = GetGraphicClassForFile(c.file);
    if (c.cls) {
      ASSERT_NE(cls, nullptr) << c.file;
      EXPECT_EQ(cls->ClassName(), c.cls);
    } else {
      EXPECT_EQ(cls, nullptr) << c.file;
    }
  }
  auto image = CreateGraphicForFile("photo.Jpg");
  EXPECT_EQ(image->ClassName(), "TJpegGraphic");
}

TEST(GraphicRegistry, UnknownExtensionMessage) {
  struct Case {
    const char* file;
    const char* message;
  } cases[] = {
      {"a.xyz", "Graphic files of .xyz format are not supported or not registered"},
      {"README", "Graphic files of  format are not supported or not registered"},
  };
  for (const auto& c : cases) {
    try {
      CreateGraphicForFile(c.file);
      ADD_FAILURE() << c.file;
    } catch (const EZedoduvoError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(GraphicRegistry, FirstRegistrationOfAnExtensionWins) {
  RegisterGraphicFormat("jpg", "Other", &TDibGraphic::StaticClassInfo());
  EXPECT_EQ(GetGraphicClassForFile("x.jpg")->ClassName(), "TJpegGraphic");
  auto formats = RegisteredGraphicFormats();
  ASSERT_GE(formats.size(), 2u);
  EXPECT_EQ(formats[0].Extension, "JPG");
  EXPECT_EQ(formats[0].Description, "JPEG");
}

TEST(GraphicRegistry, PictureDataRoundTripsByClassName) {
  ASSERT_NE(FindGraphicClass("tjpeggraphic"), nullptr);
  EXPECT_EQ(FindGraphicClass("tjpeggraphic")->ClassName(), "TJpegGraphic");
  EXPECT_EQ(FindGraphicClass("TNoSuchGraphic"), nullptr);
  TJpegGraphic jpeg;
  jpeg.NewImage(8, 8, difGray256);
  jpeg.Fill(0x808080);
  TMemoryStream stream;
  WritePictureData(stream, &jpeg);
  WritePictureData(stream, nullptr);
  EXPECT_EQ(stream.Memory()[0], 12);
  stream.SetPosition(0);
  auto back = ReadPictureData(stream);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->ClassName(), "TJpegGraphic");
  EXPECT_EQ(back->Width(), 8);
  EXPECT_EQ(ReadPictureData(stream), nullptr);  // the stream ends right after the image
  TStringStream bad(std::string("\x05TNone", 6));
  try {
    ReadPictureData(bad);
    FAIL();
  } catch (const EZedoduvoError& e) {
    EXPECT_STREQ(e.what(), "Unknown graphic class TNone");
  }
}

}  // namespace
}  // namespace plenor
