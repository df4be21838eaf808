#include "platform/fonts/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <fstream>
#include <iterator>

namespace plenor {

// Each face owns its FreeType library, so faces never share FreeType state
// across threads; calls on one face go through the face's mutex.
struct FontFace::Ft {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Ft() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

namespace {

void FillMetrics(FT_Face face, FaceDesignMetrics& m) {
  m.unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
  m.xMin = face->bbox.xMin;
  m.yMin = face->bbox.yMin;
  m.xMax = face->bbox.xMax;
  m.yMax = face->bbox.yMax;
  m.fixedPitch = FT_IS_FIXED_WIDTH(face);
  m.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  m.weightClass = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    m.hheaAscender = hhea->Ascender;
    m.hheaDescender = hhea->Descender;
    m.hheaLineGap = hhea->Line_Gap;
  } else {
    m.hheaAscender = face->ascender;
    m.hheaDescender = face->descender;
    m.hheaLineGap = face->height - face->ascender + face->descender;
  }
  m.winAscent = m.hheaAscender;
  m.winDescent = -m.hheaDescender;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF) {
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.xAvgCharWidth = os2->xAvgCharWidth;
    m.weightClass = os2->usWeightClass;
    m.firstChar = os2->usFirstCharIndex;
    m.lastChar = os2->usLastCharIndex;
    m.panoseFamily = os2->panose[0];
    m.italic = m.italic || (os2->fsSelection & 1);
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.strikeoutSize = os2->yStrikeoutSize;
    m.typoAscender = os2->sTypoAscender;
    m.typoDescender = os2->sTypoDescender;
    m.typoLineGap = os2->sTypoLineGap;
    m.fsSelection = os2->fsSelection;
    if (os2->version >= 2) {
      m.xHeight = os2->sxHeight;
      m.capHeight = os2->sCapHeight;
    }
  } else {
    m.typoAscender = m.hheaAscender;
    m.typoDescender = m.hheaDescender;
    m.typoLineGap = m.hheaLineGap;
  }
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST)))
    m.italicAngle = double(post->italicAngle) / 65536.0;
  m.underlinePosition = face->underline_position;
  m.underlineThickness = face->underline_thickness;
  if (m.strikeoutSize <= 0) {
    m.strikeoutSize = m.underlineThickness;
    m.strikeoutPosition = m.winAscent / 3;
  }
}

}  // namespace

std::shared_ptr<const FontFace> FontFace::Load(const std::string& file, int index) {
  std::shared_ptr<FontFace> self(new FontFace);
  self->file_ = file;
  self->index_ = index;
  self->ft_ = std::make_unique<Ft>();
  if (FT_Init_FreeType(&self->ft_->library) != 0) throw EFontError("FreeType cannot start");
  if (FT_New_Face(self->ft_->library, file.c_str(), index, &self->ft_->face) != 0)
    throw EFontError("Cannot load font file \"" + file + "\"");
  FT_Face face = self->ft_->face;
  if (!FT_IS_SCALABLE(face)) throw EFontError("Font file \"" + file + "\" is not scalable");
  self->family_ = face->family_name ? face->family_name : "";
  self->style_ = face->style_name ? face->style_name : "";
  if (const char* name = FT_Get_Postscript_Name(face)) self->postScriptName_ = name;
  FT_ULong glyfLength = 0;
  self->trueType_ = FT_IS_SFNT(face) &&
                    FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyfLength) == 0 && glyfLength > 0;
  FillMetrics(face, self->metrics_);

  const FT_Long numGlyphs = face->num_glyphs;
  if (numGlyphs <= 0 || numGlyphs > 65535) throw EFontError("Font file \"" + file + "\" has no usable glyphs");
  std::vector<FT_Fixed> advances(std::size_t(numGlyphs), 0);
  if (FT_Get_Advances(face, 0, FT_UInt(numGlyphs), FT_LOAD_NO_SCALE, advances.data()) != 0)
    throw EFontError("Cannot read the advances of \"" + file + "\"");
  self->advances_.resize(std::size_t(numGlyphs));
  for (std::size_t g = 0; g < advances.size(); ++g)
    self->advances_[g] = std::uint16_t(std::clamp<FT_Fixed>(advances[g], 0, 65535));

  // The code-unit -> glyph table: the Unicode cmap, else the symbol cmap.
  self->cmap_.assign(65536, 0);
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 &&
      FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0)
    self->metrics_.symbolCmap = true;
  FT_UInt glyph = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
       code = FT_Get_Next_Char(face, code, &glyph)) {
    if (glyph >= FT_UInt(numGlyphs)) continue;
    if (code < 0x10000)
      self->cmap_[code] = std::uint16_t(glyph);
    else if (code <= 0x10FFFF)
      self->supplementary_.emplace_back(char32_t(code), std::uint16_t(glyph));
  }
  std::sort(self->supplementary_.begin(), self->supplementary_.end());
  if (self->metrics_.symbolCmap) {
    for (unsigned c = 0; c < 256; ++c)
      if (!self->cmap_[c]) self->cmap_[c] = self->cmap_[0xF000 + c];
  }
  return self;
}

FontFace::~FontFace() = default;

std::uint16_t FontFace::GlyphIndexOf(char32_t code) const {
  if (code < 0x10000) return cmap_[code];
  const auto at =
      std::lower_bound(supplementary_.begin(), supplementary_.end(), std::pair<char32_t, std::uint16_t>(code, 0));
  return at != supplementary_.end() && at->first == code ? at->second : 0;
}

GlyphOutline FontFace::Outline(std::uint16_t glyph) const {
  GlyphOutline out;
  if (glyph >= advances_.size()) return out;
  std::lock_guard lock(mutex_);
  FT_Face face = ft_->face;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return out;
  struct Sink {
    static GlyphOutline::Point P(const FT_Vector* v) { return {double(v->x), double(v->y)}; }
    static int Move(const FT_Vector* to, void* user) {
      auto* o = static_cast<GlyphOutline*>(user);
      o->ops.push_back(GlyphOutline::Op::Move);
      o->points.push_back(P(to));
      return 0;
    }
    static int Line(const FT_Vector* to, void* user) {
      auto* o = static_cast<GlyphOutline*>(user);
      o->ops.push_back(GlyphOutline::Op::Line);
      o->points.push_back(P(to));
      return 0;
    }
    static int Conic(const FT_Vector* c, const FT_Vector* to, void* user) {
      auto* o = static_cast<GlyphOutline*>(user);
      o->ops.push_back(GlyphOutline::Op::Quad);
      o->points.push_back(P(c));
      o->points.push_back(P(to));
      return 0;
    }
    static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      auto* o = static_cast<GlyphOutline*>(user);
      o->ops.push_back(GlyphOutline::Op::Cubic);
      o->points.push_back(P(c1));
      o->points.push_back(P(c2));
      o->points.push_back(P(to));
      return 0;
    }
  };
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Sink::Move;
  funcs.line_to = &Sink::Line;
  funcs.conic_to = &Sink::Conic;
  funcs.cubic_to = &Sink::Cubic;
  if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &out) != 0) return {};
  return out;
}

std::vector<std::uint8_t> FontFace::FontData(std::uint32_t table) const {
  if (table == 0) {
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw EFontError("Cannot read font file \"" + file_ + "\"");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::lock_guard lock(mutex_);
  // GetFontData's tag has the letters in memory order; FreeType's tags are
  // big-endian numbers.
  const FT_ULong tag = FT_MAKE_TAG(table & 0xFF, (table >> 8) & 0xFF, (table >> 16) & 0xFF, table >> 24);
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(ft_->face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
  std::vector<std::uint8_t> bytes(length);
  if (FT_Load_Sfnt_Table(ft_->face, tag, 0, bytes.data(), &length) != 0) return {};
  return bytes;
}

}  // namespace plenor
