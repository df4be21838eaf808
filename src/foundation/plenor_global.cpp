#include "foundation/plenor_global.h"

#include "foundation/registry_settings.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

TPlenorEssentialPaths& EssentialPaths() {
  static TPlenorEssentialPaths paths;
  return paths;
}

TGlobalSettings& GlobalSettings() {
  static TGlobalSettings settings;
  return settings;
}

namespace {

constexpr int kMaxLanguageType = 4;

// The ini file sections copied on first run, in this order.
const char* const kImportedSections[] = {"Settings",         "SendTo Devices",   "Attached Scripts", "Control Chars",
                                         "Fax Applications", "Lookup_Field_Map", "FontSpecs",        "PlugIns"};

// A folder value from the settings: Windows-style names normalised, the
// delimiter appended. An empty value keeps the default rather than becoming
// the file system's root.
std::string FolderSetting(const std::string& value, const std::string& defaultFolder) {
  if (value.empty()) return defaultFolder;
  return IncludeTrailingPathDelimiter(NormalizeWindowsPath(value));
}

void ImportIniOnFirstRun() {
  if (RegKeyExists(std::string(kPlenorRegistryKey) + "\\" + kSettingsSection, HKEY_LOCAL_MACHINE)) return;
  std::string ini = ChangeFileExt(ProgramFile(), ".ini");
  ini = FindFileNoCase(ExtractFilePath(ini), ExtractFileName(ini));
  for (const char* section : kImportedSections)
    ImportIniToRegistry(ini, kPlenorRegistryKey, section, HKEY_LOCAL_MACHINE);
}

}  // namespace

void ResetGlobalSettings() {
  std::string folder = ProgramFolder();
  EssentialPaths() =
      TPlenorEssentialPaths{folder + "Spooler/",       folder + "Forms/", folder + "Backups/", folder + "scripts/",
                            folder + "SendToScripts/", folder + "Queue/", folder + "Images/"};
  GlobalSettings() = TGlobalSettings{};
}

void LoadGlobalSettings() {
  ImportIniOnFirstRun();
  std::string folder = ProgramFolder();
  TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
  const std::string s = kSettingsSection;

  EssentialPaths().ScriptPath = folder + "scripts/";
  EssentialPaths().SendToScriptPath = folder + "SendToScripts/";
  EssentialPaths().QueuePath = folder + "Queue/";

  std::string spooler = folder + "Spooler/", forms = folder + "Forms/", backups = folder + "Backups/",
              images = folder + "Images/";
  EssentialPaths().MonitorPath = FolderSetting(Trim(ini.ReadString(s, "MonitorPath", spooler)), spooler);
  EssentialPaths().FormPath = FolderSetting(Trim(ini.ReadString(s, "FormPath", forms)), forms);
  EssentialPaths().BackupPath = FolderSetting(Trim(ini.ReadString(s, "BackupPath", backups)), backups);
  EssentialPaths().ImagePath = FolderSetting(ini.ReadString(s, "ImagePath", images), images);
  GlobalSettings().QueueFileName = Trim(ini.ReadString(s, "QueueFileName", "*.*"));
  GlobalSettings().DefaultExtension = Trim(ini.ReadString(s, "DefaultExtension", "*.*"));
  GlobalSettings().ShowPrinting = ini.ReadBool(s, "ShowPrinting", true);
  GlobalSettings().BackupText = ini.ReadBool(s, "BackupText", true);
  GlobalSettings().QueueInterval = ini.ReadInteger(s, "QueueInterval", 1000);
  GlobalSettings().SpoolInterval = ini.ReadInteger(s, "SpoolInterval", 2000);
  GlobalSettings().AlwaysFaxToSystem = ini.ReadBool(s, "AlwaysFaxToSystem", true);
  GlobalSettings().OEMTranslate = ini.ReadBool(s, "OEMTranslate", false);
  GlobalSettings().ShowDetail = ini.ReadBool(s, "ShowDetail", false);
  GlobalSettings().ClearFileAttributes = ini.ReadBool(s, "ClearFileAttributes", true);
  GlobalSettings().DesignFont = ini.ReadString(s, "DesignFont", "Arial,10");
  GlobalSettings().TextFont = ini.ReadString(s, "TextFont", "Courier New,11");
  GlobalSettings().ReplaceChars = ini.ReadString(s, "ReplaceChars", "");
  GlobalSettings().ReplaceCount = ini.ReadInteger(s, "ReplaceCount", 0);
  GlobalSettings()._8_3FileExt = ini.ReadBool(s, "8_3FileExt", false);
  GlobalSettings().UseOldFileCompare = ini.ReadBool(s, "UseOldFileCompare", false);
  GlobalSettings().DefaultLanguage = ini.ReadInteger(s, "DefaultLanguage", 0);
  if (GlobalSettings().DefaultLanguage < 0 || GlobalSettings().DefaultLanguage > kMaxLanguageType)
    GlobalSettings().DefaultLanguage = 0;
  GlobalSettings().DeleteAfterPrintFolders = ini.ReadString(s, "DeleteAfterPrintFolders", "");
  GlobalSettings().OEMCodePage = ini.ReadInteger(s, "OEMCodePage", 437);
}

void SaveGlobalSettings() {
  TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  const std::string s = kSettingsSection;
  ini.WriteString(s, "MonitorPath", EssentialPaths().MonitorPath);
  ini.WriteString(s, "FormPath", EssentialPaths().FormPath);
  ini.WriteString(s, "BackupPath", EssentialPaths().BackupPath);
  ini.WriteString(s, "ImagePath", EssentialPaths().ImagePath);
  ini.WriteString(s, "QueueFileName", GlobalSettings().QueueFileName);
  ini.WriteString(s, "DefaultExtension", GlobalSettings().DefaultExtension);
  ini.WriteBool(s, "ShowPrinting", GlobalSettings().ShowPrinting);
  ini.WriteBool(s, "BackupText", GlobalSettings().BackupText);
  ini.WriteInteger(s, "QueueInterval", GlobalSettings().QueueInterval);
  ini.WriteInteger(s, "SpoolInterval", GlobalSettings().SpoolInterval);
  ini.WriteBool(s, "AlwaysFaxToSystem", GlobalSettings().AlwaysFaxToSystem);
  ini.WriteBool(s, "OEMTranslate", GlobalSettings().OEMTranslate);
  ini.WriteBool(s, "ShowDetail", GlobalSettings().ShowDetail);
  ini.WriteBool(s, "ClearFileAttributes", GlobalSettings().ClearFileAttributes);
  ini.WriteString(s, "DesignFont", GlobalSettings().DesignFont);
  ini.WriteString(s, "TextFont", GlobalSettings().TextFont);
  ini.WriteString(s, "ReplaceChars", GlobalSettings().ReplaceChars);
  ini.WriteInteger(s, "ReplaceCount", GlobalSettings().ReplaceCount);
  ini.WriteBool(s, "8_3FileExt", GlobalSettings()._8_3FileExt);
}

}  // namespace plenor
