#pragma once
// A read-only stream that reads its source in large blocks and serves
// small reads, seeks back and look-aheads from memory.
//
// Captured files are read line by line in small chunks, each followed by a
// step back to the end of the line; done on the file itself that would be
// two system calls per line. The buffer stream owns its source; its
// position is its own (the source's position is an implementation detail).
// Writing raises EWriteError.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/rtl/streams.h"

namespace plenor {

class TReadBufferStream final : public TStream {
 public:
  explicit TReadBufferStream(std::unique_ptr<TStream> source, std::size_t bufferSize = 64 * 1024);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Throws EStreamError for a position before the start.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The source's size.
  int64_t Size() override;

  // Up to `count` bytes (at most the buffer size) from the position,
  // without moving it; fewer at the end of the source. The view is valid
  // until the next call on the stream.
  std::string_view Peek(std::size_t count);
  // The bytes already buffered from the position on, without reading:
  // empty when the position is outside the buffer.
  std::string_view Buffered() const;
  std::size_t BufferSize() const { return buffer_.size(); }
  // The last fill reached the end of the source: the bytes buffered from
  // the position are all that is left.
  bool BufferReachesEnd() const { return reachesEnd_; }

 private:
  std::unique_ptr<TStream> source_;
  std::vector<char> buffer_;
  int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
  // The last fill stopped at the end of the source.
  bool reachesEnd_ = false;
  int64_t position_ = 0;
  // Where the source stands after the last fill (-1: not known), so that a
  // fill that goes on from there needs no seek.
  int64_t sourcePosition_ = -1;
};

}  // namespace plenor
