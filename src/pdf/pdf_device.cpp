#include "pdf/pdf_device.h"

#include <sys/random.h>

#include <chrono>
#include <mutex>

#include "images/dib_graphic.h"
#include "pdf/dc_matrix.h"
#include "pdf/pdf_attachments.h"
#include "pdf/pdf_encryption.h"
#include "pdf/pdf_fonts.h"
#include "pdf/pdf_structure.h"
#include "pdf/work_buffer.h"
#include "pdf/xmp_string.h"
#include "platform/gdi_core/emf_walker.h"
#include "platform/gdi_core/wmf_converter.h"
#include "platform/rtl/file_error.h"

namespace plenor {

namespace {

// Guards the creation of output files across all devices of the process.
std::mutex& DocumentWriterLock() {
  static std::mutex lock;
  return lock;
}

TDateTime UtcNow() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return kUnixDateDelta + double(ms) / kMSecsPerDay;
}

std::string HexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "<";
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out + ">";
}

}  // namespace

TPxPDFDevice::TPxPDFDevice() {
  MessageSink = [this](const std::string& text) { ReportMessage(11, text); };
}

TPxPDFDevice::~TPxPDFDevice() {
  FreeDocument();
  CloseOutput();
}

void TPxPDFDevice::FixIdentityForTests(const std::array<std::uint8_t, 16>& id, TDateTime startTimeUtc) {
  fixedIdentity_ = {id, startTimeUtc};
}

// --- Messages -------------------------------------------------------------------------

void TPxPDFDevice::ReportMessage(int code, const std::string& text) {
  std::string message;
  switch (code) {
    case 1: message = "Bookmark \"" + text + "\" not found"; break;
    case 2: message = "Invalid bitmap"; break;
    case 3: message = "Cannot open file " + text; break;
    case 4: message = "Metafile error " + text; break;
    case 6: message = "Problem in importfile " + text; break;
    case 7: message = "Page has not been started"; break;
    case 8: message = "Page already started"; break;
    case 10: message = "Embed Font: " + text; break;
    case 11: message = text; break;
    case 12: message = "Cannot embed Font: " + text; break;
    default: message = "internal error " + text; break;
  }
  if (OnMessage) OnMessage(code, message);
}

// --- Output ---------------------------------------------------------------------------

TStream& TPxPDFDevice::Out() {
  if (!isOpen_ || !output_) throw Exception("Device not open");
  return *output_;
}

void TPxPDFDevice::WriteText(std::string_view text) { Out().WriteBuffer(text.data(), std::int64_t(text.size())); }

void TPxPDFDevice::WriteLine(std::string_view text) {
  WriteText(text);
  WriteText("\r\n");
}

void TPxPDFDevice::WriteNumber(double value) { WriteText(FormatPDFNumber3(value)); }

void TPxPDFDevice::WriteMediaBox(double width, double height) {
  WriteLine("/MediaBox [0 0 " + FormatPDFNumber3(width) + " " + FormatPDFNumber3(height) + "]");
}

void TPxPDFDevice::WriteStringEntry(TPxCustomPDFType& object, std::string_view key, std::string_view text) {
  if (text.empty()) return;
  WriteLine("/" + std::string(key) + "(" + EscapePdfString(EncryptText(object, text)) + ")");
}

void TPxPDFDevice::SetDocumentKey(std::span<const std::uint8_t> key) {
  keyLength_ = int(std::min<std::size_t>(key.size(), documentKey_.size()));
  std::copy_n(key.begin(), keyLength_, documentKey_.begin());
}

void TPxPDFDevice::EncryptBytes(const TPxCustomPDFType& object, std::string& bytes) {
  if (!Encrypting() || object.NoEncryption || bytes.empty()) return;
  const int number = const_cast<TPxCustomPDFType&>(object).GetObjectNumber();
  EncryptObjectBytes(std::span(documentKey_.data(), std::size_t(keyLength_)), number,
                     reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
}

std::string TPxPDFDevice::EncryptText(TPxCustomPDFType& object, std::string_view text) {
  std::string bytes(text);
  EncryptBytes(object, bytes);
  return bytes;
}

std::string TPxPDFDevice::ReadOutput(std::int64_t offset, std::int64_t length) {
  TStream& out = Out();
  if (offset < 0 || length < 0 || offset + length > out.Size()) return {};
  const std::int64_t position = out.Position();
  std::string bytes(std::size_t(length), '\0');
  out.SetPosition(offset);
  out.ReadBuffer(bytes.data(), length);
  out.SetPosition(position);
  return bytes;
}

std::int64_t TPxPDFDevice::GetOutputSize() { return output_ ? output_->Size() : 0; }

std::string TPxPDFDevice::OutputBytes() {
  if (!output_) return {};
  if (memoryOutput_) return memoryOutput_->DataString();
  const std::int64_t position = output_->Position();
  std::string bytes(std::size_t(output_->Size()), '\0');
  output_->SetPosition(0);
  output_->ReadBuffer(bytes.data(), std::int64_t(bytes.size()));
  output_->SetPosition(position);
  return bytes;
}

void TPxPDFDevice::CloseOutput() {
  output_.reset();
  fileOutput_ = nullptr;
  memoryOutput_ = nullptr;
}

// --- Cross-reference list ------------------------------------------------------------------

int TPxPDFDevice::ReserveObjectNumber(const char* className) {
  xref_.push_back("undef " + std::string(className));
  return int(xref_.size()) - 1;
}

int TPxPDFDevice::RecordObjectOffset(int number) {
  const std::string offset = "0000000000" + std::to_string(Out().Position());
  const std::string entry = offset.substr(offset.size() - 10) + " 00000 n";
  if (number >= 0 && number < int(xref_.size())) {
    xref_[std::size_t(number)] = entry;
    return number;
  }
  xref_.push_back(entry);
  return int(xref_.size()) - 1;
}

// --- Document -------------------------------------------------------------------------------

bool TPxPDFDevice::StartDoc(int width, int height, int, int resolution) {
  if (isOpen_) throw Exception("Device is open!");
  // Asked-for encryption is never dropped silently: PDF/A forbids it.
  if (Encryption.Has(wpEncryptFile) && PDFAMode != wpPDFAOff)
    throw EPDFANotAllowed("Encryption not allowed in PDF/A file");

  if (fixedIdentity_) {
    documentId_ = fixedIdentity_->first;
    startTime_ = fixedIdentity_->second;
  } else {
    startTime_ = UtcNow();
    if (getrandom(documentId_.data(), documentId_.size(), 0) != ssize_t(documentId_.size()))
      throw Exception("No random bytes for the document identifier");
  }
  pagesWritten_ = 0;
  graphicStates_.clear();
  DCStack().Clear();
  CidMode = CidFontMode;
  CreateAutoLinks = Options.Has(wpCreateAutoLinks);

  CloseOutput();
  if (Filename.empty()) {
    auto memory = std::make_unique<TStringStream>();
    memoryOutput_ = memory.get();
    output_ = std::move(memory);
  } else {
    std::lock_guard guard(DocumentWriterLock());
    try {
      auto file = std::make_unique<TAtomicFileStream>(Filename);
      fileOutput_ = file.get();
      output_ = std::move(file);
    } catch (const EStreamError&) {
      ReportMessage(3, Filename);
      throw Exception("Cannot create file " + Filename);
    }
  }
  isOpen_ = true;
  pageStarted_ = false;

  docResolution_ = resolution > 0 ? resolution : 72;
  XResolution = YResolution = docResolution_;
  pageWidth_ = MulDiv(width, 72, docResolution_);
  pageHeight_ = MulDiv(height, 72, docResolution_);

  xref_ = {"0000000000 65535 f"};
  catalog_ = std::make_unique<TPxPDFCatalog>(*this);
  resources_ = std::make_unique<TPxPDFResource>(*this);
  try {
    StartFromInputFile();
    WriteHeader();
    // The input's pages as Form XObjects follow the document's head.
    resources_->WritePendingXObjects();
    if (PDFAMode != wpPDFAOff) AddICCColorSpace("C1", 3);
  } catch (...) {
    FreeDocument();
    CloseOutput();
    throw;
  }
  return true;
}

void TPxPDFDevice::WriteHeader() {
  if (Out().Position() == 0) {
    if (PDFAMode != wpPDFAOff || CidFontMode != wpCIDOff)
      WriteLine("%PDF-1.4");
    else if (Modes.Has(wpAllowTransparentBit))
      WriteLine("%PDF-1.3");
    else
      WriteLine("%PDF-1.2");
  }
  WriteLine("%\xE2\xE3\xCF\xD3");
  WriteLine("%");
  std::string comment = "%" + std::string(kPDFWriterName) + " V" + std::string(kPDFWriterVersion) + "[" +
                        std::to_string(Modes.Bits()) + "]";
  if (PDFAMode == wpPDFA1a) comment += " #PDF/A-1a";
  if (PDFAMode == wpPDFA1b) comment += " #PDF/A-1b";
  WriteLine(comment);
  WriteLine("%");
  WriteLine("%");
  // Every object after the encryption dictionary is encrypted with the key
  // it makes.
  if (Encryption.Has(wpEncryptFile)) {
    encryptInfo_ = std::make_unique<TPxPDFEncryptInfo>(*this);
    encryptInfo_->WriteObject();
  }

  infoDict_ = std::make_unique<TPxPDFInfo>(*this);
  infoDict_->AsString();  // computes the texts the metadata repeats
  TPxXMPString& xmp = catalog_->Metadata();
  BuildXMP(*this, xmp);
  if (xmp.Used()) xmp.WriteStream();
  infoDict_->WriteObject();
}

void TPxPDFDevice::CheckPage() {
  if (!isOpen_) throw Exception("Device is not open!");
  if (!pageStarted_) throw Exception("Page has not been started!");
}

void TPxPDFDevice::StartPage(int width, int height, int xres, int yres, int rotation) {
  if (!isOpen_) throw Exception("Device is not open!");
  if (pageStarted_) {
    ReportMessage(8);
    EndPage();
  }
  pageStarted_ = true;
  currentPage_ = std::make_unique<TPxPDFPage>(*this, rotation);
  if (xres <= 0) xres = docResolution_;
  if (yres <= 0) yres = docResolution_;
  if (width != 0) pageWidth_ = width * 72.0 / xres;
  if (height != 0) pageHeight_ = height * 72.0 / yres;
  DCStack().SetResolution(xres, yres);
  DCStack().SetPageOrigin({0, RoundToInt(pageHeight_)});
  StartThumbnail(rotation);
}

bool TPxPDFDevice::EnsureOutput() {
  if (pageStarted_ && !contentStream_ && currentPage_) {
    auto stream = std::make_unique<TPxPDFStream>(*this);
    stream->StreamKind = 'T';
    contentStream_ = stream.get();
    currentPage_->Contents.push_back(std::move(stream));
    contentStream_->StartStream();
    StartOutput(contentStream_->Data());
  }
  return OutputOpen();
}

void TPxPDFDevice::CloseContentStream() {
  if (OutputOpen()) EndOutput();
  if (contentStream_) contentStream_->WriteStream();
  contentStream_ = nullptr;
}

void TPxPDFDevice::EndPage() {
  if (!pageStarted_) {
    ReportMessage(7);
    return;
  }
  pageStarted_ = false;
  if (xform_) {
    FinishXForm();
    return;
  }
  CloseMarkedContent();
  CloseContentStream();
  TPxPDFPage& page = *currentPage_;
  page.StructParents = catalog_->StructTree().AddParentTreeEntry(page, page.MCIDList);
  page.DestinationHeight = pageHeight_;
  page.Width = pageWidth_;
  page.Height = pageHeight_;
  page.WritePending();
  EndThumbnail();
  resources_->WritePendingXObjects();
  catalog_->Pages().AddPage(std::move(currentPage_));
}

void TPxPDFDevice::StartXForm(const std::string& name, int width, int, int xres, int yres, int height) {
  if (!isOpen_) throw Exception("Device is not open!");
  if (xform_) EndPage();
  if (pageStarted_ || OutputOpen()) throw Exception("Stream is active - XForm may not be created!");
  if (xres <= 0) xres = docResolution_;
  if (yres <= 0) yres = docResolution_;
  pageWidth_ = width * 72.0 / xres;
  pageHeight_ = height * 72.0 / yres;
  auto stream = std::make_unique<TPxPDFStream>(*this);
  stream->StreamKind = 'T';
  stream->ResourceName = name.empty() ? "wpt" + std::to_string(resources_->XObjects().size() + 1) : name;
  stream->DictText = "\n/Type/XObject/Subtype/Form/FormType 1\n/Matrix [" + FormatPDFNumber(xres / 72.0) + " 0 0 " +
                     FormatPDFNumber(yres / 72.0) + " 0 0]\n/BBox [ 0 0 " + std::to_string(width) + " " +
                     std::to_string(height) + "]\n/Resources " + resources_->GetReference() + "\n";
  xformHeights_.emplace_back(stream->ResourceName, pageHeight_);
  xform_ = &resources_->AddXObject(std::move(stream));
  contentStream_ = xform_;
  pageStarted_ = true;
  SetDrawingFormObject(true);
  DCStack().SetResolution(xres, yres);
  DCStack().SetPageOrigin({0, RoundToInt(pageHeight_)});
  xform_->StartStream();
  StartOutput(xform_->Data());
}

void TPxPDFDevice::FinishXForm() {
  CloseContentStream();
  xform_ = nullptr;
  SetDrawingFormObject(false);
}

void TPxPDFDevice::DrawXObject(const std::string& name) {
  CheckPage();
  if (!EnsureOutput()) return;
  FlushPending();
  if (IsInputForm(name)) {
    // An input page is drawn in its own points, whatever scale the page's
    // content has set.
    const TPxGraphicState* g = TopGraphicState();
    const double sx = g && g->matrix[0] != 0 ? g->matrix[0] : 1, sy = g && g->matrix[3] != 0 ? g->matrix[3] : 1;
    AppendBesidePath(" q " + FormatPDFNumber(1 / sx) + " 0 0 " + FormatPDFNumber(1 / sy) + " 0 0 cm /" + name +
                     " Do Q\n");
    return;
  }
  for (const auto& [xname, height] : xformHeights_) {
    if (xname != name) continue;
    AppendBesidePath(" q 1 0 0 1 0 " + FormatPDFNumber(height - pageHeight_) + " cm /" + name + " Do Q\n");
    return;
  }
  AppendBesidePath("/" + name + " Do\n");
}

void TPxPDFDevice::DrawMetafile(std::span<const std::uint8_t> metafile, double resolution) {
  CheckPage();
  if (const std::optional<EmfHeader> header = ReadEmfHeader(metafile); header || !LooksLikeWmf(metafile)) {
    PlayMetafile(metafile, 0, 0, 0, 0, false, resolution, resolution);
    if (header) ThumbnailMetafile(metafile, header->frame);
    return;
  }
  WmfConversion converted;
  WmfFault fault;
  if (!ConvertWmfToEmf(metafile, converted, fault))
    throw EFileError("Invalid metafile", TFilePlace{"", fault.offset, 0, fault.detail});
  // The picture is stretched over the whole page; it is played at the
  // resolution of the converter's reference device.
  PlayMetafile(converted.emf, 0, 0, RoundToInt(pageWidth_ * XResolution / 72.0),
               RoundToInt(pageHeight_ * YResolution / 72.0), false, 0, 0);
  ThumbnailMetafile(converted.emf, Rect{0, 0, RoundToInt(pageWidth_ * 2540 / 72), RoundToInt(pageHeight_ * 2540 / 72)});
}

bool TPxPDFDevice::BeginPlay(int frameWidth, int frameHeight, int unitsX, int unitsY) {
  if (!isOpen_ || pageStarted_) return false;
  if (unitsY < unitsX) {
    frameHeight = MulDiv(frameHeight, unitsX, unitsY);
    unitsY = unitsX;
  } else if (unitsX < unitsY) {
    frameWidth = MulDiv(frameWidth, unitsY, unitsX);
    unitsX = unitsY;
  }
  StartPage(frameWidth + 1, frameHeight, unitsX, unitsY, 0);
  return true;
}

void TPxPDFDevice::EndPlay(bool begun) {
  if (begun) EndPage();
}

void TPxPDFDevice::TextCommand(const Rect& rect, int code, const std::string& text) {
  if (ImageCommand(rect, code, text)) return;
  switch (code) {
    case 501:
    case 502:
    case 503:
    case 504:
    case 505:
    case 2501: NavigationCommand(rect, code, text); break;
    case 506:
      // A name that no form object has would leave the page unreadable.
      for (const auto& x : resources_->XObjects())
        if (x->ResourceName == text) return DrawXObject(text);
      ReportMessage(4, "form object \"" + text + "\" not found");
      break;
    case 513: InvisibleText(text); break;
    case 520: SaveDC(); break;
    case 521: RestoreDC(-1); break;
    case 603:
      if (!text.empty()) FallbackFontName = text;
      break;
    case 604: ExactPositioningOverride = 1; break;
    case 605: ExactPositioningOverride = -1; break;
    case 606:
    case 608: break;
    case 607: ForcedCharset = std::atoi(text.c_str()); break;
    case 2002: DefineLayoutElement(rect.left, text); break;
    default: Message("Metafile command " + std::to_string(code) + " not handled yet"); break;
  }
}

void TPxPDFDevice::DataCommand(const Rect& rect, int code, std::span<const std::uint8_t> data) {
  switch (code) {
    case 3001: StoreImageData(rect, data); break;
    case 3010:
    case 3011: try { AddFileAttachment(*this, rect, data, code == 3011);
      } catch (const EPDFAttachmentError& e) {
        ReportMessage(4, e.what());
      }
      break;
    case 3012: catalog_->StructTree().EndSection(); break;
    case 3013: OpenStructElement(data); break;
    case 3014: BeginMarkedContent(data); break;
    case 3015: EndMarkedContent(); break;
    default: Message("Metafile command " + std::to_string(code) + " not handled yet"); break;
  }
}

void TPxPDFDevice::AddAnnotation(std::unique_ptr<TPxCustomPDFType> annotation) {
  currentPage_->Annotations.push_back(annotation.get());
  annotations_.push_back(std::move(annotation));
}

TPxPDFStream& TPxPDFDevice::AttachmentAppearance() {
  if (!attachmentAppearance_) {
    attachmentAppearance_ = std::make_unique<TPxPDFStream>(*this);
    attachmentAppearance_->DictText =
        "/BBox [ 0 0 25 25 ] /Resources << /ProcSet [ /PDF ] >>\n"
        "/Type /XObject /Subtype /Form /FormType 1 /Matrix [ 1 0 0 1 0 0 ]";
    attachmentAppearance_->StartStream();
    attachmentAppearance_->WriteStream();
  }
  return *attachmentAppearance_;
}

void TPxPDFDevice::EndDoc() {
  if (!isOpen_) return;
  try {
    if (pageStarted_) {
      try {
        EndPage();
      } catch (const Exception&) {
      }
    }
    WriteXRefAndTrailer();
    if (fileOutput_) {
      fileOutput_->Commit();
      CloseOutput();
    }
  } catch (...) {
    isOpen_ = false;
    FreeDocument();
    CloseOutput();
    throw;
  }
  isOpen_ = false;
  FreeDocument();
}

void TPxPDFDevice::WriteXRefAndTrailer() {
  for (auto& annotation : annotations_) annotation->WriteObject();
  resources_->WriteObject();
  catalog_->WriteObject();

  for (std::size_t n = 1; n < xref_.size(); ++n)
    if (xref_[n].starts_with("undef"))
      throw Exception("internal error: object " + std::to_string(n) + " (" + xref_[n].substr(6) +
                      ") is referenced but was never written");

  const std::int64_t xrefOffset = Out().Position();
  WriteText("xref\r\n");
  WriteLine("0 " + std::to_string(xref_.size()));
  std::string table;
  for (const std::string& line : xref_) table += line + "\r\n";
  WriteText(table);
  WriteText("trailer\n<<\n");
  WriteLine("/Size " + std::to_string(xref_.size()));
  WriteLine("/Root " + catalog_->GetReference());
  const std::string id = HexString(documentId_);
  WriteLine("/ID[" + id + id + "]");
  if (infoDict_) WriteLine("/Info " + infoDict_->GetReference());
  if (encryptInfo_) WriteLine("/Encrypt " + encryptInfo_->GetReference());
  WriteLine(">>");
  WriteLine("startxref");
  WriteLine(std::to_string(xrefOffset));
  WriteLine("%%EOF");
}

void TPxPDFDevice::FreeDocument() {
  if (OutputOpen()) EndOutput();
  contentStream_ = xform_ = nullptr;
  SetDrawingFormObject(false);
  pageStarted_ = false;
  currentPage_.reset();
  catalog_.reset();
  resources_.reset();
  annotations_.clear();
  attachmentAppearance_.reset();
  infoDict_.reset();
  encryptInfo_.reset();
  explicit_bzero(documentKey_.data(), documentKey_.size());
  keyLength_ = 0;
  xformHeights_.clear();
  currentFont_ = nullptr;
  fonts_.clear();
  fontPrograms_.clear();
  lastFontRequest_ = {};
  namedDests_.clear();
  outlineNodes_.clear();
  openElements_.clear();
  skipNextLink_ = false;
  deferredOutlineLevel_ = 0;
  markedContentDepth_ = 0;
  images_.clear();
  thumbnail_.reset();
  srgbSpace_ = nullptr;
  outputIntents_.reset();
  namedImages_.clear();
  solidPatternColours_.clear();
  pendingImageName_.clear();
  pendingResourceName_.clear();
}

}  // namespace plenor
