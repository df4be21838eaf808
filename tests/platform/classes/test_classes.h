/*
 * Supplies the objects that the tests stream, together with helpers that carry them to bytes and
 * back. Each class pairs plain public fields with accessors, and its class info binds property
 * names to those accessors, so tests can set a field directly and see it travel through the writer
 * or reader. A container owns blocks, and a block nests a font, a pen, a picture and a collection
 * whose cells hold a frame with its own pen. Classes that are created by name must be registered
 * before a stream is read. Blocks and the container also record load events in one shared log that
 * lasts for the whole process.
 */
#pragma once
// Small streamed classes with a property of every kind, shared by the
// classes tests: a container root, blocks with nested objects, a collection,
// a string list, a reference, a picture and defined properties.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/classes/graphic.h"
#include "platform/classes/idents.h"
#include "platform/classes/persistent.h"
#include "platform/classes/reader.h"
#include "platform/classes/writer.h"

namespace plenor::test {

// Being a static inside an inline function, the log is a single object for all sources that
// include this header. Entries pile up across loads, so a test that checks their order has to
// clear it first.
inline std::vector<std::string>& EventLog() {
  static std::vector<std::string> log;
  return log;
}

class TTestGraphic : public TGraphic {
  PLENOR_CLASS_INFO
 public:
  std::string bytes;
  bool Empty() const override { return bytes.empty(); }
  // Size is derived from the data, so tests can recognise content by its width: three bytes are 3
  // wide and 1 high, no bytes are 0 by 0.
  int Width() const override { return static_cast<int>(bytes.size()); }
  int Height() const override { return bytes.empty() ? 0 : 1; }
  // Only another TTestGraphic has bytes to copy; any other source is left to the base class to
  // handle or refuse.
  void Assign(const TPersistent& source) override {
    if (const auto* g = dynamic_cast<const TTestGraphic*>(&source)) {
      bytes = g->bytes;
      return;
    }
    TGraphic::Assign(source);
  }
  void LoadFromStream(TStream& stream) override {
    // Takes what remains from the current position, not the whole stream: with size 10 and
    // position 4 it reads 6 bytes. Old content is replaced even when nothing remains.
    bytes.assign(static_cast<size_t>(stream.Size() - stream.Position()), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  void SaveToStream(TStream& stream) override {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
};
// Built on the first call and kept for the rest of the program, so its address can serve as the
// identity of the class, as the tests do when they compare pointers.
inline const TClassInfo& TTestGraphic::StaticClassInfo() {
  static const auto info = TClassBuilder<TTestGraphic>("TTestGraphic", &TGraphic::StaticClassInfo()).Build();
  return *info;
}

class TTestFont : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  std::string name = "MS Sans Serif";
  int32_t height = -11;
  int32_t color = clWindowText;
  int32_t charset = 1;
  // A set held as bits, one for each identifier in the table given to the class info.
  int64_t style = 0;
  const std::string& Name() const { return name; }
  void SetName(const std::string& v) { name = v; }
  int32_t Height() const { return height; }
  void SetHeight(int32_t v) { height = v; }
  int32_t Color() const { return color; }
  void SetColor(int32_t v) { color = v; }
  int32_t Charset() const { return charset; }
  void SetCharset(int32_t v) { charset = v; }
  int64_t Style() const { return style; }
  void SetStyle(int64_t v) { style = v; }
};
// Each Default repeats the field's initial value. Change one without the other and a value equal
// to the declared default would be left out of the stream, then come back as the constructor's
// value.
inline const TClassInfo& TTestFont::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TTestFont>("TTestFont", &TPersistent::StaticClassInfo())
          .Integer("Charset", &TTestFont::Charset, &TTestFont::SetCharset, &CharsetIdents(), "TFontCharset")
          .Default(1)
          .Integer("Color", &TTestFont::Color, &TTestFont::SetColor, &ColorIdents(), "TColor")
          .Default(clWindowText)
          .Integer("Height", &TTestFont::Height, &TTestFont::SetHeight)
          .String("Name", &TTestFont::Name, &TTestFont::SetName)
          .Set("Style", FontStyleIdents(), &TTestFont::Style, &TTestFont::SetStyle, "TFontStyles")
          .Build();
  return *info;
}

// The constructor sets a clear pen although the declared default is solid.
class TTestPen : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  int32_t color = clBlack;
  // A new pen differs from the declared default of 0, so its style is written. A pen set to 0 is
  // omitted, and reading it into a new pen would leave 5; the reset tests rely on this mismatch.
  int style = 5;  // psClear
  int32_t width = 1;
  int32_t Color() const { return color; }
  void SetColor(int32_t v) { color = v; }
  int Style() const { return style; }
  void SetStyle(int v) { style = v; }
  int32_t Width() const { return width; }
  void SetWidth(int32_t v) { width = v; }
};
inline const TClassInfo& TTestPen::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TTestPen>("TTestPen", &TPersistent::StaticClassInfo())
          .Integer("Color", &TTestPen::Color, &TTestPen::SetColor, &ColorIdents(), "TColor")
          .Default(clBlack)
          .Enum("Style", PenStyleIdents(), &TTestPen::Style, &TTestPen::SetStyle, "TPenStyle")
          .Default(0)
          .Integer("Width", &TTestPen::Width, &TTestPen::SetWidth)
          .Default(1)
          .Build();
  return *info;
}

// Adds a second level of nesting, which gives property paths such as CellFrame.Pen.Color.
class TTestFrame : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  TTestPen pen;
  // Returns the member itself, so the reader fills it in place and the frame keeps ownership.
  TTestPen* Pen() { return &pen; }
};
inline const TClassInfo& TTestFrame::StaticClassInfo() {
  static const auto info = TClassBuilder<TTestFrame>("TTestFrame", &TPersistent::StaticClassInfo())
                               .Persistent("Pen", &TTestFrame::Pen, "TTestPen")
                               .Build();
  return *info;
}

// The item type of a block's Cells. Its angle has no stored rule, unlike the block's property of
// the same name.
class TTestCell : public TCollectionItem {
  PLENOR_CLASS_INFO
 public:
  std::u16string text;
  double angle = 0;
  TTestFrame frame;
  const std::u16string& Text() const { return text; }
  void SetText(const std::u16string& v) { text = v; }
  double Angle() const { return angle; }
  void SetAngle(double v) { angle = v; }
  TTestFrame* CellFrame() { return &frame; }
};
inline const TClassInfo& TTestCell::StaticClassInfo() {
  static const auto info = TClassBuilder<TTestCell>("TTestCell", &TCollectionItem::StaticClassInfo())
                               .WideString("Text", &TTestCell::Text, &TTestCell::SetText)
                               .Float("Angle", &TTestCell::Angle, &TTestCell::SetAngle)
                               .Persistent("CellFrame", &TTestCell::CellFrame, "TTestFrame")
                               .Build();
  return *info;
}

// Ordinals follow the list order from 0, so bkDiamond is 2. Reordering the names would change what
// the integer in kind means.
inline const TIdentTable& BlockKindIdents() {
  static const TIdentTable t = TIdentTable::Enumeration({"bkSquare", "bkRound", "bkDiamond"});
  return t;
}
// Positions here are bit numbers in restrictions: 0b101 stands for rsNoMove and rsNoDelete.
inline const TIdentTable& RestrictionIdents() {
  static const TIdentTable t = TIdentTable::Enumeration({"rsNoMove", "rsNoResize", "rsNoDelete"});
  return t;
}

// The block has one or more properties of each streamed kind, and several initial values are
// chosen to differ from zero or from the declared default so that omitted and written values can
// be told apart.
class TTestBlock : public TComponent {
  PLENOR_CLASS_INFO
 public:
  // Width starts at 50 while its declared default is 0, so a new block writes it and a width of 0
  // is omitted. Height has no declared default at all.
  int32_t left = 0, top = 0, width = 50, height = 0;
  int64_t big = 0;
  double angle = 0, ratio = 2.0, stamp = 0;
  float pageWidth = 0;
  double price = 0;
  // The fields dcontrolId and binData are not in the class info; they travel through
  // DefineProperties.
  std::string hint, note, dcontrolId, binData;
  std::u16string caption, title;
  int kind = 0;
  int32_t color = clWhite;
  int32_t cursor = 0;
  bool visible = true, locked = false;
  int64_t restrictions = 0;
  TTestFont font;
  TTestPen pen;
  // The item class passed here is what lets Add create a TTestCell without being told a type.
  TCollection cells{TTestCell::StaticClassInfo(), this};
  std::vector<std::string> lines;
  // A plain pointer to a block owned elsewhere; this block never deletes it.
  TTestBlock* anchor = nullptr;
  // Keeps the anchor as it was when Loaded ran, so a test can tell whether references had been
  // resolved by then and not only afterwards.
  TComponent* anchorAtLoaded = nullptr;
  TPicture picture;
  TTestGraphic thumb;
  std::vector<double> samples;

// Generates a getter and setter pair: (int32_t, Left, left) gives Left() and SetLeft(v). The
// getters return copies, also for strings and lists. The macro is undefined after use so that it
// does not leak to files including this header.
#define PLENOR_TEST_ACCESS(Type, Name, field) \
  Type Name() const { return field; }         \
  void Set##Name(Type v) { field = v; }
  PLENOR_TEST_ACCESS(int32_t, Left, left)
  PLENOR_TEST_ACCESS(int32_t, Top, top)
  PLENOR_TEST_ACCESS(int32_t, Width, width)
  PLENOR_TEST_ACCESS(int32_t, Height, height)
  PLENOR_TEST_ACCESS(int64_t, Big, big)
  PLENOR_TEST_ACCESS(double, Angle, angle)
  PLENOR_TEST_ACCESS(double, Ratio, ratio)
  PLENOR_TEST_ACCESS(double, Stamp, stamp)
  PLENOR_TEST_ACCESS(float, PageWidth, pageWidth)
  PLENOR_TEST_ACCESS(double, Price, price)
  PLENOR_TEST_ACCESS(std::string, Hint, hint)
  PLENOR_TEST_ACCESS(std::string, Note, note)
  PLENOR_TEST_ACCESS(std::u16string, Caption, caption)
  PLENOR_TEST_ACCESS(std::u16string, Title, title)
  PLENOR_TEST_ACCESS(int, Kind, kind)
  PLENOR_TEST_ACCESS(int32_t, Color, color)
  PLENOR_TEST_ACCESS(int32_t, Cursor, cursor)
  PLENOR_TEST_ACCESS(bool, Visible, visible)
  PLENOR_TEST_ACCESS(bool, Locked, locked)
  PLENOR_TEST_ACCESS(int64_t, Restrictions, restrictions)
  PLENOR_TEST_ACCESS(std::vector<std::string>, Lines, lines)
#undef PLENOR_TEST_ACCESS
  TTestFont* Font() { return &font; }
  TTestPen* Pen() { return &pen; }
  TCollection* Cells() { return &cells; }
  TPicture* Picture() { return &picture; }
  TTestGraphic* Thumb() { return &thumb; }
  TTestBlock* Anchor() const { return anchor; }
  void SetAnchor(TTestBlock* v) { anchor = v; }

  // One routine serves both directions: each call names a property and gives a read handler, a
  // write handler and a flag telling whether there is anything to write. With the flag false, an
  // empty value stays out of the stream.
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "DControlID", [this](TReader& r) { dcontrolId = r.ReadString(); },
        [this](TWriter& w) { w.WriteString(dcontrolId); }, !dcontrolId.empty());
    filer.DefineProperty(
        "Samples",
        [this](TReader& r) {
          // A repeated read must replace the old samples, not append to them.
          samples.clear();
          // The begin and end calls must enclose the loop: the end marker is what EndOfList looks
          // for, and ReadListEnd consumes it so that the next property starts in the right place.
          r.ReadListBegin();
          while (!r.EndOfList()) samples.push_back(r.ReadFloat());
          r.ReadListEnd();
        },
        [this](TWriter& w) {
          // Mirrors the read handler; the list carries no count, only its end marker.
          w.WriteListBegin();
          for (double d : samples) w.WriteFloat(d);
          w.WriteListEnd();
        },
        !samples.empty());
    filer.DefineBinaryProperty(
        "BinData",
        [this](TStream& s) {
          // Uses the full size, not the remainder, so the stream handed in must hold just this
          // value and stand at its start.
          binData.assign(static_cast<size_t>(s.Size()), '\0');
          if (!binData.empty()) s.ReadBuffer(binData.data(), static_cast<int64_t>(binData.size()));
        },
        [this](TStream& s) { s.WriteBuffer(binData.data(), static_cast<int64_t>(binData.size())); },
        !binData.empty());
  }
  void ReadState(TReader& reader) override {
    TComponent::ReadState(reader);
    // Logged after the base call, so the entry marks a block whose state has already been read and
    // uses the name it has by then.
    EventLog().push_back("readstate " + Name());
  }
  void Loaded() override {
    TComponent::Loaded();
    // Must happen here and not in SetAnchor, since the aim is to record the state at this moment
    // of loading.
    anchorAtLoaded = anchor;
    EventLog().push_back("loaded " + Name());
  }
};
inline const TClassInfo& TTestBlock::StaticClassInfo() {
  using B = TTestBlock;
  // Default and Stored apply to the property named just before them, so a new property must not be
  // inserted between the two. Boolean defaults are given as numbers, 1 for true.
  static const auto info =
      TClassBuilder<B>("TTestBlock", &TComponent::StaticClassInfo())
          .Integer("Left", &B::Left, &B::SetLeft)
          .Default(0)
          .Integer("Top", &B::Top, &B::SetTop)
          .Default(0)
          .Integer("Width", &B::Width, &B::SetWidth)
          .Default(0)
          .Integer("Height", &B::Height, &B::SetHeight)
          .Int64("Big", &B::Big, &B::SetBig)
          .Default(0)
          .Float("Angle", &B::Angle, &B::SetAngle)
          .Stored([](const B& b) { return b.angle != 0; })
          .Float("Ratio", &B::Ratio, &B::SetRatio)
          .Single("PageWidth", &B::PageWidth, &B::SetPageWidth)
          .Float("Price", &B::Price, &B::SetPrice)
          .Date("Stamp", &B::Stamp, &B::SetStamp)
          .String("Hint", &B::Hint, &B::SetHint)
          .String("Note", &B::Note, &B::SetNote)
          .WideString("Caption", &B::Caption, &B::SetCaption)
          .WideString("Title", &B::Title, &B::SetTitle)
          .Enum("Kind", BlockKindIdents(), &B::Kind, &B::SetKind, "TBlockKind")
          .Default(0)
          .Integer("Color", &B::Color, &B::SetColor, &ColorIdents(), "TColor")
          .Default(clWhite)
          .Integer("Cursor", &B::Cursor, &B::SetCursor, &CursorIdents(), "TCursor")
          .Default(0)
          .Bool("Visible", &B::Visible, &B::SetVisible)
          .Default(1)
          .Bool("Locked", &B::Locked, &B::SetLocked)
          .Default(0)
          .Set("Restrictions", RestrictionIdents(), &B::Restrictions, &B::SetRestrictions, "TRestrictions")
          .Default(0)
          .Persistent("Font", &B::Font, "TTestFont")
          .Persistent("Pen", &B::Pen, "TTestPen")
          .Collection("Cells", &B::Cells, "TCollection")
          .Strings("Lines", &B::Lines, &B::SetLines)
          .Reference<TTestBlock>("Anchor", &B::Anchor, &B::SetAnchor, "TTestBlock")
          .Persistent("Picture", &B::Picture, "TPicture")
          .Persistent("Thumb", &B::Thumb, "TTestGraphic")
          .Build();
  return *info;
}

// The root: page settings always written, a zoom that never travels, and its
// owned blocks as children.
class TTestContainer : public TComponent {
  PLENOR_CLASS_INFO
 public:
  // Neither size has a declared default, so both are written even when they still equal these
  // initial values.
  float pageWidth = 8.5f, pageHeight = 11.0f;
  int32_t zoom = 100;
  // When false, GetChildren hides the owned blocks, so the container can be written alone.
  bool writeChildren = true;
  float PageWidth() const { return pageWidth; }
  void SetPageWidth(float v) { pageWidth = v; }
  float PageHeight() const { return pageHeight; }
  void SetPageHeight(float v) { pageHeight = v; }
  int32_t Zoom() const { return zoom; }
  void SetZoom(int32_t v) { zoom = v; }
  void GetChildren(const TGetChildProc& proc, TComponent* root) override {
    TComponent::GetChildren(proc, root);
    if (!writeChildren) return;
    // Children are reported in index order, which fixes their order in the stream.
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
  void Loaded() override {
    TComponent::Loaded();
    EventLog().push_back("loaded root");
  }
};
inline const TClassInfo& TTestContainer::StaticClassInfo() {
  using C = TTestContainer;
  static const auto info = TClassBuilder<C>("TTestContainer", &TComponent::StaticClassInfo())
                               .Single("PageWidth", &C::PageWidth, &C::SetPageWidth)
                               .Single("PageHeight", &C::PageHeight, &C::SetPageHeight)
                               .Integer("Zoom", &C::Zoom, &C::SetZoom)
                               .StoredNever()
                               .Build();
  return *info;
}

// Fixtures call this from SetUp, hence once per test in the same process, so repeated registration
// has to be accepted. Fonts, pens and frames are left out because they exist as members and are
// never created by name.
inline void RegisterTestClasses() {
  RegisterClass(TTestBlock::StaticClassInfo());
  RegisterClass(TTestContainer::StaticClassInfo());
  RegisterGraphicClass(TTestGraphic::StaticClassInfo());
}

// Binary mode keeps CR LF pairs and zero bytes intact. A file that cannot be opened yields an
// empty string and no error, so a test should check for that where emptiness could hide a failure.
inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(PLENOR_TEST_SOURCE_DIR) + "/fixtures/classes/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string SaveBinary(TComponent& root) {
  TStringStream out;
  TWriter writer(out);
  writer.WriteRootComponent(root);
  // The writer is still alive when the string is taken, so buffered bytes must be pushed out first
  // or the result would be cut short.
  writer.FlushBuffer();
  return out.DataString();
}

// Reads a binary stream into root; returns the reader's warnings.
inline std::vector<std::string> LoadBinary(const std::string& bytes, TComponent& root) {
  // The root must already exist and be of a suitable class; the stream fills it and adds its
  // children. The reader works directly on the stream, so the stream is declared first and
  // outlives it.
  TStringStream in(bytes);
  TReader reader(in);
  reader.ReadRootComponent(root);
  return reader.Warnings();
}

// Gives null when the component found under that name is not a TTestBlock, so callers assert on
// the result before using it.
inline TTestBlock* BlockNamed(TComponent& owner, std::string_view name) {
  return dynamic_cast<TTestBlock*>(owner.FindComponent(name));
}

}  // namespace plenor::test
