// Arbitrary bytes applied as the control file of a captured text, then as
// attachment overrides. A control file never fails the run: the paper is
// changed only for a form that prints to a printer, the attachment values
// stay within their ranges, and the names that steer the run never become
// variables. Background pictures the input may name lie in the image folder.

#include <stdlib.h>

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "formmodel/designer_canvas.h"
#include "formmodel/hidden_property_blocks.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/dib_graphic.h"
#include "images/graphic_registry.h"
#include "images/tiff_graphic.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"
#include "printrun/main_form.h"
#include "script/plenor_basic.h"

// fontconfig keeps its parsed configuration for the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so"; }

namespace {

using namespace plenor;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct TSetup {
  TSetup() {
    std::string pattern = "/tmp/plenor-control-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    home = pattern + "/";
    for (const char* folder : {"Images", "registry", "run"}) std::filesystem::create_directories(home + folder);
    ::setenv(kHomeEnv, home.c_str(), 1);
    ::setenv(kMachineHiveEnv, (home + "registry/machine.reg").c_str(), 1);
    ::setenv(kUserHiveEnv, (home + "registry/user.reg").c_str(), 1);
    ::setenv(kRuntimeDirEnv, (home + "run").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app = std::make_unique<QGuiApplication>(argc, argv);
    SetRunMode(rmService);
    RegisterStandardGraphicFormats();
    EssentialPaths().ImagePath = home + "Images/";
    TTiffGraphic tiff;
    tiff.NewImage(170, 220, difBlackWhite, nullptr, 20, 20);
    tiff.SaveToFile(home + "Images/letter.tif");
    form = std::make_unique<TMainForm>();
  }
  int argc = 1;
  char name[8] = "fuzz";
  char* argv[2] = {name, nullptr};
  std::string home;
  std::unique_ptr<QGuiApplication> app;
  std::unique_ptr<TMainForm> form;
};

struct TRange {
  const char* key;
  int minimum, maximum;
};
constexpr TRange kRanges[] = {
    {"ImageFormat", 0, 5},  {"DPI", 10, 1200},          {"Compression", 0, 100},   {"PageMode", 0, 1},
    {"ReScale", 0, 1},      {"Rotate", 0, 1},           {"TiffCompressFmt", 0, 7}, {"PDFAsBitmap", 0, 1},
    {"PDFEmbedFont", 0, 1}, {"PDFBitmapDpi", 10, 1200}, {"PDFAMode", 0, 2},        {"PDFEncrypt", 0, 1},
    {"PDFCopying", 0, 1},   {"PDFPrinting", 0, 1},      {"PDFChanging", 0, 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Kept to the end of the process: the script store it uses is a static
  // that may go first.
  static TSetup& setup = *new TSetup;
  TMainForm& form = *setup.form;
  const std::string file = setup.home + "capture.txt.FCL";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }

  TPlenorBasic::SharedVariables().Clear();
  form.FControlLines.Clear();
  form.FRpcsStatus.Clear();
  TPlDiagDesigner& design = *form.DgrmDesignLayer;
  const bool toPrinter = (size % 2) == 0;
  design.GetFormProperties().SetValue("PrintMethod", toPrinter ? 0 : 2);
  SetPrinterPropertyDefaults(*form.FPrinterProps);
  form.FPrinterProps->SetValue("PaperSize", 1);

  const bool changed = form.ApplyControlFile(file);
  Check(!changed || toPrinter);
  Check(form.FControlFileName == file);
  for (const char* name :
       {"_LoadForm", "_LoadPrinterName", "_LoadPrinterCopies", "_CancelPrint", "_AttachTotal", "_AttachType"})
    Check(TPlenorBasic::SharedVariables().IndexOf(name) < 0);
  TVariableList& shared = TPlenorBasic::SharedVariables();
  const int content = shared.IndexOf("_ControlContent");
  Check(content >= 0 && shared.Item(content).value.AsText().size() == size);

  LoadAttachmentDefaults(*form.FAttachmentProps);
  TPlDgmPersistant& props = *form.FAttachmentProps;
  std::string before[std::size(kRanges)];
  for (std::size_t i = 0; i < std::size(kRanges); ++i) before[i] = props.GetValue(kRanges[i].key).AsString();
  form.ApplyAttachmentOverrides();
  for (std::size_t i = 0; i < std::size(kRanges); ++i) {
    const TRange& r = kRanges[i];
    if (props.GetValue(r.key).AsString() == before[i]) continue;
    const std::int64_t value = props.GetValue(r.key).AsInteger();
    Check(value >= r.minimum && value <= r.maximum);
  }
  const std::string ext = props.GetValue("FileExt").AsString();
  bool listed = false;
  for (const char* known : {"TIF", "JPG", "GIF", "PCX", "PDF"}) listed = listed || SameText(ext, known);
  Check(listed);
  return 0;
}
