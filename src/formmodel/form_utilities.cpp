#include "formmodel/form_utilities.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include "canvas/diagram.h"
#include "canvas/diagram_block.h"
#include "formmodel/form_password.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/printer_mgr.h"
#include "foundation/registry_settings.h"
#include "foundation/run_mode.h"
#include "images/dib_graphic.h"
#include "images/graphic_registry.h"
#include "images/tiff_graphic.h"
#include "platform/classes/property_table.h"
#include "platform/codepage/ascii_case.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "platform/registry/registry.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

std::shared_ptr<TFormPasswordPrompt>& PasswordPrompt() {
  static std::shared_ptr<TFormPasswordPrompt> prompt;
  return prompt;
}

std::string SettingsKey() { return std::string(kPlenorRegistryKey) + "\\" + kSettingsSection; }

}  // namespace

// --- block lookups ---

TDiagramControl* FindBlockByName(const TqmDiagram& canvas, std::string_view name) {
  return canvas.FindDControl(std::string(name));
}

TDiagramControl* FindBlockByID(const TqmDiagram& canvas, int32_t id) { return canvas.FindDControlByID(id); }

TDiagramControl* FindBlockByTag(const TqmDiagram& canvas, int32_t tag) {
  for (int i = 0; i < canvas.DControlCount(); ++i) {
    TDiagramControl* c = canvas.DControls(i);
    if (dynamic_cast<TCustomDiagramBlock*>(c) && c->Tag() == tag) return c;
  }
  return nullptr;
}

bool HasControlWithID(const TqmDiagram& canvas, int32_t id) { return canvas.FindDControlByID(id) != nullptr; }

// --- default printer ---

std::string GetDefaultPrinterName() {
  if (DefaultPrinterExists()) {
    try {
      return Printer().DefaultPrinterName();
    } catch (const std::exception&) {
      return {};
    }
  }
  const HKEY root = RegKeyExists(SettingsKey(), HKEY_LOCAL_MACHINE) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  return RegReadString(SettingsKey(), "DefaultPrinter", "", root);
}

void SaveDefaultPrinterName() {
  try {
    const std::string name = Printer().DefaultPrinterName();
    RegWriteString(SettingsKey(), "DefaultPrinter", name, HKEY_CURRENT_USER);
    RegWriteString(SettingsKey(), "DefaultPrinter", name, HKEY_LOCAL_MACHINE);
  } catch (const std::exception&) {
    // The service then falls back on what an earlier start stored.
  }
}

// --- form password ---

std::shared_ptr<TFormPasswordPrompt> SetFormPasswordPrompt(std::shared_ptr<TFormPasswordPrompt> prompt) {
  std::swap(PasswordPrompt(), prompt);
  return prompt;
}

bool AskFormPassword(std::string_view storedPassword) {
  try {
    if (RunMode() == rmService) {
      WriteEventLog(EVENTLOG_ERROR_TYPE, "Password Required for This Form", 1);
      return false;
    }
    const std::shared_ptr<TFormPasswordPrompt> prompt = PasswordPrompt();
    if (!prompt) return false;
    static std::mt19937 random{std::random_device{}()};
    int attempts = std::uniform_int_distribution<int>(1, 2)(random);
    while (attempts-- > 0) {
      std::string entry;
      if (!prompt->Prompt(entry)) return false;
      if (PasswordMatches(storedPassword, Trim(entry))) return true;
    }
  } catch (const std::exception&) {
    // A prompt that fails opens nothing.
  }
  return false;
}

// --- property access by name ---

bool SetObjectProperty(bool set, TPersistent* component, std::string_view propertyName, TVariant& value) {
  if (!component) return false;
  const TClassInfo& info = component->ClassInfo();
  if (info.Properties().empty()) return false;
  const size_t dot = propertyName.find('.');
  const std::string_view head = propertyName.substr(0, dot);
  const std::string_view sub = dot == std::string_view::npos ? std::string_view{} : propertyName.substr(dot + 1);
  const TPropInfo* prop = nullptr;
  for (const TPropInfo* p : info.Properties()) {
    if (AsciiSameText(p->name, head)) {
      prop = p;
      break;
    }
  }
  if (!prop) return false;
  switch (prop->kind) {
    case TPropKind::pkInteger:
    case TPropKind::pkInt64:
    case TPropKind::pkEnum:
    case TPropKind::pkBool:
    case TPropKind::pkSet:
      if (!sub.empty()) throw EPropertyError("Invalid property path: " + std::string(propertyName));
      if (set) {
        if (!prop->setOrd || prop->readOnly) throw EPropertyError("Property " + prop->name + " is read-only");
        prop->setOrd(*component, value.AsInteger());
      } else {
        value = TVariant(prop->getOrd(*component));
      }
      break;
    case TPropKind::pkFloat:
    case TPropKind::pkSingle:
    case TPropKind::pkDate:
      if (set) {
        if (!prop->setFloat || prop->readOnly) throw EPropertyError("Property " + prop->name + " is read-only");
        prop->setFloat(*component, value.AsFloat());
      } else {
        value = TVariant(prop->getFloat(*component));
      }
      break;
    case TPropKind::pkString:
      if (set) {
        if (!prop->setStr || prop->readOnly) throw EPropertyError("Property " + prop->name + " is read-only");
        prop->setStr(*component, value.AsString());
      } else {
        value = TVariant(prop->getStr(*component));
      }
      break;
    case TPropKind::pkWString:
      if (set) {
        if (!prop->setWStr || prop->readOnly) throw EPropertyError("Property " + prop->name + " is read-only");
        prop->setWStr(*component, value.AsWideString());
      } else {
        value = TVariant(prop->getWStr(*component));
      }
      break;
    case TPropKind::pkPersistent:
      if (!sub.empty() && prop->getObj) {
        if (TPersistent* object = prop->getObj(*component)) {
          const TPropInfo* subProp = object->ClassInfo().FindProperty(sub);
          if (subProp && subProp->getOrd) {
            if (!set) {
              value = TVariant(subProp->getOrd(*object));
            } else if (subProp->setOrd && !subProp->readOnly) {
              subProp->setOrd(*object, value.AsInteger());
            }
          }
        }
      }
      break;
    default: break;
  }
  return true;
}

bool SetHiddenBlockProperty(bool set, const TqmDiagram& canvas, std::string_view blockName, TVariant& value,
                            std::string_view propertyName) {
  TDiagramControl* control = canvas.FindDControl(std::string(blockName));
  if (!control) return false;
  if (SetObjectProperty(set, control, propertyName, value)) return true;
  return control->Partner && SetObjectProperty(set, control->Partner, propertyName, value);
}

// --- image files ---

TImageFileInfo GetImageFileInfo(const std::string& fileName, double defaultXDpi, double defaultYDpi) {
  TImageFileInfo info;
  info.XDpi = defaultXDpi;
  info.YDpi = defaultYDpi;
  std::unique_ptr<TGraphic> graphic = CreateGraphicForFile(fileName);
  graphic->LoadFromFile(fileName);
  info.Width = graphic->Width();
  info.Height = graphic->Height();
  if (auto* image = dynamic_cast<TDibGraphic*>(graphic.get())) {
    if (image->GetXDpi() != 0) info.XDpi = image->GetXDpi();
    if (image->GetYDpi() != 0) info.YDpi = image->GetYDpi();
    info.Format = image->Format();
    if (auto* tiff = dynamic_cast<TTiffGraphic*>(image)) {
      TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
      info.PageCount = uint8_t(std::clamp(tiff->GetImageCount(file), 0, 255));
      info.TiffCompression = uint8_t(tiff->Compression());
    }
  }
  return info;
}

// --- files ---

void AppendTextToFile(const std::string& fileName, std::string_view line, bool create) {
  TFileStream file(fileName, create ? fmCreate : uint16_t(fmOpenWrite | fmShareDenyWrite));
  file.Seek(0, TSeekOrigin::soEnd);
  std::string text(line);
  text += "\r\n";
  file.WriteBuffer(text.data(), int64_t(text.size()));
}

std::string ResolveFormFolderFile(std::string_view fileName, const std::string& defaultName) {
  const std::string name = Trim(fileName);
  if (!name.empty() && FileExists(name)) return name;
  const std::string inForms = EssentialPaths().FormPath + ExtractFileName(NormalizeWindowsPath(name));
  if (!ExtractFileName(inForms).empty() && FileExists(inForms)) return inForms;
  return defaultName;
}

void SetDesignBackground(TqmDiagram& canvas, const std::string& fileName, bool visible) {
  canvas.Background.SetStyle(biFixed);
  if (!fileName.empty() && FileExists(fileName)) {
    TPicture picture;
    std::unique_ptr<TGraphic> graphic = CreateGraphicForFile(fileName);
    graphic->LoadFromFile(fileName);
    picture.SetGraphic(std::move(graphic));
    canvas.Background.SetPicture(picture);
  } else {
    canvas.Background.ClearPicture();
  }
  canvas.Background.SetVisible(visible);
}

// --- parsers ---

TAlignment ParseAlignment(std::string_view text) {
  const std::string upper = AnsiUpperCase(text);
  if (upper == "RIGHT" || upper == "R") return taRightJustify;
  if (upper == "CENTER" || upper == "C") return taCenter;
  return taLeftJustify;
}

void ParseFontStyle(TFont& font, std::string_view text) {
  const std::string upper = AnsiUpperCase(text);
  TFontStyles style = 0;
  if (upper.find('B') != std::string::npos) style |= fsBold;
  if (upper.find('I') != std::string::npos) style |= fsItalic;
  if (upper.find('U') != std::string::npos) style |= fsUnderline;
  if (upper.find('S') != std::string::npos) style |= fsStrikeOut;
  font.SetStyle(style);
}

bool StartsWithLetter(std::string_view text) {
  if (Trim(text).empty()) return false;
  const auto first = static_cast<unsigned char>(text.front());
  return first >= 65 && first <= 122;
}

int ClampInt(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

bool IsPrintReadyRequest(std::string_view text) {
  return AnsiUpperCase(text).find("CREATEPRINTREADYFILE") != std::string::npos;
}

// --- script menus ---

std::vector<std::pair<std::string, std::string>> ScriptMenuFiles(std::string_view folder) {
  std::vector<std::pair<std::string, std::string>> files;
  const std::string base = IncludeTrailingPathDelimiter(folder);
  std::error_code error;
  for (std::filesystem::directory_iterator it(FsPath(base), error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::string name = AnsiFileName(it->path().filename());
    if (!AsciiSameText(ExtractFileExt(name), ".zks")) continue;
    std::string caption = name.substr(0, name.size() - 4);
    std::replace(caption.begin(), caption.end(), '_', ' ');
    files.emplace_back(caption, base + name);
  }
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return files;
}

// --- special-field captions ---

const TStringList& SpecialFieldCaptionList() {
  static const TStringList list = [] {
    TStringList captions;
    for (const char* line : {"9999=Lookup*", "9903=Subject*", "9904=Notes*", "9902=Fax-Number*", "9901=Fax-Name*",
                             "9801=E-mail Address*", "9802=E-mail From*", "9700=Archive1*", "9701=Archive2*",
                             "9702=Archive3*", "9899=Form Key*", "9750=Printer Name*", "9751=Printer Copies*",
                             "9910=Break Field1*", "9911=Break Field2*", "9912=Break Field3*"})
      captions.Add(line);
    return captions;
  }();
  return list;
}

}  // namespace plenor
