#include "images/graphic_registry.h"

#include <algorithm>
#include <cctype>

#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {

std::string Upper(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct Registry {
  std::vector<TGraphicFormat> formats;
  std::vector<TGraphicClass> classes;
};

Registry& Storage() {
  static Registry registry;
  return registry;
}

// The registries of the main thread; the system's formats are registered
// on first use (re-entrant calls from those registrations skip this).
Registry& TheRegistry() {
  static bool started = false;
  if (!started) {
    started = true;
    RegisterGraphicClass(TDibGraphic::Class());
    RegisterStandardGraphicFormats();
  }
  return Storage();
}

}  // namespace

void RegisterGraphicClass(const TGraphicClass& cls) {
  Registry& r = TheRegistry();
  std::string name = Upper(cls.Name);
  for (const auto& c : r.classes) {
    if (Upper(c.Name) == name) return;
  }
  r.classes.push_back(cls);
}

void RegisterGraphicFormat(std::string_view extension, std::string_view description, const TGraphicClass& cls) {
  Registry& r = TheRegistry();
  r.formats.push_back(TGraphicFormat{Upper(extension), std::string(description), cls});
  RegisterGraphicClass(cls);
}

TGraphicClass GetGraphicClassForFile(std::string_view fileName) {
  std::string ext = ExtractFileExt(fileName);
  std::string key = Upper(ext.empty() ? ExtractFileName(fileName) : ext.substr(1));
  for (const auto& f : TheRegistry().formats) {
    if (f.Extension == key) return f.Class;
  }
  return TGraphicClass{};
}

std::unique_ptr<TDibGraphic> CreateGraphicForFile(std::string_view fileName) {
  TGraphicClass cls = GetGraphicClassForFile(fileName);
  if (!cls.Create) {
    throw EZedoduvoError("Graphic files of " + ExtractFileExt(fileName) +
                         " format are not supported or not registered");
  }
  return cls.Create();
}

std::vector<TGraphicFormat> RegisteredGraphicFormats() { return TheRegistry().formats; }

TGraphicClass FindGraphicClass(std::string_view className) {
  std::string name = Upper(className);
  for (const auto& c : TheRegistry().classes) {
    if (Upper(c.Name) == name) return c;
  }
  return TGraphicClass{};
}

void WritePictureData(TStream& stream, TDibGraphic* graphic) {
  std::string name = graphic ? graphic->ClassName() : std::string();
  uint8_t length = static_cast<uint8_t>(std::min<size_t>(name.size(), 255));
  stream.WriteBuffer(&length, 1);
  stream.WriteBuffer(name.data(), length);
  if (graphic) graphic->SaveToStream(stream);
}

std::unique_ptr<TDibGraphic> ReadPictureData(TStream& stream) {
  uint8_t length = 0;
  stream.ReadBuffer(&length, 1);
  std::string name(length, '\0');
  stream.ReadBuffer(name.data(), length);
  if (name.empty()) return nullptr;
  TGraphicClass cls = FindGraphicClass(name);
  if (!cls.Create) throw EZedoduvoError("Unknown graphic class " + name);
  std::unique_ptr<TDibGraphic> graphic = cls.Create();
  graphic->LoadFromStream(stream);
  return graphic;
}

}  // namespace plenor
