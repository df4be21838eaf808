#include "platform/classes/writer.h"

#include <bit>
#include <cmath>
#include <limits>

#include "platform/classes/persistent.h"
#include "platform/codepage/codepage.h"

namespace plenor {

TWriter::TWriter(TStream& stream, size_t bufferSize) : stream_(stream), bufferSize_(std::max<size_t>(bufferSize, 64)) {
  buffer_.reserve(bufferSize_);
}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (...) {
  }
}

void TWriter::FlushBuffer() {
  if (buffer_.empty()) return;
  std::string pending;
  pending.swap(buffer_);
  stream_.WriteBuffer(pending.data(), static_cast<int64_t>(pending.size()));
}

void TWriter::Write(const void* buffer, size_t count) {
  buffer_.append(static_cast<const char*>(buffer), count);
  if (buffer_.size() >= bufferSize_) FlushBuffer();
}

void TWriter::WriteLE(uint64_t value, size_t bytes) {
  char b[8];
  for (size_t i = 0; i < bytes; ++i) b[i] = static_cast<char>(value >> (8 * i));
  Write(b, bytes);
}

void TWriter::WriteValue(TValueType value) {
  char b = static_cast<char>(value);
  Write(&b, 1);
}

void TWriter::WriteStr(std::string_view text) {
  if (text.size() > 255) throw EWriteError("Name too long for the stream: " + std::string(text.substr(0, 40)));
  char len = static_cast<char>(text.size());
  Write(&len, 1);
  Write(text.data(), text.size());
}

void TWriter::WriteSignature() { Write(kFilerSignature.data(), kFilerSignature.size()); }

void TWriter::WritePrefix(uint8_t flags, int32_t childPos) {
  if (flags == 0) return;
  char b = static_cast<char>(0xF0 | (flags & 0x0F));
  Write(&b, 1);
  if (flags & ffChildPos) WriteInteger(childPos);
}

void TWriter::WriteInteger(int64_t value) {
  if (value >= -128 && value <= 127) {
    WriteValue(TValueType::vaInt8);
    WriteLE(static_cast<uint64_t>(value), 1);
  } else if (value >= -32768 && value <= 32767) {
    WriteValue(TValueType::vaInt16);
    WriteLE(static_cast<uint64_t>(value), 2);
  } else if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    WriteValue(TValueType::vaInt32);
    WriteLE(static_cast<uint64_t>(value), 4);
  } else {
    WriteValue(TValueType::vaInt64);
    WriteLE(static_cast<uint64_t>(value), 8);
  }
}

void TWriter::WriteBoolean(bool value) { WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse); }

void TWriter::WriteFloat(double value) { WriteExtended(DoubleToExtended(value)); }

void TWriter::WriteExtended(const TExtendedBytes& value) {
  WriteValue(TValueType::vaExtended);
  Write(value.data(), value.size());
}

void TWriter::WriteSingle(float value) {
  WriteValue(TValueType::vaSingle);
  WriteLE(std::bit_cast<uint32_t>(value), 4);
}

void TWriter::WriteDouble(double value) {
  WriteValue(TValueType::vaDouble);
  WriteLE(std::bit_cast<uint64_t>(value), 8);
}

void TWriter::WriteCurrency(int64_t scaledBy10000) {
  WriteValue(TValueType::vaCurrency);
  WriteLE(static_cast<uint64_t>(scaledBy10000), 8);
}

void TWriter::WriteDate(double value) {
  WriteValue(TValueType::vaDate);
  WriteLE(std::bit_cast<uint64_t>(value), 8);
}

void TWriter::WriteString(std::string_view text) {
  int streamCp = StreamCodePage();
  if (streamCp == AnsiCodePage()) {
    WriteRawString(text);
  } else {
    WriteRawString(WideToAnsi(AnsiToWide(text), streamCp));
  }
}

void TWriter::WriteRawString(std::string_view bytes) {
  if (bytes.size() <= 255) {
    WriteValue(TValueType::vaString);
    WriteStr(bytes);
  } else {
    WriteValue(TValueType::vaLString);
    WriteLE(bytes.size(), 4);
    Write(bytes.data(), bytes.size());
  }
}

void TWriter::WriteWideString(std::u16string_view text) {
  WriteValue(TValueType::vaWString);
  WriteLE(text.size(), 4);
  for (char16_t c : text) WriteLE(c, 2);
}

void TWriter::WriteWideText(std::u16string_view text) {
  bool ascii = true;
  for (char16_t c : text)
    if (c >= 128) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string bytes(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i]);
    WriteRawString(bytes);
    return;
  }
  int streamCp = StreamCodePage();
  std::string bytes = WideToAnsi(text, streamCp);
  if (AnsiToWide(bytes, streamCp) == text)
    WriteRawString(bytes);
  else
    WriteWideString(text);
}

void TWriter::WriteUtf8String(std::string_view utf8) {
  WriteValue(TValueType::vaUTF8String);
  WriteLE(utf8.size(), 4);
  Write(utf8.data(), utf8.size());
}

void TWriter::WriteIdent(std::string_view ident) {
  if (SameName(ident, "False"))
    WriteValue(TValueType::vaFalse);
  else if (SameName(ident, "True"))
    WriteValue(TValueType::vaTrue);
  else if (SameName(ident, "nil"))
    WriteValue(TValueType::vaNil);
  else if (SameName(ident, "Null"))
    WriteValue(TValueType::vaNull);
  else {
    WriteValue(TValueType::vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteSet(const std::vector<std::string>& names) {
  WriteValue(TValueType::vaSet);
  for (const std::string& n : names)
    if (!n.empty()) WriteStr(n);
  WriteStr({});
}

void TWriter::WriteBinary(std::string_view bytes) {
  WriteValue(TValueType::vaBinary);
  WriteLE(bytes.size(), 4);
  Write(bytes.data(), bytes.size());
}

void TWriter::WriteCollection(const TCollection& collection) {
  WriteValue(TValueType::vaCollection);
  std::string savedPrefix;
  savedPrefix.swap(propPrefix_);
  for (int i = 0; i < collection.Count(); ++i) {
    const TCollectionItem* item = collection.Items(i);
    WriteListBegin();
    WritePropertiesOf(*item, NewInstance(item->ClassInfo()), {});
    WriteListEnd();
  }
  propPrefix_.swap(savedPrefix);
  WriteListEnd();
}

const TPersistent* TWriter::NewInstance(const TClassInfo& info) {
  if (!compareWithNew_) return nullptr;
  auto it = newInstances_.find(&info);
  if (it != newInstances_.end()) return it->second.get();
  std::unique_ptr<TPersistent> created = info.Create();
  const TPersistent* raw = created.get();
  newInstances_.emplace(&info, std::move(created));
  return raw;
}

void TWriter::WriteRootComponent(TComponent& root) {
  TComponent* savedRoot = root_;
  root_ = &root;
  try {
    WriteSignature();
    WriteComponent(root);
  } catch (...) {
    root_ = savedRoot;
    throw;
  }
  root_ = savedRoot;
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent& component) {
  bool wasWriting = component.IsWriting();
  component.SetStateFlag(csWriting, true);
  try {
    component.WriteState(*this);
  } catch (...) {
    component.SetStateFlag(csWriting, wasWriting);
    throw;
  }
  component.SetStateFlag(csWriting, wasWriting);
}

void TWriter::WriteData(TComponent& instance) {
  WriteStr(instance.ClassName());
  WriteStr(instance.Name());
  WriteProperties(instance);
  WriteListEnd();
  TComponent* root = root_ ? root_ : &instance;
  instance.GetChildren([this](TComponent* child) {
    if (child) WriteComponent(*child);
  }, root);
  WriteListEnd();
}

void TWriter::WriteProperties(const TPersistent& instance) {
  WritePropertiesOf(instance, NewInstance(instance.ClassInfo()), {});
}

void TWriter::WritePropertiesOf(const TPersistent& instance, const TPersistent* ref, const std::string& prefix) {
  for (const TPropInfo* p : instance.ClassInfo().Properties())
    if (p->IsStored(instance)) WriteProperty(instance, *p, ref, prefix);
  std::string saved = propPrefix_;
  propPrefix_ = prefix;
  try {
    const_cast<TPersistent&>(instance).DefineProperties(*this);
  } catch (...) {
    propPrefix_ = saved;
    throw;
  }
  propPrefix_ = saved;
}

void TWriter::WriteProperty(const TPersistent& instance, const TPropInfo& p, const TPersistent* ref,
                            const std::string& prefix) {
  const std::string name = prefix + p.name;
  switch (p.kind) {
    case TPropKind::pkInteger:
    case TPropKind::pkInt64:
    case TPropKind::pkEnum:
    case TPropKind::pkBool:
    case TPropKind::pkSet: {
      int64_t v = p.getOrd(instance);
      bool write = !p.defaultValue || v != *p.defaultValue || (ref && v != p.getOrd(*ref));
      if (!write) return;
      WritePropName(name);
      std::string ident;
      if (p.kind == TPropKind::pkBool) {
        WriteBoolean(v != 0);
      } else if (p.kind == TPropKind::pkSet) {
        std::vector<std::string> names;
        if (p.idents)
          for (const TIdentEntry& e : p.idents->Entries())
            if (e.value >= 0 && e.value < 64 && (v & (int64_t{1} << e.value))) names.push_back(e.name);
        WriteSet(names);
      } else if ((p.kind == TPropKind::pkEnum || p.kind == TPropKind::pkInteger) && p.idents &&
                 p.idents->ValueToIdent(v, ident)) {
        WriteIdent(ident);
      } else {
        WriteInteger(v);
      }
      return;
    }
    case TPropKind::pkFloat:
    case TPropKind::pkSingle:
    case TPropKind::pkDate: {
      double v = p.getFloat(instance);
      bool write = v != 0 || (ref && v != p.getFloat(*ref));
      if (!write) return;
      WritePropName(name);
      if (p.kind == TPropKind::pkSingle)
        WriteSingle(static_cast<float>(v));
      else if (p.kind == TPropKind::pkDate)
        WriteDate(v);
      else
        WriteFloat(v);
      return;
    }
    case TPropKind::pkString: {
      std::string v = p.getStr(instance);
      if (v.empty() && !(ref && !p.getStr(*ref).empty())) return;
      WritePropName(name);
      WriteString(v);
      return;
    }
    case TPropKind::pkWString: {
      std::u16string v = p.getWStr(instance);
      if (v.empty() && !(ref && !p.getWStr(*ref).empty())) return;
      WritePropName(name);
      WriteWideText(v);
      return;
    }
    case TPropKind::pkComponent: {
      TComponent* c = p.getRef(instance);
      if (!c || c->Name().empty()) return;
      std::string ident = c->Name();
      TComponent* scope = root_ ? (root_->GetChildOwner() ? root_->GetChildOwner() : root_) : nullptr;
      if (scope && c != root_ && c->Owner() && c->Owner() != scope && c->Owner() != root_) {
        // Below the scope: the path of names from it. Elsewhere the owner's
        // name qualifies the name (a component of another root).
        std::string path = ident;
        bool inScope = false;
        for (TComponent* o = c->Owner(); o && !o->Name().empty(); o = o->Owner()) {
          path.insert(0, o->Name() + ".");
          if (o->Owner() == scope || o->Owner() == root_) {
            inScope = true;
            break;
          }
        }
        if (inScope && path.size() <= 255)
          ident = std::move(path);
        else if (!c->Owner()->Name().empty())
          ident = c->Owner()->Name() + "." + ident;
      }
      WritePropName(name);
      WriteIdent(ident);
      return;
    }
    case TPropKind::pkPersistent: {
      const TPersistent* nested = p.getObj(instance);
      if (!nested) return;
      const TPersistent* nestedRef = ref ? p.getObj(*ref) : nullptr;
      if (nestedRef && &nestedRef->ClassInfo() != &nested->ClassInfo()) nestedRef = nullptr;
      WritePropertiesOf(*nested, nestedRef, name + ".");
      return;
    }
    case TPropKind::pkCollection: {
      const auto* coll = dynamic_cast<const TCollection*>(p.getObj(instance));
      if (!coll || coll->Count() == 0) return;
      WritePropName(name);
      WriteCollection(*coll);
      return;
    }
    case TPropKind::pkStrings: {
      std::vector<std::string> lines = p.getLines(instance);
      if (lines.empty()) return;
      WritePropName(name + ".Strings");
      WriteListBegin();
      for (const std::string& line : lines) WriteString(line);
      WriteListEnd();
      return;
    }
  }
}

void TWriter::DefineProperty(std::string_view name, const TReaderProc&, const TWriterProc& writeData,
                             bool hasData) {
  if (!hasData || !writeData) return;
  WritePropName(propPrefix_ + std::string(name));
  std::string saved;
  saved.swap(propPrefix_);
  try {
    writeData(*this);
  } catch (...) {
    propPrefix_.swap(saved);
    throw;
  }
  propPrefix_.swap(saved);
}

void TWriter::DefineBinaryProperty(std::string_view name, const TStreamProc&, const TStreamProc& writeData,
                                   bool hasData) {
  if (!hasData || !writeData) return;
  TMemoryStream data;
  writeData(data);
  WritePropName(propPrefix_ + std::string(name));
  WriteValue(TValueType::vaBinary);
  int64_t size = data.Size();
  WriteLE(static_cast<uint64_t>(size), 4);
  if (size > 0) Write(data.Memory(), static_cast<size_t>(size));
}

}  // namespace plenor
