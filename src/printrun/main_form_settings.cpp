// The main window's machine values and the printers' attached scripts, read
// from the machine's settings tree in every run mode. Nothing here writes.

#include <memory>

#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "platform/printers/printer.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"

namespace plenor {
namespace {

// Fills the process-wide machine values, the text layer's fonts, the send-to list and the
// per-printer script records. ReadWindowSettings writes into the one shared settings object and
// into the form's own fields, so DgrmTextLayer must exist before it runs. LoadAttachedScripts
// rebuilds FAttachedScripts from slots 0 to 30 and then filters it by the installed printers.
// FindAttachedScript searches whatever that last load left.
constexpr int kAttachedScriptSlots = 31;

// An absent or empty value leaves the font untouched, so the layer's own name and size act as the
// defaults.
void ReadFontSpecs(TDorvRegIni& settings, const std::string& ident, TLanguageFont& font) {
  const std::string value = settings.ReadString("FontSpecs", ident, "");
  if (!value.empty()) ApplyFontSpecsValue(value, font.Name, font.Size);
}

// A record stays when an installed printer's name, upper-cased, cut before
// its first "ON" and trimmed, is not empty and occurs in the record's key.
bool PrinterInstalled(const std::string& key) {
  // The key arrives upper-cased from LoadAttachedScripts, so a plain find ignores case. An
  // installed "Laser on LPT1" is cut to "LASER" and keeps a record keyed "LASER".
  for (const std::string& name : Printer().Printers()) {
    std::string upper = UpperCase(name);
    const std::size_t on = upper.find("ON");
    if (on != std::string::npos) upper.erase(on);
    upper = Trim(upper);
    if (!upper.empty() && key.find(upper) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TMainWindowMachineSettings& MainWindowMachineSettings() {
  // Built on the first call with the header's defaults; every caller gets a reference to the same
  // object.
  static TMainWindowMachineSettings settings;
  return settings;
}

void ApplyFontSpecsValue(const std::string& value, std::string& name, int& size) {
  const std::size_t comma = value.find(',');
  // "Arial, 12" sets both parts, "Arial" only the name, and ", 9" only the size.
  const std::string namePart = Trim(value.substr(0, comma));
  if (!namePart.empty()) name = namePart;
  if (comma == std::string::npos) return;
  const std::string sizePart = Trim(value.substr(comma + 1));
  if (!sizePart.empty()) size = StrToIntDef(sizePart, 0);
}

void TMainForm::ReadWindowSettings() {
  TDorvRegIni settings(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
  TMainWindowMachineSettings& machine = MainWindowMachineSettings();
  machine.Schedule = settings.ReadBool("DDE", "Schedule", false);
  machine.ScheduleTime = settings.ReadString("DDE", "ScheduleTime", "23:00:00");
  // The two barcode entries pass the value already held as the default, so a repeated read keeps
  // it when the entry is absent. The other entries fall back to fixed defaults.
  machine.EANOrigin = settings.ReadString("Barcode", "EANOrigin", machine.EANOrigin);
  machine.UPCNumSys = settings.ReadString("Barcode", "UPCNumSys", machine.UPCNumSys);
  machine.Bold = static_cast<std::uint8_t>(settings.ReadInteger("Control Chars", "Bold", 16));
  machine.Italic = static_cast<std::uint8_t>(settings.ReadInteger("Control Chars", "Italic", 17));
  machine.Underline = static_cast<std::uint8_t>(settings.ReadInteger("Control Chars", "Underline", 18));
  FMaxTrack = settings.ReadInteger(kSettingsSection, "MaxTrack", 100);
  FClearTrackArray = settings.ReadBool(kSettingsSection, "ClearTrackArray", true);
  ReadFontSpecs(settings, "Default", DgrmTextLayer->LanguageFonts(ltDefault));
  ReadFontSpecs(settings, "Thai", DgrmTextLayer->LanguageFonts(ltThai));
  FSendToDevices.Clear();
  settings.ReadSectionValues("SendTo Devices", FSendToDevices);
}

void TMainForm::LoadAttachedScripts() {
  FAttachedScripts.clear();
  TDorvRegIni settings(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
  for (int slot = 0; slot < kAttachedScriptSlots; ++slot) {
    const std::string line = Trim(settings.ReadString("Attached Scripts", "Printer" + IntToStr(slot), ""));
    // A slot holding a lone comma counts as unused.
    if (line.empty() || line == ",") continue;
    std::string fields[4];
    std::size_t start = 0;
    for (int i = 0; i < 4 && start <= line.size(); ++i) {
      // The first three fields end at a comma and the fourth takes the rest of the line. When no
      // comma is left, start moves past the end, which stops the loop and leaves the remaining
      // fields empty: "Laser,a.bas" has no flag and no pause.
      const std::size_t comma = i < 3 ? line.find(',', start) : std::string::npos;
      fields[i] = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      start = comma == std::string::npos ? line.size() + 1 : comma + 1;
    }
    const std::string printer = UpperCase(Trim(fields[0]));
    TAttachedScript record;
    // The script is a file name: its case is kept, since another case names
    // another file here.
    record.Script = Trim(fields[1]);
    record.AutoFlag = UpperCase(Trim(fields[2]));
    // Only a missing flag is derived from the printer's name; a given one is kept, upper-cased.
    if (record.AutoFlag.empty()) record.AutoFlag = printer.find("WINFAX") != std::string::npos ? "TRUE" : "FALSE";
    record.Pause = StrToIntDef(Trim(fields[3]), 0);
    FAttachedScripts.emplace_back(printer, std::move(record));
  }
  std::erase_if(FAttachedScripts, [](const auto& entry) { return !PrinterInstalled(entry.first); });
}

// The first match wins. The pointer refers into FAttachedScripts, so it must not be kept across
// another LoadAttachedScripts.
TAttachedScript* TMainForm::FindAttachedScript(const std::string& printerName) {
  for (auto& [printer, record] : FAttachedScripts) {
    if (SameText(printer, printerName)) return &record;
  }
  return nullptr;
}

}  // namespace plenor
