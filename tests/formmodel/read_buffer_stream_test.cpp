// The read buffer stream against a plain memory stream, and what it asks
// of its source.

#include "formmodel/read_buffer_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

namespace plenor {
namespace {

// A memory stream that counts the bytes read from it and the seeks that
// move it.
class TCountingSource : public TStringStream {
 public:
  TCountingSource(std::string data, int64_t& bytesRead, int& seeks)
      : TStringStream(std::move(data)), bytesRead_(bytesRead), seeks_(seeks) {}
  int64_t Read(void* buffer, int64_t count) override {
    const int64_t n = TStringStream::Read(buffer, count);
    bytesRead_ += n;
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (origin != TSeekOrigin::soCurrent || offset != 0) ++seeks_;
    return TStringStream::Seek(offset, origin);
  }

 private:
  int64_t& bytesRead_;
  int& seeks_;
};

std::string SampleBytes(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = char('a' + i * 7 % 26);
  return bytes;
}

TEST(ReadBufferStream, ReadsSeeksAndPeeksGiveTheSourceBytes) {
  // Reads, seeks back and forth (inside the buffer, beyond it, past the
  // end) and look-aheads that reach beyond what is buffered, in a fixed
  // pseudo-random order, each checked against a plain stream.
  const std::string bytes = SampleBytes(5000);
  for (std::size_t bufferSize : {16u, 64u, 1000u, 8192u}) {
    TStringStream plain(bytes);
    TReadBufferStream buffered(std::make_unique<TStringStream>(bytes), bufferSize);
    std::mt19937 random{unsigned(bufferSize)};
    for (int step = 0; step < 3000; ++step) {
      const int what = int(random() % 4);
      const auto amount = int64_t(random() % (2 * bufferSize + 3));
      if (what == 0) {
        std::string a(std::size_t(amount), '\0'), b(std::size_t(amount), '\0');
        const int64_t n = plain.Read(a.data(), amount);
        ASSERT_EQ(buffered.Read(b.data(), amount), n) << bufferSize << " step " << step;
        ASSERT_EQ(a.substr(0, std::size_t(n)), b.substr(0, std::size_t(n)));
      } else if (what == 1) {
        const int64_t target = std::max<int64_t>(0, plain.Position() + amount - int64_t(bufferSize));
        plain.SetPosition(target);
        buffered.SetPosition(target);
      } else if (what == 2) {
        const int64_t at = plain.Position();
        const std::string_view seen = buffered.Peek(std::size_t(amount));
        const auto expected = std::min<int64_t>({amount, int64_t(bufferSize), std::max<int64_t>(0, 5000 - at)});
        ASSERT_EQ(int64_t(seen.size()), expected) << bufferSize << " step " << step;
        ASSERT_EQ(seen, std::string_view(bytes).substr(std::size_t(std::min<int64_t>(at, 5000)), seen.size()));
      } else {
        plain.SetPosition(int64_t(random() % 5200));
        buffered.SetPosition(plain.Position());
      }
      ASSERT_EQ(buffered.Position(), plain.Position());
    }
  }
}

TEST(ReadBufferStream, LookAheadsFromFrontToBackReadEachByteOnceAndSeekOnce) {
  // A reader that looks a little ahead and steps on by less than it saw,
  // as the line readers do, makes the buffer refill before its end: what
  // is left moves to the front and the source reads on where it stands.
  const std::string bytes = SampleBytes(100000);
  int64_t bytesRead = 0;
  int seeks = 0;
  TReadBufferStream stream(std::make_unique<TCountingSource>(bytes, bytesRead, seeks), 4096);
  std::string seen;
  for (std::string_view part = stream.Peek(1000); !part.empty(); part = stream.Peek(1000)) {
    const std::size_t step = std::min<std::size_t>(part.size(), 77);
    seen.append(part.substr(0, step));
    stream.Seek(int64_t(step), TSeekOrigin::soCurrent);
  }
  EXPECT_EQ(seen, bytes);
  EXPECT_EQ(bytesRead, int64_t(bytes.size()));
  EXPECT_EQ(seeks, 1);  // the first fill places the source
}

}  // namespace
}  // namespace plenor
