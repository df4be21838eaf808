// PlenorQEN: the form designer, the spooler monitor, the spooler service,
// its installer, the queue clean-up and the event-source installer in one
// program. The main routine lives in the foundation; this file gives it the
// application object and the modules and windows of the upper layers.

#include <QApplication>
#include <QGuiApplication>

#include <memory>
#include <string>
#include <vector>

#include "canvas/arrow_blocks.h"
#include "canvas/diagram_block.h"
#include "canvas/polygon_block.h"
#include "designer/designer_tools_module.h"
#include "designer/inspector_items.h"
#include "designer/windows/frm_about.h"
#include "designer/windows/frm_main.h"
#include "designer/windows/frm_plenor_password.h"
#include "formmodel/block_classes.h"
#include "formmodel/font_package.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/main_program.h"
#include "foundation/message_dialogs.h"
#include "foundation/run_mode.h"
#include "foundation/scripted_message_dialogs.h"
#include "foundation/service_host.h"
#include "foundation/windows/frm_message_dialogs.h"
#include "foundation/windows/frm_service_logon_acct_info.h"
#include "foundation/windows/qt_text.h"
#include "pdf/export/pdf_print_maker.h"
#include "printrun/form_spooler.h"
#include "printrun/main_form.h"
#include "printrun/windows/frm_spooler.h"
#include "script/syn_highlighter_zks.h"

namespace plenor {
namespace {

// A logic object, with its window where the run mode has one.
template <typename Logic>
class TModule : public TAppModule {
 public:
  std::unique_ptr<Logic> logic;
  std::unique_ptr<QWidget> window;
  void Show() override {
    if (window) window->show();
  }
  ~TModule() override { window.reset(); }  // the window refers to the logic
};

class TSplash : public TAppModule {
 public:
  TSplash() { box.HideButtons(); }
  void Show() override { box.show(); }
  TAboutBox box;
};

class TProgramHooks : public TMainProgramHooks {
 public:
  explicit TProgramHooks(char* programName) : argv_{programName, nullptr} {}
  ~TProgramHooks() override {
    SetMessageDialogs(nullptr);
    SetFormPasswordPrompt(nullptr);
    SetServiceLogonDialog({});
  }

  void RegisterUnits() override {
    RegisterDiagramBlock();
    RegisterDiagramLines();
    RegisterPolygonBlock();
    RegisterArrowBlocks();
    RegisterFormBlockClasses();
    RegisterHiddenPropertyBlockClasses();
    RegisterFontPackageClass();
    RegisterHighlighters();
    RegisterInspectorItemClasses();
  }

  void CreateApplication(bool windowed) override {
    // Qt gets no parameters of ours: the command line is the program's.
    if (windowed) {
      app_ = std::make_unique<QApplication>(argc_, argv_);
      SetServiceLogonDialog(ShowServiceLogonDialog);
      SetFormPasswordPrompt(std::make_shared<TQtFormPasswordPrompt>());
    } else {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
  }

  void SetApplicationTitle(const std::string& title) override {
    QGuiApplication::setApplicationDisplayName(AnsiToQString(title));
  }

  void InstallMessageDialogs() override {
    if (auto scripted = ScriptedMessageDialogsFromEnvironment()) {
      SetMessageDialogs(scripted);
    } else {
      SetMessageDialogs(std::make_shared<TQtMessageDialogs>());
    }
  }

  std::unique_ptr<TAppModule> CreateSplash() override { return std::make_unique<TSplash>(); }

  std::unique_ptr<TAppModule> CreateDesignerTools() override {
    auto module = std::make_unique<TModule<TDModDesignerTools>>();
    module->logic = std::make_unique<TDModDesignerTools>();
    return module;
  }

  std::unique_ptr<TAppModule> CreateSpoolerWindow() override {
    auto module = std::make_unique<TModule<TFormSpooler>>();
    if (RunMode() == rmService) {
      module->logic = std::make_unique<TFormSpooler>(kServiceDisplayName);
      if (TDorvService* service = SpoolerService()) module->logic->AttachService(*service);
    } else {
      module->logic = std::make_unique<TFormSpooler>(kMonitorTitle);
      module->window = std::make_unique<TFormSpoolerWindow>(*module->logic, QString::fromLatin1(kMonitorTitle));
    }
    return module;
  }

  std::unique_ptr<TAppModule> CreateMainForm() override {
    auto module = std::make_unique<TModule<TMainForm>>();
    module->logic = std::make_unique<TMainForm>();
    if (RunMode() == rmDesigner) module->window = std::make_unique<TMainFormWindow>(*module->logic);
    return module;
  }

 private:
  int argc_ = 1;
  char* argv_[2];
  std::unique_ptr<QCoreApplication> app_;
};

}  // namespace
}  // namespace plenor

int main(int argc, char** argv) {
  // Print jobs are made by the project's own PDF writer.
  plenor::InstallPdfPrintMaker();
  std::vector<std::string> params(argv + 1, argv + argc);
  plenor::TProgramHooks hooks(argv[0]);
  return plenor::PlenorMain(params, hooks);
}
