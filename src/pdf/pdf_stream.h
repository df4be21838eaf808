#pragma once
// TPxPDFStream: a stream object with its filters. The data is collected
// between StartStream and WriteStream; WriteStream compresses and encodes
// it as the device's methods say (unless it is raw or already final),
// writes the object and frees the data.
//
// Filters replace the data and put their name in front of the filter names
// already there, so the last filter applied comes first, as readers undo
// them. Flate and run length compress (run length only when the result is
// shorter); ASCII85 and hexadecimal encode; the JPEG and fax markers only
// name data that is already in that form.

#include <memory>
#include <string>
#include <string_view>

#include "pdf/pdf_object.h"
#include "platform/rtl/streams.h"

namespace plenor {

// One zlib deflate state for all the streams of a document: each stream
// is compressed after a reset of the state rather than by a state made
// and freed for it (five buffers of 64 KB and the cleared hash table per
// stream). The bytes are those compress2 gives at the same level.
class TPxDeflater {
 public:
  TPxDeflater();
  ~TPxDeflater();
  TPxDeflater(const TPxDeflater&) = delete;
  TPxDeflater& operator=(const TPxDeflater&) = delete;

  // The data deflated at the level (1 fast, 9 best) in the zlib format;
  // false, with `out` undefined, when zlib fails.
  bool Compress(std::string_view data, int level, std::string& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class TPxPDFStream : public TPxCustomPDFType {
 public:
  explicit TPxPDFStream(TPxPDFDevice& owner) : TPxCustomPDFType(owner) {}
  const char* ClassName() const override { return "TPxPDFStream"; }

  // 'T' marks a page-content stream: StartStream then also resets the
  // device's graphic-state records and drops the filters.
  char StreamKind = 0;
  // Filter names, outermost first ("/ASCII85Decode/FlateDecode").
  std::string Filters;
  // When not 0: " /Length1 " and the number (font programs).
  int Length1 = 0;
  // Further dictionary entries, written in front of "/Length".
  std::string DictText;
  // The data is final: neither compressed nor encoded.
  bool RawInput = false;
  // The filter text of raw data taken over from an input file.
  std::string InputFilter;
  // Compress even when the device's method is none.
  bool ForceCompress = false;
  // The data is compressed already.
  bool Compressed = false;
  // The data is JPEG data; never compressed.
  bool IsDCT = false;

  // Where the written data begins in the output; -1 before.
  std::int64_t DataOffset = -1;

  // Creates the data (or clears it).
  virtual void StartStream();
  // Compresses and encodes the data, writes the object and frees the data.
  virtual void WriteStream();
  // The data, created on first use; the content writer writes into it.
  TStringStream& Data();
  bool HasData() const { return data_ != nullptr; }
  // Appends bytes at the end of the data.
  void Append(std::string_view bytes);

  // zlib deflate at the level (1 fast, 9 best).
  void FlateEncode(int level);
  void RunLengthEncode();
  void ASCII85Encode();
  void ASCIIHexEncode();
  // Names data that is JPEG or CCITT fax data already.
  void MarkDCT();
  void MarkCCITTFax();

 private:
  void Replace(std::string bytes, std::string_view filterName);

  std::unique_ptr<TStringStream> data_;
};

// The filters as byte functions, for the stream and its tests.
std::string RunLengthBytes(std::string_view data);
std::string ASCII85Bytes(std::string_view data);
std::string ASCIIHexBytes(std::string_view data);

}  // namespace plenor
