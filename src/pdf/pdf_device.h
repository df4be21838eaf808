#pragma once
// TPxPDFDevice: the document writer, last of the device chain (player ->
// page-content writer -> document device). It owns the output (memory, or
// a file), the cross-reference list and every PDF object of the document;
// it writes the header and the document-level objects, turns each played
// page into a page object with its content streams, and writes the
// cross-reference table and the trailer.
//
// Life cycle: closed -> StartDoc -> open -> StartPage or StartXForm -> page
// started -> EndPage -> open ... -> EndDoc -> closed; then another document
// may start. A file output is written under a temporary name created
// exclusively beside the file (a link there is never followed) and renamed
// to it at EndDoc; a document that fails or is dropped leaves no file.
// Problems that do not stop a document are numbered messages (OnMessage),
// the player's and content writer's notices among them (number 11, the
// text itself); problems that stop it are exceptions.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/content_writer.h"
#include "pdf/device_info.h"
#include "pdf/pdf_document_objects.h"
#include "pdf/pdf_navigation.h"
#include "pdf/pdf_settings.h"
#include "platform/rtl/exception.h"

namespace plenor {

PLENOR_DECLARE_EXCEPTION(EPDFANotAllowed, Exception);

class TPxPDFInfo;
class TPxPDFEncryptInfo;
class TPxPDFImage;
struct TPxImageSamples;
class TDibGraphic;
class TMetafile;
class TPxPDFFont;
class TPxPDFOutline;
class TPxPDFOutlineNode;
class TPxPDFStructElement;
class TPxPDFLayoutElement;
struct TPxPDFDestName;
class TPxPDFFontStream;
struct TPxPDFInputContent;

// The writer's own name, in the header comment and as the producer.
inline constexpr std::string_view kPDFWriterName = "PlenorPDF";
inline constexpr std::string_view kPDFWriterVersion = "1.0";

class TPxPDFDevice : public TPxGenericPSDevice {
 public:
  TPxPDFDevice();
  ~TPxPDFDevice() override;

  // --- Settings, copied from the export component before each document. ---
  TPxEncodeStreamMethod EncodeStreamMethod = wpEncodeNone;
  TPxCompressStreamMethod CompressStreamMethod = wpCompressFlate;
  TPxPDFPageModes PageMode = pwUseNone;
  TPxPDFZoomModes ZoomMode = pwZoomDefault;
  TPxPDFFontMode FontMode = wpEmbedSymbolTrueTypeFonts;
  TPxPDFEncryption Encryption;
  TPxPDFSecurity Security = wpp40bit;
  TPxPDFCidFontMode CidFontMode = wpCIDOff;
  TPxPDFAMode PDFAMode = wpPDFAOff;
  bool CreateThumbnails = false;
  TPxPDFOptions Options;
  TPxPDFInputfileMode InputfileMode = pwIgnoreInput;
  std::string InputFile;
  std::string Filename;  // empty: the document is made in memory
  bool ExtraMessages = false;
  std::string UserPassword, OwnerPassword;
  std::string MergeStart;
  TPxJPEGQuality JPEGQuality = wpNoJPEG;
  std::vector<std::string> ExcludedFonts;
  TPxDeviceInfoBlock Info;
  // Numbered messages: the number and the text (see ReportMessage).
  std::function<void(int, const std::string&)> OnMessage;
  // Plays an enhanced metafile over an image of the image model, its frame
  // stretched onto the rectangle (pixels of the image); the owner of a
  // drawing layer sets it (the export component). Without it, metafile
  // graphics make no image and page thumbnails show only the filled boxes,
  // texts and images of the page.
  std::function<void(std::span<const std::uint8_t>, TDibGraphic&, const Rect&)> MetafileRenderer;

  // Fixes the document identifier and the start time (UTC) of every
  // following document, so that tests get the same bytes each time.
  void FixIdentityForTests(const std::array<std::uint8_t, 16>& id, TDateTime startTimeUtc);

  // --- Document. ---
  // Opens a document with a page of width by height units at the
  // resolution (0: 72). Raises EPDFANotAllowed "Encryption not allowed in
  // PDF/A file" when both are asked for, and Exception "Cannot create file
  // " + name (after message 3) when the file cannot be made; nothing is
  // written then. Answers true.
  bool StartDoc(int width, int height, int unused, int resolution);
  // Ends an open page, writes the cross-reference table and trailer and
  // puts a file output in place. Raises Exception "internal error ..."
  // when an object was referenced but never written; no file is left then.
  void EndDoc();
  // Starts a page (message 8 and the open page ended first when one is
  // open); 0 resolutions mean the document's.
  void StartPage(int width, int height, int xres, int yres, int rotation);
  // Ends the page and writes its content streams; message 7 and nothing
  // written when no page is open.
  void EndPage();
  // Starts a Form XObject instead of a page: its size is width × 72 / xres
  // by height × 72 / yres points; 0 resolutions mean the document's.
  // Raises Exception "Stream is active - XForm may not be created!" while a
  // page is open.
  void StartXForm(const std::string& name, int width, int unused, int xres, int yres, int height);
  // Draws a named Form XObject into the current content.
  void DrawXObject(const std::string& name);
  // Plays an enhanced metafile into the current page at the resolution of
  // its reference device (below 1: the metafile's own). An old Windows
  // metafile is converted first and fills the page, as a picture whose
  // extent is the page size. Raises EFileError "Invalid metafile" with the
  // byte offset and the reason for a WMF that cannot be converted, and
  // Exception "This is not an enhanced metafile" for other data.
  void DrawMetafile(std::span<const std::uint8_t> metafile, double resolution);
  // Raises "Device is not open!" or "Page has not been started!".
  void CheckPage();
  // Frees the output; a file output that was not put in place is removed.
  void CloseOutput();
  // Builds a message and hands it to OnMessage; the device carries on.
  void ReportMessage(int code, const std::string& text = {});

  // --- Output. ---
  std::int64_t GetOutputSize();
  // The whole output from its start (a memory output after EndDoc).
  std::string OutputBytes();
  bool IsOpen() const { return isOpen_; }
  // Pages of the input file that the document starts from (0 without one).
  int InputPages() const { return inputPages_; }
  bool PageStarted() const { return pageStarted_; }

  // --- Output primitives of the objects (Exception "Device not open"
  // while closed). ---
  void WriteText(std::string_view text);
  void WriteLine(std::string_view text);
  // Three decimals always.
  void WriteNumber(double value);
  void WriteMediaBox(double width, double height);
  // "/key(" + the encrypted and escaped text + ")" as a line; nothing for
  // an empty text.
  void WriteStringEntry(TPxCustomPDFType& object, std::string_view key, std::string_view text);

  // --- Encryption (pdf_encryption.cpp makes the key). ---
  bool Encrypting() const { return keyLength_ > 0; }
  void SetDocumentKey(std::span<const std::uint8_t> key);
  // The bytes of a string or stream of the object, encrypted with its key
  // when the document is encrypted (not for NoEncryption objects).
  void EncryptBytes(const TPxCustomPDFType& object, std::string& bytes);
  // The deflate state the document's streams are compressed with.
  TPxDeflater& Deflater() { return deflater_; }
  std::string EncryptText(TPxCustomPDFType& object, std::string_view text);
  // Bytes the output holds from the offset (for comparing stored data).
  std::string ReadOutput(std::int64_t offset, std::int64_t length);

  // --- Cross-reference list (for the object model). ---
  // Appends the placeholder "undef " + class name; answers its number.
  int ReserveObjectNumber(const char* className);
  // Records the entry of an object at the current end of the output, in
  // line `number` or (for -1) in a new line; answers the number.
  int RecordObjectOffset(int number);
  int CrossReferenceCount() const { return int(xref_.size()); }

  // --- Document state for the objects. ---
  TPxPDFCatalog& Catalog() { return *catalog_; }
  TPxPDFResource& Resources() { return *resources_; }
  const std::array<std::uint8_t, 16>& DocumentID() const { return documentId_; }
  TDateTime StartTime() const { return startTime_; }
  int PagesWritten() const { return pagesWritten_; }
  void CountPageWritten() { ++pagesWritten_; }
  // Drops the graphic-state records (a page-content stream starts).
  void ResetGraphicStates() { graphicStates_.clear(); }
  // The shared appearance of default-icon attachments, made on first use.
  TPxPDFStream& AttachmentAppearance();
  TPxPDFPage* CurrentPage() { return currentPage_.get(); }
  // Size of the current page in points.
  double PageWidth() const { return pageWidth_; }
  double PageHeight() const { return pageHeight_; }
  // Adds an annotation of the current page; written at the end of the
  // document.
  void AddAnnotation(std::unique_ptr<TPxCustomPDFType> annotation);

  // --- Player and content writer. ---
  bool BeginPlay(int frameWidth, int frameHeight, int unitsX, int unitsY) override;
  void EndPlay(bool begun) override;
  bool EnsureOutput() override;
  // The commands of comment records (links, destinations, bookmarks,
  // structure, form objects, invisible text, text settings, attachments);
  // commands not handled yet are reported through the message sink.
  void TextCommand(const Rect& rect, int code, const std::string& text) override;
  void DataCommand(const Rect& rect, int code, std::span<const std::uint8_t> data) override;

  // --- Links, named destinations and bookmarks (pdf_navigation.cpp). ---
  // A named destination at device units of the current page; the first
  // definition of a name wins.
  void AddDestName(const std::string& name, int x, int y);
  // The destination of a name (compared without case), or none.
  const TPxPDFDestName* FindDestName(std::string_view name) const;
  // A node with the title (8-bit, the process code page, UTF-8 for 65001)
  // on the current page; AddOutline links it into the tree by the mode (1
  // sibling, 2 up, 3 down or up by level, 4 child, 5 and 6 by index) and
  // answers its index (0 when nothing was added).
  std::unique_ptr<TPxPDFOutlineNode> NewOutlineNode(std::string_view title);
  int AddOutline(std::unique_ptr<TPxPDFOutlineNode> node, int mode, int level);
  TPxPDFOutline& Outline();
  // A link over the rectangle (points from the top-left corner of the page)
  // to the target (web and mail addresses, "Launch://", "LaunchN://",
  // "GoToR://file#page", else a named destination), or with the action
  // text when it is given. Raises Exception "No page active!" without a
  // page. With `named` the target is a destination name whatever it reads.
  void AddLink(double x, double y, double width, double height, const std::string& target, const std::string& action,
               bool named = false);
  // Links of text records: kind 1 names a destination whatever it reads.
  void AddLink(const Rect& box, const std::string& target, int kind) override;
  // "/Dest [ page /XYZ x top zoom]" and the other kinds for a place in
  // device units at the resolution, or for a named destination (message 1
  // and no text when it is missing); no text for a place on no page.
  std::string WriteDestination(TPxPDFPage* page, int type, const std::string& name, int zoom, int x, int y, int width,
                               int height, int xres, int yres);

  // --- Tagged structure (pdf_structure.cpp): the records of the tag
  // commands. ---
  void OpenStructElement(std::span<const std::uint8_t> data);
  void BeginMarkedContent(std::span<const std::uint8_t> data);
  void EndMarkedContent();
  // "name=role#attributes" for the style number.
  void DefineLayoutElement(int styleNumber, const std::string& text);
  // --- Images (pdf_images.cpp). ---
  // Makes (or reuses) the image of a metafile bitmap and places it at the
  // destination (logical units); message 2 "Invalid bitmap" and nothing
  // drawn for a bitmap that does not decode. Answers the image's number in
  // the XObject list, below 1 when nothing was made.
  int DrawImage(const TPxStretchBits& bitmap, double x, double y, double width, double height, bool crop) override;
  // The image XObject of a bitmap's samples (JPEG at most at quality 90
  // when JPEG is on), or an identical earlier one.
  TPxPDFImage& AddDIBImage(const TPxImageSamples& samples);
  // The image XObject of an image of the image model: JPEG at the full
  // quality unless JPEG is off, the image is at most 8 x 8 or kind is 1.
  TPxPDFImage& AddBitmapImage(const TDibGraphic& graphic, int kind);
  // A metafile graphic is first drawn into a true-colour image of its size
  // (by MetafileRenderer); nothing (null) for a metafile without width or
  // height, or without a renderer; message 2 and nothing for one too large
  // to draw.
  TPxPDFImage* AddBitmapImage(const TMetafile& graphic, int kind);
  // An image XObject of ready data: kinds 2, 6, 7 JPEG data in RGB, CMYK or
  // gray; 8, 9, 10 raw 8-bit samples in those spaces; 3, 4, 5 CCITT fax
  // data (K -1, 0, 1). Named by the pending resource name, else "wpt" and
  // its number. Answers its number; -1 and message 2 for another kind.
  int AddImageData(int kind, int width, int height, std::span<const std::uint8_t> data);
  // Paints XObject `number` (or the pending resource name) into the
  // destination, in logical units.
  void PlaceImage(int number, double height, double width, double y, double x);
  // Commands 512 (name of the next bitmap), 522 (resource name of the next
  // image) and 2001 (draw a named image); false for other codes.
  bool ImageCommand(const Rect& rect, int code, const std::string& text);
  // Command 3001: image data stored under "QuorvelJIF_" and the
  // rectangle's left value.
  void StoreImageData(const Rect& rect, std::span<const std::uint8_t> data);

  // PDF/A: an ICC-based colour space of the sRGB profile under the name
  // (once), and the output-intent array that refers to it, written on
  // first use (empty outside PDF/A).
  void AddICCColorSpace(const std::string& name, int components);
  std::string WriteOutputIntents();

  // Filled rectangles also mark the page's thumbnail.
  void FillRect(int x, int y, int width, int height, COLORREF colour) override;
  // Texts mark their box on the page's thumbnail in the text colour.
  void ThumbnailTextBox(double x, double y, COLORREF colour, double height, double width) override;
  // Selects the tiling pattern of a hatch style (made on first use) in
  // the colour as fill colour.
  void SetPatternColor(int hatch, COLORREF colour) override;

  // --- Fonts (pdf_device_fonts.cpp). ---
  // The number of the font for a face name, character set and style (bit
  // 0 bold, bit 1 italic), made on first use; it becomes the current font.
  int FindOrAddFont(std::string faceName, int charset, int style);
  TPxPDFFont* CurrentFont() const { return currentFont_; }
  const std::vector<std::unique_ptr<TPxPDFFont>>& Fonts() const { return fonts_; }
  // Writes the fonts and the font programs they embed (end of document).
  void WriteFonts();
  void SelectFont(TPxPDFDeviceWorkBuffer* buffer, double size) override;
  int FontAvgWidth() override;
  void FontAscent(double size, double& ascent, double& height) override;
  double TextWidth8(std::string_view text, double size) override;
  double TextWidth16(std::u16string_view text, double size) override;
  bool FontIsBase14() override;
  bool FontIsItalic() override;
  bool FontIsCID() override;
  bool CharPositions8(std::string_view text, int scalePerMille, std::vector<double>& widths) override;
  bool CharPositions16(std::u16string_view text, int scalePerMille, std::vector<double>& widths) override;
  std::string WideToBytes(std::u16string_view text) override;
  int MapGlyph(char16_t c, int glyph, int& width) override;
  void MarkGlyphs8(std::string_view text) override;
  void MarkGlyphs16(std::u16string_view text) override;
  void GlyphLookupFailed(const std::string& text) override { ReportMessage(11, text); }

 private:
  TPxDeflater deflater_;

  void WriteHeader();
  void WriteXRefAndTrailer();
  // The input file (pdf_device_input.cpp): its bytes start the output, its
  // pages become the first pages or Form XObjects. A file that cannot be
  // read is reported (message 6) and ignored.
  void StartFromInputFile();
  void CopyInputFile(TStream& input, const TPxPDFInputContent& content);
  bool IsInputForm(std::string_view name) const;
  void FreeDocument();
  void FinishXForm();
  void CloseContentStream();
  TStream& Out();
  // Text commands of links and bookmarks.
  void NavigationCommand(const Rect& rect, int code, const std::string& text);

  struct TPxTagRecord {
    std::int32_t id = 0, parent = 0, flags = 0;
    std::string name;
    std::u16string title, alt, actualText;
    TPxPDFLayoutElement* layout = nullptr;
  };
  // False (message 4) for a record shorter than its head.
  bool ParseTag(std::span<const std::uint8_t> data, TPxTagRecord& tag);
  TPxPDFStructElement* FindOpenElement(int tagId);
  void TagElement(TPxPDFStructElement& element, const TPxTagRecord& tag, std::string type);
  // Ends the marked content still open when the page ends.
  void CloseMarkedContent();

  bool isOpen_ = false;
  bool pageStarted_ = false;
  std::unique_ptr<TStream> output_;
  TAtomicFileStream* fileOutput_ = nullptr;  // output_, when it is a file
  TStringStream* memoryOutput_ = nullptr;    // output_, when it is memory
  int docResolution_ = 72;
  int inputPages_ = 0;
  std::vector<std::string> xref_;
  std::array<std::uint8_t, 16> documentId_{};
  TDateTime startTime_ = 0;
  std::optional<std::pair<std::array<std::uint8_t, 16>, TDateTime>> fixedIdentity_;
  double pageWidth_ = 0, pageHeight_ = 0;
  int pagesWritten_ = 0;
  std::unique_ptr<TPxPDFCatalog> catalog_;
  std::unique_ptr<TPxPDFResource> resources_;
  std::unique_ptr<TPxPDFPage> currentPage_;
  TPxPDFStream* contentStream_ = nullptr;
  TPxPDFStream* xform_ = nullptr;  // the Form XObject being drawn
  std::vector<std::unique_ptr<TPxCustomPDFType>> annotations_;
  std::unique_ptr<TPxPDFStream> attachmentAppearance_;
  std::unique_ptr<TPxPDFInfo> infoDict_;
  std::unique_ptr<TPxPDFEncryptInfo> encryptInfo_;
  std::array<std::uint8_t, 16> documentKey_{};
  int keyLength_ = 0;
  // Heights (points) of the Form XObjects, by name.
  std::vector<std::pair<std::string, double>> xformHeights_;
  // Fonts in the order of their numbers, and the programs they share.
  std::vector<std::unique_ptr<TPxPDFFont>> fonts_;
  std::vector<std::unique_ptr<TPxPDFFontStream>> fontPrograms_;
  TPxPDFFont* currentFont_ = nullptr;
  void LoadFont(TPxPDFFont& font, std::string& name, int charset);
  // Images: the written ones (for reuse), names given by command 512,
  // the pending names of commands 512 and 522.
  TPxPDFImage& StoreImage(const TPxImageSamples& samples, int jpegQuality, bool maskAllowed);
  // ASCII85 or hexadecimal encoding of an image as the encode method says.
  void EncodeImageText(TPxPDFImage& image);
  // The samples a Flate image stored (read back, decrypted, decoded);
  // nothing when they do not decode.
  std::optional<std::string> StoredSamples(const TPxPDFImage& image);
  // The page's thumbnail (CreateThumbnails): 66 pixels on the page's width,
  // white at each StartPage; filled rectangles, texts, images (gray) and
  // played metafiles are drawn into it upright, and the image of a turned
  // page is turned as the page is shown (66 pixels high) at EndPage.
  void StartThumbnail(int rotation);
  void ThumbnailBox(double left, double top, double right, double bottom, COLORREF colour);
  void ThumbnailMetafile(std::span<const std::uint8_t> emf, const Rect& frame);
  void EndThumbnail();
  std::unique_ptr<TDibGraphic> thumbnail_;
  int thumbnailTurn_ = 0;  // 0, or the page's turn clockwise (90, 270)
  TPxPDFStream* srgbSpace_ = nullptr;
  std::unique_ptr<TPxCustomPDFType> outputIntents_;
  std::vector<TPxPDFImage*> images_;
  std::vector<std::pair<std::string, int>> namedImages_;
  // Colours of solid pattern brushes, in the order of first use: the
  // position names the colour's pattern.
  std::vector<COLORREF> solidPatternColours_;
  std::string pendingImageName_, pendingResourceName_;
  // The face name, character set and style of the last font request.
  struct {
    std::string name;
    int charset = 0, style = 0;
  } lastFontRequest_;
  // Named destinations (key upper case) and outline nodes in order.
  std::vector<std::pair<std::string, TPxPDFDestName>> namedDests_;
  std::vector<TPxPDFOutlineNode*> outlineNodes_;
  bool skipNextLink_ = false;  // a 2501 link skips the next 501
  int deferredOutlineLevel_ = 0;
  // Elements opened by tags (searched from the end) and open BDCs.
  std::vector<TPxPDFStructElement*> openElements_;
  int markedContentDepth_ = 0;
};

}  // namespace plenor
