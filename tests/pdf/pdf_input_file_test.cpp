// The decoders of input streams: ASCII85 undoes the writer's own encoding
// and refuses characters outside its alphabet; inflate grows its output
// beyond four times the input and stops at its cap.

#include "pdf/pdf_input_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdf/pdf_stream.h"
#include "platform/rtl/exception.h"

namespace plenor {
namespace {

std::string Deflate(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                      uLong(data.size()), 9),
            Z_OK);
  out.resize(size);
  return out;
}

TEST(InputStreamDecodeTest, ASCII85UndoesTheWritersEncoding) {
  // Lengths around the group size, zero groups ("z") and high bytes.
  for (const std::string& data :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("abcd"),
        std::string(8, '\0') + "xyz", std::string("\xFF\xFF\xFF\xFF\xFE"), std::string(500, 'q')}) {
    EXPECT_EQ(ASCII85DecodeBytes(ASCII85Bytes(data)), data) << data.size();
  }
  // Whitespace is skipped; "~>" ends the data.
  EXPECT_EQ(ASCII85DecodeBytes(" 9jqo\n^BlbD-\r\nBleB1DJ+*+F(f,q~>ignored"), "Man is distinguished");
}

TEST(InputStreamDecodeTest, ASCII85RefusesBadCharacters) {
  for (const char* bad : {"abc{d~>", "ab~", "uuuuu~>", "a~>", "ab\x80"}) {
    try {
      ASCII85DecodeBytes(bad);
      ADD_FAILURE() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Encoding Error") << bad;
    }
  }
}

TEST(InputStreamDecodeTest, InflateGrowsPastFourTimesTheInput) {
  std::string content;
  for (int i = 0; i < 20000; ++i) content += "q Q\n";
  content += "1 0 0 rg 10 10 50 50 re f\n";
  const std::string packed = Deflate(content);
  ASSERT_LT(packed.size() * 4, content.size());
  EXPECT_EQ(InflateBytes(packed), content);
  // The cap stops it: a stream that inflates beyond it is refused.
  EXPECT_THROW(InflateBytes(packed, 1000), Exception);
  EXPECT_THROW(InflateBytes("not flate data"), Exception);
}

}  // namespace
}  // namespace plenor
