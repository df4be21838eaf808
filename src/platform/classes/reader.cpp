/*
 * Decodes a tagged binary object stream into live components: properties are set by name, children
 * are created by class name, and references between objects are joined up at the end. The
 * low-level readers share one buffer window over the stream; the typed readers check a tag byte
 * before consuming a value, and ReadProperty dispatches on property metadata. A root load runs in
 * order: header, AttachRoot, properties and children, then EndRoot, which resolves references
 * before it calls Loaded. If a load fails, AbortRoot undoes it. Bad property values mostly become
 * warnings and are skipped, while structural damage throws.
 */
#include "platform/classes/reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/classes/persistent.h"
#include "platform/codepage/codepage.h"

namespace plenor {

namespace {
// Limit on the depth counter that SkipValue, ReadCollection and ReadData share, so that damaged or
// endlessly nested input ends in an error and not in an exhausted call stack.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxWarnings = 100;

bool IsIntValue(TValueType t) {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}
bool IsNumericValue(TValueType t) {
  return IsIntValue(t) || t == TValueType::vaExtended || t == TValueType::vaSingle ||
         t == TValueType::vaDouble || t == TValueType::vaCurrency || t == TValueType::vaDate;
}
bool IsStringValue(TValueType t) {
  return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
         t == TValueType::vaUTF8String;
}

// 8-bit stream text to the process's code page.
std::string StreamToProcess(std::string bytes) {
  int streamCp = StreamCodePage();
  if (streamCp == AnsiCodePage()) return bytes;
  return WideToAnsi(AnsiToWide(bytes, streamCp));
}
}  // namespace

// A component reference waiting for its target, which may come later in the stream than the
// property that names it. The raw instance pointer may be used only while the alive token has not
// expired, and prop must stay valid until ResolveFixups runs.
struct TReader::Fixup {
  std::weak_ptr<void> alive;
  TPersistent* instance;
  const TPropInfo* prop;
  std::string name;
  std::string path;
};

// Pairs a component with its life token, because setters, Loaded handlers or destruction of an
// owner can free it while the reader still holds the raw pointer. Test the token before each use
// of the pointer.
struct TReader::LoadedEntry {
  std::weak_ptr<void> alive;
  TComponent* component;
};

// One question put to DefineProperties: does the object define a property of this name? The wanted
// view points into the name string held by ReadProperty, so a request must not outlive that call.
struct TReader::DefinedRequest {
  std::string_view wanted;
  bool found = false;
};

TReader::TReader(TStream& stream, size_t bufferSize) : stream_(stream) {
  // A floor of 64 bytes means that the small fixed reads of tags, numbers and the signature fit in
  // the buffer, so stepping pos_ back after them stays valid.
  buffer_.resize(std::max<size_t>(bufferSize, 64));
  bufferStart_ = stream_.Position();
  // The size is taken once here, and BytesLeft measures against it; data appended to the stream
  // later does not count. The max keeps the remaining length from going negative when the stream
  // already stands past its reported size.
  streamSize_ = std::max<int64_t>(stream_.Size(), bufferStart_);
}

// A reader destroyed in the middle of a root load rolls that load back first. The flush then puts
// the stream at the logical position, so that its next user continues after the last consumed byte
// and not after the read-ahead. Errors from that seek are dropped, since a destructor must not
// throw.
TReader::~TReader() {
  if (root_) AbortRoot();
  try {
    FlushBuffer();
  } catch (...) {
  }
}

void TReader::Fail(const std::string& message) const {
  throw EReadError(message + " (at offset " + std::to_string(Position()) + ")");
}

// Logical offset of the next unread byte. The buffer holds stream bytes from bufferStart_, with
// pos_ <= end_, and the stream itself stands at bufferStart_ + end_; code that moves one of these
// must keep the others in step.
int64_t TReader::Position() const { return bufferStart_ + static_cast<int64_t>(pos_); }

// Unread bytes in the buffer plus those still in the stream. With end_ = 100, pos_ = 40,
// bufferStart_ = 0 and a stream size of 1000, that is 60 + 900 = 960.
uint64_t TReader::BytesLeft() {
  int64_t streamPos = bufferStart_ + static_cast<int64_t>(end_);
  int64_t rest = streamSize_ > streamPos ? streamSize_ - streamPos : 0;
  return (end_ - pos_) + static_cast<uint64_t>(rest);
}

void TReader::FlushBuffer() {
  // With nothing buffered the stream already stands at the logical position, so no seek is needed.
  if (end_ == 0 && pos_ == 0) return;
  int64_t logical = Position();
  stream_.Seek(logical, TSeekOrigin::soBeginning);
  bufferStart_ = logical;
  pos_ = end_ = 0;
}

// Makes at least need unread bytes available in one contiguous run, or returns false at the end of
// the stream. A failed call consumes nothing: the bytes that did arrive stay buffered and
// Position() is unchanged.
bool TReader::Refill(size_t need) {
  if (end_ - pos_ >= need) return true;
  if (pos_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
    // Moving the start forward by the amount dropped from the front keeps Position() the same.
    // With bufferStart_ = 0 and pos_ = 40 it becomes 40 and 0.
    bufferStart_ += static_cast<int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (buffer_.size() < need) buffer_.resize(need);
  // Loops because a stream may return fewer bytes than asked for. It asks for all the free space,
  // not just for need, which is what makes later small reads cheap.
  while (end_ < need) {
    int64_t got = stream_.Read(buffer_.data() + end_, static_cast<int64_t>(buffer_.size() - end_));
    if (got <= 0) return false;
    end_ += static_cast<size_t>(got);
  }
  return true;
}

void TReader::NeedMore(size_t count) {
  if (!Refill(count)) Fail("Unexpected end of stream");
}

// Compares a length found in the stream with what is left before anything is allocated or skipped.
// A damaged 32-bit length would otherwise ask for up to 4 GB before the read failed.
void TReader::CheckLength(uint64_t count) {
  if (count > BytesLeft())
    Fail("Length " + std::to_string(count) + " exceeds the " + std::to_string(BytesLeft()) + " bytes left");
}

void TReader::Warn(std::string message) {
  // Past the cap further warnings are dropped, but reading goes on.
  if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(message));
}

void TReader::EnterNesting() {
  if (++depth_ > kMaxNesting) {
    depth_ = 0;
    Fail("Values nested too deeply");
  }
}

uint8_t TReader::ReadByte() {
  Need(1);
  return buffer_[pos_++];
}

// Requests that fit the buffer go through it; larger ones take what is buffered and read the rest
// straight into the caller's memory, which avoids growing the buffer to the size of the value.
void TReader::Read(void* buffer, size_t count) {
  if (count == 0) return;
  if (count <= buffer_.size()) {
    Need(count);
    std::memcpy(buffer, buffer_.data() + pos_, count);
    pos_ += count;
    return;
  }
  CheckLength(count);
  auto* out = static_cast<uint8_t*>(buffer);
  size_t have = end_ - pos_;
  std::memcpy(out, buffer_.data() + pos_, have);
  int64_t streamPos = bufferStart_ + static_cast<int64_t>(end_);
  // The buffered bytes are already copied out, so the buffer is emptied and its start moved to
  // where the stream stands before the direct read can throw.
  pos_ = end_ = 0;
  bufferStart_ = streamPos;
  size_t rest = count - have;
  try {
    stream_.ReadBuffer(out + have, static_cast<int64_t>(rest));
  } catch (const EReadError&) {
    // After a short direct read the stream's own position is the true one, and both the error
    // offset and any later read rely on it.
    bufferStart_ = stream_.Position();
    Fail("Unexpected end of stream");
  }
  bufferStart_ = streamPos + static_cast<int64_t>(rest);
}

std::string TReader::ReadBytes(uint64_t count) {
  CheckLength(count);
  std::string result(static_cast<size_t>(count), '\0');
  Read(result.data(), result.size());
  return result;
}

// Goes back, or forward, to an absolute offset. A target inside the buffered range, its end
// included, needs no seek; anything else drops the buffer. ReadProperty uses this to return to the
// start of a value whose reader failed.
void TReader::Rewind(int64_t position) {
  if (position >= bufferStart_ && position <= bufferStart_ + static_cast<int64_t>(end_)) {
    pos_ = static_cast<size_t>(position - bufferStart_);
    return;
  }
  stream_.Seek(position, TSeekOrigin::soBeginning);
  bufferStart_ = position;
  pos_ = end_ = 0;
}

void TReader::SkipBytes(uint64_t count) {
  CheckLength(count);
  if (count <= end_ - pos_) {
    pos_ += static_cast<size_t>(count);
    return;
  }
  // The target must be computed before the buffer is dropped, because Position() depends on pos_.
  // Seeking past the data avoids reading a long value just to discard it.
  int64_t target = Position() + static_cast<int64_t>(count);
  stream_.Seek(target, TSeekOrigin::soBeginning);
  bufferStart_ = target;
  pos_ = end_ = 0;
}

namespace {
template <class T>
T FromLE(const uint8_t* p) {
  uint64_t v = 0;
  // Runs from the highest byte down, so the result does not depend on the host's byte order: the
  // bytes 34 12 give 0x1234. The cast then restores the sign, so FF FF read as int16_t is 65535
  // and becomes -1.
  for (size_t i = sizeof(T); i-- > 0;) v = (v << 8) | p[i];
  return static_cast<T>(v);
}
}  // namespace

// Short string with a one-byte length, so at most 255 bytes. The bytes are returned as stored,
// with no code page conversion; ReadString and ReadWideString convert where the text is a value.
std::string TReader::ReadStr() {
  uint8_t len = ReadByte();
  return ReadBytes(len);
}

// Looks at the tag without consuming it, so a caller can still hand the whole value to SkipValue
// or another reader. Rejecting tags above kMaxValueType here is what allows the cast to the enum.
TValueType TReader::NextValue() {
  Need(1);
  uint8_t tag = buffer_[pos_];
  if (tag > kMaxValueType) Fail("Invalid value tag " + std::to_string(tag));
  return static_cast<TValueType>(tag);
}

TValueType TReader::ReadValue() {
  TValueType t = NextValue();
  ++pos_;
  return t;
}

void TReader::CheckValue(TValueType expected) {
  TValueType t = NextValue();
  if (t != expected) Fail("Invalid property value (tag " + std::to_string(static_cast<int>(t)) + ")");
  ++pos_;
}

// Lists end with a zero byte. Where a name is due, that same byte would be the length of an empty
// string, so a property or class name in a list cannot be empty. The byte is only looked at;
// ReadListEnd must follow to consume it.
bool TReader::EndOfList() {
  Need(1);
  return buffer_[pos_] == 0;
}

// Accepts each of the four integer widths and widens with the sign kept: a vaInt8 byte of FF
// yields -1. On another tag it throws with the tag still unread.
int64_t TReader::ReadInt64() {
  TValueType t = NextValue();
  uint8_t b[8];
  switch (t) {
    case TValueType::vaInt8:
      ++pos_;
      Read(b, 1);
      return static_cast<int8_t>(b[0]);
    case TValueType::vaInt16:
      ++pos_;
      Read(b, 2);
      return FromLE<int16_t>(b);
    case TValueType::vaInt32:
      ++pos_;
      Read(b, 4);
      return FromLE<int32_t>(b);
    case TValueType::vaInt64:
      ++pos_;
      Read(b, 8);
      return FromLE<int64_t>(b);
    default:
      Fail("Invalid integer value");
  }
}

int32_t TReader::ReadInteger() {
  int64_t v = ReadInt64();
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    Fail("Integer value out of range");
  return static_cast<int32_t>(v);
}

bool TReader::ReadBoolean() {
  TValueType t = ReadValue();
  if (t == TValueType::vaTrue) return true;
  if (t == TValueType::vaFalse) return false;
  // Steps back onto the tag, so the error offset points at the offending value and the position is
  // the same as before the call.
  --pos_;
  Fail("Invalid boolean value");
}

double TReader::ReadFloat() {
  TValueType t = NextValue();
  uint8_t b[10];
  switch (t) {
    case TValueType::vaExtended:
      ++pos_;
      return ExtendedToDouble(ReadExtendedBytes());
    case TValueType::vaSingle: {
      ++pos_;
      Read(b, 4);
      return static_cast<double>(std::bit_cast<float>(FromLE<uint32_t>(b)));
    }
    case TValueType::vaDouble:
    case TValueType::vaDate:
      ++pos_;
      Read(b, 8);
      return std::bit_cast<double>(FromLE<uint64_t>(b));
    case TValueType::vaCurrency:
      ++pos_;
      Read(b, 8);
      // Currency is stored as an integer count of ten-thousandths: 12345 becomes 1.2345.
      return static_cast<double>(FromLE<int64_t>(b)) / 10000.0;
    default:
      // Whole numbers may be stored with an integer tag, so they are accepted as floats too.
      // Integers beyond 2^53 in magnitude can lose their low digits.
      if (IsIntValue(t)) return static_cast<double>(ReadInt64());
      Fail("Invalid floating point value");
  }
}

// A stored single is returned bit for bit; other numeric kinds go through double and are narrowed.
float TReader::ReadSingle() {
  if (NextValue() == TValueType::vaSingle) {
    ++pos_;
    uint8_t b[4];
    Read(b, 4);
    return std::bit_cast<float>(FromLE<uint32_t>(b));
  }
  return static_cast<float>(ReadFloat());
}

// Returns ten-thousandths, unlike ReadFloat, which returns units. A stored currency keeps its
// exact integer; any other number is scaled, so 12.5 gives 125000.
int64_t TReader::ReadCurrency() {
  if (NextValue() == TValueType::vaCurrency) {
    ++pos_;
    uint8_t b[8];
    Read(b, 8);
    return FromLE<int64_t>(b);
  }
  double v = ReadFloat() * 10000.0;
  // The bounds lie just inside the int64_t range, because casting a larger double would be
  // undefined. Writing the test as a negation also rejects NaN, for which both comparisons are
  // false.
  if (!(v > -9.2e18 && v < 9.2e18)) Fail("Currency value out of range");
  return static_cast<int64_t>(std::nearbyint(v));
}

double TReader::ReadDate() { return ReadFloat(); }

TExtendedBytes TReader::ReadExtendedBytes() {
  TExtendedBytes e;
  Read(e.data(), e.size());
  return e;
}

std::string TReader::ReadString() {
  TValueType t = NextValue();
  uint8_t b[4];
  switch (t) {
    case TValueType::vaString:
      ++pos_;
      return StreamToProcess(ReadStr());
    case TValueType::vaLString:
      ++pos_;
      Read(b, 4);
      return StreamToProcess(ReadBytes(FromLE<uint32_t>(b)));
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      // The tag has only been looked at here, so ReadWideString sees the complete value and does
      // the decoding. Characters outside the process's code page cannot be kept on this path.
      return WideToAnsi(ReadWideString());
    default:
      Fail("Invalid string value");
  }
}

std::u16string TReader::ReadWideString() {
  TValueType t = NextValue();
  uint8_t b[4];
  switch (t) {
    case TValueType::vaString:
      ++pos_;
      return AnsiToWide(ReadStr(), StreamCodePage());
    case TValueType::vaLString:
      ++pos_;
      Read(b, 4);
      return AnsiToWide(ReadBytes(FromLE<uint32_t>(b)), StreamCodePage());
    case TValueType::vaWString: {
      ++pos_;
      Read(b, 4);
      // The count is in UTF-16 units, not bytes, and is widened to 64 bits before doubling:
      // 0x80000000 units are 4294967296 bytes, which would wrap to 0 in 32 bits and slip past the
      // length check.
      uint64_t count = FromLE<uint32_t>(b);
      std::string raw = ReadBytes(count * 2);
      std::u16string w(static_cast<size_t>(count), u'\0');
      for (size_t i = 0; i < w.size(); ++i)
        w[i] = static_cast<char16_t>(static_cast<uint8_t>(raw[2 * i]) |
                                     (static_cast<uint8_t>(raw[2 * i + 1]) << 8));
      return w;
    }
    case TValueType::vaUTF8String:
      ++pos_;
      Read(b, 4);
      return Utf8ToWide(ReadBytes(FromLE<uint32_t>(b)));
    default:
      Fail("Invalid string value");
  }
}

std::string TReader::ReadIdent() {
  // Some identifiers have a tag of their own and no text in the stream, so their names are
  // supplied here.
  switch (ReadValue()) {
    case TValueType::vaIdent:
      return ReadStr();
    case TValueType::vaFalse:
      return "False";
    case TValueType::vaTrue:
      return "True";
    case TValueType::vaNil:
      return "nil";
    case TValueType::vaNull:
      return "Null";
    default:
      --pos_;
      Fail("Invalid identifier value");
  }
}

// A set is a run of short strings closed by an empty one, with no count in front.
std::vector<std::string> TReader::ReadSet() {
  CheckValue(TValueType::vaSet);
  std::vector<std::string> names;
  for (;;) {
    std::string n = ReadStr();
    if (n.empty()) break;
    names.push_back(std::move(n));
  }
  return names;
}

std::string TReader::ReadBinary() {
  CheckValue(TValueType::vaBinary);
  uint8_t b[4];
  Read(b, 4);
  return ReadBytes(FromLE<uint32_t>(b));
}

// Mirrors the layout that ReadCollection reads: items up to a zero byte, each with an optional
// integer in front, then a list of name and value pairs. The caller has already consumed the
// vaCollection tag and entered the nesting level.
void TReader::SkipCollection() {
  while (!EndOfList()) {
    TValueType t = NextValue();
    if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32) SkipValue();
    CheckValue(TValueType::vaList);
    while (!EndOfList()) {
      ReadStr();
      SkipValue();
    }
    ReadListEnd();
  }
  ReadListEnd();
}

// Steps over one complete value of whatever kind, nested ones included, using the tag to find its
// length. This is how the reader stays aligned after a value it cannot use, so a new value kind
// needs a case here with exactly the size its reader consumes.
void TReader::SkipValue() {
  TValueType t = ReadValue();
  uint8_t b[4];
  switch (t) {
    case TValueType::vaNull:
    case TValueType::vaFalse:
    case TValueType::vaTrue:
    case TValueType::vaNil:
      break;
    case TValueType::vaList:
      EnterNesting();
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      LeaveNesting();
      break;
    case TValueType::vaInt8:
      SkipBytes(1);
      break;
    case TValueType::vaInt16:
      SkipBytes(2);
      break;
    case TValueType::vaInt32:
    case TValueType::vaSingle:
      SkipBytes(4);
      break;
    case TValueType::vaInt64:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
    case TValueType::vaDouble:
      SkipBytes(8);
      break;
    case TValueType::vaExtended:
      SkipBytes(10);
      break;
    case TValueType::vaString:
    case TValueType::vaIdent:
      SkipBytes(ReadByte());
      break;
    case TValueType::vaLString:
    case TValueType::vaUTF8String:
    case TValueType::vaBinary:
      Read(b, 4);
      SkipBytes(FromLE<uint32_t>(b));
      break;
    case TValueType::vaWString:
      Read(b, 4);
      SkipBytes(uint64_t{FromLE<uint32_t>(b)} * 2);
      break;
    case TValueType::vaSet:
      while (!ReadStr().empty()) {
      }
      break;
    case TValueType::vaCollection:
      EnterNesting();
      SkipCollection();
      LeaveNesting();
      break;
  }
}

void TReader::ReadSignature() {
  uint8_t sig[4];
  // Testing for four bytes first makes a stream that is too short report a bad format and not an
  // unexpected end.
  if (!Fill(4)) Fail("Invalid stream format");
  Read(sig, 4);
  if (std::memcmp(sig, kFilerSignature.data(), 4) != 0) {
    pos_ -= 4;
    Fail("Invalid stream format");
  }
}

// The prefix is optional and recognised by a high nibble of F: F2 means flags 2, while 07 is left
// unread as the length of a seven-character class name. A class name of 240 bytes or more would
// therefore be taken for a prefix.
void TReader::ReadPrefix(uint8_t& flags, int32_t& childPos) {
  flags = 0;
  childPos = 0;
  Need(1);
  uint8_t b = buffer_[pos_];
  if ((b & 0xF0) != 0xF0) return;
  ++pos_;
  flags = b & 0x0F;
  if (flags & ffChildPos) childPos = ReadInteger();
}

// Replaces the collection's items with those in the stream; the caller has consumed the tag.
// BeginUpdate and EndUpdate are paired on the error path as well, or the collection would remain
// in its updating state.
void TReader::ReadCollection(TCollection& collection) {
  EnterNesting();
  collection.BeginUpdate();
  try {
    // An empty stored collection does not clear: items the object already has, for example from
    // its constructor, remain.
    if (!EndOfList()) collection.Clear();
    while (!EndOfList()) {
      TValueType t = NextValue();
      // The integer in front of an item is read only to get past it; items are added in stream
      // order.
      if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32) ReadInteger();
      TCollectionItem* item;
      try {
        item = collection.Add();
      } catch (const EConvertError& e) {
        Fail(e.Message());
      }
      std::weak_ptr<void> alive = item->LifeToken();
      ReadListBegin();
      while (!EndOfList()) {
        // Setting a property can run code that frees the item, so the token is tested before every
        // property and not just once.
        if (alive.expired()) Fail("Collection item freed while it was read");
        ReadProperty(*item);
      }
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    collection.EndUpdate();
    LeaveNesting();
    throw;
  }
  collection.EndUpdate();
  LeaveNesting();
}

// --- properties ---

void TReader::ReadRequested(std::string_view name, const std::function<void()>& read) {
  DefinedRequest* req = definedRequest_;
  if (!req || req->found || !SameName(name, req->wanted)) return;
  req->found = true;
  // Cleared while the callback runs, so that definitions made from inside it do not match this
  // request. The guard puts it back even if the callback throws.
  definedRequest_ = nullptr;
  struct Restore {
    TReader& r;
    DefinedRequest* q;
    ~Restore() { r.definedRequest_ = q; }
  } restore{*this, req};
  read();
}

// A property defined without a reader still has its value skipped, because the stream must end up
// after the value once the name has matched.
void TReader::DefineProperty(std::string_view name, const TReaderProc& readData, const TWriterProc&, bool) {
  ReadRequested(name, [&] {
    if (readData)
      readData(*this);
    else
      SkipValue();
  });
}

void TReader::DefineBinaryProperty(std::string_view name, const TStreamProc& readData, const TStreamProc&,
                                   bool) {
  ReadRequested(name, [&] {
    if (NextValue() != TValueType::vaBinary) {
      Warn("Invalid value for binary property " + std::string(name));
      SkipValue();
      return;
    }
    // The complete block is read first and handed over as a separate stream. However much of it
    // the callback reads, this reader is already positioned after the value.
    std::string data = ReadBinary();
    if (!readData) return;
    TMemoryStream ms;
    if (!data.empty()) ms.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    ms.SetPosition(0);
    readData(ms);
  });
}

// Reads one name and value pair. A dotted name such as Font.Size is walked one segment at a time
// through sub-objects; the last segment is looked up as a published property, then offered to
// DefineProperties. A name nobody claims is skipped with a warning or fails, depending on
// skipUnknown_.
void TReader::ReadProperty(TPersistent& instance) {
  std::string name = ReadStr();
  TPersistent* obj = &instance;
  size_t start = 0;
  for (;;) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) break;
    std::string_view seg(name.data() + start, dot - start);
    const TPropInfo* p = obj->ClassInfo().FindProperty(seg);
    if (p && p->kind == TPropKind::pkPersistent) {
      TPersistent* next = p->getObj(*obj);
      if (next) {
        obj = next;
        start = dot + 1;
        continue;
      }
    } else if (p && p->kind == TPropKind::pkStrings && SameName(name.substr(dot + 1), "Strings")) {
      ReadStringsValue(*obj, *p, name);
      return;
    }
    // A segment that leads to no sub-object makes the whole path unknown; a null obj carries that
    // to the end of the method.
    obj = nullptr;
    break;
  }
  if (obj) {
    std::string_view last(name.data() + start, name.size() - start);
    if (const TPropInfo* p = obj->ClassInfo().FindProperty(last)) {
      ReadPropValue(*obj, *p, name);
      return;
    }
    DefinedRequest req{last, false};
    // The old request is kept because this method can be re-entered from a callback while an outer
    // request exists.
    DefinedRequest* saved = definedRequest_;
    definedRequest_ = &req;
    const int64_t valueStart = Position();
    const int savedDepth = depth_;
    try {
      obj->DefineProperties(*this);
    } catch (const EClassNotFound&) {
      definedRequest_ = saved;
      throw;
    } catch (const Exception& e) {
      // A value of another kind than the property's reader expects, or a
      // setter that refused it: skip the value from its start. A stream that
      // is really damaged fails in the skip.
      definedRequest_ = saved;
      // The failed reader may have entered nesting levels without leaving them; without this,
      // later values would reach the limit too early.
      depth_ = savedDepth;
      // If no definition matched, the exception came from DefineProperties itself and not from
      // reading this value, so skipping would not answer it.
      if (!req.found) throw;
      Rewind(valueStart);
      SkipValue();
      Warn("Error reading " + name + ": " + e.Message());
      return;
    }
    definedRequest_ = saved;
    if (req.found) return;
  }
  if (!skipUnknown_) Fail("Property " + name + " does not exist");
  Warn("Property " + name + " does not exist");
  SkipValue();
}

// Lines are collected first and set in one call. An entry that is not a string is dropped with a
// single warning, and the good lines are still applied.
void TReader::ReadStringsValue(TPersistent& instance, const TPropInfo& prop, const std::string& path) {
  if (NextValue() != TValueType::vaList) {
    Warn("Invalid property value for " + path);
    SkipValue();
    return;
  }
  ReadListBegin();
  std::vector<std::string> lines;
  bool bad = false;
  while (!EndOfList()) {
    if (IsStringValue(NextValue()))
      lines.push_back(ReadString());
    else {
      bad = true;
      SkipValue();
    }
  }
  ReadListEnd();
  if (bad) Warn("Invalid line in " + path);
  if (prop.setLines) {
    try {
      prop.setLines(instance, lines);
    } catch (const EStreamError&) {
      throw;
    } catch (const Exception& e) {
      Warn("Error reading " + path + ": " + e.Message());
    }
  }
}

// Converts one value to the property's kind and calls its setter. The tag is only looked at up
// front, since wrongKind must skip the value from its tag; each branch consumes the value
// completely before it sets or warns, so the next property starts at the right place.
void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop, const std::string& path) {
  TValueType t = NextValue();
  auto wrongKind = [&] {
    Warn("Invalid property value for " + path);
    SkipValue();
  };
  auto setSafely = [&](auto&& apply) {
    try {
      // The value is already consumed when apply runs, so a setter that refuses it costs just this
      // property. Stream errors are passed on, because then the position can no longer be relied
      // on.
      apply();
    } catch (const EStreamError&) {
      throw;
    } catch (const Exception& e) {
      Warn("Error reading " + path + ": " + e.Message());
    }
  };
  // Collections are exempt because they are filled in place through getObj and need no setter.
  if (prop.readOnly && prop.kind != TPropKind::pkCollection) return wrongKind();
  switch (prop.kind) {
    case TPropKind::pkInteger:
    case TPropKind::pkInt64: {
      int64_t v;
      if (IsIntValue(t)) {
        v = ReadInt64();
      } else if (t == TValueType::vaIdent && prop.idents) {
        ++pos_;
        std::string ident = ReadStr();
        if (!prop.idents->IdentToValue(ident, v)) {
          Warn("Invalid property value " + ident + " for " + path);
          return;
        }
      } else {
        return wrongKind();
      }
      if (prop.kind == TPropKind::pkInteger &&
          (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())) {
        Warn("Integer value out of range for " + path);
        return;
      }
      setSafely([&] { prop.setOrd(instance, v); });
      return;
    }
    case TPropKind::pkEnum: {
      if (t != TValueType::vaIdent || !prop.idents) return wrongKind();
      ++pos_;
      std::string ident = ReadStr();
      int64_t v;
      if (!prop.idents->IdentToValue(ident, v)) {
        Warn("Invalid property value " + ident + " for " + path);
        return;
      }
      setSafely([&] { prop.setOrd(instance, v); });
      return;
    }
    case TPropKind::pkBool: {
      if (t != TValueType::vaTrue && t != TValueType::vaFalse) return wrongKind();
      bool v = ReadBoolean();
      setSafely([&] { prop.setOrd(instance, v ? 1 : 0); });
      return;
    }
    case TPropKind::pkSet: {
      if (t != TValueType::vaSet || !prop.idents) return wrongKind();
      int64_t mask = 0;
      bool bad = false;
      for (const std::string& n : ReadSet()) {
        int64_t v;
        // Each element's value is a bit number, so elements with values 0 and 2 give the mask 5.
        // Anything outside 0 to 63 has no bit; one bad element leaves the property unset, not
        // partly set.
        if (prop.idents->IdentToValue(n, v) && v >= 0 && v < 64)
          mask |= int64_t{1} << v;
        else
          bad = true;
      }
      if (bad) {
        Warn("Invalid set element for " + path);
        return;
      }
      setSafely([&] { prop.setOrd(instance, mask); });
      return;
    }
    case TPropKind::pkFloat:
    case TPropKind::pkDate: {
      if (!IsNumericValue(t)) return wrongKind();
      double v = ReadFloat();
      setSafely([&] { prop.setFloat(instance, v); });
      return;
    }
    case TPropKind::pkSingle: {
      if (!IsNumericValue(t)) return wrongKind();
      float v = ReadSingle();
      setSafely([&] { prop.setFloat(instance, static_cast<double>(v)); });
      return;
    }
    case TPropKind::pkString: {
      if (!IsStringValue(t)) return wrongKind();
      std::string v = ReadString();
      setSafely([&] { prop.setStr(instance, v); });
      return;
    }
    case TPropKind::pkWString: {
      if (!IsStringValue(t)) return wrongKind();
      std::u16string v = ReadWideString();
      setSafely([&] { prop.setWStr(instance, v); });
      return;
    }
    case TPropKind::pkComponent: {
      if (t == TValueType::vaNil) {
        ++pos_;
        setSafely([&] { prop.setRef(instance, nullptr); });
        return;
      }
      if (t != TValueType::vaIdent) return wrongKind();
      ++pos_;
      std::string target = ReadStr();
      if (root_)
        fixups_.push_back({instance.LifeToken(), &instance, &prop, std::move(target), path});
      else
        Warn("Reference " + target + " for " + path + " read outside a root");
      return;
    }
    case TPropKind::pkCollection: {
      auto* coll = dynamic_cast<TCollection*>(prop.getObj(instance));
      if (t != TValueType::vaCollection || !coll) return wrongKind();
      ++pos_;
      ReadCollection(*coll);
      return;
    }
    case TPropKind::pkPersistent:
    case TPropKind::pkStrings:
      // Sub-objects and string lists have no value of their own here: their contents arrive under
      // dotted names, which ReadProperty handles before it gets this far.
      return wrongKind();
  }
}

// --- objects ---

void TReader::ReadRootHeader(std::string& className, std::string& name) {
  ReadSignature();
  uint8_t flags;
  int32_t childPos;
  ReadPrefix(flags, childPos);
  className = ReadStr();
  name = ReadStr();
}

void TReader::AttachRoot(TComponent& root, const std::string& name) {
  root_ = &root;
  // Remembered before the stream's name is applied, so that AbortRoot can put it back.
  rootName_ = root.Name();
  fixups_.clear();
  loaded_.clear();
  created_.clear();
  root.SetStateFlag(csLoading | csReading, true);
  // The root goes in first, so its Loaded runs before that of the components read into it, and
  // AbortRoot can clear its flags even if naming it fails just below.
  loaded_.push_back({root.LifeToken(), &root});
  // A root being designed keeps its present name. Otherwise the stream's name is used, with a
  // suffix if the owner already has another component so named: Form1, then Form1_1, then Form1_2.
  if (!root.IsDesigning()) {
    std::string candidate = name;
    if (!candidate.empty() && root.Owner()) {
      for (int i = 1;; ++i) {
        TComponent* other = root.Owner()->FindComponent(candidate);
        if (!other || other == &root) break;
        candidate = name + "_" + std::to_string(i);
      }
    }
    try {
      root.SetName(candidate);
    } catch (const EComponentError& e) {
      Fail(e.Message());
    }
  }
  owner_ = root.GetChildOwner();
  if (!owner_) owner_ = &root;
  parent_ = root.GetChildParent();
}

// Start of a load done step by step: this, then ReadRootProperties, then ReadNextChild until it
// returns null, then EndRoot. ReadRootComponent does the same through the root's ReadState and
// calls AbortRoot on failure.
void TReader::BeginRoot(TComponent& root) {
  std::string className, name;
  ReadRootHeader(className, name);
  AttachRoot(root, name);
}

void TReader::ReadRootProperties() {
  while (!EndOfList()) ReadProperty(*root_);
  ReadListEnd();
}

// Returning null also consumes the end of the child list, so it must not be called again for the
// same list.
TComponent* TReader::ReadNextChild() {
  if (EndOfList()) {
    ReadListEnd();
    return nullptr;
  }
  return ReadComponent();
}

void TReader::ReadRootComponent(TComponent& root) {
  try {
    BeginRoot(root);
    root.ReadState(*this);
    EndRoot();
  } catch (...) {
    AbortRoot();
    throw;
  }
}

std::unique_ptr<TComponent> TReader::ReadRootComponent() {
  std::string className, name;
  ReadRootHeader(className, name);
  const TClassInfo* info = GetClass(className);
  if (!info) throw EClassNotFound("Class " + className + " not found");
  std::unique_ptr<TPersistent> created = info->Create();
  // The dynamic_cast has to succeed before release() gives up ownership; the static_cast after it
  // then only changes the pointer's type.
  if (!dynamic_cast<TComponent*>(created.get())) Fail("Class " + className + " is not a component class");
  std::unique_ptr<TComponent> root(static_cast<TComponent*>(created.release()));
  try {
    AttachRoot(*root, name);
    root->ReadState(*this);
    EndRoot();
  } catch (...) {
    // The root is owned by the local pointer and is not in created_, so it is still alive for the
    // rollback and is destroyed when the exception leaves this method.
    AbortRoot();
    throw;
  }
  return root;
}

// Reads the body of one component: its property list, then its child list. For the children,
// parent_ and owner_ switch to what the instance names, and both are restored on each way out of
// that part, so siblings read later get the outer values.
void TReader::ReadData(TComponent& instance) {
  EnterNesting();
  while (!EndOfList()) ReadProperty(instance);
  ReadListEnd();
  TComponent* oldParent = parent_;
  TComponent* oldOwner = owner_;
  parent_ = instance.GetChildParent();
  owner_ = instance.GetChildOwner();
  if (!owner_) owner_ = root_ ? root_ : &instance;
  try {
    while (!EndOfList()) ReadComponent();
    ReadListEnd();
  } catch (...) {
    parent_ = oldParent;
    owner_ = oldOwner;
    LeaveNesting();
    throw;
  }
  parent_ = oldParent;
  owner_ = oldOwner;
  LeaveNesting();
}

// Creates a component by class name, hands it to its owner, then names, parents and fills it. From
// InsertComponent on the owner holds it, so failure is handled by DestroyComponent and not by the
// smart pointer.
TComponent* TReader::ReadComponent() {
  uint8_t flags;
  int32_t childPos;
  ReadPrefix(flags, childPos);
  std::string className = ReadStr();
  std::string name = ReadStr();
  const TClassInfo* info = GetClass(className);
  if (!info) throw EClassNotFound("Class " + className + " not found");
  std::unique_ptr<TPersistent> created = info->Create();
  if (!dynamic_cast<TComponent*>(created.get())) Fail("Class " + className + " is not a component class");
  std::unique_ptr<TComponent> child(static_cast<TComponent*>(created.release()));
  // Set before the insertion, so code that runs because of it already sees a component that is
  // loading.
  child->SetStateFlag(csLoading | csReading, true);
  TComponent* owner = owner_ ? owner_ : root_;
  if (!owner) Fail("No owner for component " + name);
  TComponent* raw = owner->InsertComponent(std::move(child));
  std::weak_ptr<void> alive = raw->LifeToken();
  // Recorded before the steps that can fail, for AbortRoot. A component destroyed in the handler
  // below leaves an expired token here, which AbortRoot passes over.
  created_.push_back({alive, raw});
  try {
    try {
      raw->SetName(name);
    } catch (const EComponentError& e) {
      Fail(e.Message());
    }
    raw->SetParentComponent(parent_);
    raw->ReadState(*this);
    raw->SetStateFlag(csReading, false);
    loaded_.push_back({alive, raw});
  } catch (...) {
    if (!alive.expired()) {
      if (TComponent* o = raw->Owner())
        o->DestroyComponent(raw);
    }
    throw;
  }
  return raw;
}

// Applies the noted references, once the components they may name exist. The search starts in the
// root's child owner, or in the root if it has none.
void TReader::ResolveFixups() {
  TComponent* scope = owner_ ? owner_ : root_;
  if (root_) {
    scope = root_->GetChildOwner();
    if (!scope) scope = root_;
  }
  std::vector<Fixup> fixups;
  // Taken out of the member first, so that setters run against a local list which nothing they
  // trigger can change.
  fixups.swap(fixups_);
  for (Fixup& f : fixups) {
    if (f.alive.expired()) continue;
    TComponent* target = scope ? FindReference(*scope, f.name) : nullptr;
    if (!target) Warn("Unresolved reference " + f.name + " for " + f.path);
    try {
      // Also called with null when the name was not found, which clears whatever the property
      // referred to before.
      f.prop->setRef(*f.instance, target);
    } catch (const Exception& e) {
      Warn("Error reading " + f.path + ": " + e.Message());
    }
  }
}

// The nearest match wins: the scope, then the root's own components, then the root itself by name.
// Only then is a dotted name split at its first dot, so a name with no dot, or one that starts
// with a dot, finds nothing further.
TComponent* TReader::FindReference(TComponent& scope, std::string_view name) const {
  if (TComponent* c = scope.FindComponent(name)) return c;
  if (root_ && root_ != &scope)
    if (TComponent* c = root_->FindComponent(name)) return c;
  if (root_ && !name.empty() && SameName(root_->Name(), name)) return root_;
  const size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos) return nullptr;
  // "Owner.Name": a component owned by one of this stream's components, ...
  if (TComponent* c = FindNestedComponent(scope, name)) return c;
  const std::string_view ownerName = name.substr(0, dot);
  const std::string_view rest = name.substr(dot + 1);
  // ... one of the scope or the root named by its owner's name, ...
  if (SameName(scope.Name(), ownerName)) return FindNestedComponent(scope, rest);
  if (root_ && SameName(root_->Name(), ownerName)) return FindNestedComponent(*root_, rest);
  // ... or one of another root, which must exist by now.
  if (TComponent* other = FindGlobalComponent(ownerName)) return FindNestedComponent(*other, rest);
  return nullptr;
}

// Finishes a load. References are set first so that Loaded can use them. One failing Loaded does
// not keep the rest from running: the first error is kept and rethrown after the loop.
void TReader::EndRoot() {
  ResolveFixups();
  std::vector<LoadedEntry> loaded;
  loaded.swap(loaded_);
  std::exception_ptr first;
  for (LoadedEntry& e : loaded) {
    // Tested on every pass, since an earlier Loaded may have freed this component.
    if (e.alive.expired()) continue;
    e.component->SetStateFlag(csReading, false);
    try {
      e.component->Loaded();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
    // Cleared after Loaded, so a component still counts as loading while its own Loaded runs, and
    // cleared even if that call failed.
    e.component->SetStateFlag(csLoading, false);
  }
  // A failed Loaded fails the load: the root stays attached so that
  // AbortRoot can take back what was read.
  if (first) std::rethrow_exception(first);
  created_.clear();
  root_ = nullptr;
  owner_ = parent_ = nullptr;
}

// Does nothing harmful when no root is attached, so it can be called after a failure at any stage,
// even in the header. Pending references are dropped without being applied.
void TReader::AbortRoot() {
  fixups_.clear();
  for (LoadedEntry& e : loaded_)
    if (!e.alive.expired()) e.component->SetStateFlag(csLoading | csReading, false);
  loaded_.clear();
  // Nothing half-read stays behind: the components this read created go,
  // the last first (children before the objects that hold them).
  std::vector<LoadedEntry> created;
  // Swapped out first, because destroying components can run other code while the list is being
  // walked.
  created.swap(created_);
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    // Destroying one component may have taken others with it; their tokens have expired and they
    // must not be touched.
    if (it->alive.expired()) continue;
    TComponent* owner = it->component->Owner();
    if (!owner) continue;
    try {
      owner->DestroyComponent(it->component);
    } catch (...) {
      // A notification that failed must not hide the error that aborted
      // the read; the component is gone either way.
    }
  }
  // Done after the created components are gone and while root_ is still set.
  if (root_ && root_->Name() != rootName_) {
    try {
      root_->SetName(rootName_);
    } catch (...) {
      // The name the stream gave stays; it is unique in the owner.
    }
  }
  root_ = nullptr;
  owner_ = parent_ = nullptr;
}

}  // namespace plenor
