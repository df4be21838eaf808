#pragma once
// Graphic payloads inside component streams.
//
// TGraphic is the streaming face of a picture class: its whole content is
// the bytes SaveToStream writes (a plain TIFF, JPEG, BMP, ... file). A
// published TGraphic property streams "<Name>.Data" as those bytes. TPicture
// holds one graphic (owned) and streams "<Name>.Data" as a short string with
// the graphic's class name followed by the graphic's bytes; reading creates
// the graphic by that name from the graphic class list (or, for a name
// nobody registered, by the file format its bytes show, when a format has a
// registered class). A payload that neither identifies is skipped with a
// reader warning and leaves the picture empty; it never fails the stream.
// Image classes register themselves at start-up.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/classes/persistent.h"

namespace plenor {

class TGraphic : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  virtual bool Empty() const = 0;
  // Reads from the stream's position to its end; throws on bad data.
  virtual void LoadFromStream(TStream& stream) = 0;
  virtual void SaveToStream(TStream& stream) const = 0;
  void DefineProperties(TFiler& filer) override;
};

class TPicture : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  TGraphic* Graphic() const { return graphic_.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> graphic) { graphic_ = std::move(graphic); }
  bool Empty() const { return !graphic_ || graphic_->Empty(); }
  // From another picture (a copy of its graphic through its bytes) or a graphic.
  void Assign(const TPersistent& source) override;
  void DefineProperties(TFiler& filer) override;

 private:
  std::unique_ptr<TGraphic> graphic_;
};

// File formats recognised by their first bytes.
enum class TGraphicFileFormat { gfUnknown, gfBmp, gfJpeg, gfTiff, gfPcx, gfIcon, gfEmf, gfWmf, gfGif };
// Looks at data and, failing that, after a 4-byte size prefix; offset gets
// where the recognised file begins (0 or 4).
TGraphicFileFormat SniffGraphicFormat(std::string_view data, size_t& offset);

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;
// Registers a graphic class under its stream class name (replacing an
// earlier registration of that name, compared case-insensitively).
void RegisterGraphicClass(std::string_view className, TGraphicFactory factory);
// The class used for payloads of unregistered class names in that format.
void RegisterGraphicFileFormat(TGraphicFileFormat format, TGraphicFactory factory);
std::unique_ptr<TGraphic> CreateGraphic(std::string_view className);

}  // namespace plenor
