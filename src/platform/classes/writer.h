#pragma once
// TWriter: writes the binary object form ("TPF0" component streams).
//
// Values: each Write* call writes one tagged value; integers take the
// smallest of Int8/Int16/Int32 that holds them (Int64 beyond), Double values
// are written as 80-bit Extended, 8-bit strings in the stream code page;
// wide property values go as 8-bit strings when the stream code page holds
// them (they read back the same) and as vaWString otherwise.
// Objects: WriteRootComponent writes the signature and the root; each
// component writes its class and name, its published properties in table
// order under the default rules, then its defined properties, then the
// children its GetChildren lists.
//
// Default rules: a property whose "stored" rule says no is never written;
// ordinals and sets equal to their declared default, floats equal to 0,
// empty strings, nil references, empty collections and empty string lists
// are skipped; ordinals and sets without declared default are always
// written. In addition a property is written whenever it differs from the
// value a newly constructed object of the class has (the writer keeps one
// such reference object per class), so values that a constructor sets
// differently from the declared default reload correctly.
//
// A component reference is written as the component's name when the root's
// child owner (the name scope) owns it, as the path of names from the scope
// when it lies deeper ("Panel1.Block3"), and as "Owner.Name" when it belongs
// to another root.
//
// The writer buffers; FlushBuffer (and the destructor) hand the bytes to the
// stream.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/classes/filer.h"

namespace plenor {

class TComponent;
class TCollection;
struct TPropInfo;
class TClassInfo;

class TWriter : public TFiler {
 public:
  explicit TWriter(TStream& stream, size_t bufferSize = 4096);
  ~TWriter() override;
  TWriter(const TWriter&) = delete;
  TWriter& operator=(const TWriter&) = delete;

  // --- values ---
  void WriteValue(TValueType value);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaNull); }
  void WriteInteger(int64_t value);
  void WriteBoolean(bool value);
  void WriteFloat(double value);  // as Extended
  void WriteExtended(const TExtendedBytes& value);
  void WriteSingle(float value);
  void WriteDouble(double value);    // tag vaDouble (not written by the system itself)
  void WriteCurrency(int64_t scaledBy10000);
  void WriteDate(double value);
  // 8-bit text of the process's code page, converted to the stream code page.
  void WriteString(std::string_view text);
  // 8-bit bytes as they are (String, or LString when longer than 255).
  void WriteRawString(std::string_view bytes);
  // Tag vaWString, whatever the characters.
  void WriteWideString(std::u16string_view text);
  // A wide property value: an 8-bit string in the stream code page when that
  // code page holds every character (it reads back the same and survives the
  // text form unchanged), else vaWString.
  void WriteWideText(std::u16string_view text);
  void WriteUtf8String(std::string_view utf8);
  // "False", "True", "nil" and "Null" become their tags.
  void WriteIdent(std::string_view ident);
  void WriteSet(const std::vector<std::string>& names);
  void WriteBinary(std::string_view bytes);
  // The vaCollection tag, then the items and the end marker.
  void WriteCollection(const TCollection& collection);

  // --- raw ---
  void Write(const void* buffer, size_t count);
  // A short string; EWriteError when longer than 255 bytes.
  void WriteStr(std::string_view text);
  void WriteSignature();
  void WritePrefix(uint8_t flags, int32_t childPos);
  void WritePropName(std::string_view name) { WriteStr(name); }
  void FlushBuffer();

  // --- objects ---
  void WriteRootComponent(TComponent& root);
  // One component: its WriteState (normally WriteData).
  void WriteComponent(TComponent& component);
  // Class, name, properties, children (TComponent::WriteState).
  void WriteData(TComponent& instance);
  // Published then defined properties of instance (no end marker).
  void WriteProperties(const TPersistent& instance);

  TComponent* Root() const { return root_; }
  // Switches the comparison with newly constructed objects off or on (on by
  // default).
  void SetCompareWithNewInstances(bool on) { compareWithNew_ = on; }

  void DefineProperty(std::string_view name, const TReaderProc& readData, const TWriterProc& writeData,
                      bool hasData) override;
  void DefineBinaryProperty(std::string_view name, const TStreamProc& readData, const TStreamProc& writeData,
                            bool hasData) override;

 private:
  void WritePropertiesOf(const TPersistent& instance, const TPersistent* ref, const std::string& prefix);
  void WriteProperty(const TPersistent& instance, const TPropInfo& prop, const TPersistent* ref,
                     const std::string& prefix);
  const TPersistent* NewInstance(const TClassInfo& info);
  void WriteLE(uint64_t value, size_t bytes);

  TStream& stream_;
  std::string buffer_;
  size_t bufferSize_;
  TComponent* root_ = nullptr;
  std::string propPrefix_;
  bool compareWithNew_ = true;
  std::map<const TClassInfo*, std::unique_ptr<TPersistent>> newInstances_;
};

}  // namespace plenor
