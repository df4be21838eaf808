#pragma once
// The fonts of a PDF document: the font dictionaries (TPxPDFFont) that the
// shared resource dictionary lists as /F1, /F2 ..., their descriptors, the
// font programs (the TrueType file, whole or cut to the glyphs used, shared
// by fonts of the same face), and for Unicode (Type 0) fonts the width
// array, the glyph map and the Unicode map.
//
// A font is measured through the font service (FreeType metrics of the face
// fontconfig matches, scaled to 1000 units per em). Fonts and their objects
// are written at the end of the document, when every glyph used is known.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/pdf_stream.h"
#include "pdf/truetype_tables.h"
#include "platform/fonts/font_face.h"

namespace plenor {

class TPxPDFFont;

// The font program of one face.
class TPxPDFFontStream : public TPxPDFStream {
 public:
  TPxPDFFontStream(TPxPDFDevice& owner, std::string sharedName) : TPxPDFStream(owner), SharedName(sharedName) {}
  const char* ClassName() const override { return "TPxPDFFontStream"; }
  // Cuts the file to the glyphs used (unless it is embedded whole or
  // cannot be cut) and writes it with its Length1.
  void WriteStream() override;

  std::string SharedName;  // upper-cased base name
  std::string FontName;    // for messages
  bool EmbedFlag = false;
  bool WholeFlag = false;
  bool Renumbered = false;  // glyph number = CID (compressed CID fonts)
  std::vector<std::uint8_t> FontFile;
  std::unique_ptr<TPx_TTF_CMAP> Tables;  // none when the file could not be parsed
};

// The widths of a CID font's characters and the code given to each.
class TPxPDFWArray : public TPxCustomPDFType {
 public:
  explicit TPxPDFWArray(TPxPDFDevice& owner) : TPxCustomPDFType(owner) { Bare = true; }
  const char* ClassName() const override { return "TPxPDFWArray"; }
  std::string AsString() override;

  struct Entry {
    std::uint16_t width = 0;  // 0: not used
    std::uint16_t code = 0;
  };
  // The entry of a character; null when it has none.
  const Entry* Find(char16_t c) const;
  Entry& Make(char16_t c);
  // Used characters as (character, entry), by character.
  std::vector<std::pair<char16_t, Entry>> Used() const;

  bool Compressed = false;  // codes are CIDs, else the characters themselves
  int Counter = 0;
  int DefaultWidth = 1000;

 private:
  std::array<std::unique_ptr<std::array<Entry, 256>>, 256> pages_;
};

// The Unicode map of a Type 0 font.
class TPxCMapString : public TPxPDFStream {
 public:
  explicit TPxCMapString(TPxPDFDevice& owner);
  const char* ClassName() const override { return "TPxCMapString"; }
  // Writes the map body: the pairs of the width array (compressed codes),
  // or the identity map when there is none.
  void FillUnicodeMap(const TPxPDFWArray* widths);
  bool Done = false;
};

class TPxFontDescriptor : public TPxCustomPDFType {
 public:
  TPxFontDescriptor(TPxPDFDevice& owner, TPxPDFFont& font) : TPxCustomPDFType(owner), Font(&font) {}
  const char* ClassName() const override { return "TPxFontDescriptor"; }
  std::string AsString() override;
  // The subset tag, "+" and BaseName for CID fonts and subsets, else
  // BaseName. Final once the document's text is written.
  std::string FontName() const;
  std::string SubsetTag() const;

  TPxPDFFont* Font;
  std::string BaseName;
  int Ascent = 0, Descent = 0, CapHeight = 500, XHeight = 0, ItalicAngle = 0, StemV = 0, AvgWidth = 0, Leading = 0,
      MaxWidth = 0;
  int BoxLeft = 0, BoxTop = 0, BoxRight = 0, BoxBottom = 0;
  int Flags = 32;
  int LineHeight = 1000, TextAscent = 800;
  TPxPDFFontStream* FontProgram = nullptr;
  bool Embed = false;
  bool WholeFont = false;
  int CIDMode = 0;  // 0 simple, 1 Unicode CID, 3 compressed CID
  int CJKKind = 0;
  std::array<std::uint16_t, 258> CodeToGlyph{};
};

class TPxPDFFont : public TPxCustomPDFType {
 public:
  TPxPDFFont(TPxPDFDevice& owner);
  ~TPxPDFFont() override;
  const char* ClassName() const override { return "TPxPDFFont"; }
  void WriteObject() override;

  std::string FontName, RequestedName, ReplacedName;
  bool IsBase14 = false;
  std::string Base14Text;  // the dictionary of a base-14 font
  int Style = 0;           // bit 0 bold, bit 1 italic
  int CharSet = 0;
  int FontCharSet = 0;
  int CodePage = 1252;
  int FontNumber = 0;
  int FirstChar = 32, LastChar = 255;
  std::vector<int> Widths;  // FirstChar .. LastChar, thousandths
  std::unique_ptr<TPxFontDescriptor> Descriptor;
  std::unique_ptr<TPxCMapString> ToUnicode;
  std::unique_ptr<TPxPDFWArray> WArray;
  std::unique_ptr<TPxPDFStream> CIDToGID;
  bool ItalicSimulated = false, BoldSimulated = false;
  bool SymbolFont = false;
  // The face measured, and its advances in thousandths of the size.
  std::shared_ptr<const FontFace> Face;
  double AdvanceOf(char16_t c) const;

  bool IsCID() const { return Descriptor && Descriptor->CIDMode != 0; }

 private:
  std::vector<std::unique_ptr<TPxCustomPDFType>> parts_;  // descendant and name objects
};

}  // namespace plenor
