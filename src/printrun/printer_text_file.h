#pragma once
// A printer opened as a text file: each line written is one printer line in
// "Courier New" 10 from the printable area's corner; a form feed, and a
// line that no longer fits, start a new page. The job is the device's: it
// begins on construction and ends with Close (EPrinter when the printer
// cannot begin or end it).

#include <string>
#include <string_view>

namespace plenor {

class PrinterDevice;

class TPrinterTextFile {
 public:
  TPrinterTextFile(PrinterDevice& device, std::string_view title);
  ~TPrinterTextFile();
  TPrinterTextFile(const TPrinterTextFile&) = delete;
  TPrinterTextFile& operator=(const TPrinterTextFile&) = delete;

  void WriteLine(std::u16string_view line);
  void FormFeed();
  void Close();

 private:
  void NewPage();

  PrinterDevice& device_;
  bool pageOpen_ = false;
  bool closed_ = false;
  int y_ = 0;
  int lineHeight_ = 1;
};

}  // namespace plenor
