#pragma once
// The process-wide settings values and the system's folders.
//
// Every process reads its settings once, at start, with LoadGlobalSettings
// from the section "Settings" of the machine's settings tree; the
// configuration dialog assigns the values and writes them back with
// SaveGlobalSettings. The values live in one object of the process, read
// and written on the main thread only. Before LoadGlobalSettings runs
// they hold their built-in values; the folders are empty until
// LoadGlobalSettings or ResetGlobalSettings sets them.

#include <string>

namespace plenor {

// The settings tree under HKEY_LOCAL_MACHINE and its main section.
inline constexpr const char* kPlenorRegistryKey = "\\SoftWare\\Merovan\\PLENOR12";
inline constexpr const char* kSettingsSection = "Settings";

// The system's folders, each ending in a path delimiter. MonitorPath,
// FormPath, BackupPath and ImagePath are settings; ScriptPath,
// SendToScriptPath and QueuePath are always fixed folders beside the program.
struct TPlenorEssentialPaths {
  std::string MonitorPath;       // the spool folder where captured files arrive
  std::string FormPath;          // form files
  std::string BackupPath;        // backups of captured files
  std::string ScriptPath;        // script files
  std::string SendToScriptPath;  // send-to scripts
  std::string QueuePath;         // the queue folder
  std::string ImagePath;         // images
};

// The process's folders.
TPlenorEssentialPaths& EssentialPaths();

// Settings values (registry value names as the members, "8_3FileExt" for
// _8_3FileExt), with their built-in values.
struct TGlobalSettings {
  std::string QueueFileName = "*.*";
  std::string DefaultExtension = "*.*";
  bool ShowPrinting = true;
  bool BackupText = true;
  int QueueInterval = 1000;  // ms: the spooler's check interval
  int SpoolInterval = 2000;  // ms: the spooler's process interval
  bool AlwaysFaxToSystem = true;
  bool OEMTranslate = false;
  bool ShowDetail = false;
  bool ClearFileAttributes = true;
  std::string DesignFont = "Arial,10";  // font name, a comma, size
  std::string TextFont = "Courier New,11";
  std::string ReplaceChars;
  int ReplaceCount = 0;
  bool _8_3FileExt = false;
  bool UseOldFileCompare = false;  // read only
  int DefaultLanguage = 0;         // 0 to 4, a language type; read only
  // Further folders, ";"-separated, whose images a form may delete after
  // printing (besides the image folder and the spool folder's
  // "ImageQueue"); read only.
  std::string DeleteAfterPrintFolders;
  // The code page of OEM text (OEMTranslate); read only.
  int OEMCodePage = 437;
};

// The process's settings values.
TGlobalSettings& GlobalSettings();

// Fills the settings values and EssentialPaths. On first run (no "Settings"
// key in the machine's tree) the sections of the .ini file beside the
// program are imported first. Missing values take their defaults; a damaged
// settings file raises ERegistryFileError.
void LoadGlobalSettings();
// Writes the settings values (all but UseOldFileCompare and DefaultLanguage)
// into the section "Settings" with full access, in a fixed order. Raises when
// the store cannot be written; values written before the error stay written.
void SaveGlobalSettings();
// Puts every value back to its built-in value and the folders to their
// defaults beside the program (for tests and a fresh start).
void ResetGlobalSettings();

}  // namespace plenor
