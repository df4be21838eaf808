#pragma once
// Form files with a form key, written by the project's form writer, for the
// spooler's tests.

#include <string>

#include "formmodel/form_file_fixture.h"

namespace plenor::test {

class FormKeyTest : public FormFileTest {
 protected:
  // Saves the form `relativeName` (below the program folder) whose key sits
  // on line `row` from cell `column`, `width` cells wide, with the
  // secondary keys given; width 0 makes a form without form key.
  void MakeKeyForm(const std::string& relativeName, int row, int column, int width,
                   const std::u16string& secondary = kNoSecondaryKey, TLanguageType language = ltDefault) {
    designer->ClearForm(true);
    textLayer->Clear(true);
    textLayer->SetLanguageType(language);
    if (width > 0) {
      auto* key = designer->CreateDControl<TPlDgmFormKey>();
      designer->AddDControl(key);
      key->SetID(500);
      key->SetTag(9899);
      key->SetSecondaryKey(secondary);
      key->SetBoundsRect({10, 10, 100, 30});
      TPlDgmCropBox* box = AddCropBox(textLayer->UnitsToPixelsRect(
          TDoubleRect{double(column), double(row), double(column + width), double(row + 1)}));
      box->SetID(500);
    }
    Save(relativeName, true);
  }
};

}  // namespace plenor::test
