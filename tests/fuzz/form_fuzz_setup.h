#pragma once
// What the form fuzz targets set up once per process: the item classes and
// picture formats a form may use, and a private folder for the files each
// input is written to and saved as.

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "images/graphic_registry.h"
#include "support/form_classes.h"

namespace plenor::test {

struct FormFuzzSetup {
  explicit FormFuzzSetup(const char* folderPattern) {
    RegisterFormClasses();
    RegisterStandardGraphicFormats();
    std::string pattern = folderPattern;
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
  }
  std::string folder;
};

}  // namespace plenor::test
