#pragma once
// Shared pieces of the component stream reader and writer: the value tags of
// the binary object form, the errors of the streaming system, the stream code
// page, the 80-bit Extended conversions and TFiler, the base through which
// objects declare their defined (non-published) properties.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/exception.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

class TReader;
class TWriter;
class TPersistent;

// Value tags of the binary object form.
enum class TValueType : uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};
inline constexpr uint8_t kMaxValueType = 21;

// Object prefix flags (prefix byte 0xF0 | flags).
inline constexpr uint8_t ffInherited = 0x01;
inline constexpr uint8_t ffChildPos = 0x02;
inline constexpr uint8_t ffInline = 0x04;

// The stream signature "TPF0".
inline constexpr std::array<uint8_t, 4> kFilerSignature = {'T', 'P', 'F', '0'};

// A stream names a class that nobody registered: "Class %s not found".
PLENOR_DECLARE_EXCEPTION(EClassNotFound, EReadError);
// Text object form that does not parse; the message names the line.
PLENOR_DECLARE_EXCEPTION(EParserError, Exception);
// Component naming and ownership errors ("A component named %s already exists").
PLENOR_DECLARE_EXCEPTION(EComponentError, Exception);
// Assign between unrelated classes raises the class library's one
// EConvertError (sysutils): "Cannot assign a %s to a %s".

// Code page of the 8-bit strings inside component streams (an installation
// setting; 1252 unless set). 8-bit property values are converted between it
// and the process's ANSI code page when the two differ.
int StreamCodePage();
// False (and no change) for a code page the codepage module does not support.
bool SetStreamCodePage(int codePage);

// 80-bit x87 Extended: 8-byte mantissa with explicit integer bit, then sign
// and 15-bit exponent (bias 16383), little-endian.
using TExtendedBytes = std::array<uint8_t, 10>;
// Exact: every double is an Extended.
TExtendedBytes DoubleToExtended(double value);
// Rounded to nearest, ties to even; out-of-range values become +-infinity or
// +-0/denormals as IEEE rounding gives; NaN stays NaN.
double ExtendedToDouble(const TExtendedBytes& bytes);
// Exact on platforms whose long double holds at least 64 mantissa bits.
long double ExtendedToLongDouble(const TExtendedBytes& bytes);
TExtendedBytes LongDoubleToExtended(long double value);

// Base of TReader and TWriter. An object's DefineProperties hands each
// defined property to the filer; the reader calls the read procedure of the
// one it is looking for, the writer writes those that have data.
class TFiler {
 public:
  virtual ~TFiler() = default;
  using TReaderProc = std::function<void(TReader&)>;
  using TWriterProc = std::function<void(TWriter&)>;
  using TStreamProc = std::function<void(TStream&)>;

  virtual void DefineProperty(std::string_view name, const TReaderProc& readData,
                              const TWriterProc& writeData, bool hasData) = 0;
  // A binary property: the stream holds the raw bytes (tag vaBinary).
  virtual void DefineBinaryProperty(std::string_view name, const TStreamProc& readData,
                                    const TStreamProc& writeData, bool hasData) = 0;
};

// Case-insensitive ASCII comparison, as names in streams are compared.
bool SameName(std::string_view a, std::string_view b);
// A Pascal identifier: letter or '_', then letters, digits or '_'.
bool IsValidIdent(std::string_view name);

}  // namespace plenor
