#pragma once
// The inspector's item classes for colour and picture properties and their
// registration at start-up. The inspector itself maps a property's type name
// to the item class that edits it.

#include <string>
#include <vector>

namespace plenor {

struct TInspectorItemClass {
  std::string ClassName;     // "TDorvInspectorColorItem"
  std::string PropertyType;  // the property type it edits: "TColor"
};

// Registers the colour and picture items (once; later calls change nothing).
void RegisterInspectorItemClasses();
const std::vector<TInspectorItemClass>& InspectorItemClasses();
// The item class for a property type; empty when none is registered.
std::string InspectorItemClassFor(const std::string& propertyType);

}  // namespace plenor
