/*
 * Stores the pages of a preview run in a TIFF file and works out what the viewer shows of them.
 * BeginPreview opens the file and a blank page, AddPage appends the painted page, and EndPreview
 * closes the stream before the file is opened again for reading. From then on each page change
 * loads one page from the file into shown_, while zoom changes only touch the mode, the percent
 * and the status texts. A single instance, held in a function-local static, serves the whole
 * process.
 */
#include "printrun/print_preview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>

#include "platform/files/files.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {
namespace {

constexpr const char* kPreviewFileName = "PLN1.TIF";
constexpr TRgbValue kWhite = 0xFFFFFF;

std::unique_ptr<TFormPrintPreview>& PreviewInstance() {
  static std::unique_ptr<TFormPrintPreview> preview;
  return preview;
}

int RoundPercent(double percent) { return int(std::nearbyint(percent)); }

}  // namespace

TFormPrintPreview::TFormPrintPreview() : PageImage(std::make_unique<TTiffGraphic>()) {}

TFormPrintPreview::~TFormPrintPreview() {
  // Closed first, since Windows does not delete a file that this process still holds open.
  PreviewStream.reset();
  if (!PreviewFile.empty()) {
    std::error_code ec;
    std::filesystem::remove(FsPath(PreviewFile), ec);
  }
}

void TFormPrintPreview::BeginPreview(int width, int height) {
  // Lets go of the file before fmCreate opens the same name again.
  PreviewStream.reset();
  PreviewFile = ProcessTempFolder() + kPreviewFileName;
  PreviewStream = std::make_unique<TFileStream>(PreviewFile, fmCreate);
  PageImage = std::make_unique<TTiffGraphic>();
  PageImage->NewImage(width, height, difTrueColor);
  PageImage->Fill(kWhite);
}

void TFormPrintPreview::AddPage() {
  if (PreviewStream) PageImage->AppendToStream(*PreviewStream);
  PageImage->Fill(kWhite);
}

void TFormPrintPreview::EndPreview() {
  PreviewStream.reset();
  CurrentPage = 1;
  try {
    TFileStream file(PreviewFile, fmOpenRead | fmShareDenyNone);
    TTiffGraphic counter;
    PageCount = counter.GetImageCount(file);
    ShowPage(CurrentPage);
  } catch (const std::exception&) {
    // A file without pages shows none.
  }
  UpdateStatus();
}

void TFormPrintPreview::ShowPage(int page) {
  try {
    TFileStream file(PreviewFile, fmOpenRead | fmShareDenyNone);
    shown_.LoadImageFromStream(file, page);
  } catch (const std::exception&) {
    shown_.FreeImage();
  }
}

void TFormPrintPreview::PageButtonClick(TPreviewPageButton button) {
  int page = CurrentPage;
  switch (button) {
    case pbFirst: page = 1; break;
    case pbPrevious: --page; break;
    case pbNext: ++page; break;
    case pbLast: page = PageCount; break;
  }
  // Next on page 3 of 3 asks for 4 and stays at 3. The inner max keeps the upper bound from
  // falling below 1, which std::clamp does not allow.
  CurrentPage = std::clamp(page, 1, std::max(1, PageCount));
  ShowPage(CurrentPage);
  UpdateStatus();
}

void TFormPrintPreview::ZoomButtonClick(TPreviewZoomButton button) {
  // Steps from the percent on screen, so it must be read before the mode changes: a page fitted at
  // 63.4 goes to 88 on Zoom In.
  int percent = RoundPercent(ZoomPercent());
  switch (button) {
    case zbZoomIn: percent += kPreviewZoomStep; break;
    case zbZoomOut: percent -= kPreviewZoomStep; break;
    case zbActualSize: percent = 100; break;
  }
  zoomMode_ = zmPercent;
  percent_ = std::clamp(percent, kPreviewMinZoom, kPreviewMaxZoom);
  UpdateStatus();
}

void TFormPrintPreview::FitPageClick() {
  zoomMode_ = zmFullPage;
  UpdateStatus();
}

void TFormPrintPreview::SetViewportSize(int width, int height) {
  viewWidth_ = width;
  viewHeight_ = height;
}

// The smaller ratio lets the whole page fit: a 1600 x 2400 page in an 800 x 600 view gives 25. The
// result of a fit is not held to the button limits. Without a view or a page it is 100, which also
// avoids dividing by zero.
double TFormPrintPreview::ZoomPercent() const {
  if (zoomMode_ == zmPercent) return percent_;
  if (viewWidth_ <= 0 || viewHeight_ <= 0 || shown_.IsEmpty()) return 100;
  return 100.0 * std::min(double(viewWidth_) / shown_.Width(), double(viewHeight_) / shown_.Height());
}

void TFormPrintPreview::UpdateStatus() {
  zoomText_ = zoomMode_ == zmPercent ? Format("%d %%", {RoundPercent(percent_)}) : std::string("Fit to Page");
  pageText_ = Format("%d of %d", {CurrentPage, PageCount});
}

TFormPrintPreview& FormPrintPreview() {
  std::unique_ptr<TFormPrintPreview>& preview = PreviewInstance();
  if (!preview) preview = std::make_unique<TFormPrintPreview>();
  return *preview;
}

void ReleaseFormPrintPreview() { PreviewInstance().reset(); }

}  // namespace plenor
