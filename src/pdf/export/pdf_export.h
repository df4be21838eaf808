#pragma once
// TPxCustomPDFExport: the component through which a program makes PDF
// files. It owns the document device (TPxPDFDevice), holds the document
// settings, and gives the caller, for every page, a canvas to draw on with
// ordinary drawing calls: the drawing layer's metafile recorder over its
// fixed 600-dpi reference device, mapped so that drawing in page pixels at
// the page's resolution lands at the right physical size. Ending a page
// plays the recorded metafile into the device.
//
// Life cycle: BeginDoc -> (StartPage, Canvas, EndPage)* -> EndDoc. The
// device writes the file under a temporary name beside Filename and puts
// it in place at EndDoc; a document that fails leaves no file. Problems
// that do not stop a document reach OnError; those that stop it are
// exceptions. TPxPDFPrinter only publishes the properties.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pdf/pdf_device.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/string_list.h"

namespace plenor {

// Document information as the program sets it.
struct TPxPDFExportInfo {
  TPxPDFExportInfo();
  std::string Author, Producer, Title, Subject, Keywords;
  TStringList Strings;  // further name=value entries of the information dictionary
  TDateTime CreationDate, ModDate;
};

class TPxCustomPDFExport {
 public:
  using TNotifyEvent = std::function<void(TPxCustomPDFExport&)>;

  TPxCustomPDFExport();
  virtual ~TPxCustomPDFExport();
  TPxCustomPDFExport(const TPxCustomPDFExport&) = delete;
  TPxCustomPDFExport& operator=(const TPxCustomPDFExport&) = delete;

  // Copies every setting, the event handlers and the document information
  // of another component; its document, page and output stay its own.
  void Assign(const TPxCustomPDFExport& source);

  // --- Published properties. ---
  TPxPDFCidFontMode CidFontMode = wpCIDUnicode;
  TPxPDFAMode PDFAMode = wpPDFAOff;
  TPxPDFReadMode PDFReadMode = wpReadStandard;
  TPxPDFCanvasReference CanvasReference = wprefPrinter;
  std::string Filename;
  // Opens the finished file with the desktop's handler (never in the
  // service).
  bool AutoLaunch = false;
  TPxEncodeStreamMethod EncodeStreamMethod = wpEncodeNone;
  TPxCompressStreamMethod CompressStreamMethod = wpCompressFlate;
  TPxPDFExportInfo Info;
  bool CreateThumbnails = false, CreateOutlines = false;
  TPxDevModes Modes{wpClipRectSupport};
  TPxPDFOptions Options;
  std::vector<std::string> ExcludedFonts;
  TPxPDFPageModes PageMode = pwUseNone;
  TPxPDFZoomModes ZoomMode = pwZoomDefault;
  TPxPDFFontMode FontMode = wpEmbedSymbolTrueTypeFonts;
  TPxPDFEncryption Encryption;
  TPxPDFSecurity Security = wpp40bit;
  std::string UserPassword, OwnerPassword;
  std::string MergeStart;
  bool InMemoryMode = false;
  TPxJPEGQuality JPEGQuality = wpNoJPEG;
  bool ExtraMessagesOnEmbedFonts = false;
  TPxPDFInputfileMode InputfileMode = pwIgnoreInput;
  std::string InputFile;
  // Writes a copy of every page's metafile as "Page<n>.EMF" into
  // DebugMetafilePath (empty: the program folder's "Debug" folder).
  bool DebugMode = false;
  std::string DebugMetafilePath;
  TNotifyEvent BeforeBeginDoc, AfterBeginDoc, BeforeEndDoc, AfterEndDoc;
  std::function<void(TPxCustomPDFExport&, int, const std::string&)> OnError;
  std::function<void(TPxCustomPDFExport&, int)> OnUpdateGauge;

  // --- Slot operations. ---
  virtual void ResetPageState();
  virtual void Lock();
  virtual void Unlock();
  // Raises Exception "No filename or InMemoryMode was specified!" without
  // an output, "The screen canvas reference is not supported" for
  // wprefScreen, and what the device's StartDoc raises.
  virtual void BeginDoc();
  virtual void ClosePageMetafile();
  virtual void EndPage();
  // Raises Exception "StartPage is only allowed within StartDoc and
  // EndDoc!" outside a document.
  virtual void StartPage(int width, int height, int xres, int yres, int rotation);
  virtual void Abort();
  // Writes the document; with InMemoryMode the bytes go to OutputStream().
  virtual void EndDoc();

  // The canvas of the current page, made on first use within a page.
  // Raises Exception "Page has not been started!" outside a page.
  TCanvas& Canvas();
  // Writes a comment record with the data on the page canvas: the way a
  // caller hands the writer its metafile commands.
  void Comment(std::span<const std::uint8_t> data);
  // A link area on the current page over a rectangle in page pixels, to
  // the target: a web or mail address, "GoToR://", "Launch://", or a named
  // destination, given with "bookm://" or without a prefix. Nothing
  // outside a document.
  void AddLinkRect(const std::string& target, const Rect& rect);
  bool DocumentOpen() const { return documentOpen_; }
  bool Aborted() const { return aborted_; }
  int PagesStarted() const { return pagesStarted_; }
  // Pages of the input file the document started from.
  int InputPages() const { return inputPages_; }
  TMemoryStream& OutputStream() { return output_; }
  TPxPDFDevice& Device() { return device_; }

 private:
  void CopySettings();
  void DropPage();

  TPxPDFDevice device_;
  TMemoryStream output_;
  bool documentOpen_ = false;
  bool pageOpen_ = false;
  bool aborted_ = false;
  int pagesStarted_ = 0;
  int inputPages_ = 0;
  int pageWidth_ = 0, pageHeight_ = 0;
  int xres_ = 72, yres_ = 72;
  std::unique_ptr<EmfRecorder> metafile_;
  std::unique_ptr<TCanvas> canvas_;
};

class TPxPDFPrinter : public TPxCustomPDFExport {};

}  // namespace plenor
