#include "designer/dmod_designer_tools.h"

namespace plenor {
namespace {
TDModDesignerTools* instance = nullptr;
}

TDModDesignerTools::TDModDesignerTools() { instance = this; }

TDModDesignerTools::~TDModDesignerTools() { instance = nullptr; }

TDModDesignerTools* DModDesignerTools() { return instance; }

}  // namespace plenor
