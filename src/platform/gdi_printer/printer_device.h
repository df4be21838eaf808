#pragma once
// The printer back end: a device context whose jobs are PDF documents. A
// job for a CUPS queue is drawn into a file of a private temporary folder
// and handed to the scheduler with the printer's job options when it ends;
// the scheduler's answer decides whether the job printed (a refused job is
// an error with the scheduler's text, never a silent loss). The built-in
// "PDF File" printer writes each job as a PDF file into the program
// folder's "Output/" folder through the same drawing code. Every PDF goes
// through a TAtomicFileStream: it is written under a temporary name beside
// its final one and renamed when the job ends, so a crash or an aborted job
// never leaves a partial PDF under the final name.
//
// The PDF itself comes from a PdfDocumentMaker (Qt's PDF writer unless
// another is installed with SetPdfMakerFactory).
//
// Coordinates are device pixels of the printable area, as on the
// platform's printer contexts: (0, 0) is the printable area's corner,
// PHYSICALOFFSETX/Y say where that lies on the paper. Drawing is kept as
// vectors and real text; mix modes that a page description cannot express
// draw as a plain copy. The device owns its QPrinter and painter; the
// destructor abandons an unfinished job. Drawing outside a page draws
// nothing; a picture that cannot be printed is reported as a warning in
// the log (see SetPrintWarningHandler), never silently left out.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"
#include "platform/gdi/dib.h"
#include "platform/printers/printer.h"
#include "platform/printers/printer_caps.h"

class QIODevice;
class QPainter;
class QPagedPaintDevice;
class QPageLayout;

namespace plenor {

struct PrinterSetup {
  std::string printer = kPdfFilePrinter;  // 8-bit printer name
  int dpi = 600;
  int paperWidth = 2100;  // tenths of a millimetre, portrait
  int paperLength = 2970;
  bool landscape = false;
  int copies = 1;
  // "PDF File" only: the file to write; empty: a new file named after the
  // job title in ProgramFolder() + "Output/".
  std::string outputFile;
  // A CUPS queue only: the options the job goes with, and the folder that
  // holds the job's document until the scheduler has it (empty: the
  // process's private temporary folder).
  TJobOptions jobOptions;
  std::string workFolder;
};

// Makes the PDF document of one job: gives the painter a paged device that
// writes to `out`. The device lives as long as the maker.
class PdfDocumentMaker {
 public:
  virtual ~PdfDocumentMaker() = default;
  virtual QPagedPaintDevice& Begin(QIODevice& out, const QPageLayout& layout, int dpi, std::string_view title) = 0;
};
using PdfMakerFactory = std::function<std::unique_ptr<PdfDocumentMaker>()>;
// Installs the maker of every following job; null restores Qt's writer.
void SetPdfMakerFactory(PdfMakerFactory factory);

class PrinterDevice : public DeviceContext {
 public:
  // Throws EGdiError for a resolution or paper size out of range.
  explicit PrinterDevice(const PrinterSetup& setup = {});
  ~PrinterDevice() override;

  int GetDeviceCaps(int index) const override;
  const PrinterSetup& Setup() const { return setup_; }
  bool IsPdfFile() const;

  // StartDoc: false when a document is open or the printer cannot start.
  virtual bool BeginDoc(std::string_view title);
  // StartPage / EndPage; false outside a document or when the page cannot
  // be started.
  virtual bool StartPage();
  virtual bool EndPage();
  // Finishes the job (the file is complete and in place, or the scheduler
  // accepted the job); false when that fails, with the reason in
  // LastError() (nothing is left: no file, no job).
  virtual bool EndDoc();
  // Drops the job: nothing reaches the scheduler, a "PDF File" job leaves
  // no file.
  virtual void Abort();
  bool Printing() const { return printing_; }
  int PageNumber() const { return pages_; }
  // The "PDF File" output of the current or last job.
  const std::string& OutputFile() const { return outputFile_; }
  // The scheduler's id of the last job handed to it (0: none).
  int JobId() const { return jobId_; }
  // Why the last BeginDoc or EndDoc failed.
  const std::string& LastError() const { return lastError_; }

 protected:
  void RenderFill(const PathData& path, const XForm& toDevice, int fillMode, const LogBrush& brush,
                  bool useMix) override;
  void RenderStroke(const PathData& path, const XForm& toDevice, const LogPen& pen) override;
  void RenderGlyphs(const GlyphRun& run, const XForm& toDevice) override;
  void RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                   std::uint32_t rop) override;
  void RenderPixel(int x, int y, COLORREF color) override;

 private:
  bool Prepare(COLORREF& color, bool useMix);
  std::string NewOutputFile(std::string_view title) const;
  bool OpenPdfOutput(std::string_view title);
  void ClosePdfOutput();
  bool SubmitJob();
  QPagedPaintDevice* Target() const;

  PrinterSetup setup_;
  std::unique_ptr<QPageLayout> layout_;
  struct PdfOutput;  // the maker and its file while a job runs
  std::unique_ptr<PdfOutput> pdf_;
  std::unique_ptr<QPainter> painter_;
  struct Fonts;
  std::unique_ptr<Fonts> fonts_;
  int width_ = 0, height_ = 0;  // printable area, pixels
  int physicalWidth_ = 0, physicalHeight_ = 0;
  int offsetX_ = 0, offsetY_ = 0;
  bool queueKnown_ = false;
  bool printing_ = false;
  bool pageOpen_ = false;
  int pages_ = 0;
  std::string outputFile_;
  std::string title_;
  int jobId_ = 0;
  std::string lastError_;
};

// Where warnings of printing go; the default writes them to the system log
// (when open) and to Qt's message log.
void SetPrintWarningHandler(std::function<void(const std::string&)> handler);
void PrintWarning(const std::string& message);

// Prints a device-independent bitmap stretched into `dest` (logical units
// of `dc`) in horizontal bands, clipped to `clip`. False, with a warning in
// the log, when the bitmap cannot be printed.
bool PrintDibInBands(DeviceContext& dc, const Rect& dest, const Dib& dib, const Rect& clip);

}  // namespace plenor
