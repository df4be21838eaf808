#include "canvas/font_properties.h"

#include "platform/classes/property_table.h"

namespace plenor {

namespace {
// The names of colours and charsets as the class library's identifier
// tables give them. Those tables live in a unit that clashes at link time
// with the drawing layer (both define ColorToRGB and the cl constants), so
// the font keeps copies until the two are merged.
constexpr int64_t Sys(int index) { return static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(index)); }
constexpr int64_t kNone = 0x1FFFFFFF;
constexpr int64_t kDefault = 0x20000000;

const TIdentTable& ColorIdents() {
  static const TIdentTable table{
      {0x000000, "clBlack"},        {0x000080, "clMaroon"},       {0x008000, "clGreen"},
      {0x008080, "clOlive"},        {0x800000, "clNavy"},         {0x800080, "clPurple"},
      {0x808000, "clTeal"},         {0x808080, "clGray"},         {0xC0C0C0, "clSilver"},
      {0x0000FF, "clRed"},          {0x00FF00, "clLime"},         {0x00FFFF, "clYellow"},
      {0xFF0000, "clBlue"},         {0xFF00FF, "clFuchsia"},      {0xFFFF00, "clAqua"},
      {0xFFFFFF, "clWhite"},        {0xC0DCC0, "clMoneyGreen"},   {0xF0CAA6, "clSkyBlue"},
      {0xF0FBFF, "clCream"},        {0xA4A0A0, "clMedGray"},      {kNone, "clNone"},
      {kDefault, "clDefault"},     {0xC0C0C0, "clLtGray"},       {0x808080, "clDkGray"},
      {Sys(0), "clScrollBar"},      {Sys(1), "clBackground"},     {Sys(2), "clActiveCaption"},
      {Sys(3), "clInactiveCaption"}, {Sys(4), "clMenu"},          {Sys(5), "clWindow"},
      {Sys(6), "clWindowFrame"},    {Sys(7), "clMenuText"},       {Sys(8), "clWindowText"},
      {Sys(9), "clCaptionText"},    {Sys(10), "clActiveBorder"},  {Sys(11), "clInactiveBorder"},
      {Sys(12), "clAppWorkSpace"},  {Sys(13), "clHighlight"},     {Sys(14), "clHighlightText"},
      {Sys(15), "clBtnFace"},       {Sys(16), "clBtnShadow"},     {Sys(17), "clGrayText"},
      {Sys(18), "clBtnText"},       {Sys(19), "clInactiveCaptionText"}, {Sys(20), "clBtnHighlight"},
      {Sys(21), "cl3DDkShadow"},    {Sys(22), "cl3DLight"},       {Sys(23), "clInfoText"},
      {Sys(24), "clInfoBk"},        {Sys(26), "clHotLight"},      {Sys(27), "clGradientActiveCaption"},
      {Sys(28), "clGradientInactiveCaption"}, {Sys(29), "clMenuHighlight"}, {Sys(30), "clMenuBar"},
  };
  return table;
}

const TIdentTable& CharsetIdents() {
  static const TIdentTable table{
      {0, "ANSI_CHARSET"},          {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
      {77, "MAC_CHARSET"},          {128, "SHIFTJIS_CHARSET"},  {129, "HANGEUL_CHARSET"},
      {130, "JOHAB_CHARSET"},       {134, "GB2312_CHARSET"},    {136, "CHINESEBIG5_CHARSET"},
      {161, "GREEK_CHARSET"},       {162, "TURKISH_CHARSET"},   {163, "VIETNAMESE_CHARSET"},
      {177, "HEBREW_CHARSET"},      {178, "ARABIC_CHARSET"},    {186, "BALTIC_CHARSET"},
      {204, "RUSSIAN_CHARSET"},     {222, "THAI_CHARSET"},      {238, "EASTEUROPE_CHARSET"},
      {255, "OEM_CHARSET"},         {129, "HANGUL_CHARSET"},
  };
  return table;
}

const TIdentTable& FontStyleIdents() {
  static const TIdentTable t = TIdentTable::Enumeration({"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"});
  return t;
}

const TIdentTable& FontPitchIdents() {
  static const TIdentTable t = TIdentTable::Enumeration({"fpDefault", "fpVariable", "fpFixed"});
  return t;
}
}  // namespace

const TClassInfo& TFontProperties::StaticClassInfo() {
  using F = TFontProperties;
  static const std::unique_ptr<TClassInfo> info =
      TClassBuilder<F>("TFont", &TPersistent::StaticClassInfo())
          .Integer("Charset", [](const F& f) { return int(f.Font().Charset()); },
                   [](F& f, int64_t v) { f.Font().SetCharset(std::uint8_t(v)); }, &CharsetIdents(), "TFontCharset")
          .Default(DEFAULT_CHARSET)
          .Integer("Color", [](const F& f) { return f.Font().Color(); },
                   [](F& f, int64_t v) { f.Font().SetColor(TColor(v)); }, &ColorIdents(), "TColor")
          .Default(clWindowText)
          .Integer("Height", [](const F& f) { return f.Font().Height(); },
                   [](F& f, int64_t v) { f.Font().SetHeight(int(v)); })
          .String("Name", [](const F& f) { return f.Font().Name(); },
                  [](F& f, const std::string& v) { f.Font().SetName(v); })
          .Enum("Pitch", FontPitchIdents(), [](const F& f) { return int(f.Font().Pitch()); },
                [](F& f, int64_t v) { f.Font().SetPitch(TFontPitch(v)); }, "TFontPitch")
          .Default(fpDefault)
          .Integer("Size", [](const F& f) { return f.Font().Size(); },
                   [](F& f, int64_t v) { f.Font().SetSize(int(v)); })
          .StoredNever()
          .Set("Style", FontStyleIdents(), [](const F& f) { return f.Font().Style(); },
               [](F& f, int64_t v) { f.Font().SetStyle(TFontStyles(v)); }, "TFontStyles")
          .Build();
  return *info;
}

void TFontProperties::Assign(const TPersistent& source) {
  if (auto* o = dynamic_cast<const TFontProperties*>(&source)) {
    font_->Assign(o->Font());
    return;
  }
  TPersistent::Assign(source);
}

}  // namespace plenor
