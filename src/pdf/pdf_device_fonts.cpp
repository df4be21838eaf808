// The document device's fonts: finding or making the PDF font for a text's
// face, character set and style, measuring text in it, registering the
// characters used, and writing the fonts at the end of the document.

#include <algorithm>
#include <cmath>

#include "pdf/pdf_device.h"
#include "pdf/pdf_fonts.h"
#include "platform/codepage/ascii_case.h"
#include "platform/codepage/charset.h"
#include "platform/codepage/codepage.h"
#include "platform/fonts/font_service.h"
#include "platform/fonts/realized_font.h"

namespace plenor {

namespace {

std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && AsciiSameText(s.substr(0, prefix.size()), prefix);
}

bool SymbolNamed(std::string_view name) {
  return AsciiSameText(name, "Symbol") || StartsWithNoCase(name, "Wingdings") || AsciiSameText(name, "Webdings");
}

// A name a PDF name object can hold as it stands: printable ASCII without
// delimiters, at most 63 characters; empty when the text is none.
std::string PdfNameOf(std::string_view text) {
  if (text.empty() || text.size() > 63) return {};
  for (char c : text)
    if (c <= ' ' || c > '~' || std::string_view("()<>[]{}/%#").find(c) != std::string_view::npos) return {};
  return std::string(text);
}

std::string Replace(std::string s, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

}  // namespace

int TPxPDFDevice::FindOrAddFont(std::string name, int charset, int style) {
  // Fonts are only ever added, so the request answered last finds the
  // same font again.
  if (currentFont_ && lastFontRequest_.charset == charset && lastFontRequest_.style == style &&
      lastFontRequest_.name == name)
    return currentFont_->FontNumber;
  const auto answered = [this, request = name, requestSet = charset, style](TPxPDFFont& font) {
    currentFont_ = &font;
    lastFontRequest_ = {request, requestSet, style};
    return font.FontNumber;
  };
  TPxPDFFontMode mode = FontMode;
  if (PDFAMode != wpPDFAOff &&
      (mode == wpUseTrueTypeFonts || mode == wpEmbedSymbolTrueTypeFonts || mode == wpUseBase14Type1Fonts))
    mode = FontMode = wpEmbedSubsetTrueType_UsedChar;

  if (AsciiSameText(name, "Wingdings")) name = "Wingdings";
  if (AsciiSameText(name, "Webdings")) name = "Webdings";
  if (AsciiSameText(name, "Symbol") || StartsWithNoCase(name, "Wingdings") || StartsWithNoCase(name, "Webdings"))
    charset = 2;
  if (name.size() >= 3 && name.ends_with(" CE")) name.resize(name.size() - 3);
  if (const auto paren = name.find('('); paren != std::string::npos) name.resize(paren);
  name = Trim(name);
  if (AsciiSameText(name, "MS Sans Serif") || AsciiSameText(name, "Microsoft Sans Serif")) name = "Arial";
  if (AsciiSameText(name, "System")) name = "Courier New";
  const int kind = charset == 128 ? 1 : charset == 129 ? 2 : charset == 134 ? 3 : charset == 136 ? 4 : 0;

  for (auto& font : fonts_) {
    const bool setMatches = font->CharSet == charset || !font->Descriptor || (kind == 0 && font->IsCID());
    if (!setMatches || font->Style != style) continue;
    if (AsciiSameText(name, font->FontName) || AsciiSameText(name, font->RequestedName) ||
        AsciiSameText(name, font->ReplacedName))
      return answered(*font);
  }

  if (AsciiSameText(name, "TimesNewRoman")) name = "TimesNewRoman";
  if (AsciiSameText(name, "CourierNew")) name = "CourierNew";
  const auto newFont = [&] {
    auto made = std::make_unique<TPxPDFFont>(*this);
    made->Style = style;
    made->CharSet = charset;
    made->CodePage = CodePageOfCharset(std::uint8_t(charset));
    made->FontNumber = int(fonts_.size()) + 1;
    return made;
  };
  auto font = newFont();
  const std::string requested = name;
  try {
    LoadFont(*font, name, charset);
  } catch (const Exception&) {
    // Arial starts from a new font: nothing the failed attempt made (its
    // CID objects above all) may stay with it.
    font = newFont();
    std::string arial = "Arial";
    try {
      LoadFont(*font, arial, charset);
    } catch (const Exception&) {
      ReportMessage(5, requested + " replacement was not possibel!");
      throw;
    }
    ReportMessage(5, requested + " has been replaced with \"Arial\"");
    font->ReplacedName = requested;
    name = arial;
  }
  font->FontName = name;
  if (!AsciiSameText(name, requested)) font->RequestedName = requested;

  if (mode == wpUseBase14Type1Fonts) {
    const std::string lower = AsciiLowerCase(Replace(requested, " ", "#20"));
    static constexpr const char* kSans[] = {"", "-Bold", "-Oblique", "-BoldOblique"};
    static constexpr const char* kTimes[] = {"-Roman", "-Bold", "-Italic", "-BoldItalic"};
    std::string base;
    if (lower.find("courier") != std::string::npos)
      base = std::string("Courier") + kSans[style & 3];
    else if (lower.find("times") != std::string::npos)
      base = std::string("Times") + kTimes[style & 3];
    else if (lower == "symbol")
      base = "Symbol";
    else if (lower == "zapfdingbats" || lower == "wingdings")
      base = "ZapfDingbats";
    else
      base = std::string("Helvetica") + kSans[style & 3];
    font->IsBase14 = true;
    font->Base14Text = "Type/Font/Subtype/Type1/Name/F" + std::to_string(font->FontNumber) + "/BaseFont/" + base +
                       "\n/Encoding/WinAnsiEncoding";
  }
  fonts_.push_back(std::move(font));
  return answered(*fonts_.back());
}

void TPxPDFDevice::LoadFont(TPxPDFFont& font, std::string& name, int charset) {
  LogFont lf;
  lf.lfHeight = -1000;
  lf.lfWeight = (font.Style & 1) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (font.Style & 2) ? 1 : 0;
  lf.lfCharSet = std::uint8_t(charset);
  lf.lfFaceName = AnsiToWide(name, kCodePageWestern);
  std::shared_ptr<const FontFace> face;
  try {
    face = FontService::Instance().Resolve(lf, true);
  } catch (const Exception& e) {
    throw Exception("Cannot load font data  (dc=0 font=0 font=" + name + ")!");
  }
  const RealizedFont realized(face, lf);
  const std::string requested = name;
  name = face->FamilyName();
  const OutlineTextMetric otm = realized.OutlineMetrics();
  const TextMetric& tm = otm.otmTextMetrics;
  font.Face = face;
  font.ItalicSimulated = otm.otmItalicAngle != 0;
  font.FontCharSet = face->Metrics().symbolCmap ? 2 : charset;
  const bool symbol = charset == 2 || font.FontCharSet == 2 || AsciiSameText(requested, "Webdings") ||
                      AsciiSameText(requested, "Wingdings") || AsciiSameText(requested, "Symbol");
  font.SymbolFont = symbol;
  const bool doubleByte = charset == 128 || charset == 129 || charset == 134 || charset == 136;

  // Unicode CID fonts, for faces whose text is not in a double-byte code
  // page.
  static constexpr const char* kNeverCID[] = {"Taipei", "MingliU",  "PMingliU", "SimSun", "Batang",
                                              "Gulim",  "msmincho", "mingliu",  "SimHei"};
  bool cidCapable = !doubleByte && !requested.starts_with("@");
  for (const char* n : kNeverCID)
    if (AsciiSameText(requested, n)) cidCapable = false;
  int cidMode = 0;
  bool alwaysEmbed = false;
  if (cidCapable) {
    if (AsciiSameText(requested, "WingDings") || AsciiSameText(requested, "WingDings 2") ||
        AsciiSameText(requested, "Symbol")) {
      alwaysEmbed = CidFontMode != wpCIDOff;
    } else if (CidFontMode == wpCIDSymbolOnly) {
      cidMode = symbol ? 1 : 0;
    } else {
      cidMode = CidFontMode == wpCIDCompressed ? 3 : CidFontMode == wpCIDUnicode ? 1 : 0;
    }
  }

  auto descriptor = std::make_unique<TPxFontDescriptor>(*this, font);
  TPxFontDescriptor& d = *descriptor;
  static constexpr const char* kStyle[] = {"", "-Bold", "-Italic", "-BoldItalic"};
  // A face's own PostScript name is its name in PDF files (viewers and
  // font lists know fonts by it); a face without a usable one is named
  // after its family.
  if (const std::string postScript = PdfNameOf(face->PostScriptName()); !postScript.empty()) {
    d.BaseName = postScript;
    if (!d.BaseName.ends_with(kStyle[font.Style & 3])) d.BaseName += kStyle[font.Style & 3];
  } else {
    std::string base = Replace(name, " ", "#20");
    if (!base.empty()) base[0] = AsciiUpper(base[0]);
    d.BaseName = base + kStyle[font.Style & 3];
  }
  d.Ascent = tm.tmAscent;
  d.Descent = -tm.tmDescent;
  d.CapHeight = otm.otmsCapEmHeight != 0 ? int(otm.otmsCapEmHeight) : 500;
  d.XHeight = int(otm.otmsXHeight);
  d.ItalicAngle = otm.otmItalicAngle / 10;
  d.AvgWidth = tm.tmAveCharWidth;
  d.Leading = tm.tmInternalLeading + tm.tmExternalLeading;
  d.BoxLeft = otm.otmrcFontBox.left;
  d.BoxTop = otm.otmrcFontBox.top;
  d.BoxRight = otm.otmrcFontBox.right;
  d.BoxBottom = otm.otmrcFontBox.bottom;
  d.Flags = symbol ? 6 : 32;
  d.LineHeight = tm.tmHeight;
  d.TextAscent = tm.tmAscent;
  d.CIDMode = cidMode;
  d.CJKKind = charset == 128 ? 1 : charset == 129 ? 2 : charset == 134 ? 3 : charset == 136 ? 4 : 0;

  // Widths of the 8-bit codes.
  font.FirstChar = 32;
  font.LastChar = 255;
  font.Widths.clear();
  for (int c = font.FirstChar; c <= font.LastChar; ++c) {
    char16_t u = char16_t(c);
    if (!symbol) {
      const std::u16string w = AnsiToWide(std::string(1, char(c)), font.CodePage);
      u = w.empty() ? u'?' : w[0];
    }
    font.Widths.push_back(int(font.AdvanceOf(u)));
  }

  // Embedding.
  const TPxPDFFontMode mode = FontMode;
  bool excluded = false;
  if (PDFAMode == wpPDFAOff)
    for (const auto& ex : ExcludedFonts)
      if (AsciiSameText(ex, requested) || AsciiSameText(ex, requested + kStyle[font.Style & 3]) ||
          (font.Style == 0 && AsciiSameText(ex, requested + "-Normal")))
        excluded = true;
  bool embed =
      d.CJKKind == 0 && ((!excluded && (mode == wpEmbedTrueTypeFonts || mode == wpEmbedSubsetTrueType_Charsets ||
                                        mode == wpEmbedSubsetTrueType_UsedChar)) ||
                         (SymbolNamed(requested) && CidFontMode != wpCIDOff) || alwaysEmbed ||
                         (mode == wpEmbedSymbolTrueTypeFonts && symbol));
  if (!cidCapable && PDFAMode == wpPDFAOff && cidMode == 0 && doubleByte) embed = false;
  d.WholeFont = mode != wpEmbedSubsetTrueType_Charsets && mode != wpEmbedSubsetTrueType_UsedChar &&
                !(SymbolNamed(requested) && CidFontMode != wpCIDOff);
  if (cidMode != 0) embed = true, d.WholeFont = false;
  d.Embed = embed;

  if (cidMode != 0) {
    font.ToUnicode = std::make_unique<TPxCMapString>(*this);
    font.WArray = std::make_unique<TPxPDFWArray>(*this);
    font.WArray->Compressed = cidMode == 3;
    font.CIDToGID = std::make_unique<TPxPDFStream>(*this);
  }

  if (embed) {
    const std::string shared = AsciiUpperCase(Trim(d.BaseName)) + (cidMode == 3 ? "/CID" : "");
    TPxPDFFontStream* program = nullptr;
    for (auto& p : fontPrograms_)
      if (p->SharedName == shared) program = p.get();
    if (!program) {
      if (ExtraMessages) ReportMessage(10, name);
      auto stream = std::make_unique<TPxPDFFontStream>(*this, shared);
      stream->FontName = d.BaseName;
      stream->WholeFlag = d.WholeFont;
      stream->Renumbered = cidMode == 3;
      try {
        stream->FontFile = StandaloneFont(face->FontData(0), face->FaceIndex());
      } catch (const Exception&) {
        stream->FontFile = face->FontData(0);
      }
      auto tables = std::make_unique<TPx_TTF_CMAP>(stream->FontFile);
      if (tables->Invalid) {
        // Embedded as it is, as a simple font measured by the font service.
        stream->WholeFlag = d.WholeFont = true;
        stream->Renumbered = false;
        d.CIDMode = 0;
        font.ToUnicode.reset();
        font.WArray.reset();
        font.CIDToGID.reset();
        ReportMessage(12, name);
      } else {
        stream->Tables = std::move(tables);
      }
      fontPrograms_.push_back(std::move(stream));
      program = fontPrograms_.back().get();
    }
    program->EmbedFlag = true;
    d.FontProgram = program;
    if (program->FontFile.empty()) ReportMessage(5, name);
    if (TPx_TTF_CMAP* tables = program->Tables.get()) {
      for (int c = 1; c < 256; ++c) {
        int glyph;
        if (symbol && tables->HasFormat0) {
          glyph = tables->Format0[std::size_t(c)];
        } else {
          const std::u16string w =
              symbol ? std::u16string(1, char16_t(c)) : AnsiToWide(std::string(1, char(c)), font.CodePage);
          glyph = w.empty() ? 0 : tables->GlyphOf(w[0]);
          if (glyph == 0 && symbol) glyph = tables->GlyphOf(0xF000 + c);
        }
        d.CodeToGlyph[std::size_t(c)] = std::uint16_t(glyph);
        if (mode == wpEmbedSubsetTrueType_Charsets && !symbol) tables->MarkGlyphNumber(glyph);
      }
      for (int c = font.FirstChar; c <= font.LastChar; ++c) {
        const int g = d.CodeToGlyph[std::size_t(c)];
        if (g > 0 && g < tables->NumGlyphs)
          font.Widths[std::size_t(c - font.FirstChar)] = tables->Advance[std::size_t(g)] * 1000 / tables->UnitsPerEm;
      }
    }
  }
  font.Descriptor = std::move(descriptor);
}

void TPxPDFDevice::WriteFonts() {
  for (auto& font : fonts_) font->WriteObject();
  for (auto& program : fontPrograms_)
    if (program->Numbered() && !program->Written()) program->WriteStream();
}

// --- Hooks of the content writer --------------------------------------------------------

void TPxPDFDevice::SelectFont(TPxPDFDeviceWorkBuffer* buffer, double size) {
  if (!OutputOpen()) EnsureOutput();
  TPxDCStackEntry& t = DCStack().Top();
  const bool simulateBold = t.font.weight >= 700 && Modes.Has(wpSimulateBoldFonts);
  const int style = (t.font.weight >= 600 && !simulateBold ? 1 : 0) | (t.font.italic ? 2 : 0);
  const int number = FindOrAddFont(t.longFaceName, t.font.charSet, style);
  currentFont_->BoldSimulated = simulateBold;
  if (!buffer) return;
  TPxGraphicState none;
  TPxGraphicState& g = TopGraphicState() ? *TopGraphicState() : none;
  const std::string name = "F" + std::to_string(number);
  const double fontSize = size / buffer->Divisor();
  if (g.rewriteFont || g.fontName != name || g.fontSize != fontSize) {
    buffer->AppendText("/" + name + " ");
    buffer->AppendFloat(3, false, fontSize);
    buffer->AppendText("Tf ");
    if (simulateBold) {
      buffer->AppendText("0 J 0 j ");
      buffer->AppendColour(t.textColour, slots_[kTextSlot], kStrokeColour);
      buffer->AppendFloat(3, false, fontSize / 20);
      buffer->AppendText("w [] 0 d 2 Tr ");
      g.rewriteStroke = true;
      g.textRender = 2;
    }
    g.fontName = name;
    g.fontSize = fontSize;
    g.rewriteFont = false;
  }
  // The rendering mode outlasts the text object: text after a simulated
  // bold is filled again.
  const int render = simulateBold ? 2 : 0;
  if (g.textRender != render) {
    buffer->AppendText(render == 2 ? "2 Tr " : "0 Tr ");
    g.textRender = render;
  }
  if (g.rewriteFill || g.fillColour != t.textColour || g.fillPattern != 0) {
    buffer->AppendColour(t.textColour, slots_[kTextSlot], kFillColour);
    g.fillColour = t.textColour;
    g.fillPattern = 0;
    g.rewriteFill = false;
  }
  auto changed = [](double a, double b) { return std::lround(a * 1000) != std::lround(b * 1000); };
  if (changed(t.charSpacing, g.charSpacing)) {
    buffer->AppendFloat(3, false, t.charSpacing);
    buffer->AppendText("Tc ");
    g.charSpacing = t.charSpacing;
  }
  if (changed(t.wordSpacing, g.wordSpacing)) {
    buffer->AppendFloat(3, false, t.wordSpacing);
    buffer->AppendText("Tw ");
    g.wordSpacing = t.wordSpacing;
  }
  if (changed(t.horizontalScale, g.textScale)) {
    if (t.horizontalScale != 0) {
      buffer->AppendFloat(3, false, t.horizontalScale * 100);
      buffer->AppendText("Tz ");
    } else {
      buffer->AppendText("100 Tz ");
    }
    g.textScale = t.horizontalScale;
  }
}

int TPxPDFDevice::FontAvgWidth() { return currentFont_ ? currentFont_->Descriptor->AvgWidth : 0; }

void TPxPDFDevice::FontAscent(double size, double& ascent, double& height) {
  if (!currentFont_) {
    height = size;
    ascent = size * 4 / 5;
    return;
  }
  height = std::nearbyint(size * currentFont_->Descriptor->LineHeight / 1000);
  ascent = std::nearbyint(size * currentFont_->Descriptor->TextAscent / 1000);
}

double TPxPDFDevice::TextWidth16(std::u16string_view text, double size) {
  if (!currentFont_) return 0;
  double sum = 0;
  for (char16_t c : text) sum += currentFont_->AdvanceOf(c);
  return sum * size / 1000;
}

double TPxPDFDevice::TextWidth8(std::string_view text, double size) {
  if (!currentFont_) return 0;
  if (currentFont_->SymbolFont) {
    std::u16string wide;
    for (char c : text) wide.push_back(char16_t(std::uint8_t(c)));
    return TextWidth16(wide, size);
  }
  return TextWidth16(AnsiToWide(text, currentFont_->CodePage), size);
}

bool TPxPDFDevice::FontIsBase14() { return currentFont_ && currentFont_->IsBase14; }

bool TPxPDFDevice::FontIsItalic() { return currentFont_ && currentFont_->ItalicSimulated; }

bool TPxPDFDevice::FontIsCID() { return currentFont_ && currentFont_->IsCID(); }

bool TPxPDFDevice::CharPositions16(std::u16string_view text, int scalePerMille, std::vector<double>& widths) {
  if (!currentFont_) return false;
  widths.clear();
  for (char16_t c : text) widths.push_back(currentFont_->AdvanceOf(c) * scalePerMille / 1000);
  return true;
}

bool TPxPDFDevice::CharPositions8(std::string_view text, int scalePerMille, std::vector<double>& widths) {
  if (!currentFont_) return false;
  std::u16string wide;
  if (currentFont_->SymbolFont)
    for (char c : text) wide.push_back(char16_t(std::uint8_t(c)));
  else
    wide = AnsiToWide(text, currentFont_->CodePage);
  if (wide.size() != text.size()) return false;
  return CharPositions16(wide, scalePerMille, widths);
}

std::string TPxPDFDevice::WideToBytes(std::u16string_view text) {
  if (!currentFont_) return WideToAnsi(text, kCodePageWestern);
  std::string low;
  low.reserve(text.size());
  bool ascii = true;
  for (char16_t c : text) {
    low.push_back(char(c & 0xFF));
    ascii = ascii && c < 0x80;
  }
  if (currentFont_->SymbolFont) return low;
  // The single-byte Windows code pages keep ASCII as it is.
  const int page = currentFont_->CodePage;
  if (ascii && (page == 874 || (page >= 1250 && page <= 1258))) return low;
  std::string bytes = WideToAnsi(text, currentFont_->CodePage);
  bool questioned = false;
  if (bytes.size() == text.size())
    for (std::size_t i = 0; i < text.size(); ++i)
      if (bytes[i] == '?' && text[i] != u'?') questioned = true;
  if (questioned && std::all_of(text.begin(), text.end(), [](char16_t c) { return (c >> 8) == 0 || (c >> 8) == 0xF0; }))
    return low;
  if (bytes.empty() && !text.empty()) return WideToAnsi(text, 0);
  return bytes;
}

int TPxPDFDevice::MapGlyph(char16_t c, int glyph, int& width) {
  TPxPDFFont* font = currentFont_;
  if (!font || !font->WArray || !font->Descriptor->Embed) return 0;
  TPxPDFFontStream* program = font->Descriptor->FontProgram;
  if (!program || !program->Tables) throw Exception("TTF not loaded");
  TPx_TTF_CMAP& tables = *program->Tables;
  TPxPDFWArray& w = *font->WArray;
  if (const auto* e = w.Find(c)) {
    width = e->width;
    return e->code;
  }
  int code = glyph;
  const bool inFont = glyph >= 0 && glyph < tables.NumGlyphs;
  if (w.Compressed) {
    if (inFont && tables.GlyphMap[std::size_t(glyph)] != 0) {
      code = tables.GlyphMap[std::size_t(glyph)];
    } else {
      code = ++w.Counter;
      if (inFont) tables.GlyphMap[std::size_t(glyph)] = std::uint16_t(code);
    }
  } else if (inFont) {
    tables.GlyphMap[std::size_t(glyph)] = std::uint16_t(glyph);
  }
  if (inFont) tables.MarkGlyphNumber(glyph);
  if (c != u' ') tables.AnyGlyphUsed = true;
  if (!(w.Compressed && width > 0)) {
    // The advance alone: what selection and extraction measure too.
    if (!inFont || tables.Advance[std::size_t(glyph)] < 1)
      width = width > 0 ? width : w.DefaultWidth;
    else
      width = tables.Advance[std::size_t(glyph)] * 1000 / tables.UnitsPerEm;
  }
  auto& entry = w.Make(c);
  entry.width = std::uint16_t(std::clamp(width, 1, 65535));
  entry.code = std::uint16_t(code);
  return code;
}

void TPxPDFDevice::MarkGlyphs8(std::string_view text) {
  TPxPDFFont* font = currentFont_;
  if (!font || !font->Descriptor || !font->Descriptor->FontProgram) return;
  if (FontMode == wpEmbedSubsetTrueType_Charsets && !font->SymbolFont) return;
  TPx_TTF_CMAP* tables = font->Descriptor->FontProgram->Tables.get();
  if (!tables || font->Descriptor->WholeFont) return;
  if (font->SymbolFont) {
    for (char c : text) tables->MarkGlyph(std::uint8_t(c), true);
    return;
  }
  for (char16_t c : AnsiToWide(text, font->CodePage)) tables->MarkGlyph(c, false);
}

void TPxPDFDevice::MarkGlyphs16(std::u16string_view text) {
  TPxPDFFont* font = currentFont_;
  if (!font || !font->Descriptor || !font->Descriptor->FontProgram) return;
  if (FontMode == wpEmbedSubsetTrueType_Charsets && !font->SymbolFont && !font->IsCID()) return;
  TPx_TTF_CMAP* tables = font->Descriptor->FontProgram->Tables.get();
  if (!tables || font->Descriptor->WholeFont) return;
  if (font->IsCID()) return;  // MapGlyph registered every glyph
  if (font->SymbolFont) {
    // The text went out as the low bytes of its characters.
    for (char16_t c : text) tables->MarkGlyph(c & 0xFF, true);
    return;
  }
  // The glyphs drawn are those of the bytes the text was written as.
  for (char16_t c : AnsiToWide(WideToBytes(text), font->CodePage)) tables->MarkGlyph(c, false);
}

}  // namespace plenor
