#include "pdf/pdf_stream.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "pdf/pdf_device.h"

namespace plenor {

TStringStream& TPxPDFStream::Data() {
  if (!data_) data_ = std::make_unique<TStringStream>();
  return *data_;
}

void TPxPDFStream::Append(std::string_view bytes) {
  TStringStream& data = Data();
  data.Seek(0, TSeekOrigin::soEnd);
  data.WriteString(bytes);
}

void TPxPDFStream::StartStream() {
  data_ = std::make_unique<TStringStream>();
  if (StreamKind == 'T') {
    Owner().ResetGraphicStates();
    Filters.clear();
  }
}

void TPxPDFStream::Replace(std::string bytes, std::string_view filterName) {
  data_ = std::make_unique<TStringStream>(std::move(bytes));
  Filters = std::string(filterName) + Filters;
}

struct TPxDeflater::State {
  z_stream z{};
  int level = -1;  // the level the state was made for; -1: none made
  ~State() {
    if (level >= 0) deflateEnd(&z);
  }
};

TPxDeflater::TPxDeflater() : state_(std::make_unique<State>()) {}

TPxDeflater::~TPxDeflater() = default;

bool TPxDeflater::Compress(std::string_view data, int level, std::string& out) {
  State& s = *state_;
  if (s.level == level) {
    if (deflateReset(&s.z) != Z_OK) return false;
  } else {
    if (s.level >= 0) deflateEnd(&s.z);
    s.z = z_stream{};
    s.level = -1;
    if (deflateInit(&s.z, level) != Z_OK) return false;
    s.level = level;
  }
  // zlib counts in uInt: larger data goes in pieces. Without progress
  // deflate answers Z_BUF_ERROR, which ends the loop.
  std::size_t inLeft = data.size(), outLeft = std::size_t(deflateBound(&s.z, uLong(data.size())));
  out.resize(outLeft);
  s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.z.next_out = reinterpret_cast<Bytef*>(out.data());
  int result = Z_OK;
  do {
    const auto in = uInt(std::min<std::size_t>(inLeft, UINT_MAX));
    const auto room = uInt(std::min<std::size_t>(outLeft, UINT_MAX));
    s.z.avail_in = in;
    s.z.avail_out = room;
    result = deflate(&s.z, in == inLeft ? Z_FINISH : Z_NO_FLUSH);
    inLeft -= in - s.z.avail_in;
    outLeft -= room - s.z.avail_out;
  } while (result == Z_OK);
  if (result != Z_STREAM_END) return false;
  out.resize(out.size() - outLeft);
  return true;
}

void TPxPDFStream::FlateEncode(int level) {
  std::string out;
  if (Owner().Deflater().Compress(Data().DataString(), level, out)) Replace(std::move(out), "/FlateDecode");
  Compressed = true;
}

void TPxPDFStream::RunLengthEncode() {
  std::string out = RunLengthBytes(Data().DataString());
  if (out.size() < Data().DataString().size()) {
    Replace(std::move(out), "/RunLengthDecode");
    Compressed = true;
  }
}

void TPxPDFStream::ASCII85Encode() { Replace(ASCII85Bytes(Data().DataString()), "/ASCII85Decode"); }

void TPxPDFStream::ASCIIHexEncode() { Replace(ASCIIHexBytes(Data().DataString()), "/ASCIIHexDecode"); }

void TPxPDFStream::MarkDCT() {
  Filters = "/DCTDecode" + Filters;
  IsDCT = true;
}

void TPxPDFStream::MarkCCITTFax() { Filters = "/CCITTFaxDecode" + Filters; }

void TPxPDFStream::WriteStream() {
  TPxPDFDevice& device = Owner();
  std::string filterText;
  if (!RawInput) {
    if (!IsDCT && ((!Compressed && device.CompressStreamMethod != wpCompressNone) || ForceCompress)) {
      if (device.CompressStreamMethod == wpCompressFastFlate)
        FlateEncode(1);
      else if (device.CompressStreamMethod == wpCompressRunlength)
        RunLengthEncode();
      else
        FlateEncode(9);
    }
    if (device.EncodeStreamMethod == wpASCII85Encode)
      ASCII85Encode();
    else if (device.EncodeStreamMethod == wpASCIIHexEncode)
      ASCIIHexEncode();
  }
  StartObject();
  if (!Filters.empty()) filterText = "\n/Filter [" + Filters + "]";
  if (RawInput && !InputFilter.empty()) filterText += "\n/Filter " + InputFilter;
  const std::string length1 = Length1 != 0 ? " /Length1 " + std::to_string(Length1) : std::string();
  std::string data = Data().DataString();
  device.EncryptBytes(*this, data);
  device.WriteText(std::to_string(ObjectNumber()) + " 0 obj \r<<" + DictText + "/Length " +
                   std::to_string(data.size()) + filterText + length1 + " >>\r\nstream\n");
  DataOffset = device.GetOutputSize();
  device.WriteText(data);
  device.WriteText("\nendstream\r\nendobj\n");
  data_.reset();
  Filters.clear();
}

std::string RunLengthBytes(std::string_view data) {
  std::string out;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t run = 1;
    while (i + run < data.size() && run < 127 && data[i + run] == data[i]) ++run;
    if (run >= 2) {
      out += char(257 - run);
      out += data[i];
      i += run;
      continue;
    }
    // Literal bytes up to the next repeat or 128 bytes.
    std::size_t n = 1;
    while (i + n < data.size() && n < 128 && !(i + n + 1 < data.size() && data[i + n] == data[i + n + 1])) ++n;
    out += char(n - 1);
    out.append(data.substr(i, n));
    i += n;
  }
  out += char(128);
  return out;
}

std::string ASCII85Bytes(std::string_view data) {
  std::string out;
  int line = 1;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    const std::size_t n = std::min<std::size_t>(4, data.size() - i);
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) value = value << 8 | (k < n ? std::uint8_t(data[i + k]) : 0);
    if (value == 0 && n == 4) {
      out += 'z';
      line += 1;
    } else {
      char group[5];
      for (int k = 4; k >= 0; --k, value /= 85) group[k] = char('!' + value % 85);
      out.append(group, n + 1);
      line += 5;
    }
    if (line >= 80) {
      out += '\n';
      line = 1;
    }
  }
  return out + "~>\n";
}

std::string ASCIIHexBytes(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto b = std::uint8_t(data[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    if ((i + 1) % 40 == 0) out += '\n';
  }
  return out + ">\n";
}

}  // namespace plenor
