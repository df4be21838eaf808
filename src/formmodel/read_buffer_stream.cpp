#include "formmodel/read_buffer_stream.h"

#include <algorithm>
#include <cstring>

namespace plenor {

TReadBufferStream::TReadBufferStream(std::unique_ptr<TStream> source, std::size_t bufferSize)
    : source_(std::move(source)), buffer_(std::max<std::size_t>(bufferSize, 16)) {}

std::string_view TReadBufferStream::Peek(std::size_t count) {
  count = std::min(count, buffer_.size());
  const int64_t bufferEnd = bufferStart_ + int64_t(bufferLength_);
  const bool covered =
      position_ >= bufferStart_ && (position_ + int64_t(count) <= bufferEnd || (reachesEnd_ && position_ <= bufferEnd));
  if (!covered) {
    // Refill from the position; a block that ends before `count` is the
    // end of the source. Bytes buffered from the position on move to the
    // front, and the source reads on from where it stands, unseeked.
    std::size_t kept = 0;
    if (position_ >= bufferStart_ && position_ < bufferEnd && sourcePosition_ == bufferEnd) {
      kept = std::size_t(bufferEnd - position_);
      std::memmove(buffer_.data(), buffer_.data() + (position_ - bufferStart_), kept);
    } else if (sourcePosition_ != position_) {
      source_->SetPosition(position_);
    }
    bufferStart_ = position_;
    bufferLength_ = kept;
    sourcePosition_ = -1;  // until the reads have come back
    while (bufferLength_ < buffer_.size()) {
      const int64_t n = source_->Read(buffer_.data() + bufferLength_, int64_t(buffer_.size() - bufferLength_));
      if (n <= 0) break;
      bufferLength_ += std::size_t(n);
    }
    sourcePosition_ = bufferStart_ + int64_t(bufferLength_);
    reachesEnd_ = bufferLength_ < buffer_.size();
  }
  const std::size_t offset = std::size_t(position_ - bufferStart_);
  if (offset >= bufferLength_) return {};
  return {buffer_.data() + offset, std::min(count, bufferLength_ - offset)};
}

std::string_view TReadBufferStream::Buffered() const {
  if (position_ < bufferStart_ || position_ >= bufferStart_ + int64_t(bufferLength_)) return {};
  const std::size_t offset = std::size_t(position_ - bufferStart_);
  return {buffer_.data() + offset, bufferLength_ - offset};
}

int64_t TReadBufferStream::Read(void* buffer, int64_t count) {
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    const std::string_view part = Peek(std::size_t(std::min<int64_t>(count - done, int64_t(buffer_.size()))));
    if (part.empty()) break;
    std::memcpy(out + done, part.data(), part.size());
    done += int64_t(part.size());
    position_ += int64_t(part.size());
  }
  return done;
}

int64_t TReadBufferStream::Write(const void*, int64_t) { throw EWriteError("Stream write error"); }

int64_t TReadBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = position_; break;
    case TSeekOrigin::soEnd: base = Size(); break;
  }
  const int64_t target = base + offset;
  if (target < 0) throw EStreamError("Invalid stream position");
  position_ = target;
  return position_;
}

int64_t TReadBufferStream::Size() { return source_->Size(); }

}  // namespace plenor
