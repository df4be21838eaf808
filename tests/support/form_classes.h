#pragma once
// The item classes a form may hold, registered as the program does at
// start-up: the canvas's own classes first, then the form model's, which
// give the canvas classes their places in the designer's lists. Every test
// that reads or lists forms calls it (it may run any number of times).

#include "canvas/arrow_blocks.h"
#include "canvas/diagram_block.h"
#include "canvas/diagram_lines.h"
#include "canvas/polygon_block.h"
#include "formmodel/block_classes.h"
#include "formmodel/font_package.h"
#include "formmodel/hidden_property_blocks.h"

namespace plenor::test {

inline void RegisterFormClasses() {
  RegisterDiagramBlock();
  RegisterDiagramLines();
  RegisterPolygonBlock();
  RegisterArrowBlocks();
  RegisterFormBlockClasses();
  RegisterHiddenPropertyBlockClasses();
  RegisterFontPackageClass();
}

}  // namespace plenor::test
