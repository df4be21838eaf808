#pragma once
// TReader: reads the binary object form ("TPF0" component streams).
//
// Two levels. Values: each Read* call consumes one tagged value (or, for the
// low-level calls, raw bytes); SkipValue skips any value structurally.
// Objects: ReadRootComponent reads a whole root with its children into an
// existing component (or creates the root by class name); the step calls
// (BeginRoot, ReadRootProperties, ReadNextChild, EndRoot) read a root
// piece by piece so that a caller can stop early.
//
// Policy: an unknown property or a value of the wrong kind for a known
// property is skipped and noted in Warnings(); an unknown class raises
// EClassNotFound; a truncated or malformed stream raises EReadError naming
// the byte offset. Every length is checked against the bytes left before
// anything is allocated, and nesting is limited, so hostile input cannot
// crash or exhaust memory. Children are created by stream class name from
// the class list and owned by the root's GetChildOwner() (the name scope),
// or by the root itself. Component references are resolved by name in that
// scope after the whole root (unresolved ones become nil), then Loaded runs
// on the root and on every component read, in read order. A reference
// written as "Owner.Name" names a component owned by a component of the
// scope, or one of another root that FindGlobalComponent knows.
//
// A read that fails leaves nothing half-read: the components it created are
// freed, the root gets its name back and no loading flag stays set. The
// root's own properties read before the failure keep their new values.
//
// The reader reads ahead in a buffer; FlushBuffer (and the destructor) seek
// the stream back to just after the last byte consumed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/filer.h"

namespace plenor {

class TComponent;
class TCollection;
struct TPropInfo;

class TReader : public TFiler {
 public:
  explicit TReader(TStream& stream, size_t bufferSize = 4096);
  ~TReader() override;
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;

  // --- values ---
  // The next value's tag without consuming it; EReadError at the end.
  TValueType NextValue();
  TValueType ReadValue();
  // Consumes a tag and throws EReadError when it is not `expected`.
  void CheckValue(TValueType expected);
  // True when the next byte is the end-of-list marker (0).
  bool EndOfList();
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaNull); }
  int32_t ReadInteger();  // Int8/16/32 (and Int64 within range)
  int64_t ReadInt64();    // any Int kind
  bool ReadBoolean();
  double ReadFloat();     // any numeric kind
  float ReadSingle();     // any numeric kind
  int64_t ReadCurrency();  // Currency (scaled by 10000); other numbers are scaled
  double ReadDate();       // any numeric kind
  // 8-bit string in the process's ANSI code page, from any string kind.
  std::string ReadString();
  // From any string kind; 8-bit strings are decoded with the stream code page.
  std::u16string ReadWideString();
  std::string ReadIdent();  // Ident, False, True, Nil and Null as their names
  std::vector<std::string> ReadSet();
  std::string ReadBinary();
  // The items of a collection whose vaCollection tag was read already.
  // A non-empty value replaces the items; an empty one keeps them.
  void ReadCollection(TCollection& collection);
  // Skips one value of any kind.
  void SkipValue();

  // --- raw reads (lengths checked against the bytes left) ---
  uint8_t ReadByte();
  void Read(void* buffer, size_t count);
  std::string ReadBytes(uint64_t count);
  // A short string: length byte, then bytes.
  std::string ReadStr();
  TExtendedBytes ReadExtendedBytes();  // the 10 payload bytes of vaExtended
  void ReadSignature();                 // "TPF0", else EReadError "Invalid stream format"
  // An optional prefix byte 0xF0|flags (with the child position when flagged).
  void ReadPrefix(uint8_t& flags, int32_t& childPos);
  // Offset in the stream of the next byte to be consumed.
  int64_t Position() const;
  // Bytes of the stream not consumed yet.
  uint64_t BytesLeft();
  void FlushBuffer();

  // --- objects ---
  // Reads a whole component stream into root (the stream's class name is not
  // checked; its component name replaces root's, made unique in its owner).
  void ReadRootComponent(TComponent& root);
  // Creates the root from the stream's class name; it has no owner.
  std::unique_ptr<TComponent> ReadRootComponent();

  // Step by step: the header and root name; the root's properties up to the
  // end of its list; its children one at a time (nullptr after the last,
  // whose end marker is consumed); then the fix-ups and Loaded calls.
  // After an exception (EndRoot's too) call AbortRoot, which frees every
  // component the read created (ReadRootComponent does so itself, and so
  // does the destructor of a reader whose root is still open).
  void BeginRoot(TComponent& root);
  void ReadRootProperties();
  TComponent* ReadNextChild();
  void EndRoot();
  void AbortRoot();

  // Reads one component's properties and children (TComponent::ReadState).
  void ReadData(TComponent& instance);
  // Reads one child object of the current parent (prefix, class, name, body).
  TComponent* ReadComponent();
  // Reads one "name value" pair into instance (dotted names reach nested
  // objects; unknown names are skipped).
  void ReadProperty(TPersistent& instance);

  TComponent* Root() const { return root_; }
  TComponent* Owner() const { return owner_; }
  TComponent* Parent() const { return parent_; }
  // Unknown properties and unusable values met so far (at most 100 kept).
  const std::vector<std::string>& Warnings() const { return warnings_; }
  // When false, an unknown property raises EReadError instead of a warning.
  void SetSkipUnknownProperties(bool skip) { skipUnknown_ = skip; }

  void DefineProperty(std::string_view name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(std::string_view name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

  // Notes a problem that did not stop reading (kept in Warnings()).
  void AddWarning(std::string message) { Warn(std::move(message)); }
  // Raises EReadError with the message and the present offset.
  [[noreturn]] void Fail(const std::string& message) const;

 private:
  struct Fixup;
  struct LoadedEntry;

  // Whether need bytes are buffered, reading on when they are not; Need
  // fails instead of answering false. The buffered case is the hot one.
  bool Fill(size_t need) { return end_ - pos_ >= need || Refill(need); }
  void Need(size_t count) {
    if (end_ - pos_ < count) NeedMore(count);
  }
  bool Refill(size_t need);
  void NeedMore(size_t count);
  void CheckLength(uint64_t count);
  void Warn(std::string message);
  // Runs read when name is the defined property the pending DefineProperties
  // request asks for, first time only; the request is hidden meanwhile, so
  // the properties of a nested object look for their own.
  void ReadRequested(std::string_view name, const std::function<void()>& read);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop, const std::string& path);
  void ReadStringsValue(TPersistent& instance, const TPropInfo& prop, const std::string& path);
  void ReadRootHeader(std::string& className, std::string& name);
  void AttachRoot(TComponent& root, const std::string& name);
  void ResolveFixups();
  TComponent* FindReference(TComponent& scope, std::string_view name) const;
  void EnterNesting();
  void LeaveNesting() { --depth_; }
  void SkipBytes(uint64_t count);
  // Back (or forward) to a stream offset consumed earlier.
  void Rewind(int64_t position);
  void SkipCollection();

  TStream& stream_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t bufferStart_ = 0;  // stream offset of buffer_[0]
  int64_t streamSize_ = 0;
  int depth_ = 0;

  TComponent* root_ = nullptr;
  TComponent* owner_ = nullptr;
  TComponent* parent_ = nullptr;
  std::vector<Fixup> fixups_;
  std::vector<LoadedEntry> loaded_;
  std::vector<LoadedEntry> created_;
  std::string rootName_;
  std::vector<std::string> warnings_;
  bool skipUnknown_ = true;

  struct DefinedRequest;
  DefinedRequest* definedRequest_ = nullptr;
};

}  // namespace plenor
