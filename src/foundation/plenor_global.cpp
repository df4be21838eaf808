#include "foundation/plenor_global.h"

#include "foundation/dorv_reg_utils.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

TPlenorEssentialPaths EssentialPaths;

std::string QueueFileName = "*.*";
std::string DefaultExtension = "*.*";
bool ShowPrinting = true;
bool BackupText = true;
int QueueInterval = 1000;
int SpoolInterval = 2000;
bool AlwaysFaxToSystem = true;
bool OEMTranslate = false;
bool ShowDetail = false;
bool ClearFileAttributes = true;
std::string DesignFont = "Arial,10";
std::string TextFont = "Courier New,11";
std::string ReplaceChars;
int ReplaceCount = 0;
bool _8_3FileExt = false;
bool UseOldFileCompare = false;
int DefaultLanguage = 0;

namespace {

constexpr int kMaxLanguageType = 4;

// The ini file sections copied on first run, in this order.
const char* const kImportedSections[] = {"Settings",         "SendTo Devices", "Attached Scripts", "Control Chars",
                                         "Fax Applications", "Lookup_Field_Map", "FontSpecs",      "PlugIns"};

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
  for (const char* section : kImportedSections) ImportIniToRegistry(ini, kPlenorRegistryKey, section, HKEY_LOCAL_MACHINE);
}

}  // namespace

void ResetGlobalSettings() {
  std::string folder = ProgramFolder();
  EssentialPaths = TPlenorEssentialPaths{folder + "Spooler/", folder + "Forms/",  folder + "Backups/",
                                         folder + "scripts/", folder + "SendToScripts/", folder + "Queue/",
                                         folder + "Images/"};
  QueueFileName = "*.*";
  DefaultExtension = "*.*";
  ShowPrinting = true;
  BackupText = true;
  QueueInterval = 1000;
  SpoolInterval = 2000;
  AlwaysFaxToSystem = true;
  OEMTranslate = false;
  ShowDetail = false;
  ClearFileAttributes = true;
  DesignFont = "Arial,10";
  TextFont = "Courier New,11";
  ReplaceChars.clear();
  ReplaceCount = 0;
  _8_3FileExt = false;
  UseOldFileCompare = false;
  DefaultLanguage = 0;
}

void LoadGlobalSettings() {
  ImportIniOnFirstRun();
  std::string folder = ProgramFolder();
  TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
  const std::string s = kSettingsSection;

  EssentialPaths.ScriptPath = folder + "scripts/";
  EssentialPaths.SendToScriptPath = folder + "SendToScripts/";
  EssentialPaths.QueuePath = folder + "Queue/";

  std::string spooler = folder + "Spooler/", forms = folder + "Forms/", backups = folder + "Backups/",
              images = folder + "Images/";
  EssentialPaths.MonitorPath = FolderSetting(Trim(ini.ReadString(s, "MonitorPath", spooler)), spooler);
  EssentialPaths.FormPath = FolderSetting(Trim(ini.ReadString(s, "FormPath", forms)), forms);
  EssentialPaths.BackupPath = FolderSetting(Trim(ini.ReadString(s, "BackupPath", backups)), backups);
  EssentialPaths.ImagePath = FolderSetting(ini.ReadString(s, "ImagePath", images), images);
  QueueFileName = Trim(ini.ReadString(s, "QueueFileName", "*.*"));
  DefaultExtension = Trim(ini.ReadString(s, "DefaultExtension", "*.*"));
  ShowPrinting = ini.ReadBool(s, "ShowPrinting", true);
  BackupText = ini.ReadBool(s, "BackupText", true);
  QueueInterval = ini.ReadInteger(s, "QueueInterval", 1000);
  SpoolInterval = ini.ReadInteger(s, "SpoolInterval", 2000);
  AlwaysFaxToSystem = ini.ReadBool(s, "AlwaysFaxToSystem", true);
  OEMTranslate = ini.ReadBool(s, "OEMTranslate", false);
  ShowDetail = ini.ReadBool(s, "ShowDetail", false);
  ClearFileAttributes = ini.ReadBool(s, "ClearFileAttributes", true);
  DesignFont = ini.ReadString(s, "DesignFont", "Arial,10");
  TextFont = ini.ReadString(s, "TextFont", "Courier New,11");
  ReplaceChars = ini.ReadString(s, "ReplaceChars", "");
  ReplaceCount = ini.ReadInteger(s, "ReplaceCount", 0);
  _8_3FileExt = ini.ReadBool(s, "8_3FileExt", false);
  UseOldFileCompare = ini.ReadBool(s, "UseOldFileCompare", false);
  DefaultLanguage = ini.ReadInteger(s, "DefaultLanguage", 0);
  if (DefaultLanguage < 0 || DefaultLanguage > kMaxLanguageType) DefaultLanguage = 0;
}

void SaveGlobalSettings() {
  TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_ALL_ACCESS);
  const std::string s = kSettingsSection;
  ini.WriteString(s, "MonitorPath", EssentialPaths.MonitorPath);
  ini.WriteString(s, "FormPath", EssentialPaths.FormPath);
  ini.WriteString(s, "BackupPath", EssentialPaths.BackupPath);
  ini.WriteString(s, "ImagePath", EssentialPaths.ImagePath);
  ini.WriteString(s, "QueueFileName", QueueFileName);
  ini.WriteString(s, "DefaultExtension", DefaultExtension);
  ini.WriteBool(s, "ShowPrinting", ShowPrinting);
  ini.WriteBool(s, "BackupText", BackupText);
  ini.WriteInteger(s, "QueueInterval", QueueInterval);
  ini.WriteInteger(s, "SpoolInterval", SpoolInterval);
  ini.WriteBool(s, "AlwaysFaxToSystem", AlwaysFaxToSystem);
  ini.WriteBool(s, "OEMTranslate", OEMTranslate);
  ini.WriteBool(s, "ShowDetail", ShowDetail);
  ini.WriteBool(s, "ClearFileAttributes", ClearFileAttributes);
  ini.WriteString(s, "DesignFont", DesignFont);
  ini.WriteString(s, "TextFont", TextFont);
  ini.WriteString(s, "ReplaceChars", ReplaceChars);
  ini.WriteInteger(s, "ReplaceCount", ReplaceCount);
  ini.WriteBool(s, "8_3FileExt", _8_3FileExt);
}

}  // namespace plenor
