#include "pdf/export/pdf_export.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "foundation/run_mode.h"
#include "images/dib_graphic.h"
#include "platform/codepage/ascii_case.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/raster_device.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/rtl/scope_exit.h"

namespace plenor {

namespace {

// Guards the creation and the closing of page canvases across all
// components of the process.
std::mutex& ExportLock() {
  static std::mutex lock;
  return lock;
}

std::string DayText(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  char text[24];
  std::snprintf(text, sizeof text, "D:%d%.2d%.2d", y, m, d);
  return text;
}

// Plays a metafile over an image on the raster back end: the image's
// pixels are the background, the metafile's frame is stretched onto dest.
void RenderMetafile(std::span<const std::uint8_t> emf, TDibGraphic& image, const Rect& dest) {
  const int w = image.Width(), h = image.Height();
  RasterDevice dc(w, h);
  auto colour = [](TRgbValue rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (const TRgbValue rgb = image.GetPixel(x, y); rgb != 0xFFFFFF) dc.SetPixel(x, y, colour(rgb));
  PlayEnhMetaFile(dc, emf, dest);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = dc.Pixel(x, y);
      image.SetPixel(x, y, TRgbValue(GetRValue(c)) << 16 | TRgbValue(GetGValue(c)) << 8 | GetBValue(c));
    }
}

}  // namespace

TPxPDFExportInfo::TPxPDFExportInfo() : Producer("Quorvel"), CreationDate(Date()), ModDate(Date()) {}

TPxCustomPDFExport::TPxCustomPDFExport() {
  device_.OnMessage = [this](int number, const std::string& text) {
    if (OnError) OnError(*this, number, text);
  };
  device_.MetafileRenderer = RenderMetafile;
}

TPxCustomPDFExport::~TPxCustomPDFExport() = default;

void TPxCustomPDFExport::Assign(const TPxCustomPDFExport& source) {
  if (&source == this) return;
  CidFontMode = source.CidFontMode;
  PDFAMode = source.PDFAMode;
  PDFReadMode = source.PDFReadMode;
  CanvasReference = source.CanvasReference;
  Filename = source.Filename;
  AutoLaunch = source.AutoLaunch;
  EncodeStreamMethod = source.EncodeStreamMethod;
  CompressStreamMethod = source.CompressStreamMethod;
  Info = source.Info;
  CreateThumbnails = source.CreateThumbnails;
  CreateOutlines = source.CreateOutlines;
  Modes = source.Modes;
  Options = source.Options;
  ExcludedFonts = source.ExcludedFonts;
  PageMode = source.PageMode;
  ZoomMode = source.ZoomMode;
  FontMode = source.FontMode;
  Encryption = source.Encryption;
  Security = source.Security;
  UserPassword = source.UserPassword;
  OwnerPassword = source.OwnerPassword;
  MergeStart = source.MergeStart;
  InMemoryMode = source.InMemoryMode;
  JPEGQuality = source.JPEGQuality;
  ExtraMessagesOnEmbedFonts = source.ExtraMessagesOnEmbedFonts;
  InputfileMode = source.InputfileMode;
  InputFile = source.InputFile;
  DebugMode = source.DebugMode;
  DebugMetafilePath = source.DebugMetafilePath;
  BeforeBeginDoc = source.BeforeBeginDoc;
  AfterBeginDoc = source.AfterBeginDoc;
  BeforeEndDoc = source.BeforeEndDoc;
  AfterEndDoc = source.AfterEndDoc;
  OnError = source.OnError;
  OnUpdateGauge = source.OnUpdateGauge;
}

void TPxCustomPDFExport::ResetPageState() {
  pageOpen_ = false;
  DropPage();
}

void TPxCustomPDFExport::Lock() { ExportLock().lock(); }

void TPxCustomPDFExport::Unlock() { ExportLock().unlock(); }

void TPxCustomPDFExport::Abort() { aborted_ = true; }

void TPxCustomPDFExport::DropPage() {
  canvas_.reset();
  metafile_.reset();
}

void TPxCustomPDFExport::CopySettings() {
  TPxPDFDevice& d = device_;
  d.EncodeStreamMethod = EncodeStreamMethod;
  d.CompressStreamMethod = CompressStreamMethod;
  d.PageMode = PageMode;
  d.ZoomMode = ZoomMode;
  d.FontMode = FontMode;
  d.Encryption = Encryption;
  d.Security = Security;
  d.CidFontMode = CidFontMode;
  d.PDFAMode = PDFAMode;
  d.CreateThumbnails = CreateThumbnails;
  d.Modes = Modes;
  d.Options = Options;
  d.InputfileMode = InputfileMode;
  d.ExtraMessages = ExtraMessagesOnEmbedFonts;
  d.JPEGQuality = JPEGQuality;
  d.MergeStart = MergeStart;
  d.Info = {};
  d.Info.Author = Info.Author;
  d.Info.CreationDate = DayText(Info.CreationDate);
  d.Info.ModDate = DayText(Info.ModDate);
  d.Info.Producer = Info.Producer;
  d.Info.Title = Info.Title;
  d.Info.Subject = Info.Subject;
  d.Info.Keywords = Info.Keywords;
  d.Info.Strings.Assign(Info.Strings);
  d.ExcludedFonts = ExcludedFonts;
  d.UserPassword = UserPassword;
  d.OwnerPassword = OwnerPassword;
  d.InputFile = InputFile;
  // A read mode other than standard reads the input file and writes no
  // output: the document is made in memory and dropped.
  d.Filename = PDFReadMode == wpReadStandard ? Filename : std::string();
}

void TPxCustomPDFExport::BeginDoc() {
  xres_ = yres_ = 72;
  if (Filename.empty() && !InMemoryMode && PDFReadMode == wpReadStandard)
    throw Exception("No filename or InMemoryMode was specified!");
  // The page canvas always refers to the fixed reference device.
  if (CanvasReference != wprefPrinter) throw Exception("The screen canvas reference is not supported");
  if (documentOpen_) return;
  pagesStarted_ = 0;
  if (OnUpdateGauge) OnUpdateGauge(*this, 0);
  if (BeforeBeginDoc) BeforeBeginDoc(*this);
  CopySettings();
  inputPages_ = 0;
  if (!device_.StartDoc(576, 800, 0, 72)) throw Exception("Error in BeginDoc!");
  inputPages_ = device_.InputPages();
  aborted_ = false;
  ResetPageState();
  documentOpen_ = true;
  if (AfterBeginDoc) AfterBeginDoc(*this);
}

void TPxCustomPDFExport::StartPage(int width, int height, int xres, int yres, int rotation) {
  pageWidth_ = width;
  pageHeight_ = height;
  if (!documentOpen_) throw Exception("StartPage is only allowed within StartDoc and EndDoc!");
  xres_ = xres > 0 ? xres : 72;
  yres_ = yres > 0 ? yres : 72;
  device_.XResolution = xres_;
  device_.YResolution = yres_;
  device_.Reset();
  device_.CreateThumbnails = CreateThumbnails;
  ++pagesStarted_;
  device_.StartPage(width, height, xres_, yres_, rotation);
  // The input page of the same number (the last one for later pages) lies
  // under the page.
  if (device_.InputfileMode == wpUseInputAsWatermark && inputPages_ > 0)
    device_.DrawXObject("inpage" + std::to_string(std::min(pagesStarted_, inputPages_)));
  DropPage();
  pageOpen_ = true;
}

TCanvas& TPxCustomPDFExport::Canvas() {
  if (canvas_) return *canvas_;
  if (!pageOpen_) throw Exception("Page has not been started!");
  Lock();
  TScopeExit unlock{[this] { Unlock(); }};
  const int width = int(std::nearbyint(double(pageWidth_) / xres_ * 2540));
  const int height = int(std::nearbyint(double(pageHeight_) / yres_ * 2540));
  metafile_ = std::make_unique<EmfRecorder>(Rect{0, 0, width, height});
  canvas_ = std::make_unique<TCanvas>(*metafile_);
  canvas_->Font().SetPixelsPerInch(yres_);
  canvas_->Brush().SetStyle(bsClear);
  EmfRecorder& dc = *metafile_;
  dc.SetMapMode(MM_ANISOTROPIC);
  dc.SetWindowExt(xres_, yres_);
  dc.SetViewportExt(dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY));
  dc.SetWindowOrg(0, 0);
  dc.SetViewportOrg(0, 0);
  return *canvas_;
}

void TPxCustomPDFExport::Comment(std::span<const std::uint8_t> data) {
  Canvas();
  metafile_->GdiComment(data);
}

void TPxCustomPDFExport::AddLinkRect(const std::string& target, const Rect& rect) {
  if (!documentOpen_) return;
  const double x = rect.left * 72.0 / xres_, y = rect.top * 72.0 / yres_;
  const double width = rect.Width() * 72.0 / xres_, height = rect.Height() * 72.0 / yres_;
  // "bookm://" names a destination, as in text records.
  constexpr std::string_view kBookmark = "bookm://";
  const bool named = target.size() >= kBookmark.size() && AsciiSameText(target.substr(0, kBookmark.size()), kBookmark);
  device_.AddLink(x, y, width, height, named ? target.substr(kBookmark.size()) : target, {}, named);
}

void TPxCustomPDFExport::ClosePageMetafile() {
  double resolution = 0;
  if (canvas_) {
    resolution = metafile_->GetDeviceCaps(LOGPIXELSY);
    Lock();
    TScopeExit unlock{[this] { Unlock(); }};
    canvas_.reset();
  }
  if (!metafile_) return;
  TScopeExit drop{[this] { metafile_.reset(); }};
  const std::vector<std::uint8_t>& emf = metafile_->Finish();
  device_.DrawMetafile(emf, resolution);
  if (DebugMode) {
    const std::string folder = IncludeTrailingPathDelimiter(
        DebugMetafilePath.empty() ? IncludeTrailingPathDelimiter(ProgramFolder()) + "Debug" : DebugMetafilePath);
    const std::string file = folder + "Page" + std::to_string(pagesStarted_) + ".EMF";
    try {
      if (!ForceDirectories(folder)) throw EFCreateError("Cannot create folder " + folder);
      WriteFileAtomic(file, std::string_view(reinterpret_cast<const char*>(emf.data()), emf.size()));
      if (OnError) OnError(*this, 0, "Wrote debug file:" + file);
    } catch (const Exception&) {
      if (OnError) OnError(*this, 0, "Problem while writing debug file:" + file);
    }
  }
}

void TPxCustomPDFExport::EndPage() {
  TScopeExit end{[this] {
    pageOpen_ = false;
    device_.EndPage();
  }};
  ClosePageMetafile();
}

void TPxCustomPDFExport::EndDoc() {
  if (!documentOpen_) return;
  auto close = [this] {
    device_.CloseOutput();
    documentOpen_ = false;
    pageOpen_ = false;
    DropPage();
    xres_ = yres_ = 72;
  };
  try {
    if (BeforeEndDoc) BeforeEndDoc(*this);
    device_.EndDoc();
    if (Filename.empty() && PDFReadMode == wpReadStandard) {
      const std::string bytes = device_.OutputBytes();
      output_.Clear();
      output_.Write(bytes.data(), std::int64_t(bytes.size()));
      output_.SetPosition(0);
    }
  } catch (...) {
    close();
    if (AfterEndDoc) AfterEndDoc(*this);
    throw;
  }
  close();
  if (AfterEndDoc) AfterEndDoc(*this);
  if (AutoLaunch && !Filename.empty() && PDFReadMode == wpReadStandard && RunMode() != rmService)
    RunAndWaitArgv({"xdg-open", Filename}, 0);
}

}  // namespace plenor
