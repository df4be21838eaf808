#pragma once
// A form owning a design layer and a text layer, the block classes a form
// file may hold, and a program folder to write form files into.

#include <gtest/gtest.h>

#include <string>

#include "canvas/diagram_block.h"
#include "canvas/diagram_registry.h"
#include "formmodel/crop_box.h"
#include "formmodel/designer_canvas.h"
#include "formmodel/font_package.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/tag_doc.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "images/graphic_registry.h"
#include "platform/codepage/codepage.h"
#include "support/form_classes.h"
#include "support/temp_home.h"

namespace plenor::test {

class FormFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFormClasses();
    RegisterStandardGraphicFormats();
    // Opening sets the text layer's font from the setting.
    GlobalSettings().TextFont = "Courier New,10";
    designer = form.CreateComponent<TPlDiagDesigner>();
    textLayer = form.CreateComponent<TPlDiagTextLayer>();
    designer->ClearForm(true);
  }

  std::string Path(const std::string& name) const { return home.file(name).string(); }
  std::u16string WidePath(const std::string& name) const { return AnsiToWide(Path(name)); }

  TDiagramBlock* AddBlock(TRect r, const std::u16string& text = u"") {
    auto* b = designer->CreateDControl<TDiagramBlock>();
    designer->AddDControl(b);
    b->SetBoundsRect(r);
    if (!text.empty()) b->DefaultTextCell()->SetText(text);
    return b;
  }

  TPlDgmCropBox* AddCropBox(TRect r) {
    auto* box = textLayer->CreateDControl<TPlDgmCropBox>();
    textLayer->AddDControl(box);
    box->SetBoundsRect(r);
    return box;
  }

  void Save(const std::string& name, bool binary) { SaveFomFile(designer, textLayer, WidePath(name), binary); }
  void Open(const std::string& name) { OpenFomFile(designer, textLayer, Path(name), nullptr); }

  TempHome home;
  TComponent form;
  TPlDiagDesigner* designer = nullptr;
  TPlDiagTextLayer* textLayer = nullptr;
};

}  // namespace plenor::test
