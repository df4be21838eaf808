#include "platform/gdi_printer/printer_device.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

#include "platform/codepage/codepage.h"
#include "platform/eventlog/eventlog.h"
#include "platform/files/files.h"
#include "platform/gdi/gdi_error.h"
#include "platform/paths/paths.h"
#include "platform/printers/cups_client.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

std::mutex warningMutex;
std::function<void(const std::string&)> warningHandler;

// A job title as a file name: no folders, no characters file systems or
// shells treat specially.
std::string SafeFileTitle(std::string_view title) {
  std::string name;
  for (char c : title) {
    const unsigned char u = static_cast<unsigned char>(c);
    name.push_back(u < 32 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c);
  }
  while (!name.empty() && (name.front() == '.' || name.front() == '_' || name.front() == ' ')) name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.size() > 100) name.resize(100);
  return name.empty() ? "Document" : name;
}

// The paper across and down as it lies, tenths of a millimetre: turned
// for landscape, so that the longer side lies across whichever side a
// custom paper names first.
int Across(const PrinterSetup& s) { return s.landscape ? std::max(s.paperWidth, s.paperLength) : s.paperWidth; }
int Down(const PrinterSetup& s) { return s.landscape ? std::min(s.paperWidth, s.paperLength) : s.paperLength; }

// The recording refers to the paper at the printer's resolution.
EmfReference PaperReference(const PrinterSetup& setup) {
  if (setup.dpi < 72 || setup.dpi > 2400 || setup.paperWidth < 100 || setup.paperLength < 100 ||
      setup.paperWidth > 50000 || setup.paperLength > 50000)
    throw EGdiError("Bad printer page setup");
  return {setup.dpi, int(std::lround(Across(setup) * setup.dpi / 254.0)),
          int(std::lround(Down(setup) * setup.dpi / 254.0))};
}

// Whole points, from the paper itself rather than from rounded pixels.
int Points(int tenthsOfMillimetre) { return int(std::nearbyint(tenthsOfMillimetre * 72 / 254.0)); }

void RemoveFile(const std::string& name) {
  std::error_code ec;
  std::filesystem::remove(FsPath(name), ec);
}

PdfMakerFactory& MakerFactory() {
  static PdfMakerFactory factory;
  return factory;
}

}  // namespace

void SetPrintWarningHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(warningMutex);
  warningHandler = std::move(handler);
}

void PrintWarning(const std::string& message) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard lock(warningMutex);
    handler = warningHandler;
  }
  if (handler) {
    handler(message);
    return;
  }
  if (SystemLogOpen()) WriteSystemLog(kEventWarning, message);
  qWarning("%s", AnsiToUtf8(message).c_str());
}

void SetPdfMakerFactory(PdfMakerFactory factory) { MakerFactory() = std::move(factory); }

PrinterDevice::PrinterDevice(const PrinterSetup& setup)
    : EmfRecorder(Rect{0, 0, Across(setup) * 10, Down(setup) * 10}, PaperReference(setup)), setup_(setup) {
  // A queue's printable area is what its driver reports for the default
  // paper; a queue the scheduler does not know cannot start a job.
  TPrinterCaps caps;
  queueKnown_ = !IsPdfFile() && CupsPrinterCaps(setup.printer, caps);
  // The paper in device pixels, and the printable area a real printer
  // reports through its margins.
  const int dpi = setup.dpi;
  physicalWidth_ = Reference().width;
  physicalHeight_ = Reference().height;
  Rect printable{0, 0, physicalWidth_, physicalHeight_};
  if (queueKnown_) {
    const double k = dpi / 2540.0;  // hundredths of a millimetre
    const int x = int(std::lround((setup.landscape ? caps.MarginTop : caps.MarginLeft) * k));
    const int y = int(std::lround((setup.landscape ? caps.MarginLeft : caps.MarginTop) * k));
    if (2 * x < physicalWidth_ && 2 * y < physicalHeight_) printable = {x, y, physicalWidth_ - x, physicalHeight_ - y};
  }
  offsetX_ = printable.left;
  offsetY_ = printable.top;
  width_ = printable.Width();
  height_ = printable.Height();
  format_ = {Points(Across(setup)), Points(Down(setup)), dpi, offsetX_, offsetY_};
}

PrinterDevice::~PrinterDevice() {
  if (printing_) Abort();
}

bool PrinterDevice::IsPdfFile() const { return setup_.printer == kPdfFilePrinter; }

int PrinterDevice::GetDeviceCaps(int index) const {
  switch (index) {
    case TECHNOLOGY: return DT_RASPRINTER;
    case HORZSIZE: return int(std::lround(width_ * 25.4 / setup_.dpi));
    case VERTSIZE: return int(std::lround(height_ * 25.4 / setup_.dpi));
    case HORZRES: return width_;
    case VERTRES: return height_;
    case BITSPIXEL: return 24;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return setup_.dpi;
    case PHYSICALWIDTH: return physicalWidth_;
    case PHYSICALHEIGHT: return physicalHeight_;
    case PHYSICALOFFSETX: return offsetX_;
    case PHYSICALOFFSETY: return offsetY_;
    default: return 0;
  }
}

Rect PrinterDevice::PaperFrame() const { return {0, 0, Across(setup_) * 10, Down(setup_) * 10}; }

std::string PrinterDevice::NewOutputFile(std::string_view title) const {
  const std::string folder = ProgramFolder() + "Output/";
  ForceDirectories(folder);
  const std::string base = folder + SafeFileTitle(title);
  std::string name = base + ".pdf";
  for (int n = 2; FileExists(name); ++n) name = base + " (" + std::to_string(n) + ").pdf";
  return name;
}

bool PrinterDevice::OpenPdfOutput(std::string_view title) {
  if (!MakerFactory()) {
    lastError_ = "No PDF maker is installed for the printer \"" + setup_.printer + "\"";
    return false;
  }
  if (IsPdfFile()) {
    outputFile_ = setup_.outputFile.empty() ? NewOutputFile(title) : setup_.outputFile;
  } else {
    // The document waits in a private folder until the scheduler has it.
    try {
      const std::string folder = setup_.workFolder.empty() ? ProcessTempFolder() : setup_.workFolder;
      outputFile_ = CreateUniqueTempFile(folder, "PlenorJob-", ".pdf");
    } catch (const Exception& e) {
      lastError_ = e.what();
      return false;
    }
    if (outputFile_.empty()) {
      lastError_ = "Cannot create a print file for the printer \"" + setup_.printer + "\"";
      return false;
    }
  }
  try {
    maker_ = MakerFactory()();
    maker_->Begin(outputFile_, title);
  } catch (const std::exception& e) {
    lastError_ = e.what();
    PrintWarning(e.what());
    maker_.reset();
    if (!IsPdfFile()) RemoveFile(outputFile_);
    return false;
  }
  return true;
}

// Drops the document (the maker leaves no file) and keeps the reason for
// EndDoc.
void PrinterDevice::FailJob(const std::string& reason) {
  lastError_ = reason;
  PrintWarning(reason);
  maker_.reset();
  if (!IsPdfFile()) RemoveFile(outputFile_);
}

bool PrinterDevice::BeginDoc(std::string_view title) {
  if (printing_) return false;
  lastError_.clear();
  jobId_ = 0;
  if (!IsPdfFile() && !queueKnown_) {
    lastError_ = "Printer \"" + setup_.printer + "\" is not installed";
    return false;
  }
  if (!OpenPdfOutput(title)) return false;
  title_ = std::string(title);
  printing_ = true;
  pages_ = 0;
  pageOpen_ = false;
  return true;
}

bool PrinterDevice::StartPage() {
  if (!printing_ || pageOpen_ || !maker_) return false;
  // What was drawn since the last page belongs to no page.
  NextRecording(PaperFrame());
  ++pages_;
  pageOpen_ = true;
  return true;
}

bool PrinterDevice::EndPage() {
  if (!pageOpen_) return false;
  pageOpen_ = false;
  const std::vector<std::uint8_t> page = NextRecording(PaperFrame());
  if (!maker_) return false;
  try {
    maker_->AddPage(page, format_);
  } catch (const std::exception& e) {
    FailJob("Page " + std::to_string(pages_) + " of \"" + title_ + "\" could not be printed: " + e.what());
    return false;
  }
  return true;
}

// Hands the finished document to the scheduler, which keeps its own copy:
// the file goes whatever the answer.
bool PrinterDevice::SubmitJob() {
  std::string error;
  jobId_ = CupsSubmitFile(setup_.printer, outputFile_, title_, setup_.jobOptions, pages_, false, &error);
  RemoveFile(outputFile_);
  if (jobId_ > 0) return true;
  lastError_ = error.empty() ? "Printer \"" + setup_.printer + "\" refused the job" : error;
  return false;
}

bool PrinterDevice::EndDoc() {
  if (!printing_) return false;
  if (pageOpen_) EndPage();
  printing_ = false;
  // A job whose page failed has no document left.
  if (!maker_) return false;
  std::unique_ptr<PdfDocumentMaker> maker = std::move(maker_);
  // A job without pages prints nothing and leaves no file.
  if (pages_ == 0) {
    maker.reset();
    if (!IsPdfFile()) RemoveFile(outputFile_);
    return true;
  }
  try {
    maker->End();
  } catch (const std::exception& e) {
    maker.reset();
    FailJob(e.what());
    return false;
  }
  maker.reset();
  return IsPdfFile() || SubmitJob();
}

void PrinterDevice::Abort() {
  if (!printing_) return;
  printing_ = pageOpen_ = false;
  NextRecording(PaperFrame());
  maker_.reset();
  if (!IsPdfFile()) RemoveFile(outputFile_);
}

void PrinterDevice::RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                                std::uint32_t rop) {
  if (!pageOpen_) PrintWarning("A picture drawn outside a printed page was not printed");
  EmfRecorder::RenderImage(image, src, dest, toDevice, rop);
}

// --- Pictures in bands ----------------------------------------------------------------

bool PrintDibInBands(DeviceContext& dc, const Rect& dest, const Dib& dib, const Rect& clip) {
  const int width = dib.Width(), height = dib.Height();
  if (width <= 0 || height <= 0 || dest.Width() == 0 || dest.Height() == 0) {
    PrintWarning("A picture without pixels was not printed");
    return false;
  }
  // About 4 MB of source pixels per band.
  const std::size_t stride = DibStride(width, std::max<int>(dib.info.header.biBitCount, 1));
  const int band =
      int(std::clamp<std::size_t>((std::size_t(4) << 20) / std::max<std::size_t>(stride, 1), 1, std::size_t(height)));
  const int level = dc.SaveDC();
  try {
    dc.IntersectClipRect(clip.left, clip.top, clip.right, clip.bottom);
    const bool bottomUp = dib.info.header.biHeight > 0;
    for (int top = 0; top < height; top += band) {
      const int rows = std::min(band, height - top);
      // Destination rows of this band, rounded so that bands meet exactly.
      const int y0 = dest.top + int(std::lround(double(dest.Height()) * top / height));
      const int y1 = dest.top + int(std::lround(double(dest.Height()) * (top + rows) / height));
      if (y1 == y0) continue;
      const int ySrc = bottomUp ? height - top - rows : top;
      if (dc.StretchDIBits(dest.left, y0, dest.Width(), y1 - y0, 0, ySrc, width, rows, dib.bits, dib.info) == 0)
        throw EGdiError("the device refused a band");
    }
  } catch (const Exception& e) {
    dc.RestoreDC(level);
    PrintWarning(std::string("A picture could not be printed: ") + e.what());
    return false;
  }
  dc.RestoreDC(level);
  return true;
}

}  // namespace plenor
