#include "canvas/diagram_registry.h"

#include "canvas/diagram.h"
#include "canvas/diagram_control.h"
#include "canvas/diagram_undo.h"

namespace plenor {

const TClassInfo& TRegDControl::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TRegDControl>("TRegDControl", &TCollectionItem::StaticClassInfo()).Build();
  return *info;
}

const TClassInfo& TRegDControls::StaticClassInfo() {
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<TRegDControls>("TRegDControls", &TCollection::StaticClassInfo()).Build();
  return *info;
}

TRegDControls::TRegDControls() : TCollection(TRegDControl::StaticClassInfo()) {}

TRegDControl* TRegDControls::FindByID(std::string_view id) const {
  for (int i = 0; i < Count(); ++i)
    if (SameName(Items(i)->ID, id)) return Items(i);
  return nullptr;
}

void TRegDControls::RegisterDControl(const TClassInfo* cls, const std::string& id, const std::string& caption,
                                     const std::string& category) {
  if (!cls) return;
  const std::string key = id.empty() ? cls->ClassName() : id;
  TRegDControl* entry = FindByID(key);
  if (!entry) entry = static_cast<TRegDControl*>(Add());
  entry->ID = key;
  entry->DControlClass = cls;
  entry->Caption = caption.empty() ? key : caption;
  entry->Category = category;
  if (!GetClass(cls->ClassName())) RegisterClass(*cls);
}

TRegDControls& RegDControlList() {
  // Never freed: entries may be looked up until the very end of the program.
  static TRegDControls* list = new TRegDControls();
  return *list;
}

void RegisterDControl(const TClassInfo* cls, const std::string& id, const std::string& caption,
                      const std::string& category) {
  RegDControlList().RegisterDControl(cls, id, caption, category);
}

}  // namespace plenor
