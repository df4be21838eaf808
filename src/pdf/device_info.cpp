#include "pdf/device_info.h"

#include <cstdio>

#include "pdf/pdf_device.h"
#include "pdf/work_buffer.h"
#include "pdf/xmp_string.h"
#include "platform/codepage/codepage.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

std::string PdfDate(TDateTime value, bool utc) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  char text[40];
  std::snprintf(text, sizeof text, "D:%d%.2d%.2d%.2d%.2d%.2d%s", y, mo, d, h, mi, s, utc ? "Z" : "");
  return text;
}

std::string Utf16BeBytes(std::u16string_view text) {
  std::string bytes = "\xFE\xFF";
  for (char16_t c : text) {
    bytes += char(c >> 8);
    bytes += char(c & 0xFF);
  }
  return bytes;
}

std::string PdfDateToXmp(std::string_view text) {
  if (text.empty() || text[0] != 'D') return std::string(text);
  std::string_view digits = text.substr(text.size() > 1 && text[1] == ':' ? 2 : 1);
  if (digits.size() < 14) return std::string(text);
  for (char c : digits.substr(0, 14))
    if (c < '0' || c > '9') return std::string(text);
  return std::string(digits.substr(0, 4)) + "-" + std::string(digits.substr(4, 2)) + "-" +
         std::string(digits.substr(6, 2)) + "T" + std::string(digits.substr(8, 2)) + ":" +
         std::string(digits.substr(10, 2)) + ":" + std::string(digits.substr(12, 2)) + "Z";
}

namespace {

// The bytes of a text string: ASCII as it is, else UTF-16 big-endian.
std::string PdfTextBytes(std::string_view ansi) {
  bool ascii = true;
  for (char c : ansi) ascii = ascii && std::uint8_t(c) < 128;
  if (ascii) return std::string(ansi);
  return Utf16BeBytes(AnsiToWide(ansi));
}

}  // namespace

std::string PdfTextString(std::string_view ansi) { return EscapePdfString(PdfTextBytes(ansi)); }

std::string PdfName(std::string_view name) {
  static constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  for (char c : name) {
    const auto b = std::uint8_t(c);
    if (b <= 32) {
      out += '_';
    } else if (b > 126 || kDelimiters.find(c) != std::string_view::npos) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string TPxPDFInfo::AsString() {
  TPxPDFDevice& d = Owner();
  TPxDeviceInfoBlock& info = d.Info;
  info.CreationDate = info.ModDate = PdfDate(d.StartTime());
  info.LibraryProducer = std::string(kPDFWriterName);
  info.CreatorTool = info.Producer;
  info.ProducerText = info.LibraryProducer;
  info.TitleText = info.Title;
  // Strings are encrypted for this object before they are escaped.
  auto plain = [&](std::string_view bytes) { return EscapePdfString(d.EncryptText(*this, bytes)); };
  auto text = [&](std::string_view ansi) { return plain(PdfTextBytes(ansi)); };
  std::string body = "/Creator(" + text(info.CreatorTool) + ")\n/Author(" + text(info.Author) + ")\n/Title(" +
                     text(info.TitleText) + ")\n/Subject(" + text(info.Subject) + ")\n/Keywords(" +
                     text(info.Keywords) + ")\n/CreationDate(" + plain(info.CreationDate) + ")\n/ModDate(" +
                     plain(info.ModDate) + ")\n/Producer(" + text(info.ProducerText) + ")";
  for (int i = 0; i < info.Strings.Count(); ++i) {
    const std::string& line = info.Strings[i];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    const std::string name = Trim(line.substr(0, eq));
    const std::string lower = LowerCase(name);
    if (name.empty() || lower == "creator" || lower == "producer" || name == "_Lang") continue;
    body += "\n/" + PdfName(name) + "(" + text(line.substr(eq + 1)) + ")";
  }
  return body;
}

void BuildXMP(TPxPDFDevice& d, TPxXMPString& xmp) {
  const TPxDeviceInfoBlock& info = d.Info;
  xmp.BeginDescription("rdf:Description", "xmp", "http://ns.adobe.com/xap/1.0/");
  xmp.AddText("CreatorTool", info.CreatorTool, kXmpSimple);
  if (info.CreationDate.empty())
    xmp.AddDate("CreateDate", d.StartTime());
  else
    xmp.AddText("CreateDate", PdfDateToXmp(info.CreationDate), kXmpSimple);
  xmp.AddDate("ModifyDate", d.StartTime());
  xmp.AddDate("MetadataDate", d.StartTime());

  xmp.BeginDescription("rdf:Description", "dc", "http://purl.org/dc/elements/1.1/");
  xmp.AddText("format", "application/pdf", kXmpSimple);
  xmp.AddText("title", info.TitleText, kXmpAlt);
  xmp.AddText("description", info.Subject, kXmpAlt);
  xmp.AddText("subject", info.Keywords, kXmpBag);
  xmp.AddText("creator", info.Author, kXmpBag);
  const int rights = info.Strings.IndexOfName("rights");
  if (rights >= 0) xmp.AddText("rights", info.Strings.ValueFromIndex(rights), kXmpAlt);

  for (int i = 0; i < info.Strings.Count(); ++i) {
    const std::string& line = info.Strings[i];
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trim(line.substr(0, eq));
    const std::string lower = LowerCase(name);
    if (name.empty() || lower == "rights" || lower == "creator" || lower == "creatortool" || lower == "producertool" ||
        lower == "producer")
      continue;
    xmp.BeginDescription("rdf:Description", "pdfx", "http://ns.adobe.com/pdfx/1.3/");
    xmp.AddText(name, line.substr(eq + 1), kXmpSimple);
  }

  std::string id;
  for (std::uint8_t b : d.DocumentID()) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    id += hex;
  }
  xmp.BeginDescription("rdf:Description", "xapMM", "http://ns.adobe.com/xap/1.0/mm/");
  xmp.AddText("VersionID", "1", kXmpSimple);
  xmp.AddText("DocumentID", id, kXmpSimple);
  xmp.AddText("InstanceID", id, kXmpSimple);

  xmp.BeginDescription("rdf:Description", "pdf", "http://ns.adobe.com/pdf/1.3/");
  xmp.AddText("Keywords", info.Keywords, kXmpSimple);
  xmp.AddText("Producer", info.ProducerText, kXmpSimple);

  if (d.PDFAMode != wpPDFAOff) {
    xmp.BeginDescription("rdf:Description", "pdfaid", "http://www.aiim.org/pdfa/ns/id/");
    xmp.AddText("part", "1", kXmpSimple);
    xmp.AddText("conformance", d.PDFAMode == wpPDFA1a ? "A" : "B", kXmpSimple);
  }
}

}  // namespace plenor
