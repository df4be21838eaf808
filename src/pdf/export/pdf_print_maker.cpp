#include "pdf/export/pdf_print_maker.h"

#include <memory>

namespace plenor {

TPdfPrintMaker::TPdfPrintMaker() {
  // The writer's numbered messages do not stop a document; they go to the
  // print log like any other printing warning.
  export_.OnError = [](TPxCustomPDFExport&, int number, const std::string& text) {
    if (number != 0) PrintWarning("PDF writer: " + text);
  };
}

void TPdfPrintMaker::Begin(const std::string& fileName, std::string_view title) {
  export_.Filename = fileName;
  export_.Info.Producer = "Plenor";
  export_.Info.Title = std::string(title);
  export_.BeginDoc();
}

void TPdfPrintMaker::AddPage(std::span<const std::uint8_t> metafile, const PdfPageFormat& page) {
  // The page in whole points (72 units per inch); the metafile's pixels
  // are mapped at their own resolution onto the paper, from the printable
  // area's corner.
  // A page that fails is not ended: the job is dropped with its file.
  export_.StartPage(page.widthPt, page.heightPt, 72, 72, 0);
  export_.Device().PlayMetafile(metafile, page.offsetX, page.offsetY, 0, 0, false, page.dpi, page.dpi);
  export_.EndPage();
}

void TPdfPrintMaker::End() { export_.EndDoc(); }

void InstallPdfPrintMaker() {
  SetPdfMakerFactory([] { return std::make_unique<TPdfPrintMaker>(); });
}

}  // namespace plenor
