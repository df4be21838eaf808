#pragma once
// The registry of insertable item classes: each entry gives a class an
// identifier (compared case-insensitively), a caption for the designer's
// menus and a category. Registering also puts the class into the streaming
// class list, so streams can create it by name.
//
// RegDControlList() is the one global registry; it lives for the whole
// program. Registration happens at start-up on the main thread, explicitly
// (no static initialisers).

#include <string>
#include <string_view>

#include "platform/classes/persistent.h"

namespace plenor {

class TRegDControl : public TCollectionItem {
  PLENOR_CLASS_INFO
 public:
  std::string Caption;
  const TClassInfo* DControlClass = nullptr;
  std::string ID;
  std::string Category;
};

class TRegDControls : public TCollection {
  PLENOR_CLASS_INFO
 public:
  TRegDControls();
  TRegDControl* Items(int index) const { return ItemAs<TRegDControl>(index); }
  // nullptr when no entry has that identifier.
  TRegDControl* FindByID(std::string_view id) const;
  // Nothing for a null class. An empty id means the class name, an empty
  // caption the id; a second registration under the same id replaces the
  // first. The class must describe a TDiagramControl descendant.
  void RegisterDControl(const TClassInfo* cls, const std::string& id = "", const std::string& caption = "",
                        const std::string& category = "");
};

TRegDControls& RegDControlList();
// Shorthand for RegDControlList().RegisterDControl.
void RegisterDControl(const TClassInfo* cls, const std::string& id = "", const std::string& caption = "",
                      const std::string& category = "");

}  // namespace plenor
