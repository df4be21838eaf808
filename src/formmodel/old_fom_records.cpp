#include "formmodel/old_fom_records.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/codepage/codepage.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr int kMaxContinuations = 200;

void CheckField(int offset, int size) {
  if (offset < 0 || size < 0 || offset + size > kOldFomRecordSize) throw std::out_of_range("old form record field");
}

// Where the fields of the current object layout lie in records of versions
// 34 to 41 (which are otherwise the same) and of versions up to 33.
struct TMovedField {
  int to, from, size;
  bool text;
};
constexpr TMovedField kMoved34To41[] = {
    {306, 308, 2, false}, {310, 312, 256, true}, {566, 568, 1, false}, {567, 569, 1, false}, {568, 572, 4, false}};
constexpr TMovedField kMovedTo33[] = {
    {0, 0, 24, false},    {24, 520, 31, true},  {310, 24, 256, true}, {289, 280, 1, false},
    {292, 284, 4, false}, {296, 288, 4, false}, {566, 292, 1, false}, {567, 293, 1, false},
    {55, 294, 225, true}, {280, 519, 1, false}, {284, 552, 4, false}, {288, 556, 1, false},
    {300, 560, 4, false}, {304, 564, 1, false}, {306, 568, 2, false}, {568, 572, 4, false}};

void Move(const TMovedField& field, const TOldFomRecord& from, TOldFomRecord& to) {
  if (field.text) {
    to.SetChars(field.to, field.size, from.Chars(field.from, field.size));
    return;
  }
  std::memcpy(to.Bytes().data() + field.to, from.Bytes().data() + field.from, size_t(field.size));
}

}  // namespace

std::int32_t TOldFomRecord::Int32(int offset) const {
  CheckField(offset, 4);
  const auto* p = bytes_.data() + offset;
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}

std::int16_t TOldFomRecord::Int16(int offset) const {
  CheckField(offset, 2);
  const auto* p = bytes_.data() + offset;
  return std::int16_t(std::uint16_t(p[0] | p[1] << 8));
}

float TOldFomRecord::Float32(int offset) const {
  const auto bits = std::uint32_t(Int32(offset));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string TOldFomRecord::Chars(int offset, int size) const {
  CheckField(offset, size);
  const auto* begin = bytes_.data() + offset;
  const auto* end = std::find(begin, begin + size, std::uint8_t(0));
  return std::string(begin, end);
}

void TOldFomRecord::SetInt32(int offset, std::int32_t value) {
  CheckField(offset, 4);
  for (int i = 0; i < 4; ++i) bytes_[size_t(offset + i)] = std::uint8_t(std::uint32_t(value) >> (8 * i));
}

void TOldFomRecord::SetInt16(int offset, std::int16_t value) {
  CheckField(offset, 2);
  bytes_[size_t(offset)] = std::uint8_t(value);
  bytes_[size_t(offset + 1)] = std::uint8_t(std::uint16_t(value) >> 8);
}

void TOldFomRecord::SetChars(int offset, int size, std::string_view text) {
  CheckField(offset, size);
  text = text.substr(0, std::min(text.find('\0'), size_t(size)));
  std::memcpy(bytes_.data() + offset, text.data(), text.size());
  if (int(text.size()) < size) bytes_[offset + text.size()] = 0;
}

TOldFomRecord UpgradeOldObjectRecord(int version, const TOldFomRecord& record) {
  if (version >= 42) return record;
  TOldFomRecord upgraded;
  if (version >= 34) {
    upgraded = record;
    for (const TMovedField& field : kMoved34To41) Move(field, record, upgraded);
  } else {
    for (const TMovedField& field : kMovedTo33) Move(field, record, upgraded);
  }
  upgraded.SetByte(308, 0);
  upgraded.SetByte(309, 0);
  return upgraded;
}

TOldFomFollowing OldFomFollowingData(int version, const TOldFomRecord& object) {
  using enum TOldFomFollowKind;
  const std::int32_t length = object.Int32(568);
  switch (object.Int32(0)) {
    case 1:
      // Labels keep their text in the record before version 44.
      if (version >= 44) return {Wide, length};
      return {};
    case 4:
    case 7:
      if (version >= 44) return {Wide, length};
      if (version >= 37) return {Bytes, length};
      return {Continuation, length};
    case 5:
      // Every crop box of version 44 on is followed by its text, whether
      // a form key's secondary keys or not.
      if (version >= 44) return {Wide, length};
      return {};
    case 8:
      if (version >= 44) return {Wide, object.Int32(336)};
      if (version >= 37) return {Bytes, object.Int32(336)};
      return {};
    case 9: return {Wide, length};
    default: return {};
  }
}

std::string OldFomPrinterName(const TOldFomRecord& r3) {
  const int length = r3.Byte(0);
  if (length > 0 && int(r3.Chars(1, 255).size()) >= length) return r3.Chars(1, length);
  return r3.ZeroEnded(0);
}

void ReadOldFomHeader(const std::u16string& fileName, int count, TOldFomRecord& record) {
  const std::string name = WideToAnsi(fileName);
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  for (int i = 1; i <= count; ++i) {
    if (file.Read(record.Bytes().data(), kOldFomRecordSize) != kOldFomRecordSize)
      throw EFomFileError(Format("Read form header error: %s", {name}),
                          TFilePlace{name, file.Position(), 0, "record " + IntToStr(i)});
  }
}

void WriteOldFomRecord(const std::u16string& fileName, const TOldFomRecord& record, int number) {
  const std::string name = WideToAnsi(fileName);
  TFileStream file(name, fmOpenReadWrite | fmShareDenyWrite);
  const std::int64_t offset = std::int64_t(std::max(number, 1) - 1) * kOldFomRecordSize;
  // Writing past the end would leave a gap of zeros in the form.
  if (offset > file.Size())
    throw EFomFileError("Cannot write form record " + IntToStr(number),
                        TFilePlace{name, file.Size(), 0, "record " + IntToStr(number)});
  file.SetPosition(offset);
  file.WriteBuffer(record.Bytes().data(), kOldFomRecordSize);
}

TOldFomReader::TOldFomReader(TStream& stream, std::string fileName) : stream_(stream), fileName_(std::move(fileName)) {}

void TOldFomReader::Fail(const std::string& text) const {
  throw EFomFileError(text, TFilePlace{fileName_, stream_.Position(), 0, "record " + IntToStr(recordNumber_)});
}

bool TOldFomReader::ReadRecord(TOldFomRecord& record, bool raise) {
  record.Bytes().fill(0);
  const std::int64_t got = stream_.Read(record.Bytes().data(), kOldFomRecordSize);
  ++recordNumber_;
  if (got == kOldFomRecordSize) return true;
  if (raise) Fail(Format("Form Read Error at Pos: %d, Return Size: %d", {stream_.Position(), got}));
  return false;
}

std::string TOldFomReader::ReadContinuations(std::int32_t count) {
  if (count > kMaxContinuations) count = 0;
  std::string text;
  TOldFomRecord record;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ReadRecord(record, false)) break;
    text += record.ZeroEnded(0) + "\r\n";
  }
  return text;
}

std::int64_t TOldFomReader::DataSize(std::int64_t bytes, bool exactRest) {
  const std::int64_t rest = bytes % kOldFomRecordSize;
  const std::int64_t size = bytes - rest + (rest == 0 ? 0 : exactRest ? rest : kOldFomRecordSize);
  const std::int64_t left = stream_.Size() - stream_.Position();
  if (bytes < 0 || size > left)
    Fail(Format("Form Read Error at Pos: %d, Return Size: %d", {stream_.Position(), std::max<std::int64_t>(left, 0)}));
  return size;
}

std::string TOldFomReader::ReadData(std::int64_t bytes, bool exactRest, const char* error) {
  const std::int64_t size = DataSize(bytes, exactRest);
  std::string data(size_t(size), '\0');
  if (stream_.Read(data.data(), size) != size) Fail(error);
  data.resize(size_t(bytes));
  return data;
}

std::string TOldFomReader::ReadMultiLine(std::int32_t length) {
  if (length == 0) return {};
  return ReadData(length, Version > 43, "ReadMultiLine: Cannot Read String");
}

std::u16string TOldFomReader::ReadMultiLineWideString(std::int32_t length) {
  if (length == 0) return {};
  const std::string data = ReadData(std::int64_t(length) * 2, true, "ReadMultiLineWideString: Cannot Read String");
  std::u16string text(data.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = char16_t(std::uint8_t(data[2 * i]) | std::uint8_t(data[2 * i + 1]) << 8);
  return text;
}

void TOldFomReader::ReadBinData(std::int32_t length, TStream& target) {
  target.SetSize(0);
  target.SetPosition(0);
  if (length == 0) return;
  const std::string data = ReadData(length, Version > 43, "ReadBinData: Cannot Read Data");
  target.WriteBuffer(data.data(), std::int64_t(data.size()));
}

void TOldFomReader::SkipData(std::int32_t length) {
  if (length == 0) return;
  const std::int64_t size = DataSize(length, Version > 43);
  const std::int64_t target = stream_.Position() + size;
  if (stream_.Seek(size, TSeekOrigin::soCurrent) != target) Fail("SkipBinData: Cannot Skip Data");
}

std::u16string TOldFomReader::ReadFollowing(const TOldFomFollowing& following, std::string head) {
  switch (following.Kind) {
    case TOldFomFollowKind::Bytes: return AnsiToWide(ReadMultiLine(following.Length));
    case TOldFomFollowKind::Wide: return ReadMultiLineWideString(following.Length);
    case TOldFomFollowKind::Continuation: return AnsiToWide(head + ReadContinuations(following.Length));
    case TOldFomFollowKind::None: break;
  }
  return AnsiToWide(head);
}

void TOldFomReader::SkipFollowing(const TOldFomFollowing& following) {
  switch (following.Kind) {
    case TOldFomFollowKind::Bytes: SkipData(following.Length); break;
    case TOldFomFollowKind::Wide:
      DataSize(std::int64_t(following.Length) * 2, true);
      stream_.Seek(std::int64_t(following.Length) * 2, TSeekOrigin::soCurrent);
      break;
    case TOldFomFollowKind::Continuation: ReadContinuations(following.Length); break;
    case TOldFomFollowKind::None: break;
  }
}

}  // namespace plenor
