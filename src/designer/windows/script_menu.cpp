#include "designer/windows/script_menu.h"

#include <QAction>
#include <QMenu>

#include "formmodel/form_utilities.h"
#include "foundation/windows/qt_text.h"

namespace plenor {

void ScriptMenuFiles(QMenu& menu, std::string_view folder, std::function<void(const std::string&)> onClick) {
  for (const auto& [caption, path] : ScriptMenuFiles(folder)) {
    QAction* action = menu.addAction(AnsiToQString(caption));
    action->setStatusTip(AnsiToQString(path));
    QObject::connect(action, &QAction::triggered, &menu, [onClick, path = path] {
      if (onClick) onClick(path);
    });
  }
}

}  // namespace plenor
