#include "pdf/pdf_attachments.h"

#include <cmath>
#include <cstring>

#include "pdf/device_info.h"
#include "pdf/pdf_device.h"
#include "pdf/work_buffer.h"
#include "platform/classes/filer.h"
#include "platform/codepage/codepage.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

// Offsets of the attachment record and of each file record in it.
constexpr std::size_t kIconOffset = 100, kExtraLengthOffset = 104, kFileCountOffset = 108, kExtraOffset = 116;
constexpr std::size_t kKindOffset = 8, kSubtypeOffset = 12, kSubtypeSize = 40, kModDateOffset = 52,
                      kCreationDateOffset = 62, kFormOffset = 72, kFileDataOffset = 80;

std::int32_t Int32(std::span<const std::uint8_t> data, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, data.data() + offset, 4);
  return v;
}

// Text up to the first zero byte within the span.
std::string ZeroTerminated(std::span<const std::uint8_t> data) {
  std::size_t n = 0;
  while (n < data.size() && data[n] != 0) ++n;
  return std::string(data.begin(), data.begin() + std::ptrdiff_t(n));
}

TDateTime DateAt(std::span<const std::uint8_t> record, std::size_t offset, std::size_t recordOffset) {
  TExtendedBytes bytes;
  std::memcpy(bytes.data(), record.data() + offset, bytes.size());
  const double value = ExtendedToDouble(bytes);
  if (!std::isfinite(value) || !IsValidDateTime(value))
    throw EPDFAttachmentError("Attachment record: the date at offset " + std::to_string(recordOffset + offset) +
                              " is not a date");
  return value;
}

}  // namespace

std::string TPxPDFEmbeddedFiles::Text(std::string_view text) const {
  return EscapePdfString(Owner().EncryptText(const_cast<TPxPDFEmbeddedFiles&>(*this),
                                             Unicode ? Utf16BeBytes(Utf8ToWide(text)) : std::string(text)));
}

void TPxPDFEmbeddedFiles::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  TPxPDFStream* appearance = Icon == 0 ? &d.AttachmentAppearance() : nullptr;
  StartObject();
  WriteDictHeader();
  d.WriteLine("/Type /Annot");
  d.WriteText("/Subtype /FileAttachment\n");
  d.WriteLine("/P " + Page->GetReference());
  d.WriteText(RectText + "\n");
  bool any = false;
  for (int i = 0; i < Extra.Count(); ++i) {
    const std::string name = Extra.Names(i);
    const char* key = SameText(name, "Contents") ? "/Contents (" : SameText(name, "Title") ? "/T (" : nullptr;
    if (!key) continue;
    d.WriteText(key + Text(Extra.ValueFromIndex(i)) + ")\n");
    any = true;
  }
  if (!any) d.WriteText("/Contents (" + Text(FileName) + ")\n");
  std::string fileSpec = "/FS << /Type /Filespec ";
  if (Unicode) fileSpec += "/UF (" + Text(FileName) + ") ";
  fileSpec += "/F (" + EscapePdfString(d.EncryptText(*this, FileName)) + ") /EF <<";
  for (auto& file : Files) fileSpec += "/" + file->FileKind + " " + file->GetReference() + " ";
  d.WriteLine(fileSpec + ">> >>");
  static constexpr const char* kIcons[] = {"", "/Name /PushPin", "/Name /Graph", "/Name /Paperclip", "/Name /Tag"};
  if (appearance)
    d.WriteText("/AP << /N " + appearance->GetReference() + "/D " + appearance->GetReference() + " >>\n");
  else
    d.WriteLine(kIcons[Icon]);
  WriteDictEnd();
}

void AddFileAttachment(TPxPDFDevice& device, const Rect& rect, std::span<const std::uint8_t> record, bool unicode) {
  if (device.PDFAMode != wpPDFAOff || !device.CurrentPage()) return;
  auto fail = [](const std::string& what) { throw EPDFAttachmentError("Attachment record: " + what); };
  if (record.size() < kExtraOffset) fail("shorter than its head of " + std::to_string(kExtraOffset) + " bytes");
  const std::int32_t fileCount = Int32(record, kFileCountOffset);
  if (fileCount <= 0) fail("file count " + std::to_string(fileCount) + " at offset 108");
  const std::int32_t extraLength = Int32(record, kExtraLengthOffset);
  if (extraLength < 0 || std::uint64_t(extraLength) > record.size() - kExtraOffset)
    fail("extra text of " + std::to_string(extraLength) + " bytes at offset 116 reaches beyond the record");

  auto annotation = std::make_unique<TPxPDFEmbeddedFiles>(device);
  annotation->FileName = ZeroTerminated(record.first(kIconOffset));
  annotation->Icon = record[kIconOffset] <= 4 ? record[kIconOffset] : 0;
  annotation->Unicode = unicode;
  annotation->Page = device.CurrentPage();
  annotation->Extra.SetCommaText(
      std::string(record.begin() + kExtraOffset, record.begin() + std::ptrdiff_t(kExtraOffset) + extraLength));

  std::size_t pos = kExtraOffset + std::size_t(extraLength);
  for (std::int32_t n = 0; n < fileCount && record.size() - pos >= kFileDataOffset; ++n) {
    const auto file = record.subspan(pos);
    const std::int32_t length = Int32(file, 0);
    if (length < std::int32_t(kFileDataOffset) || std::uint64_t(length) > file.size())
      fail("file record " + std::to_string(n + 1) + " at offset " + std::to_string(pos) + " has the length " +
           std::to_string(length) + ", beyond the record");
    auto stream = std::make_unique<TPxPDFEmbeddedFile>(device);
    static constexpr const char* kKinds[] = {"DOS", "MAC", "Unix"};
    const std::uint8_t kind = file[kKindOffset];
    stream->FileKind = kind >= 3 && kind <= 5 ? kKinds[kind - 3] : "F";
    std::string subtype = PdfName(ZeroTerminated(file.subspan(kSubtypeOffset, kSubtypeSize)));
    for (std::size_t at; (at = subtype.find('-')) != std::string::npos;) subtype.replace(at, 1, "#2F");
    stream->Subtype = subtype;
    stream->ModificationDate = DateAt(file, kModDateOffset, pos);
    stream->CreationDate = DateAt(file, kCreationDateOffset, pos);
    const std::int32_t form = Int32(file, kFormOffset);
    std::string filter;
    if (form == 1) {
      stream->RawInput = true;
    } else if (form == 2) {
      stream->RawInput = true;
      filter = "/Filter [ /FlateDecode ]";
    } else if (form == 3) {
      stream->RawInput = true;
      filter = "/Filter [ /LZWDecode ]";
    }
    // The dates are strings of the stream object: encrypted with its key.
    TPxPDFDevice& d = stream->Owner();
    stream->DictText = "/Type /EmbeddedFile /Subtype /" + stream->Subtype + " /Params << /CreationDate (" +
                       EscapePdfString(d.EncryptText(*stream, PdfDate(stream->CreationDate, false))) + ")\n/ModDate (" +
                       EscapePdfString(d.EncryptText(*stream, PdfDate(stream->ModificationDate, false))) + ") >> " +
                       filter;
    stream->StartStream();
    stream->Append(std::string_view(reinterpret_cast<const char*>(file.data()) + kFileDataOffset,
                                    std::size_t(length) - kFileDataOffset));
    annotation->Files.push_back(std::move(stream));
    pos += std::size_t(length);
  }
  if (annotation->Files.empty()) fail("no whole file record after offset " + std::to_string(pos));
  for (auto& file : annotation->Files) file->WriteStream();

  // Device units to page points, y counted from the bottom of the page.
  TPxDCStack& s = device.DCStack();
  const Point a = s.DeviceToPage(rect.left, rect.top), b = s.DeviceToPage(rect.right, rect.bottom);
  const double height = device.PageHeight();
  annotation->RectText = "/Rect [" + std::to_string(a.x) + " " + FormatPDFNumber(height - b.y) + " " +
                         std::to_string(b.x) + " " + FormatPDFNumber(height - a.y) + "]";
  device.AddAnnotation(std::move(annotation));
}

}  // namespace plenor
