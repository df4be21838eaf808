#pragma once
// TPdfPrintMaker: the project's PDF writer as the printer back end's
// document maker. Each job is one document of an export component with the
// settings of the main window's component (Unicode CID fonts embedded as
// subsets, Flate-compressed streams, no thumbnails or outlines, clip
// rectangles supported); the program is named as the document's creator.
// Every page's recorded metafile is played into the document device on a
// page of the paper's size. The device writes the file under a temporary
// name beside its final one and renames it at End; a maker dropped before
// End, or one whose page failed, leaves no file.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdf/export/pdf_export.h"
#include "platform/gdi_printer/printer_device.h"

namespace plenor {

class TPdfPrintMaker : public PdfDocumentMaker {
 public:
  TPdfPrintMaker();

  // Raises what the export component raises when the file cannot be made.
  void Begin(const std::string& fileName, std::string_view title) override;
  // Raises Exception with the writer's reason when the page cannot be made.
  void AddPage(std::span<const std::uint8_t> metafile, const PdfPageFormat& page) override;
  void End() override;

  TPxPDFPrinter& Export() { return export_; }

 private:
  TPxPDFPrinter export_;
};

// Makes TPdfPrintMaker the maker of every following print job.
void InstallPdfPrintMaker();

}  // namespace plenor
