#pragma once
// Conversions between images and Qt's QImage (the platform's bitmaps) and
// the clipboard's image.
//
// To Qt: black and white becomes Mono, the palette formats Indexed8 with
// the palette as colour table, true colour RGB32. From Qt: Mono and MonoLSB
// become black and white (with their two colours), Indexed8 "256 color"
// (or "256 shades of gray" for an all-gray table), Grayscale8 "256 shades
// of gray", and every other format true colour (alpha is dropped after
// drawing over black, as a bitmap drawn on a cleared image would look).

#include <QImage>

#include "images/dib_graphic.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EInvalidGraphic, Exception);

// A null QImage for an empty image.
QImage DibToQImage(const TDibGraphic& image);
// Renews the image from a QImage; a null QImage raises EInvalidGraphic
// "Invalid bitmap". Resolution comes from the QImage's dots per metre.
void DibFromQImage(TDibGraphic& image, const QImage& source);

// Puts the image on the clipboard (needs a QGuiApplication).
void SaveToClipboard(const TDibGraphic& image);
// Takes the clipboard's image; none raises EInvalidGraphic "Unknown
// clipboard format, 2" (the number of the bitmap clipboard format).
void LoadFromClipboard(TDibGraphic& image);

}  // namespace plenor
