#include "designer/windows/script_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <string>
#include <vector>

#include "support/qt_app_test.h"
#include "support/temp_home.h"

// fontconfig keeps its process-wide configuration, which the window kit's
// fonts create, until exit; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace plenor {
namespace {

using ScriptMenuTest = test::QtAppTest<QApplication, test::TempHomeTest>;

TEST_F(ScriptMenuTest, OneItemPerScriptFileAfterTheMenusOwnItems) {
  for (const char* file : {"NewWizards/Invoice_Run.zks", "NewWizards/Zed.ZKS", "NewWizards/a_b__c.zks",
                           "NewWizards/notes.txt", "NewWizards/Folder.zks/inner.zks"})
    home.write(file, "x");
  const std::string folder = home.file("NewWizards").string();

  QMenu menu;
  menu.addAction(QStringLiteral("New..."));
  menu.addSeparator();
  std::vector<std::string> clicked;
  ScriptMenuFiles(menu, folder, [&clicked](const std::string& path) { clicked.push_back(path); });

  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 5);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("New..."));
  EXPECT_TRUE(actions[1]->isSeparator());
  struct Row {
    QString caption;
    std::string path;
  } rows[] = {
      {QStringLiteral("Invoice Run"), folder + "/Invoice_Run.zks"},
      {QStringLiteral("Zed"), folder + "/Zed.ZKS"},
      {QStringLiteral("a b  c"), folder + "/a_b__c.zks"},
  };
  for (int i = 0; i < 3; ++i) {
    QAction* action = actions[i + 2];
    EXPECT_EQ(action->text(), rows[i].caption) << i;
    EXPECT_EQ(action->statusTip().toStdString(), rows[i].path) << i;
    EXPECT_EQ(action->parent(), &menu) << i;
  }

  actions[3]->trigger();
  actions[2]->trigger();
  EXPECT_EQ(clicked, (std::vector<std::string>{rows[1].path, rows[0].path}));
}

TEST_F(ScriptMenuTest, AMissingFolderAddsNothing) {
  QMenu menu;
  ScriptMenuFiles(menu, home.file("Wizards").string(), [](const std::string&) { FAIL(); });
  EXPECT_TRUE(menu.actions().isEmpty());
}

}  // namespace
}  // namespace plenor
