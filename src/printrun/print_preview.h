#pragma once
// The print preview without a window: the pages of a preview run kept in a
// multi-page TIFF file, the page shown, the zoom and the status texts. The
// designer's preview window shows this model; the preview run paints each
// page on PageImage and stores it with AddPage.
//
// Life cycle: one preview at a time, made by the accessor on first use and
// destroyed by ReleaseFormPrintPreview (the designer's print entry does so
// after the window closes). The file is "PLN1.TIF" in the process's private
// temporary folder, so a fixed name is never shared with another process;
// a new preview replaces it, and destruction deletes it.

#include <cstdint>
#include <memory>
#include <string>

#include "images/tiff_graphic.h"
#include "platform/rtl/streams.h"

namespace plenor {

// How the viewer sizes the page: a percent of its size, or fitted to the
// view (the window opens fitted; the Fit Page button fits the full page).
enum TZoomMode : std::uint8_t { zmPercent, zmFullPage, zmFitToPage };

enum TPreviewPageButton : std::uint8_t { pbFirst, pbPrevious, pbNext, pbLast };
enum TPreviewZoomButton : std::uint8_t { zbZoomIn, zbZoomOut, zbActualSize };

inline constexpr int kPreviewMinZoom = 25;
inline constexpr int kPreviewMaxZoom = 400;
inline constexpr int kPreviewZoomStep = 25;

class TFormPrintPreview {
 public:
  TFormPrintPreview();
  // Deletes the preview file.
  ~TFormPrintPreview();
  TFormPrintPreview(const TFormPrintPreview&) = delete;
  TFormPrintPreview& operator=(const TFormPrintPreview&) = delete;

  // Starts a new preview file (replacing an old one) and a white true
  // colour page image of Width x Height pixels at the screen's resolution.
  // Raises when the file cannot be made or the size is not possible.
  void BeginPreview(int width, int height);
  // Appends the painted page to the file (while it is open) and whitens the
  // image for the next page.
  void AddPage();
  // Closes the file, counts its pages and shows page 1. A file that cannot
  // be counted (no page was added) keeps the count and shows nothing.
  void EndPreview();

  // The page buttons: the page is kept between 1 and PageCount and shown.
  void PageButtonClick(TPreviewPageButton button);
  // Zoom In and Out step the shown percent by 25, Actual Size sets 100;
  // the percent stays between 25 and 400.
  void ZoomButtonClick(TPreviewZoomButton button);
  void FitPageClick();
  // The view's client size, which the fitted zoom modes fit the page into.
  void SetViewportSize(int width, int height);
  // The percent the page is shown at.
  double ZoomPercent() const;
  TZoomMode ZoomMode() const { return zoomMode_; }

  // The status texts: the zoom panel and the page panel.
  void UpdateStatus();
  const std::string& ZoomText() const { return zoomText_; }
  const std::string& PageText() const { return pageText_; }

  std::string PreviewFile;
  std::unique_ptr<TFileStream> PreviewStream;
  std::unique_ptr<TTiffGraphic> PageImage;
  int CurrentPage = 1;
  int PageCount = 1;
  // The page the viewer shows (empty when it could not be read).
  const TTiffGraphic& ShownImage() const { return shown_; }

 private:
  void ShowPage(int page);

  TZoomMode zoomMode_ = zmFitToPage;
  double percent_ = 100;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  TTiffGraphic shown_;
  std::string zoomText_ = "Fit to Page";
  std::string pageText_ = "1 of 1";
};

// The preview, made on first use.
TFormPrintPreview& FormPrintPreview();
// Destroys the preview (and its file); nothing when there is none.
void ReleaseFormPrintPreview();

}  // namespace plenor
