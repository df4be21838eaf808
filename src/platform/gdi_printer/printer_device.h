#pragma once
// The printer back end: a device context whose jobs are PDF documents. A
// job for a CUPS queue is written into a file of a private temporary folder
// and handed to the scheduler with the printer's job options when it ends;
// the scheduler's answer decides whether the job printed (a refused job is
// an error with the scheduler's text, never a silent loss). The built-in
// "PDF File" printer writes each job as a PDF file into the program
// folder's "Output/" folder the same way.
//
// Every page is recorded as an enhanced metafile (the drawing layer's
// recorder, its reference device being this printer's paper at its
// resolution) and handed at EndPage to the job's PdfDocumentMaker, which
// turns it into a PDF page. The program installs its maker with
// SetPdfMakerFactory; without one no job can start. The maker writes the
// document under a temporary name beside its final one and renames it when
// the job ends, so a crash, an aborted job or a page that cannot be made
// never leaves a partial PDF under the final name.
//
// Coordinates are device pixels of the printable area, as on the
// platform's printer contexts: (0, 0) is the printable area's corner,
// PHYSICALOFFSETX/Y say where that lies on the paper. The device context's
// state lasts from page to page. Drawing outside a page draws nothing; a
// picture that cannot be printed is reported as a warning in the log (see
// SetPrintWarningHandler), never silently left out. The destructor
// abandons an unfinished job.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/gdi/dib.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/printers/printer.h"
#include "platform/printers/printer_caps.h"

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

// One page as the maker gets it: the paper in whole points (as page
// descriptions give paper sizes) and where the recorded metafile lies on it.
struct PdfPageFormat {
  int widthPt = 595, heightPt = 842;  // the paper as it lies (landscape: the wider side across)
  int dpi = 600;                      // device pixels per inch of the recording
  int offsetX = 0, offsetY = 0;       // the printable area's corner on the paper, device pixels
};

// Makes the PDF document of one job. Each operation throws Exception with
// the reason when it fails; a maker destroyed before End leaves no file.
class PdfDocumentMaker {
 public:
  virtual ~PdfDocumentMaker() = default;
  // Starts the document that End puts in place as `fileName`.
  virtual void Begin(const std::string& fileName, std::string_view title) = 0;
  // Adds a page: the metafile of its drawing, in device pixels of the
  // printable area.
  virtual void AddPage(std::span<const std::uint8_t> metafile, const PdfPageFormat& page) = 0;
  // Writes the document and puts it in place.
  virtual void End() = 0;
};
using PdfMakerFactory = std::function<std::unique_ptr<PdfDocumentMaker>()>;
// Installs the maker of every following job; null removes it.
void SetPdfMakerFactory(PdfMakerFactory factory);

class PrinterDevice : public EmfRecorder {
 public:
  // Throws EGdiError for a resolution or paper size out of range.
  explicit PrinterDevice(const PrinterSetup& setup = {});
  ~PrinterDevice() override;

  int GetDeviceCaps(int index) const override;
  const PrinterSetup& Setup() const { return setup_; }
  bool IsPdfFile() const;

  // StartDoc: false when a document is open or the printer cannot start.
  virtual bool BeginDoc(std::string_view title);
  // StartPage / EndPage; false outside a document. A page that the maker
  // cannot add fails the job: EndPage answers false, no file is left, no
  // further page starts and EndDoc answers false with the reason.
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
  // Why the last BeginDoc, EndPage or EndDoc failed.
  const std::string& LastError() const { return lastError_; }

 protected:
  void RenderImage(const DibPixels& image, const Rect& src, const Rect& dest, const XForm& toDevice,
                   std::uint32_t rop) override;

 private:
  std::string NewOutputFile(std::string_view title) const;
  bool OpenPdfOutput(std::string_view title);
  void FailJob(const std::string& reason);
  bool SubmitJob();
  Rect PaperFrame() const;

  PrinterSetup setup_;
  std::unique_ptr<PdfDocumentMaker> maker_;  // while a job runs
  PdfPageFormat format_;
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
