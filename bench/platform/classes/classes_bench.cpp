// Load and save of a root with 2,000 blocks in binary and text form. The
// blocks carry what a canvas block streams: geometry, colours, a font and a
// pen, two text cells with a framed pen each, a string list and a reference.
// Peak memory is reported as the process's maximum resident set (KiB).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "platform/classes/idents.h"
#include "platform/classes/persistent.h"
#include "platform/classes/reader.h"
#include "platform/classes/text_form.h"
#include "platform/classes/writer.h"

namespace plenor {
namespace {

// Streams a tree of components out and back in through the class tables. The bench classes publish
// their fields in StaticClassInfo as named properties with a getter and mostly a setter. Fill
// builds the blocks under a TBenchRoot, SaveBinary turns that root into a byte string, and
// LoadBinary reads such a string into a root the caller supplies. The text benchmarks put a
// conversion after the save or before the load and otherwise use the same two functions. Register
// runs first in every benchmark, because a load finds the block class by the name in the stream.
class TBenchPen : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  int32_t color = 0, width = 1;
  int style = 0;
};
// The table is a function-local static, built on the first call and shared by later ones. Each
// Default repeats the field's initializer (0, 0 and 1). Keep the two equal: a property left out of
// a stream keeps the value its constructor gave it.
const TClassInfo& TBenchPen::StaticClassInfo() {
  using P = TBenchPen;
  static const auto info =
      TClassBuilder<P>("TBenchPen", &TPersistent::StaticClassInfo())
          .Integer("Color", &P::color, [](P& p, int64_t v) { p.color = static_cast<int32_t>(v); }, &ColorIdents(), "TColor")
          .Default(0)
          .Enum("Style", PenStyleIdents(), &P::style, [](P& p, int64_t v) { p.style = static_cast<int>(v); }, "TPenStyle")
          .Default(0)
          .Integer("Width", &P::width, [](P& p, int64_t v) { p.width = static_cast<int32_t>(v); })
          .Default(1)
          .Build();
  return *info;
}

class TBenchFont : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  std::string name = "Arial";
  int32_t height = -11, color = clWindowText, charset = 1;
  int64_t style = 0;
};
// Charset and Color declare defaults equal to their initializers. Height, Name and Style declare
// none.
const TClassInfo& TBenchFont::StaticClassInfo() {
  using F = TBenchFont;
  static const auto info =
      TClassBuilder<F>("TBenchFont", &TPersistent::StaticClassInfo())
          .Integer("Charset", &F::charset, [](F& f, int64_t v) { f.charset = static_cast<int32_t>(v); }, &CharsetIdents(), "TFontCharset")
          .Default(1)
          .Integer("Color", &F::color, [](F& f, int64_t v) { f.color = static_cast<int32_t>(v); }, &ColorIdents(), "TColor")
          .Default(clWindowText)
          .Integer("Height", &F::height, [](F& f, int64_t v) { f.height = static_cast<int32_t>(v); })
          .String("Name", &F::name, [](F& f, const std::string& v) { f.name = v; })
          .Set("Style", FontStyleIdents(), &F::style, [](F& f, int64_t v) { f.style = v; }, "TFontStyles")
          .Build();
  return *info;
}

class TBenchCell : public TCollectionItem {
  PLENOR_CLASS_INFO
 public:
  std::u16string text;
  double angle = 0;
  // Held by value, so the pen lives and dies with its cell. The Pen property has a getter that
  // gives its address and no setter, so a load fills this object in place.
  TBenchPen pen;
};
const TClassInfo& TBenchCell::StaticClassInfo() {
  using C = TBenchCell;
  static const auto info = TClassBuilder<C>("TBenchCell", &TCollectionItem::StaticClassInfo())
                               .WideString("Text", &C::text, [](C& c, const std::u16string& v) { c.text = v; })
                               .Float("Angle", &C::angle, [](C& c, double v) { c.angle = v; })
                               .Persistent("Pen", [](C& c) { return &c.pen; }, "TBenchPen")
                               .Build();
  return *info;
}

class TBenchBlock : public TComponent {
  PLENOR_CLASS_INFO
 public:
  int32_t id = 0, left = 0, top = 0, width = 0, height = 0, color = clWhite;
  double angle = 0;
  float lineSpacing = 1.0f;
  bool locked = false;
  std::string hint, groupId;
  std::vector<std::string> strings;
  TBenchFont font;
  TBenchPen pen;
  // The collection is given the item class, which is why Fill may cast what Add returns to
  // TBenchCell.
  TCollection cells{TBenchCell::StaticClassInfo(), this};
  // A plain pointer to another block, with no ownership.
  TBenchBlock* anchor = nullptr;
};
const TClassInfo& TBenchBlock::StaticClassInfo() {
  using B = TBenchBlock;
  // Makes a setter for any int32_t field from its member pointer. The pointer is captured by
  // value, so the setter stays valid inside the static table after this lambda is gone. Values
  // arrive as int64_t and are narrowed to 32 bits.
  auto i32 = [](int32_t B::*f) { return [f](B& b, int64_t v) { b.*f = static_cast<int32_t>(v); }; };
  static const auto info =
      TClassBuilder<B>("TBenchBlock", &TComponent::StaticClassInfo())
          .Integer("ID", &B::id, i32(&B::id))
          .Integer("Left", &B::left, i32(&B::left))
          .Integer("Top", &B::top, i32(&B::top))
          .Integer("Width", &B::width, i32(&B::width))
          .Integer("Height", &B::height, i32(&B::height))
          .Integer("Color", &B::color, i32(&B::color), &ColorIdents(), "TColor")
          .Default(clWhite)
          .Float("Angle", &B::angle, [](B& b, double v) { b.angle = v; })
          .Single("LineSpacing", &B::lineSpacing, [](B& b, double v) { b.lineSpacing = static_cast<float>(v); })
          .Bool("Locked", &B::locked, [](B& b, int64_t v) { b.locked = v != 0; })
          .Default(0)
          .String("Hint", &B::hint, [](B& b, const std::string& v) { b.hint = v; })
          .String("GroupID", &B::groupId, [](B& b, const std::string& v) { b.groupId = v; })
          .Persistent("Font", [](B& b) { return &b.font; }, "TBenchFont")
          .Persistent("Pen", [](B& b) { return &b.pen; }, "TBenchPen")
          .Collection("TextCells", [](B& b) { return &b.cells; }, "TTextCells")
          .Strings("Strings", &B::strings, [](B& b, const std::vector<std::string>& v) { b.strings = v; })
          .Reference<B>("Anchor", &B::anchor, [](B& b, B* v) { b.anchor = v; }, "TBenchBlock")
          .Build();
  return *info;
}

class TBenchRoot : public TComponent {
  PLENOR_CLASS_INFO
 public:
  // Hands the components to the callback in index order, which is how the writer reaches the
  // blocks. The second argument is ignored.
  void GetChildren(const TGetChildProc& proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) proc(Components(i));
  }
};
const TClassInfo& TBenchRoot::StaticClassInfo() {
  static const auto info = TClassBuilder<TBenchRoot>("TBenchRoot", &TComponent::StaticClassInfo()).Build();
  return *info;
}

constexpr int kBlocks = 2000;

// Gives the blocks predictable contents, so the saved size is the same on each run. Blocks sit 40
// to a row: i = 45 gives left (45 % 40) * 20 = 100, top (45 / 40) * 30 = 30 and angle (45 % 4) *
// 90 = 90.
void Fill(TBenchRoot& root) {
  TBenchBlock* previous = nullptr;
  for (int i = 0; i < kBlocks; ++i) {
    auto* b = root.CreateComponent<TBenchBlock>();
    b->SetName("Block" + std::to_string(i + 1));
    b->id = i + 1;
    b->left = (i % 40) * 20;
    b->top = (i / 40) * 30;
    b->width = 120;
    b->height = 24;
    b->angle = (i % 4) * 90.0;
    // 1.25 is exact in binary, so it passes between float and double without rounding.
    b->lineSpacing = 1.25f;
    b->hint = "Field " + std::to_string(i);
    b->strings = {"Line one", "Line two"};
    b->font.style = 1;
    // Differs from the declared default of 1, unlike the width of the cell pens, which is left
    // alone.
    b->pen.width = 2;
    for (int c = 0; c < 2; ++c) {
      auto* cell = static_cast<TBenchCell*>(b->cells.Add());
      cell->text = u"Cell text " + std::u16string(1, static_cast<char16_t>(u'A' + c));
      cell->pen.color = 0x808080;
    }
    // Chains the blocks: Block1 has no anchor, Block2 refers to Block1, and so on. A reference
    // thus names a block created earlier.
    b->anchor = previous;
    previous = b;
  }
}

std::string SaveBinary(TBenchRoot& root) {
  TStringStream out;
  TWriter w(out);
  w.WriteRootComponent(root);
  // The flush has to come before DataString. The returned string is made before the writer is
  // destroyed, so bytes still in its buffer would be missing from it.
  w.FlushBuffer();
  return out.DataString();
}

void LoadBinary(const std::string& bytes, TBenchRoot& root) {
  TStringStream in(bytes);
  TReader r(in);
  r.ReadRootComponent(root);
}

// The maximum resident set is a high-water mark of the whole process and does not fall again. A
// benchmark that runs later also shows the peak of those before it, so run one alone, with a
// filter, to get its own figure.
void ReportPeak(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_KiB"] = static_cast<double>(usage.ru_maxrss);
}

// The library may call a benchmark function several times while it settles on an iteration count,
// so the static initializer makes sure the classes are registered once. Pens, fonts and cells need
// no entry here, as they are reached through their owner's properties.
void Register() {
  static bool done = [] {
    RegisterClass(TBenchBlock::StaticClassInfo());
    RegisterClass(TBenchRoot::StaticClassInfo());
    return true;
  }();
  (void)done;
}

void BM_SaveBinary(benchmark::State& state) {
  Register();
  TBenchRoot root;
  Fill(root);
  size_t size = 0;
  // The tree is built before the loop, so the time covers the stream, the writer and the copy of
  // the bytes.
  for (auto _ : state) size = SaveBinary(root).size();
  state.counters["bytes"] = static_cast<double>(size);
  ReportPeak(state);
}
BENCHMARK(BM_SaveBinary)->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& state) {
  Register();
  TBenchRoot source;
  Fill(source);
  std::string bytes = SaveBinary(source);
  for (auto _ : state) {
    // A fresh root per iteration keeps blocks of one load from meeting those of the next. Creating
    // and destroying the 2,000 blocks is therefore part of the measured time.
    TBenchRoot root;
    LoadBinary(bytes, root);
    benchmark::DoNotOptimize(root.ComponentCount());
  }
  ReportPeak(state);
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

void BM_SaveText(benchmark::State& state) {
  Register();
  TBenchRoot root;
  Fill(root);
  size_t size = 0;
  // Times the binary save as well as the conversion. Subtract BM_SaveBinary to get the cost of the
  // text form alone.
  for (auto _ : state) size = ObjectBinaryToText(SaveBinary(root)).size();
  state.counters["bytes"] = static_cast<double>(size);
  ReportPeak(state);
}
BENCHMARK(BM_SaveText)->Unit(benchmark::kMillisecond);

void BM_LoadText(benchmark::State& state) {
  Register();
  TBenchRoot source;
  Fill(source);
  std::string text = ObjectBinaryToText(SaveBinary(source));
  for (auto _ : state) {
    TBenchRoot root;
    // The text becomes binary first and then takes the same path as BM_LoadBinary, so the
    // difference between the two is the parsing.
    LoadBinary(ObjectTextToBinary(text), root);
    benchmark::DoNotOptimize(root.ComponentCount());
  }
  ReportPeak(state);
}
BENCHMARK(BM_LoadText)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace plenor

BENCHMARK_MAIN();
