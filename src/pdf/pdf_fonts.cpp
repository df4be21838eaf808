/*
 * Turns fonts into PDF objects: subset font programs, width arrays, Unicode maps, descriptors and
 * the font dictionaries. TPxPDFFont::WriteObject leads and picks one of four forms: a ready
 * base-14 text, a CID font, a CJK font known by name, or a simple TrueType font. It writes the
 * parts first and the font object last; the font program is only referred to, through the
 * descriptor. The glyphs marked as used in the program's Tables decide the subset tag, whether to
 * embed, and the fallback for an unused CID font, so the marking must be complete before a font is
 * written.
 */
#include "pdf/pdf_fonts.h"

#include <algorithm>
#include <cstdio>

#include "pdf/pdf_device.h"
#include "pdf/truetype_subset.h"

namespace plenor {

namespace {

// Always four digits, from the low 16 bits: 0x1F gives 001F.
std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
  return text;
}

// A dictionary object whose text is fixed when it is made.
class TPxFontPart : public TPxCustomPDFType {
 public:
  TPxFontPart(TPxPDFDevice& owner, std::string text) : TPxCustomPDFType(owner), Text(std::move(text)) {}
  const char* ClassName() const override { return "TPxFontPart"; }
  // The slash is added here, so Text has to begin with a bare name such as "Type/Font".
  std::string AsString() override { return "/" + Text; }
  std::string Text;
};

}  // namespace

// --- Font program ------------------------------------------------------------------

void TPxPDFFontStream::WriteStream() {
  std::vector<std::uint8_t> bytes;
  if (!FontFile.empty()) {
    std::optional<std::vector<std::uint8_t>> subset;
    if (Tables && !Tables->Invalid && !WholeFlag) {
      try {
        subset = SubsetTrueType(FontFile, *Tables, Renumbered, FontName);
      } catch (const EFontSubsetError&) {
        // A renumbered font has no whole-file form that its codes fit.
        if (Renumbered) throw;
      }
    }
    // Without a subset the whole file is embedded: when it was asked for, when there are no valid
    // tables, or when subsetting failed for a font that keeps its glyph numbers.
    bytes = subset ? std::move(*subset) : FontFile;
  }
  StartStream();
  Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // The size of the program as appended. The font file is released right after, so the program can
  // be made only once.
  Length1 = int(bytes.size());
  FontFile.clear();
  FontFile.shrink_to_fit();
  TPxPDFStream::WriteStream();
}

// --- Width array ------------------------------------------------------------------

const TPxPDFWArray::Entry* TPxPDFWArray::Find(char16_t c) const {
  // The characters are split into 256 pages by high byte, made on demand: U+20AC is slot 0xAC of
  // page 0x20. A width of 0 marks an empty slot, so Find gives null for a missing page and for an
  // unset entry alike.
  const auto& page = pages_[c >> 8];
  if (!page) return nullptr;
  const Entry& e = (*page)[c & 0xFF];
  return e.width == 0 ? nullptr : &e;
}

// A new page starts with zeroed entries. The caller must set a width other than 0, or Find and
// Used go on treating the character as absent.
TPxPDFWArray::Entry& TPxPDFWArray::Make(char16_t c) {
  auto& page = pages_[c >> 8];
  if (!page) page = std::make_unique<std::array<Entry, 256>>();
  return (*page)[c & 0xFF];
}

// Comes out in rising order of character, not of code, which is why AsString and FillUnicodeMap
// sort again.
std::vector<std::pair<char16_t, TPxPDFWArray::Entry>> TPxPDFWArray::Used() const {
  std::vector<std::pair<char16_t, Entry>> used;
  for (int high = 0; high < 256; ++high) {
    if (!pages_[std::size_t(high)]) continue;
    for (int low = 0; low < 256; ++low) {
      const Entry& e = (*pages_[std::size_t(high)])[std::size_t(low)];
      if (e.width != 0) used.emplace_back(char16_t(high << 8 | low), e);
    }
  }
  return used;
}

// Writes the /W array in its two forms. With a default of 1000, codes 3, 4 and 5 of width 500 and
// code 7 of width 600 give [3 5 500 7[600]]: a run of equal widths as first, last, width, and the
// rest as a start with a list.
std::string TPxPDFWArray::AsString() {
  std::vector<std::pair<unsigned, unsigned>> list;  // value, width
  for (const auto& [c, e] : Used()) list.emplace_back(Compressed ? e.code : unsigned(c), e.width);
  std::sort(list.begin(), list.end());
  std::string text = "[";
  for (std::size_t i = 0; i < list.size();) {
    const auto [value, width] = list[i];
    // Codes of the default width are covered by /DW and left out when a run would start with them.
    if (int(width) == DefaultWidth) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (j < list.size() && list[j].first == value + 1 && list[j].second == width) {
      while (j < list.size() && list[j].first == list[j - 1].first + 1 && list[j].second == width) ++j;
      text += std::to_string(value) + " " + std::to_string(list[j - 1].first) + " " + std::to_string(width) + " ";
    } else {
      // The list goes on while the codes are consecutive, whatever the widths: 10, 11 and 12 with
      // 500, 600 and 600 give 10[500 600 600]. Default widths inside it must stay, as a gap would
      // shift the later ones.
      text += std::to_string(value) + "[" + std::to_string(width);
      while (j < list.size() && list[j].first == list[j - 1].first + 1) text += " " + std::to_string(list[j++].second);
      text += "]";
    }
    i = j;
  }
  return text + "]";
}

// --- Unicode map --------------------------------------------------------------------

TPxCMapString::TPxCMapString(TPxPDFDevice& owner) : TPxPDFStream(owner) {
  // The stream is opened here with the fixed head of the map; FillUnicodeMap adds the body and the
  // end before the stream is written.
  StartStream();
  Append(
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n"
      "<</Registry (Adobe)/Ordering(UCS)/Supplement 0>> def\n/CMapType 2 def\n");
}

// With widths, maps each entry's code back to its character; with null, the codes are the
// characters and the map is the identity. Done keeps a second call from adding the body again.
void TPxCMapString::FillUnicodeMap(const TPxPDFWArray* widths) {
  if (Done) return;
  Done = true;
  std::string text = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::vector<std::pair<unsigned, unsigned>> pairs;  // code, Unicode value
  if (widths)
    for (const auto& [c, e] : widths->Used()) pairs.emplace_back(e.code, unsigned(c));
  std::vector<std::array<unsigned, 3>> ranges;  // first, last, first value
  if (!widths) {
    // The identity map in ranges that keep to one high byte, as ranges
    // must.
    for (unsigned high = 0; high < 256; ++high) ranges.push_back({high << 8, high << 8 | 0xFF, high << 8});
  }
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<unsigned, unsigned>> singles;
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i + 1;
    // A range grows while code and character both rise by one and the high byte of the code stays
    // the same. Codes 1, 2, 3 for U+0041, U+0042, U+0061 give the range <0001> <0002> <0041> and
    // the single <0003> <0061>.
    while (j < pairs.size() && pairs[j].first == pairs[j - 1].first + 1 && pairs[j].second == pairs[j - 1].second + 1 &&
           (pairs[j].first >> 8) == (pairs[i].first >> 8))
      ++j;
    if (j - i > 1)
      ranges.push_back({pairs[i].first, pairs[j - 1].first, pairs[i].second});
    else
      singles.push_back(pairs[i]);
    i = j;
  }
  // Singles go in blocks of at most 99, each headed by its count: 150 make blocks of 99 and 51.
  for (std::size_t i = 0; i < singles.size(); i += 99) {
    const std::size_t n = std::min<std::size_t>(99, singles.size() - i);
    text += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = i; k < i + n; ++k)
      text += "<" + Hex4(singles[k].first) + "> <" + Hex4(singles[k].second) + ">\n";
    text += "endbfchar\n";
  }
  // At most 100 ranges a block, as readers expect.
  for (std::size_t i = 0; i < ranges.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, ranges.size() - i);
    text += std::to_string(n) + " beginbfrange\n";
    for (std::size_t k = i; k < i + n; ++k)
      text += "<" + Hex4(ranges[k][0]) + "> <" + Hex4(ranges[k][1]) + "> <" + Hex4(ranges[k][2]) + ">\n";
    text += "endbfrange\n";
  }
  text += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
  Append(text);
}

// --- Descriptor ---------------------------------------------------------------------

std::string TPxFontDescriptor::FontName() const {
  // The tag marks a subset, so a font that is embedded whole or not at all keeps its plain name.
  // CID fonts always carry it.
  if (CIDMode != 0 || (Embed && !WholeFont && FontProgram)) return SubsetTag() + "+" + BaseName;
  return BaseName;
}

// Six capital letters from the base name and the glyphs the subset keeps:
// different subsets of a document get different tags, and a document
// made again gets the same ones.
std::string TPxFontDescriptor::SubsetTag() const {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  const auto mix = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
  for (char c : BaseName) mix(std::uint8_t(c));
  mix(std::uint8_t(CIDMode));
  if (FontProgram && FontProgram->Tables) {
    // The tag is worked out anew on each call. The marks must not change while a font is being
    // written, or its font, descendant and descriptor would carry different names.
    const std::vector<bool>& used = FontProgram->Tables->Used;
    for (std::size_t glyph = 0; glyph < used.size(); ++glyph)
      if (used[glyph]) mix(std::uint8_t(glyph)), mix(std::uint8_t(glyph >> 8));
  }
  std::string tag(6, 'A');
  for (char& c : tag) {
    // Takes the hash as base-26 digits, lowest first: a hash of 27 would begin BB and go on with
    // A.
    c = char('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

// Changes Embed as well as building the text. The test for unused glyphs has to come before
// FontName, which reads Embed to decide on the tag.
std::string TPxFontDescriptor::AsString() {
  const std::string box = CIDMode != 0 ? "/FontBBox [0 0 0 0] "
                                       : "/FontBBox [" + std::to_string(BoxLeft) + " " + std::to_string(BoxBottom) +
                                             " " + std::to_string(BoxRight) + " " + std::to_string(BoxTop) + "]\n";
  if (FontProgram && FontProgram->Tables && !FontProgram->Tables->AnyGlyphUsed &&
      (Owner().FontMode == wpEmbedSubsetTrueType_UsedChar || CIDMode != 0) && !WholeFont)
    Embed = false;
  std::string text = "/Type/FontDescriptor\n/FontName/" + FontName() + "\n/Ascent " + std::to_string(Ascent) +
                     "\n/CapHeight " + std::to_string(CapHeight) + "\n/Descent " + std::to_string(Descent) +
                     "\n/Flags " + std::to_string(Flags) + "\n" + box + "/ItalicAngle " + std::to_string(ItalicAngle) +
                     "\n/StemV " + std::to_string(StemV) + "\n/AvgWidth " + std::to_string(AvgWidth) + "\n/Leading " +
                     std::to_string(Leading) + "\n/MaxWidth " + std::to_string(MaxWidth) + "\n/XHeight " +
                     std::to_string(XHeight);
  // CJK fonts are never embedded. Where no program is referred to, Embed is cleared so that it
  // tells what was really written.
  if (CJKKind == 0 && Embed && FontProgram && FontProgram->EmbedFlag) {
    text += "\n/FontFile2 " + FontProgram->GetReference();
  } else {
    Embed = false;
  }
  return text;
}

// --- Font ----------------------------------------------------------------------------

TPxPDFFont::TPxPDFFont(TPxPDFDevice& owner) : TPxCustomPDFType(owner) {}

TPxPDFFont::~TPxPDFFont() = default;

// In thousandths of the em, the unit of PDF widths: 1024 units of 2048 give 500. Without a face,
// 500 is assumed.
double TPxPDFFont::AdvanceOf(char16_t c) const {
  if (!Face) return 500;
  return Face->GlyphAdvance(Face->GlyphIndex(c)) * 1000.0 / Face->Metrics().unitsPerEm;
}

void TPxPDFFont::WriteObject() {
  if (Written()) return;
  TPxPDFDevice& d = Owner();
  // The leading slash is missing on purpose, as it is added when the text is written; Base14Text
  // has to follow the same form.
  const std::string prefix = "Type/Font\n";
  std::string text;
  if (IsBase14) {
    text = Base14Text;
  } else if (IsCID()) {
    TPxPDFFontStream* program = Descriptor->FontProgram;
    // With no glyph in use there is nothing to subset. A plain Helvetica dictionary takes the
    // object's place, so references to this font still lead to a font, and none of the CID parts
    // are written.
    if (!program || !program->Tables || !program->Tables->AnyGlyphUsed) {
      StartObject();
      WriteDictHeader();
      d.WriteLine("/Type/Font/Subtype/Type1/BaseFont/Helvetica");
      WriteDictEnd();
      return;
    }
    // In mode 3 the text holds the entries' codes, so the Unicode map needs the widths. In the
    // other modes it holds the characters, which need a glyph map instead. The width array's own
    // Compressed flag must agree with this.
    const bool compressed = Descriptor->CIDMode == 3;
    ToUnicode->FillUnicodeMap(compressed ? WArray.get() : nullptr);
    ToUnicode->WriteStream();
    WArray->WriteObject();
    std::string descendant = "Type/Font/Subtype/CIDFontType2\n/W " + WArray->GetReference() + "/DW " +
                             std::to_string(WArray->DefaultWidth) + "/BaseFont/" + Descriptor->FontName() + "\n";
    if (!compressed) {
      // Code (the character) to glyph number.
      std::string map;
      for (const auto& [c, e] : WArray->Used()) {
        // Two bytes per character, high byte first, and gaps stay 0, the missing glyph. Character
        // 0x41 with glyph 36 fills bytes 130 and 131 with 00 24 and makes the map 132 bytes long.
        if (map.size() < 2 * (std::size_t(c) + 1)) map.resize(2 * (std::size_t(c) + 1), '\0');
        map[2 * std::size_t(c)] = char(e.code >> 8);
        map[2 * std::size_t(c) + 1] = char(e.code & 0xFF);
      }
      CIDToGID->StartStream();
      CIDToGID->Append(map);
      CIDToGID->WriteStream();
      descendant += "/CIDToGIDMap " + CIDToGID->GetReference() + "\n";
    }
    descendant += "/CIDSystemInfo <</Registry(Adobe)/Ordering(Identity)/Supplement 0>>\n/FontDescriptor " +
                  Descriptor->GetReference();
    parts_.push_back(std::make_unique<TPxFontPart>(d, descendant));
    Descriptor->WriteObject();
    parts_.back()->WriteObject();
    text = prefix + "/Subtype/Type0\n/BaseFont/" + Descriptor->FontName() +
           "\n/Encoding/Identity-H\n/DescendantFonts[" + parts_.back()->GetReference() + "]\n/ToUnicode " +
           ToUnicode->GetReference() + "\n";
  } else if (Descriptor->CJKKind != 0) {
    static constexpr const char* kBase[] = {"HeiseiMin-W3", "HYSMyeongJo-Medium", "AdobeSongStd-Light-Acro",
                                            "AdobeMingStd-Light-Acro"};
    static constexpr const char* kCMap[] = {"90msp-RKSJ-H", "KSCms-UHC-H", "GBK-EUC-H", "ETenms-B5-H"};
    static constexpr const char* kOrdering[] = {"4A6170616E31", "4B6F72656131", "474231", "434E5331"};
    static constexpr int kSupplement[] = {2, 1, 2, 0};
    static constexpr int kCharset[] = {128, 129, 134, 136};
    // CJKKind counts from 1 to 4 and picks the same place in five tables, so their rows must stay
    // in step: kind 1 pairs HeiseiMin-W3 with 90msp-RKSJ-H.
    const int k = Descriptor->CJKKind - 1;
    static constexpr const char* kSuffix[] = {"", ",Bold", ",Italic", ",BoldItalic"};
    // The low two bits of Style choose the suffix: 1 is bold, 2 italic, 3 both.
    const std::string base = std::string(kBase[k]) + kSuffix[Style & 3];
    parts_.push_back(std::make_unique<TPxFontPart>(
        d, "Type/Font\n/Subtype/CIDFontType2\n/BaseFont/" + base + "\n/WinCharSet " + std::to_string(kCharset[k]) +
               "\n/CIDSystemInfo << /Registry <41646F6265> /Ordering <" + kOrdering[k] + "> /Supplement " +
               std::to_string(kSupplement[k]) + " >>\n/FontDescriptor " + Descriptor->GetReference() + " "));
    // Set before the descriptor is written, so that its /FontName is built on the same name as the
    // two font dictionaries.
    Descriptor->BaseName = base;
    Descriptor->WriteObject();
    parts_.back()->WriteObject();
    text = prefix + "/Subtype/Type0\n/BaseFont/" + base + "\n/Encoding /" + kCMap[k] + "\n/DescendantFonts[" +
           parts_.back()->GetReference() + "]\n";
  } else {
    auto widths = std::make_unique<TPxPDFNumArray>(d);
    widths->Numbers.assign(Widths.begin(), Widths.end());
    widths->WriteObject();
    Descriptor->WriteObject();
    // GetEncoding may add a vector to the resource dictionary, which writes its vectors after the
    // fonts for that reason. A symbol font asks with 2 whatever its CharSet says.
    text = prefix + "/Subtype/TrueType\n/BaseFont/" + Descriptor->FontName() + "\n/Encoding " +
           d.Resources().GetEncoding(SymbolFont ? 2 : CharSet) + "\n";
    text += "/FirstChar " + std::to_string(FirstChar) + "\n/LastChar " + std::to_string(LastChar) + "\n/Widths " +
            widths->GetReference() + "\n/FontDescriptor " + Descriptor->GetReference() + "\n";
    // Moved only now, as its reference was needed for the text above; the font keeps the array
    // from here on.
    parts_.push_back(std::move(widths));
  }
  StartObject();
  WriteDictHeader();
  d.WriteText("/" + text);
  WriteDictEnd();
}

}  // namespace plenor
