#pragma once
// Menus of script files: the Wizards and New menus list the "*.zks" files
// of their folders. Needs a QApplication.

#include <functional>
#include <string>
#include <string_view>

class QMenu;

namespace plenor {

// Adds one action per script file of the folder (ScriptMenuFiles of
// formmodel/form_utilities.h, in its order) at the end of the menu, which
// owns them: the file's caption as text, its full path as hint (status
// tip), and a click hands the path to onClick.
void ScriptMenuFiles(QMenu& menu, std::string_view folder, std::function<void(const std::string&)> onClick);

}  // namespace plenor
