#pragma once
// The records of the older form format: a file of 576-byte records read one
// after the other (header records R1 to R5, then one record per object),
// some followed by variable-length data (device mode, PDF metadata, texts).
// The form version, byte 360 of the first record, decides which fields a
// record carries and how the data after a record is laid out:
//
//   8-bit data of N bytes  N div 576 whole records, then the rest: exactly
//                          N mod 576 bytes from version 44 on, before that
//                          one more whole record of which the first
//                          N mod 576 bytes count
//   wide text of N chars   2N bytes, whole records, then the rest exactly
//
// Object records of versions before 42 are brought into the current layout
// (UpgradeOldObjectRecord) before anything reads them, and
// OldFomFollowingData says for each object record what follows it, so that
// every reader of these files walks them the same way.
//
// Old form files come from users: fields are assembled byte by byte from a
// record that always holds 576 bytes, texts stop at their field's end, and
// every length taken from the file is checked against the bytes left
// before anything is allocated or skipped. Errors are EFomFileError naming
// the file, the offset and the record.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formmodel/form_file.h"
#include "platform/rtl/streams.h"

namespace plenor {

inline constexpr int kOldFomRecordSize = 576;
// The newest form version the older format had.
inline constexpr int kNewestOldFomVersion = 48;

class TOldFomRecord {
 public:
  std::array<std::uint8_t, kOldFomRecordSize>& Bytes() { return bytes_; }
  const std::array<std::uint8_t, kOldFomRecordSize>& Bytes() const { return bytes_; }

  // Little-endian fields; an offset whose field does not lie wholly inside
  // the record raises std::out_of_range (a fault of the caller).
  std::int32_t Int32(int offset) const;
  std::int16_t Int16(int offset) const;
  std::uint8_t Byte(int offset) const { return bytes_.at(size_t(offset)); }
  bool Bool(int offset) const { return Byte(offset) != 0; }
  float Float32(int offset) const;
  // An 8-bit text of at most size bytes, ended by its first zero byte.
  std::string Chars(int offset, int size) const;
  // A zero-ended text that may run up to the record's end.
  std::string ZeroEnded(int offset) const { return Chars(offset, kOldFomRecordSize - offset); }

  void SetInt32(int offset, std::int32_t value);
  void SetInt16(int offset, std::int16_t value);
  void SetByte(int offset, std::uint8_t value) { bytes_.at(size_t(offset)) = value; }
  // Copies the text up to its first zero byte or size bytes; a shorter
  // text is ended by a zero byte.
  void SetChars(int offset, int size, std::string_view text);

 private:
  std::array<std::uint8_t, kOldFomRecordSize> bytes_{};
};

// The object record of that version in the layout of version 42 and later.
TOldFomRecord UpgradeOldObjectRecord(int version, const TOldFomRecord& record);

// What follows an object record (in the current layout): nothing, 8-bit
// data or a wide text of Length bytes or characters, or Length
// continuation records. A Length of 0 or less means nothing follows.
enum class TOldFomFollowKind { None, Bytes, Wide, Continuation };
struct TOldFomFollowing {
  TOldFomFollowKind Kind = TOldFomFollowKind::None;
  std::int32_t Length = 0;
};
TOldFomFollowing OldFomFollowingData(int version, const TOldFomRecord& object);

// R3's printer name: zero-ended in some files, length-prefixed in others (a
// first byte L followed by L bytes that are not zero is a length).
std::string OldFomPrinterName(const TOldFomRecord& r3);

// Reads the first count records of the file one after the other into
// record, which ends holding record number count. A record that does not
// come whole raises "Read form header error: %s" with the file name.
void ReadOldFomHeader(const std::u16string& fileName, int count, TOldFomRecord& record);
// Writes the record as record number number (1-based) of the file, in
// place: the file is opened for reading and writing, never cut short. A
// file too short to reach that place raises EFomFileError.
void WriteOldFomRecord(const std::u16string& fileName, const TOldFomRecord& record, int number);

// Reads one older-format file from a stream (positioned at its start).
class TOldFomReader {
 public:
  TOldFomReader(TStream& stream, std::string fileName);

  // The form version; set by the caller once the first record is read.
  int Version = 0;
  const std::string& FileName() const { return fileName_; }
  // The 1-based number of the last record read (0 before the first).
  int RecordNumber() const { return recordNumber_; }

  // Reads the next 576 bytes: true when all came; else false, or with
  // raise "Form Read Error at Pos: %d, Return Size: %d".
  bool ReadRecord(TOldFomRecord& record, bool raise);
  // The continuation records of an old text block: count records (above
  // 200 counts as 0), each adding its zero-ended text and CR LF; a record
  // that does not come whole adds nothing.
  std::string ReadContinuations(std::int32_t count);
  // Variable-length data by the version's rule. A length of 0 gives
  // nothing; a negative length or more data than the file holds raises
  // "Form Read Error at Pos: %d, Return Size: %d" before anything is read.
  std::string ReadMultiLine(std::int32_t length);
  std::u16string ReadMultiLineWideString(std::int32_t length);
  // Empties the target, then writes the data into it.
  void ReadBinData(std::int32_t length, TStream& target);
  // Moves over 8-bit data of length bytes.
  void SkipData(std::int32_t length);
  // The text after an object record, decoded (8-bit texts from the ANSI
  // code page); continuation texts follow `head`.
  std::u16string ReadFollowing(const TOldFomFollowing& following, std::string head = "");
  // Moves over the data after an object record without keeping it.
  void SkipFollowing(const TOldFomFollowing& following);

  // An EFomFileError with the text at the current place.
  [[noreturn]] void Fail(const std::string& text) const;

 private:
  // Checks a length from the file and answers the bytes its data takes.
  std::int64_t DataSize(std::int64_t bytes, bool exactRest);
  std::string ReadData(std::int64_t bytes, bool exactRest, const char* error);

  TStream& stream_;
  std::string fileName_;
  int recordNumber_ = 0;
};

}  // namespace plenor
