// The whole print run of a generated invoice-like text (form feeds, up to 66
// lines of 80 columns, fixed seed) on a one-page form with merged fields
// (one of them takes the whole page),
// printed to the "PDF File" printer through the project's PDF writer. The run's waits between pages are
// skipped, so the figures are the run's own work.
//
//   bench_print_run_bench prepare FOLDER [pages]   (default: 500 pages)
//     writes FOLDER/invoice.txt and FOLDER/form.pdf, the form printed on
//     one empty page, for the peer pipeline
//   bench_print_run_bench run FOLDER [pages]
//     prints FOLDER/invoice.txt on the form to FOLDER/run.pdf and reports
//     pages per second; the counted work is plenor::bench::PrintRun
//
// Runs in a private temporary program folder, removed afterwards.

#include <stdlib.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "canvas/diagram_block.h"
#include "formmodel/text_layer.h"
#include "foundation/plenor_global.h"
#include "foundation/run_mode.h"
#include "images/bitmap_graphic.h"
#include "pdf/export/pdf_print_maker.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/printers/printer.h"
#include "printrun/main_form.h"
#include "support/print_forms.h"
#include "support/private_home.h"

namespace plenor::bench {

namespace fs = std::filesystem;

// An invoice per page: a header, item lines of 80 columns and a total; the
// item count varies so pages hold from a few lines up to 66.
std::string InvoiceText(int pages) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<int> items(5, 56), quantity(1, 99), cents(100, 99999), article(10000, 99999);
  std::string text;
  char line[128];
  for (int p = 1; p <= pages; ++p) {
    if (p > 1) text += '\f';
    std::snprintf(line, sizeof line, "INVOICE %06d%66s\r\n", p, "");
    text += line;
    text += "ACME Office Supplies Ltd, 12 Harbour Road, Southport                           \r\n";
    text += "Customer 4711, Net 30 days                                                      \r\n\r\n";
    text += "Article  Description                                  Qty   Unit price    Amount\r\n";
    text += "--------------------------------------------------------------------------------\r\n";
    const int count = items(random);
    long total = 0;
    for (int i = 0; i < count; ++i) {
      const int q = quantity(random), unit = cents(random);
      total += long(q) * unit;
      std::snprintf(line, sizeof line, "%-8d %-43s %4d %12.2f %9.2f\r\n", article(random),
                    i % 3 == 0 ? "Paper, white, A4, 80 g/m2, 500 sheets" : "Toner cartridge, black, high yield", q,
                    unit / 100.0, q * unit / 100.0);
      text += line;
    }
    text += "--------------------------------------------------------------------------------\r\n";
    std::snprintf(line, sizeof line, "%68s %11.2f\r\n", "Total", total / 100.0);
    text += line;
  }
  return text;
}

// The invoice form: a logo, boxes, rules and a grey band; its name and the
// invoice number (line 1, columns 1 to 20) as the tests' forms have them,
// and a body field that takes the whole
// captured page (66 lines of 80 columns) in a fixed-pitch font, so the run
// prints all the text as the peer does.
void WriteInvoiceForm(const std::string& file) {
  test::RegisterFormClasses();
  TComponent owner;
  auto* design = owner.CreateComponent<TPlDiagDesigner>();
  auto* text = owner.CreateComponent<TPlDiagTextLayer>();
  design->ClearForm(true);
  text->Font().SetName("Courier New");
  SetFormPropertyDefaults(design->GetFormProperties());
  SetPrinterPropertyDefaults(design->GetPrinterProperties());
  // The form's own drawing, as invoice forms have it: a logo, boxes, rules
  // and a grey band behind the column heads.
  const auto addBlock = [&](TRect r) {
    auto* block = design->CreateDControl<TDiagramBlock>();
    design->AddDControl(block);
    block->SetBoundsRect(r);
    return block;
  };
  auto logo = std::make_unique<TBitmapGraphic>();
  logo->NewImage(64, 32, difTrueColor);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) logo->SetPixel(x, y, (x / 8 + y / 8) % 2 ? 0x0000C0 : 0x00C0FF);
  auto* logoBlock = addBlock({20, 30, 84, 62});
  logoBlock->Picture().SetGraphic(std::move(logo));
  logoBlock->SetPictureMode(pmStretch);
  auto* band = addBlock({72, 94, 760, 110});
  band->Brush().SetColor(0xD8D8D8);
  band->Pen().SetStyle(psClear);
  for (TRect box : {TRect{556, 36, 764, 74}, TRect{68, 78, 764, 1104}}) addBlock(box)->Brush().SetStyle(bsClear);
  for (TRect rule : {TRect{72, 112, 760, 114}, TRect{72, 1070, 760, 1072}}) {
    auto* line = addBlock(rule);
    line->Brush().SetColor(clBlack);
  }
  test::AddShownText(*design, {96, 40, 540, 70}, u"ACME INVOICE FORM")->Brush().SetStyle(bsClear);
  auto* number = test::AddShownText(*design, {560, 40, 760, 70}, u"");
  number->SetName("Number");
  number->Brush().SetStyle(bsClear);
  test::AddCropBoxFor(*text, *number, test::CellRect(*text, 1, 1, 20));
  auto* body = test::AddShownText(*design, {72, 80, 760, 1100}, u"");
  body->SetName("Body");
  body->Brush().SetStyle(bsClear);
  body->SetWordWrap(false);
  body->Font().SetName("Courier New");
  body->Font().SetSize(9);
  test::AddCropBoxFor(*text, *body, test::CellRect(*text, 1, 1, 80, 66));
  SaveFomFile(design, text, AnsiToWide(file), false);
}

// Loads the form and prints the loaded text as the spooler does; the
// output lands in the program folder's Output folder.
void PrintRun(TMainForm& form, const std::string& formFile, const std::string& queueFile) {
  if (!form.LoadForm(formFile, lfoSelectPrinter | lfoForPrinting)) {
    std::fprintf(stderr, "cannot load %s\n", formFile.c_str());
    std::exit(1);
  }
  form.SetCurrentFormName(formFile);
  form.FQueueFileName = queueFile;
  form.PrintIt(false, true, "");
}

}  // namespace plenor::bench

int main(int argc, char** argv) {
  using namespace plenor;
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s prepare|run FOLDER [pages]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const fs::path folder = fs::absolute(argv[2]);
  const int pages = argc > 3 ? std::atoi(argv[3]) : 500;

  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);  // no display needed
  InstallPdfPrintMaker();                       // the program's own PDF writer, as PlenorQEN prints
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  const fs::path home = bench::MakePrivateHome({"Spooler", "Forms", "Backups", "Queue", "scripts"});
  if (home.empty()) return 1;

  ResetGlobalSettings();
  SetRunMode(rmDesigner);
  EssentialPaths().FormPath = home.string() + "/Forms/";
  EssentialPaths().ScriptPath = home.string() + "/scripts/";
  EssentialPaths().QueuePath = home.string() + "/Queue/";
  Printer().Reset();
  const std::string formFile = home.string() + "/Forms/INVOICE.FOM";
  bench::WriteInvoiceForm(formFile);

  const fs::path text = home / "Queue" / "capture.txt";
  const std::string queueFile = home.string() + "/Queue/A!capture.txt.~BENCH1";
  const fs::path output = home / "Output" / "A!capture.txt.~BENCH1-1.pdf";
  int result = 0;
  {
    TMainForm form;
    form.FPageWait = [](int) {};
    if (mode == "prepare") {
      fs::create_directories(folder);
      std::ofstream(folder / "invoice.txt", std::ios::binary) << bench::InvoiceText(pages);
      std::ofstream(text, std::ios::binary) << "\r\n";
    } else {
      fs::copy_file(folder / "invoice.txt", text, fs::copy_options::overwrite_existing);
    }
    form.DgrmTextLayer->LoadTextFile(AnsiToWide(text.string()));
    const auto start = std::chrono::steady_clock::now();
    bench::PrintRun(form, formFile, queueFile);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (form.PrintResult().Outcome != TPrintOutcome::Done || !fs::exists(output)) {
      std::fprintf(stderr, "the print run failed: %s\n", form.PrintResult().Message.c_str());
      result = 1;
    } else {
      fs::copy_file(output, folder / (mode == "prepare" ? "form.pdf" : "run.pdf"),
                    fs::copy_options::overwrite_existing);
      if (mode == "run")
        std::printf("pages: %d, seconds: %.3f, pages per second: %.1f\n", pages, seconds, pages / seconds);
    }
  }
  fs::remove_all(home);
  return result;
}
