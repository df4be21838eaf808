#include "foundation/dmu_registration.h"

#include <cstdio>

#include "foundation/dorv_reg_utils.h"
#include "foundation/event_log_utils.h"
#include "foundation/file_utilities.h"
#include "foundation/lookup_ado_loader.h"
#include "foundation/overprint_loader.h"
#include "foundation/plenor_global.h"
#include "foundation/plugin_binding.h"
#include "foundation/run_mode.h"
#include "foundation/translate_loader.h"
#include "foundation/win_utils.h"
#include "platform/paths/paths.h"
#include "platform/rtl/exception.h"

namespace plenor {

std::string ProgramVersion;
std::string OEMName;
std::string OEMUrl;

namespace {
TDModRegistration* instance = nullptr;
}

TDModRegistration* DModRegistration() { return instance; }

TDModRegistration::TDModRegistration() : LangMain(LgDsMain, {}) {
  instance = this;
  DataModuleCreate();
}

TDModRegistration::~TDModRegistration() {
  DataModuleDestroy();
  instance = nullptr;
}

void TDModRegistration::DataModuleCreate() {
  AlwaysFaxToSystem = true;
  // From here on the utilities report through the message routine, and a
  // plug-in that cannot be used is logged where the process logs.
  SetErrorMessageHandler([](const std::string& text) { ShowOrLogMessage(text, mtError); });
  SetPluginLogSink([](std::string_view line) {
    if (!WriteEventLog(EVENTLOG_WARNING_TYPE, line, 1)) std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  });
  ProgramVersion = GetFileVersionText(ProgramFile());
  {
    TDorvRegIni ini(kPlenorRegistryKey, HKEY_LOCAL_MACHINE, KEY_READ);
    OEMName = ini.ReadString("OEMVersion", "OEMName", "");
    OEMUrl = ini.ReadString("OEMVersion", "OEMUrl", "");
  }
  CheckOsVersion();
  LoadPlugins();
  LoadGuiLanguage();
}

void TDModRegistration::DataModuleDestroy() {
  if (RunMode == rmService) WriteEventLog(EVENTLOG_INFORMATION_TYPE, "DataModuleDestroy", 1);
}

void TDModRegistration::LoadGuiLanguage() {
  LgDsMain.SetActiveLanguage(
      RegReadInteger(std::string(kPlenorRegistryKey) + "\\" + kSettingsSection, "GUILanguage", 1, HKEY_LOCAL_MACHINE));
}

void TDModRegistration::SaveGuiLanguage() {
  RegWriteInteger(std::string(kPlenorRegistryKey) + "\\" + kSettingsSection, "GUILanguage",
                  LgDsMain.ActiveLanguage(), HKEY_LOCAL_MACHINE);
}

int ShowOrLogMessage(const std::string& message, TMsgDlgType type) {
  if (RunMode == rmService) {
    WriteEventLog(type == mtError ? EVENTLOG_ERROR_TYPE : EVENTLOG_INFORMATION_TYPE, message, 1);
    return mrOk;
  }
  TMsgDlgButtons buttons = type == mtConfirmation ? mbYesNo : mbOK;
  if (auto dialogs = MessageDialogs()) {
    int language = instance ? instance->LgDsMain.ActiveLanguage() : 1;
    return dialogs->MessageDlg(message, type, buttons, language);
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  return mrOk;
}

bool CheckOsVersion() { return true; }

void LoadPlugins() {
  LookupAdoLoad("");
  TranslateLoad();
  if (OverprintLoad()) {
    try {
      OverprintInitialize();
    } catch (const Exception& e) {
      ShowOrLogMessage(std::string("PlugIn Error: ") + e.what(), mtError);
    }
  }
}

}  // namespace plenor
