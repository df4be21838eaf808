#include "formmodel/form_file.h"

#include <cctype>
#include <exception>
#include <utility>

#include "formmodel/form_font_spec.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/old_fom_converter.h"
#include "formmodel/tag_doc.h"
#include "foundation/plenor_global.h"
#include "platform/classes/text_form.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/streams.h"

namespace plenor {

namespace {

TLinkSpecialFieldsProc& LinkSpecialFieldsProc() {
  static TLinkSpecialFieldsProc proc;
  return proc;
}

const char* const kNotAssigned = "Design Layer or Text Layer are not assigned!";

// The file's name without folder and extension, as the user knows the form.
std::string BareName(const std::string& fileName) {
  const std::string name = ExtractFileName(fileName);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

std::string NotValid(const std::string& fileName) { return "Form \"" + BareName(fileName) + "\" is not valid!"; }

// Reads one part at the file's position into the canvas, in place of its
// items and settings, and leaves the file just after the part. The text
// form is converted to the binary form first.
void ReadFomComponent(TqmDiagram& canvas, TStream& file, bool binary) {
  canvas.Clear(true);
  if (binary) {
    canvas.LoadFromStream(file);
    return;
  }
  TMemoryStream part;
  ObjectTextToBinary(file, part);
  part.SetPosition(0);
  canvas.LoadFromStream(part);
}

// Appends the canvas's stream, converted to text unless binary.
void WriteFomComponent(TqmDiagram& canvas, std::string& out, bool binary) {
  TStringStream part;
  canvas.SaveToStream(part);
  out += binary ? part.DataString() : ObjectBinaryToText(part.DataString());
}

// Tag-document blocks never survive opening a form: each goes with the
// block that stands for it on the text layer.
void RemoveTagDocs(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer) {
  for (int i = designer.DControlCount() - 1; i >= 0; --i) {
    auto* tagDoc = dynamic_cast<TPlDgmTagDoc*>(designer.DControls(i));
    if (!tagDoc) continue;
    TDiagramControl* partner = tagDoc->Partner;
    for (int j = 0; j < textLayer.DControlCount(); ++j)
      if (textLayer.DControls(j)->Partner == tagDoc) textLayer.DControls(j)->Partner = nullptr;
    if (partner && textLayer.IndexOfDControl(partner) >= 0) textLayer.DestroyDControl(partner);
    designer.DestroyDControl(tagDoc);
  }
}

void ClearCanvases(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer) {
  textLayer.Clear(true);
  designer.ClearForm(true);
}

// A form with a password is never written as readable text.
bool HasPassword(const TPlDgmPersistant& formProperties) {
  return (formProperties.HasValue("Password") && !formProperties.GetValue("Password").AsString().empty()) ||
         formProperties.GetValue("PasswordPrinting").AsBoolean();
}

}  // namespace

void SetLinkSpecialFieldsProc(TLinkSpecialFieldsProc proc) { LinkSpecialFieldsProc() = std::move(proc); }

bool IsOldFomFormat(const std::u16string& fileName) {
  std::string head;
  try {
    TFileStream file(WideToAnsi(fileName), fmOpenRead | fmShareDenyNone);
    head.resize(3);
    head.resize(size_t(file.Read(head.data(), 3)));
  } catch (const std::exception&) {
    return true;
  }
  if (const size_t zero = head.find('\0'); zero != std::string::npos) head.resize(zero);
  for (char& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
  return std::string_view(";TPF;OBJ;").find(";" + head + ";") == std::string_view::npos;
}

void LoadFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::u16string& fileName) {
  if (!designer || !textLayer) throw Exception(kNotAssigned);
  ClearCanvases(*designer, *textLayer);
  const std::string name = WideToAnsi(fileName);
  TFileStream file(name, fmOpenRead | fmShareDenyNone);
  char head[3] = {};
  const bool binary = file.Read(head, 3) == 3 && std::string_view(head, 3) == "TPF";
  file.SetPosition(0);
  const char* part = "design layer";
  try {
    ReadFomComponent(*designer, file, binary);
    part = "text layer";
    ReadFomComponent(*textLayer, file, binary);
    part = "design layer";
    designer->FindPropertyBlocks();
  } catch (const EFileError& e) {
    EFomFileError error(e.Text(), e.Place());
    error.SetFileName(name);
    throw error;
  } catch (const std::exception& e) {
    throw EFomFileError(e.what(), TFilePlace{name, -1, 0, part});
  }
  ApplyFontSpec(*textLayer, GlobalSettings().TextFont, &textLayer->Font());
  if (LinkSpecialFieldsProc()) LinkSpecialFieldsProc()(*designer, *textLayer);
}

void OpenFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::string& fileName,
                 const TStringList* sendToDevices) {
  if (!designer || !textLayer) throw Exception(kNotAssigned);
  textLayer->SetLinesPerPage(66);
  try {
    int64_t size = 0;
    try {
      TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
      size = file.Size();
    } catch (const std::exception&) {
      size = 0;
    }
    if (size <= 10) throw EFomFileError(NotValid(fileName), TFilePlace{fileName, -1, 0, ""});
    const std::u16string wideName = AnsiToWide(fileName);
    if (IsOldFomFormat(wideName))
      ConvertOldFomFile(*designer, *textLayer, fileName, sendToDevices);
    else
      LoadFomFile(designer, textLayer, wideName);
    RemoveTagDocs(*designer, *textLayer);
  } catch (...) {
    ClearCanvases(*designer, *textLayer);
    throw;
  }
  designer->ClearUndo();
  textLayer->ClearUndo();
}

void SaveFomFile(TPlDiagDesigner* designer, TPlDiagTextLayer* textLayer, const std::u16string& fileName, bool binary) {
  if (!designer || !textLayer) throw Exception(kNotAssigned);
  const auto* formProperties =
      dynamic_cast<const TPlDgmPersistant*>(designer->FindDControl(std::string(kFormPropertiesName)));
  if (!formProperties) throw Exception("Save Form: Cannot Find Form Properties");
  if (!binary) binary = HasPassword(*formProperties);
  std::string bytes;
  WriteFomComponent(*designer, bytes, binary);
  WriteFomComponent(*textLayer, bytes, binary);
  WriteFileAtomic(WideToAnsi(fileName), bytes);
}

}  // namespace plenor
