// Icons: the directory check, entries composed over the background, saving
// one opaque standard-size entry, and bad files.

#include "images/icon_graphic.h"

#include <gtest/gtest.h>

#include "image_file_tools.h"

namespace plenor {
namespace {

using test::LoadBytes;
using test::PaintTestPicture;
using test::StreamBytes;

void Put16(std::string& s, size_t i, uint32_t v) {
  s[i] = static_cast<char>(v & 0xFF);
  s[i + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, size_t i, uint32_t v) {
  Put16(s, i, v);
  Put16(s, i + 2, v >> 16);
}

// One-entry icon: a DIB entry of the given depth whose pixels come from
// colour(x, y) (BGRA or an index) and mask(x, y).
template <class Colour, class Mask>
std::string MakeIcon(int size, int bits, Colour colour, Mask mask, const std::string& table = "", int type = 1) {
  const int xorRow = ((size * bits + 31) / 32) * 4, andRow = ((size + 31) / 32) * 4;
  std::string dib(40 + table.size() + static_cast<size_t>(xorRow + andRow) * size, '\0');
  Put32(dib, 0, 40);
  Put32(dib, 4, static_cast<uint32_t>(size));
  Put32(dib, 8, static_cast<uint32_t>(2 * size));
  Put16(dib, 12, 1);
  Put16(dib, 14, static_cast<uint32_t>(bits));
  Put32(dib, 32, static_cast<uint32_t>(table.size() / 4));  // colours used
  dib.replace(40, table.size(), table);
  const size_t xorAt = 40 + table.size(), andAt = xorAt + static_cast<size_t>(xorRow) * size;
  for (int y = 0; y < size; ++y) {
    const size_t row = static_cast<size_t>(size - 1 - y);
    for (int x = 0; x < size; ++x) {
      uint32_t v = colour(x, y);
      if (bits == 32) {
        Put32(dib, xorAt + row * xorRow + 4 * x, v);
      } else if (bits == 8) {
        dib[xorAt + row * xorRow + x] = static_cast<char>(v);
      }
      if (mask(x, y)) dib[andAt + row * andRow + x / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
  }
  std::string file(22, '\0');
  Put16(file, 2, static_cast<uint32_t>(type));
  Put16(file, 4, 1);
  file[6] = static_cast<char>(size == 256 ? 0 : size);
  file[7] = file[6];
  Put16(file, 10, 1);
  Put16(file, 12, static_cast<uint32_t>(bits));
  Put32(file, 14, static_cast<uint32_t>(dib.size()));
  Put32(file, 18, 22);
  return file + dib;
}

bool Border(int x, int y, int size) { return x < 4 || y < 4 || x >= size - 4 || y >= size - 4; }

TEST(IconGraphicTest, IsValidFormatTable) {
  auto none = [](int, int) { return false; };
  auto black = [](int, int) { return 0xFF000000u; };
  struct Case {
    int size, type;
    bool valid;
  };
  for (const Case& c : {Case{16, 1, true}, Case{32, 1, true}, Case{64, 1, true}, Case{48, 1, false},
                        Case{24, 1, false}, Case{32, 0, true}, Case{32, 2, false}}) {
    std::string icon = MakeIcon(c.size, 32, black, none, "", c.type);
    TMemoryStream stream;
    LoadBytes(stream, icon);
    TIconGraphic image;
    EXPECT_EQ(image.IsValidFormat(stream), c.valid) << c.size << "/" << c.type;
    EXPECT_EQ(stream.Position(), 0);
  }
  std::string empty = MakeIcon(16, 32, black, none);
  Put16(empty, 4, 0);
  TMemoryStream stream;
  LoadBytes(stream, empty);
  EXPECT_FALSE(TIconGraphic().IsValidFormat(stream));
}

TEST(IconGraphicTest, TransparentBorderTakesTheBackground) {
  // A 32-bit entry with a transparent border and a masked 8-bit one.
  // Entry 0 black (masked pixels: the background shows), entry 1 red.
  const std::string table = std::string("\x00\x00\x00\x00\x00\x00\xFF\x00", 8);
  std::vector<std::string> icons = {
      MakeIcon(32, 32, [](int x, int y) { return Border(x, y, 32) ? 0u : 0xFFFF0000u; },
               [](int x, int y) { return Border(x, y, 32); }),
      MakeIcon(32, 8, [](int x, int y) { return Border(x, y, 32) ? 0u : 1u; },
               [](int x, int y) { return Border(x, y, 32); }, table)};
  for (size_t i = 0; i < icons.size(); ++i) {
    for (TRgbValue background : {TRgbValue{0xFFFFFF}, TRgbValue{0x123456}}) {
      SCOPED_TRACE(i);
      TIconGraphic image;
      image.IconBackground = background;
      TMemoryStream stream;
      LoadBytes(stream, icons[i]);
      image.LoadFromStream(stream);
      EXPECT_EQ(image.Width(), 32);
      EXPECT_EQ(image.Height(), 32);
      EXPECT_EQ(image.Format(), difTrueColor);
      EXPECT_EQ(image.GetPixel(0, 0), background);
      EXPECT_EQ(image.GetPixel(31, 31), background);
      EXPECT_EQ(image.GetPixel(16, 16), 0xFF0000u);
    }
  }
  // A 48 x 48 icon fails the check but loads when opened explicitly.
  std::string large = MakeIcon(48, 32, [](int, int) { return 0xFF00FF00u; }, [](int, int) { return false; });
  TIconGraphic image;
  TMemoryStream stream;
  LoadBytes(stream, large);
  EXPECT_FALSE(image.IsValidFormat(stream));
  image.LoadFromStream(stream);
  EXPECT_EQ(image.Width(), 48);
  EXPECT_EQ(image.GetPixel(7, 7), 0x00FF00u);
}

TEST(IconGraphicTest, SavingGivesOneOpaqueStandardEntry) {
  TIconGraphic image;
  PaintTestPicture(image, 100, 50, difTrueColor);
  TMemoryStream stream;
  image.SaveToStream(stream);
  std::string bytes = StreamBytes(stream);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[6], 32);
  TIconGraphic back;
  back.IconBackground = 0x00FF00;  // would show through any transparent pixel
  stream.SetPosition(0);
  back.LoadFromStream(stream);
  EXPECT_EQ(back.Width(), 32);
  EXPECT_EQ(back.Height(), 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) ASSERT_EQ(back.GetPixel(x, y), image.GetPixel(x, y)) << x << "," << y;
  }
  // A smaller image leaves the rest black.
  TIconGraphic small;
  small.NewImage(10, 10, difTrueColor);
  small.Fill(0xFFFFFF);
  TMemoryStream second;
  small.SaveToStream(second);
  second.SetPosition(0);
  back.LoadFromStream(second);
  EXPECT_EQ(back.GetPixel(5, 5), 0xFFFFFFu);
  EXPECT_EQ(back.GetPixel(20, 20), 0u);
}

TEST(IconGraphicTest, BadFilesRaise) {
  auto none = [](int, int) { return false; };
  auto black = [](int, int) { return 0xFF000000u; };
  const std::string good = MakeIcon(16, 32, black, none);
  std::string png = good;
  png.replace(22, 4, "\x89PNG");
  std::string offset = good;
  Put32(offset, 18, 1u << 30);
  std::string size = good;
  Put32(size, 14, 0xFFFFFFF0u);
  std::string bits = good;
  Put16(bits, 22 + 14, 7);
  std::string count = good;
  Put16(count, 4, 5000);
  // Two colours, pixels of index 200.
  std::string index = MakeIcon(16, 8, [](int, int) { return 200u; }, none, std::string(8, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {{"png entry", png, "PNG compressed icon images are not supported"},
                        {"offset", offset, "Invalid icon file"},
                        {"size", size, "Invalid icon file"},
                        {"bit count", bits, "Invalid icon file"},
                        {"entry count", count, "Invalid icon file"},
                        {"truncated", good.substr(0, 60), "Invalid icon file"},
                        {"index past the table", index, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIconGraphic image;
    TMemoryStream stream;
    LoadBytes(stream, c.bytes);
    std::string message;
    try {
      image.LoadFromStream(stream);
    } catch (const Exception& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace plenor
