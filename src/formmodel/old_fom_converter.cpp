#include "formmodel/old_fom_converter.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "canvas/diagram_utils.h"
#include "formmodel/barcode_1d.h"
#include "formmodel/block_values.h"
#include "formmodel/crop_box.h"
#include "formmodel/form_blocks.h"
#include "formmodel/form_file.h"
#include "formmodel/form_font_spec.h"
#include "formmodel/form_password.h"
#include "formmodel/hidden_property_blocks.h"
#include "formmodel/old_fom_records.h"
#include "formmodel/rich_paragraph.h"
#include "formmodel/special_fields.h"
#include "formmodel/tag_doc.h"
#include "formmodel/text_anchor.h"
#include "foundation/app_data_module.h"
#include "foundation/app_strings.h"
#include "foundation/event_log_utils.h"
#include "foundation/plenor_global.h"
#include "foundation/registry_settings.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/paths.h"
#include "platform/rtl/sysutils.h"

namespace plenor {

namespace {

constexpr int32_t kFirstSpecialKind = 9000;
constexpr int32_t kFormKeyKind = 9899;
constexpr int32_t kMaxCells = 1 << 20;

// The text between the first two double quotes; the whole text when it
// holds no quote.
std::string Quoted(const std::string& text) {
  const size_t first = text.find('"');
  if (first == std::string::npos) return text;
  const size_t second = text.find('"', first + 1);
  return text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

// A page-process script named by an old form, looked for in the script
// folder by its bare name when it is not where the form says.
std::string ScriptInScriptFolder(const std::string& name) {
  return EssentialPaths().ScriptPath + ExtractFileName(NormalizeWindowsPath(name));
}

std::string RegistrySection(const char* section) { return std::string(kPlenorRegistryKey) + "\\" + section; }

class TOldFomConversion {
 public:
  TOldFomConversion(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer, TOldFomReader& reader,
                    const TStringList* sendToDevices)
      : designer_(designer), textLayer_(textLayer), reader_(reader), sendToDevices_(sendToDevices) {}

  void Run();

 private:
  int Version() const { return reader_.Version; }
  TPlDgmPersistant& Form() const { return designer_.GetFormProperties(); }
  TPlDgmPersistant& Printer() const { return designer_.GetPrinterProperties(); }
  TPlDgmPersistant& Attachment() const { return designer_.GetAttachmentProperties(); }

  void ReadHeader(const TOldFomRecord& r1);
  void ReadForm();
  void ReadPrinter();
  void ReadPrinter2();
  void ReadAttachment();
  void ReadObject(const TOldFomRecord& record);

  template <class T>
  T* NewBlock(const TOldFomRecord& r, const char* prefix);
  void NameBlock(TCustomDiagramBlock& block, const TOldFomRecord& r, const char* prefix);
  TPlDgmCropBox* NewCropBox(const TOldFomRecord& r);
  void SetFont(TDiagramControl& block, const TOldFomRecord& r, bool withName, bool withColor);
  void SetParagraph(TCustomDiagramBlock& block, const TOldFomRecord& r);
  void SetAngle(TCustomDiagramBlock& block, int angle);
  static void SetLocked(TDiagramControl& block, bool locked);

  void AddLabel(const TOldFomRecord& r, const TOldFomFollowing& following);
  void AddShape(const TOldFomRecord& r);
  void AddImage(const TOldFomRecord& r);
  void AddParagraph(const TOldFomRecord& r, const TOldFomFollowing& following, TCustomDiagramBlock& block);
  void AddCropBox(const TOldFomRecord& r, const TOldFomFollowing& following);
  void AddBarcode(const TOldFomRecord& r);
  void AddAnchor(const TOldFomRecord& r, const TOldFomFollowing& following);
  void AddTagDoc(const TOldFomRecord& r);

  TPlDiagDesigner& designer_;
  TPlDiagTextLayer& textLayer_;
  TOldFomReader& reader_;
  const TStringList* sendToDevices_;
  TPlDgmFormKey* formKey_ = nullptr;
};

void TOldFomConversion::Run() {
  TOldFomRecord r1;
  if (!reader_.ReadRecord(r1, false)) reader_.Fail("Form is empty");
  reader_.Version = r1.Byte(360);
  SetFormPropertyDefaults(Form());
  LoadAttachmentDefaults(Attachment());
  ReadHeader(r1);
  if (Version() > kNewestOldFomVersion) {
    ShowOrLogMessage(std::string("This form requires a newer version of ") + "Plenor" +
                         Format(" to Open. (Current Form Version: %d)", {Version()}),
                     mtInformation);
    return;
  }
  ReadForm();
  if (Version() >= 12) ReadPrinter();
  if (Version() >= 28) ReadPrinter2();
  if (Version() >= 39) ReadAttachment();
  TOldFomRecord record;
  while (reader_.ReadRecord(record, false)) ReadObject(UpgradeOldObjectRecord(Version(), record));
}

void TOldFomConversion::ReadHeader(const TOldFomRecord& r1) {
  textLayer_.SetLinesPerPage(r1.Int32(0));
  // Values that are not numbers count as missing.
  auto inches = [&r1](int offset) { return float(FiniteOrZero(r1.Float32(offset))); };
  if (inches(4) <= 0.001f || inches(8) <= 0.001f) {
    designer_.SetPageWidth(8.5f);
    designer_.SetPageHeight(11.0f);
    designer_.LeftMargin = designer_.TopMargin = designer_.RightMargin = designer_.BottomMargin = 0.5f;
  } else {
    designer_.SetPageWidth(inches(4));
    designer_.SetPageHeight(inches(8));
    designer_.LeftMargin = inches(12);
    designer_.TopMargin = inches(16);
    designer_.RightMargin = inches(20);
    designer_.BottomMargin = inches(24);
  }
  if (Version() > kNewestOldFomVersion) return;

  std::string printer = r1.Chars(28, 201);
  if (const size_t bar = printer.find('|'); bar != std::string::npos) printer.resize(bar);
  Printer().SetValue("Name", printer);
  Printer().SetValue("TextOnly", r1.Bool(361));
  Form().SetValue("PrintMethod", r1.Byte(368) >= 3 ? 0 : int(r1.Byte(368)));
  if (Version() < 39) {
    Attachment().SetValue("FileExt", r1.Chars(372, 5));
    Attachment().SetValue("DPI", r1.Int32(392));
    Attachment().SetValue("Compression", r1.Int32(388));
    Attachment().SetValue("Rotate", r1.Int32(396));
    Attachment().SetValue("ImageFormat", int(r1.Byte(400)));
    Attachment().SetValue("TiffCompressFmt", int(r1.Byte(401)));
    Attachment().SetValue("UserFlag1", r1.Int32(377));
    Attachment().SetValue("PageMode", r1.Int32(381));
  }
  if (Version() >= 23) Form().SetValue("FormDesc", r1.Chars(404, 41));
  if (Version() >= 26 && Version() < 38) Attachment().SetValue("ReScale", r1.Bool(445));
}

void TOldFomConversion::ReadForm() {
  TOldFomRecord r2;
  reader_.ReadRecord(r2, true);
  Form().SetValue("LinkFormName", Quoted(r2.Chars(0, 101)));
  Form().SetValue("LinkMode", int(r2.Byte(101)));
  Form().SetValue("CoverPage", r2.Chars(102, 106));
  Form().SetValue("DuplexFormName", Version() >= 9 ? Quoted(r2.Chars(220, 101)) : std::string());
  if (Version() >= 7) {
    // The scrambled text is only unscrambled to be kept as its digest.
    const std::string password = UnscrambleText(r2.Chars(208, 11));
    Form().SetValue("Password", password.empty() ? std::string() : MakePasswordDigest(password));
    Form().SetValue("PasswordPrinting", r2.Bool(219));
  }
  EmailPadLeft() = Version() >= 10 ? r2.Chars(321, 51) : std::string();
  EmailPadRight() = Version() >= 10 ? r2.Chars(372, 51) : std::string();
  if (Version() >= 14 && Version() < 20) {
    std::string script = Quoted(r2.Chars(423, 51));
    if (!script.empty() && !FileExists(script)) script = ScriptInScriptFolder(script);
    Form().SetValue("PageProcessScript", script);
  }
  if (Version() >= 15) {
    ApplyFontSpec(textLayer_, r2.Chars(474, 51), &textLayer_.Font());
    const std::string device = r2.Chars(525, 31);
    Form().SetValue("SendToDevice", device);
    if (sendToDevices_) Form().SetValue("RenderSendTo", sendToDevices_->Values(device) != "0");
  }
  const int pageBreak = Version() >= 32 ? r2.Byte(556) : int(tpBoth);
  if (pageBreak <= tpBoth) textLayer_.SetPageBreakMode(TPageBreakMode(pageBreak));
  Form().SetValue("StartPage", Version() >= 43 ? r2.Int32(560) : 1);
  const int language = Version() >= 44 ? r2.Byte(564) : int(ltDefault);
  if (language <= ltKorean) textLayer_.SetLanguageType(language);
}

void TOldFomConversion::ReadPrinter() {
  TOldFomRecord r3;
  reader_.ReadRecord(r3, true);
  TPlDgmPersistant& printer = Printer();
  printer.SetValue("Name", OldFomPrinterName(r3));
  printer.SetValue("Copies", std::max(r3.Int32(256), 1));
  printer.SetValue("TextOnly", r3.Bool(260));
  printer.SetValue("BinLocation", r3.Int32(264));
  printer.SetValue("PaperSize", int(r3.Int16(268)));
  printer.SetValue("Orientation", int(r3.Byte(270)));
  printer.SetValue("PaperWidth", r3.Int32(272));
  printer.SetValue("PaperLength", r3.Int32(276));
  printer.SetValue("Duplex", r3.Int32(280));
  printer.SetValue("PpiX", r3.Int32(284));
  printer.SetValue("PpiY", r3.Int32(288));
  printer.SetValue("AlwaysUpdate", Version() >= 13 && r3.Bool(292));
  if (Version() >= 16)
    Form().SetValue("TranslateMap", r3.Chars(296, 51) + (Version() >= 27 ? r3.Chars(560, 16) : std::string()));
  if (Version() >= 18) {
    const std::string background = r3.Chars(347, 101);
    try {
      const std::string resolved = background.empty() ? background : ResolveImageFileName(background, "");
      Form().SetValue("BackGroundImage", resolved.empty() ? background : resolved);
    } catch (const std::exception&) {
      // A background that cannot be looked for stays as the form names it.
      Form().SetValue("BackGroundImage", background);
    }
    Form().SetValue("ShowBackGround", r3.Bool(448));
  }
  if (Version() >= 20) {
    std::string script = Quoted(r3.Chars(449, 101));
    if (!script.empty() && !FileExists(script) && FileExists(ScriptInScriptFolder(script)))
      script = ScriptInScriptFolder(script);
    Form().SetValue("PageProcessScript", script);
  }
}

void TOldFomConversion::ReadPrinter2() {
  TOldFomRecord r4;
  reader_.ReadRecord(r4, true);
  TPlDgmPersistant& printer = Printer();
  printer.SetValue("Collate", r4.Int32(0));
  printer.SetValue("Color", r4.Int32(4));
  printer.SetValue("PrintQuality", r4.Int32(8));
  printer.SetValue("MediaType", r4.Int32(12));
  // The device mode of the older format is the other platform's; it is
  // kept as read and never applied.
  if (Version() >= 30) reader_.ReadBinData(r4.Int32(20), printer.Binary());
}

void TOldFomConversion::ReadAttachment() {
  TOldFomRecord r5;
  reader_.ReadRecord(r5, true);
  TPlDgmPersistant& a = Attachment();
  const std::string fileType = r5.Chars(0, 8);
  a.SetValue("FileExt", fileType);
  a.SetValue("DPI", r5.Int32(8));
  a.SetValue("Compression", r5.Int32(12));
  a.SetValue("Rotate", r5.Int32(16));
  a.SetValue("ImageFormat", int(r5.Byte(20)));
  a.SetValue("PageMode", r5.Int32(24));
  a.SetValue("ReScale", r5.Bool(28));
  a.SetValue("TiffCompressFmt", int(r5.Byte(29)));
  a.SetValue("UserFlag1", r5.Int32(32));
  a.SetValue("UserFlag2", r5.Int32(36));
  a.SetValue("UserFlag3", r5.Int32(40));
  a.SetValue("UserText1", r5.Chars(44, 6));
  const int32_t metaLength = Version() >= 40 ? r5.Int32(424) : 0;
  a.SetValue("PDFMetaLength", metaLength);
  if (fileType != "PDF") return;
  a.SetValue("PDFEncrypt", r5.Bool(28));
  a.SetValue("PDFOwnerPass", r5.Chars(29, 21));
  a.SetValue("PDFUserPass", r5.Chars(50, 21));
  a.SetValue("PDFPrinting", r5.Bool(71));
  a.SetValue("PDFCopying", r5.Bool(72));
  a.SetValue("PDFChanging", r5.Bool(73));
  a.SetValue("PDFTitle", r5.Chars(74, 50));
  a.SetValue("PDFSubject", r5.Chars(124, 50));
  a.SetValue("PDFAuthor", r5.Chars(174, 50));
  a.SetValue("PDFKeyWords", r5.Chars(224, 200));
  a.SetValue("PDFEmbedFont", Version() >= 43 && r5.Bool(428));
  a.SetValue("PDFForm", Version() < 43 || r5.Bool(429));
  a.SetValue("PDFSecurity", Version() >= 43 ? int(r5.Byte(430)) : 0);
  a.SetValue("PDFAsBitmap", Version() >= 46 && r5.Bool(431));
  a.SetValue("PDFBitmapDpi", Version() >= 47 ? r5.Int32(432) : 200);
  a.SetValue("PDFAMode", 0);
  if (metaLength != 0) Form().SetValue("PDFMetaData", reader_.ReadMultiLine(metaLength));
}

void TOldFomConversion::ReadObject(const TOldFomRecord& r) {
  const TOldFomFollowing following = OldFomFollowingData(Version(), r);
  switch (r.Int32(0)) {
    case 1: AddLabel(r, following); break;
    case 2: AddShape(r); break;
    case 3: AddImage(r); break;
    case 4: AddParagraph(r, following, *NewBlock<TPlDgmParagraph>(r, "Paragraph_")); break;
    case 5: AddCropBox(r, following); break;
    case 6: AddBarcode(r); break;
    case 7: {
      auto* rich = NewBlock<TPlDgmRichParagraph>(r, "Rich_");
      const std::string section = RegistrySection("Control Chars");
      rich->SetCharBold(char(RegReadInteger(section, "Bold", 16, HKEY_LOCAL_MACHINE)));
      rich->SetCharItalic(char(RegReadInteger(section, "Italic", 17, HKEY_LOCAL_MACHINE)));
      rich->SetCharUnderline(char(RegReadInteger(section, "Underline", 18, HKEY_LOCAL_MACHINE)));
      AddParagraph(r, following, *rich);
      break;
    }
    case 9: AddAnchor(r, following); break;
    case 10: AddTagDoc(r); break;
    case 8:
      // No block class for two-dimensional barcodes yet: the object is left
      // out of the converted form, and the log says so rather than losing it
      // unnoticed.
      WriteEventLog(EVENTLOG_WARNING_TYPE, "Form " + reader_.FileName() + ", record " +
                                               std::to_string(reader_.RecordNumber()) +
                                               ": a two-dimensional barcode was left out of the converted form");
      reader_.SkipFollowing(following);
      break;
    default:
      // Nothing to build: empty records and kinds this reader does not know.
      reader_.SkipFollowing(following);
      break;
  }
}

template <class T>
T* TOldFomConversion::NewBlock(const TOldFomRecord& r, const char* prefix) {
  T* block = designer_.CreateDControl<T>();
  designer_.AddDControl(block);
  block->SetID(r.Int32(20));
  NameBlock(*block, r, prefix);
  const int dpi = designer_.ScreenDPI();
  auto pixels = [&r, dpi](int offset) { return Rnd(double(r.Int32(offset)) * dpi / 10000.0); };
  block->SetBoundsRect(TRect{pixels(4), pixels(8), pixels(12), pixels(16)});
  return block;
}

void TOldFomConversion::NameBlock(TCustomDiagramBlock& block, const TOldFomRecord& r, const char* prefix) {
  auto unused = [this, &block](const std::string& name) {
    if (name.empty()) return false;
    const TComponent* a = designer_.ChildOwner()->FindComponent(name);
    const TComponent* b = textLayer_.ChildOwner()->FindComponent(name);
    return (!a || a == &block) && (!b || b == &block);
  };
  std::string name;
  if (Version() > 13) name = block.ID() < kFirstSpecialKind ? r.Chars(24, 31) : GetSpecialFieldName(block.ID(), "");
  if (!unused(name)) name = MakeUniqueBlockName(designer_, block, prefix);
  block.SetName(name);
}

TPlDgmCropBox* TOldFomConversion::NewCropBox(const TOldFomRecord& r) {
  auto* box = textLayer_.CreateDControl<TPlDgmCropBox>();
  textLayer_.AddDControl(box);
  // Cells: first column, first line, end column, last line (lines 0-based).
  // No page has a million columns or lines; the limit keeps the pixel
  // sizes of a damaged record within range.
  auto cell = [&r](int offset) { return double(std::clamp(r.Int32(offset), -kMaxCells, kMaxCells)); };
  const TDoubleRect cells{cell(4), cell(8) + 1, cell(12), cell(16) + 2};
  box->SetBoundsRect(textLayer_.UnitsToPixelsRect(cells));
  box->Brush().SetColor(r.Int32(300));
  box->Brush().SetStyle(bsBDiagonal);
  return box;
}

void TOldFomConversion::SetFont(TDiagramControl& block, const TOldFomRecord& r, bool withName, bool withColor) {
  TFont& font = block.Font();
  if (withColor) font.SetColor(r.Int32(292));
  if (withName) font.SetName(r.Chars(55, 225));
  font.SetCharset(Version() >= 29 ? r.Byte(280) : 1);
  font.SetSize(std::max(r.Int32(284), 4));
  font.SetStyle(r.Byte(288) & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
}

void TOldFomConversion::SetParagraph(TCustomDiagramBlock& block, const TOldFomRecord& r) {
  block.SetRestrictions(0);
  if (r.Byte(289) <= taCenter) block.SetAlignment(TAlignment(r.Byte(289)));
  block.SetColor(r.Int32(296));
  SetFont(block, r, true, true);
  block.SetLineSpacing(0.8f);
  if (Version() >= 33) SetAngle(block, r.Int16(306));
}

void TOldFomConversion::SetAngle(TCustomDiagramBlock& block, int angle) {
  if (angle == 0) return;
  if (angle % 90 == 0) {
    TBlockDrawer drawer;
    drawer.DestRect = drawer.SourceRect = block.BoundsRect();
    drawer.SetAngle(-angle);
    const TRect r = block.BoundsRect();
    const TPoint a = drawer.RotatePoint({r.left, r.top});
    const TPoint b = drawer.RotatePoint({r.right, r.bottom});
    block.SetBoundsRect(TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  }
  block.SetAngle(-angle);
}

void TOldFomConversion::SetLocked(TDiagramControl& block, bool locked) {
  if (locked) block.SetRestrictions(block.Restrictions() | RestrictionBit(crNoSelect));
}

void TOldFomConversion::AddLabel(const TOldFomRecord& r, const TOldFomFollowing& following) {
  const int32_t id = r.Int32(20);
  const std::u16string text = Version() >= 44 ? reader_.ReadFollowing(following) : AnsiToWide(r.Chars(310, 256));
  if (id >= kFirstSpecialKind) {
    TPlDgmCustomSpecialField* field = id == kFormKeyKind
                                          ? static_cast<TPlDgmCustomSpecialField*>(NewBlock<TPlDgmFormKey>(r, "Label_"))
                                          : NewBlock<TPlDgmSpecialField>(r, "Label_");
    if (id == kFormKeyKind) formKey_ = static_cast<TPlDgmFormKey*>(field);
    field->SetText(text);
    field->SetTag(id);
    StyleSpecialField(*field);
    SetLocked(*field, r.Bool(308));
    return;
  }
  auto* label = NewBlock<TPlDgmParagraph>(r, "Label_");
  SetParagraph(*label, r);
  label->SetText(text);
  SetLocked(*label, r.Bool(308));
}

void TOldFomConversion::AddParagraph(const TOldFomRecord& r, const TOldFomFollowing& following,
                                     TCustomDiagramBlock& block) {
  SetParagraph(block, r);
  block.SetFilterUnprintable(r.Bool(567));
  std::u16string text;
  if (following.Kind == TOldFomFollowKind::Continuation)
    text = reader_.ReadFollowing(following, r.Chars(310, 256));
  else if (following.Length > 0)
    text = reader_.ReadFollowing(following);
  else
    reader_.SkipFollowing(following);
  block.SetText(text);
  SetLocked(block, r.Bool(308));
}

void TOldFomConversion::AddShape(const TOldFomRecord& r) {
  auto* shape = NewBlock<TPlDgmShape>(r, "Shape_");
  if (r.Byte(566) <= bsNoShape) shape->SetShape(TBlockShape(r.Byte(566)));
  shape->Brush().SetColor(r.Int32(300));
  if (r.Byte(304) <= bsDiagCross) shape->Brush().SetStyle(TBrushStyle(r.Byte(304)));
  shape->Pen().SetColor(r.Int32(292));
  if (Version() >= 18) {
    if (r.Byte(284) <= psInsideFrame) shape->Pen().SetStyle(TPenStyle(r.Byte(284)));
    shape->SetRoundness(r.Int32(568));
  } else {
    shape->Pen().SetStyle(psSolid);
    if (shape->Shape() == bsRoundRect || shape->Shape() == bsRoundSquare) shape->SetRoundness(30);
  }
  shape->Pen().SetWidth(r.Int16(306));
  // A line is drawn along the middle of its pen.
  const int shift = (shape->Pen().Width() + 1) / 2;
  const TRect b = shape->BoundsRect();
  if (shape->Shape() == bsHorzLine) shape->SetBoundsRect(TRect{b.left, b.top + shift, b.right, b.bottom + shift});
  if (shape->Shape() == bsVertLine) shape->SetBoundsRect(TRect{b.left + shift, b.top, b.right + shift, b.bottom});
  SetLocked(*shape, r.Bool(308));
}

void TOldFomConversion::AddImage(const TOldFomRecord& r) {
  auto* image = NewBlock<TPlDgmImage>(r, "Image_");
  const std::string file = r.Chars(310, 256);
  if (Version() >= 17) image->SetDefaultImageName(r.Chars(55, 225));
  image->SetPictureMode(r.Bool(567) ? pmStretch : pmCenter);
  if (Version() >= 31) image->SetDeleteAfterPrint((r.Int16(306) & 1) != 0);
  if (!file.empty()) {
    const std::string resolved = ResolveImageFileName(file, image->DefaultImageName());
    if (!resolved.empty()) image->LoadPicture(AnsiToWide(resolved));
  }
  SetLocked(*image, r.Bool(308));
}

void TOldFomConversion::AddCropBox(const TOldFomRecord& r, const TOldFomFollowing& following) {
  const int32_t id = r.Int32(20);
  // Read first: the box itself must not count as the item using the ID.
  const bool used = textLayer_.FindDControlByID(id) != nullptr;
  TPlDgmCropBox* box = NewCropBox(r);
  box->SetID(used ? textLayer_.NewDControlID() : id);
  // The kind of a special field's box stays in its Tag even when its ID
  // had to change.
  box->SetTag(id);
  box->SetTrimFlag(r.Int32(284));
  box->SetPadString(AnsiToWide(std::string(1, char(r.Byte(292)))));
  box->AnchorID = r.Int32(296);
  if (Version() >= 36) box->SetTrackValue(r.Bool(567));
  std::u16string text = following.Length > 0 ? reader_.ReadFollowing(following) : std::u16string();
  if (id == kFormKeyKind && Version() >= 19 && formKey_)
    formKey_->SetSecondaryKey(Version() >= 44 ? text : AnsiToWide(r.Chars(310, 256)));
  if (id >= kFirstSpecialKind) {
    box->SetRestrictions(box->Restrictions() | RestrictionBit(crNoClipboard));
    box->SetTrimFlag(box->TrimFlag() | 1);
    box->SetTrackValue(true);
  }
}

void TOldFomConversion::AddBarcode(const TOldFomRecord& r) {
  auto* barcode = NewBlock<TPlDgmBarcode>(r, "Barcode_");
  barcode->SetBarcodeAlignment(taLeftJustify);
  const std::string section = RegistrySection("Barcode");
  barcode->SetEANCountry(StrToIntDef(RegReadString(section, "EANOrigin", "20", HKEY_LOCAL_MACHINE), 20));
  barcode->SetUPCNumCode(StrToIntDef(RegReadString(section, "UPCNumSys", "0", HKEY_LOCAL_MACHINE), 0));
  barcode->SetBarWidth(1);
  barcode->SetRatio(2.5);
  barcode->SetWantChecksum(true);
  if (Version() >= 48) barcode->SetStretched(r.Bool(371));
  if (Version() >= 34) {
    SetFont(*barcode, r, false, false);
    barcode->SetBarcodeType(r.Byte(344));
    barcode->SetBarcode(r.Chars(289, 51));
    barcode->SetRatio(FiniteOrZero(r.Float32(356)));
    barcode->SetBarWidth(r.Int32(360));
    barcode->SetBarHeight(r.Int32(364));
    SetAngle(*barcode, r.Int32(340) % 360);
    barcode->SetEANCountry(r.Int32(348));
    barcode->SetUPCNumCode(r.Int32(352));
    barcode->SetDrawCaption(r.Bool(369));
    barcode->SetWantChecksum(r.Bool(368));
  } else {
    barcode->SetBarcodeType(BarcodeTypeFromOldKind(r.Byte(568)));
    if (Version() >= 24) {
      SetFont(*barcode, r, false, false);
      const std::string fontAndCountry = r.Chars(55, 225);
      const size_t semicolon = fontAndCountry.find(';');
      barcode->Font().SetName(fontAndCountry.substr(0, semicolon));
      barcode->SetEANCountry(semicolon == std::string::npos ? 20
                                                            : StrToIntDef(fontAndCountry.substr(semicolon + 1), 20));
      barcode->SetBarcode(r.Chars(310, 256));
      barcode->SetDrawCaption(r.Bool(567));
      if (Version() >= 25) barcode->SetWantChecksum(r.Bool(304));
    } else if (Version() >= 8) {
      barcode->SetEANCountry(StrToIntDef(r.Chars(55, 225), 20));
    }
  }
  SetLocked(*barcode, r.Bool(370));
}

void TOldFomConversion::AddAnchor(const TOldFomRecord& r, const TOldFomFollowing& following) {
  TPlDgmCropBox* box = NewCropBox(r);
  const int32_t id = r.Int32(20);
  box->SetID(id);
  box->SetTrackValue(r.Bool(567));
  auto* block = dynamic_cast<TCustomDiagramBlock*>(designer_.FindDControlByID(id));
  if (!block) reader_.Fail("Cannot Find Associated Floating Object");
  const std::u16string text = reader_.ReadFollowing(following);
  const std::string name = block->Name();
  const TRect bounds = block->BoundsRect();
  // The anchor replaces its block, even a form key.
  if (block == formKey_) formKey_ = nullptr;
  designer_.DestroyDControl(block);
  auto* anchor = designer_.CreateDControl<TPlDgmAnchor>();
  designer_.AddDControl(anchor);
  anchor->SetName(name);
  anchor->SetID(id);
  anchor->SetBoundsRect(bounds);
  // A set bit marks a side that is not anchored.
  anchor->SetCtrlAnchors(TAnchorTypes(~r.Int16(306) & 0x0F));
  anchor->SetHideWhenNotFound(r.Byte(566) == 2);
  anchor->SetTextToTrack(text);
  SetLocked(*anchor, r.Bool(308));
}

void TOldFomConversion::AddTagDoc(const TOldFomRecord& r) {
  auto* tagDoc = NewBlock<TPlDgmTagDoc>(r, "Barcode_");
  tagDoc->SetBarcodeAlignment(taLeftJustify);
  tagDoc->SetBarcode(r.Chars(289, 51));
  tagDoc->SetDrawCaption(r.Bool(348));
  tagDoc->SetBlockSize(r.Int32(344));
  SetLocked(*tagDoc, r.Bool(349));
}

}  // namespace

void ConvertOldFomFile(TPlDiagDesigner& designer, TPlDiagTextLayer& textLayer, const std::string& fileName,
                       const TStringList* sendToDevices) {
  designer.ClearForm(false);
  textLayer.Clear(false);
  TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
  designer.BeginLoading();
  auto finish = [&designer, &textLayer] {
    designer.EndLoading();
    LinkSpecialFields(designer, textLayer);
  };
  try {
    if (file.Size() > 20) {
      TOldFomReader reader(file, fileName);
      try {
        TOldFomConversion(designer, textLayer, reader, sendToDevices).Run();
      } catch (const EFomFileError&) {
        throw;
      } catch (const std::exception& e) {
        reader.Fail(e.what());
      }
    }
  } catch (...) {
    try {
      finish();
    } catch (const std::exception&) {
      // The conversion's own error is the one to report.
    }
    throw;
  }
  finish();
}

}  // namespace plenor
