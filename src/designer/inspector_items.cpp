#include "designer/inspector_items.h"

namespace plenor {
namespace {
std::vector<TInspectorItemClass>& Registry() {
  static std::vector<TInspectorItemClass> classes;
  return classes;
}
}  // namespace

void RegisterInspectorItemClasses() {
  if (!Registry().empty()) return;
  Registry().push_back({"TDorvInspectorColorItem", "TColor"});
  Registry().push_back({"TDorvInspectorPictureItem", "TPicture"});
}

const std::vector<TInspectorItemClass>& InspectorItemClasses() { return Registry(); }

std::string InspectorItemClassFor(const std::string& propertyType) {
  for (const auto& item : Registry()) {
    if (item.PropertyType == propertyType) return item.ClassName;
  }
  return {};
}

}  // namespace plenor
