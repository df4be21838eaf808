/*
 * Prints lines of text as one device job, keeping the vertical position of the next line itself.
 * Construction begins the job, the first line written opens a page, and closing ends the open page
 * and then the job. The page flag and the position link these steps: a line that finds no open
 * page or no room starts a new one. The device is only referenced, so it must outlive the object.
 */
#include "printrun/printer_text_file.h"

#include <algorithm>

#include "platform/gdi_printer/printer_device.h"
#include "platform/printers/printer.h"

namespace plenor {
namespace {

constexpr int kPointSize = 10;

}  // namespace

TPrinterTextFile::TPrinterTextFile(PrinterDevice& device, std::string_view title) : device_(device) {
  if (!device_.BeginDoc(title)) {
    throw EPrinter(device_.LastError().empty() ? "Printer \"" + device_.Setup().printer + "\" cannot start a job"
                                               : device_.LastError());
  }
}

// An unfinished job (an error passed) is dropped.
TPrinterTextFile::~TPrinterTextFile() {
  if (!closed_) device_.Abort();
}

void TPrinterTextFile::NewPage() {
  if (pageOpen_) device_.EndPage();
  if (!device_.StartPage()) {
    // After a page that could not be printed the job has failed: say why.
    throw EPrinter(device_.LastError().empty() ? "Printer \"" + device_.Setup().printer + "\" cannot start a page"
                                               : device_.LastError());
  }
  pageOpen_ = true;
  LogFont font;
  // Adding 36, half of 72, rounds to the nearest pixel: at 300 dpi (3000 + 36) / 72 gives 42 for
  // 41.67. The minus sign asks GDI for the character height rather than the cell height.
  font.lfHeight = -(kPointSize * device_.GetDeviceCaps(LOGPIXELSY) + 36) / 72;
  font.lfFaceName = u"Courier New";
  device_.SelectFont(font);
  const TextMetric metric = device_.GetTextMetrics();
  lineHeight_ = std::max(1, metric.tmHeight + metric.tmExternalLeading);
  y_ = 0;
}

void TPrinterTextFile::WriteLine(std::u16string_view line) {
  // With a line height of 100 and 250 printable rows, lines go to 0 and 100; the third would reach
  // 300 and opens a new page.
  if (!pageOpen_ || y_ + lineHeight_ > device_.GetDeviceCaps(VERTRES)) NewPage();
  // Control characters are not printed; a form feed inside the line breaks the page.
  std::u16string visible;
  for (char16_t c : line) {
    if (c == u'\f') {
      if (!visible.empty()) device_.TextOutW(0, y_, visible);
      visible.clear();
      FormFeed();
      NewPage();
      continue;
    }
    if (c >= u' ') visible += c;
  }
  if (!visible.empty()) device_.TextOutW(0, y_, visible);
  y_ += lineHeight_;
}

// Only ends the page. The next line opens a new one, so a form feed after the last line leaves no
// blank sheet.
void TPrinterTextFile::FormFeed() {
  if (pageOpen_) device_.EndPage();
  pageOpen_ = false;
}

void TPrinterTextFile::Close() {
  if (closed_) return;
  // Set before EndDoc, so that the destructor does not abort a job whose end was already tried.
  closed_ = true;
  if (pageOpen_) device_.EndPage();
  pageOpen_ = false;
  if (!device_.EndDoc()) {
    throw EPrinter(device_.LastError().empty() ? "Printer \"" + device_.Setup().printer + "\" could not finish the job"
                                               : device_.LastError());
  }
}

}  // namespace plenor
