// Arbitrary bytes through the component stream readers: the binary reader
// (into a small root with a child class of every property kind), the binary
// to text conversion and the text to binary conversion. Errors are expected;
// crashes, leaks and unbounded allocation are not, and a failed read must
// leave the root with only what it held before.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/classes/graphic.h"
#include "platform/classes/idents.h"
#include "platform/classes/persistent.h"
#include "platform/classes/reader.h"
#include "platform/classes/text_form.h"

namespace plenor {
namespace {

class TFuzzPen : public TPersistent {
  PLENOR_CLASS_INFO
 public:
  int32_t color = 0;
  int style = 0;
};
const TClassInfo& TFuzzPen::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TFuzzPen>("TFuzzPen", &TPersistent::StaticClassInfo())
          .Integer("Color", &TFuzzPen::color, [](TFuzzPen& p, int64_t v) { p.color = static_cast<int32_t>(v); },
                   &ColorIdents(), "TColor")
          .Enum("Style", PenStyleIdents(), &TFuzzPen::style, [](TFuzzPen& p, int64_t v) { p.style = static_cast<int>(v); },
                "TPenStyle")
          .Build();
  return *info;
}

class TFuzzItem : public TCollectionItem {
  PLENOR_CLASS_INFO
 public:
  std::u16string text;
  TFuzzPen pen;
};
const TClassInfo& TFuzzItem::StaticClassInfo() {
  static const auto info =
      TClassBuilder<TFuzzItem>("TFuzzItem", &TCollectionItem::StaticClassInfo())
          .WideString("Text", &TFuzzItem::text, [](TFuzzItem& i, const std::u16string& v) { i.text = v; })
          .Persistent("Pen", [](TFuzzItem& i) { return &i.pen; }, "TFuzzPen")
          .Build();
  return *info;
}

class TFuzzBlock : public TComponent {
  PLENOR_CLASS_INFO
 public:
  int32_t left = 0;
  int64_t big = 0;
  double angle = 0;
  float single = 0;
  bool visible = true;
  int64_t style = 0;
  std::string hint;
  std::u16string caption;
  std::vector<std::string> lines;
  TFuzzBlock* anchor = nullptr;
  TFuzzPen pen;
  TCollection items{TFuzzItem::StaticClassInfo(), this};
  TPicture picture;
  std::string bin;
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "BinData",
        [this](TStream& s) {
          bin.assign(static_cast<size_t>(s.Size()), '\0');
          if (!bin.empty()) s.ReadBuffer(bin.data(), static_cast<int64_t>(bin.size()));
        },
        nullptr, false);
    filer.DefineProperty("DControlID", [this](TReader& r) { hint = r.ReadString(); }, nullptr, false);
  }
};
const TClassInfo& TFuzzBlock::StaticClassInfo() {
  using B = TFuzzBlock;
  static const auto info =
      TClassBuilder<B>("TFuzzBlock", &TComponent::StaticClassInfo())
          .Integer("Left", &B::left, [](B& b, int64_t v) { b.left = static_cast<int32_t>(v); })
          .Int64("Big", &B::big, [](B& b, int64_t v) { b.big = v; })
          .Float("Angle", &B::angle, [](B& b, double v) { b.angle = v; })
          .Single("Size", &B::single, [](B& b, double v) { b.single = static_cast<float>(v); })
          .Bool("Visible", &B::visible, [](B& b, int64_t v) { b.visible = v != 0; })
          .Set("Style", FontStyleIdents(), &B::style, [](B& b, int64_t v) { b.style = v; }, "TFontStyles")
          .String("Hint", &B::hint, [](B& b, const std::string& v) { b.hint = v; })
          .WideString("Caption", &B::caption, [](B& b, const std::u16string& v) { b.caption = v; })
          .Strings("Lines", &B::lines, [](B& b, const std::vector<std::string>& v) { b.lines = v; })
          .Reference<B>("Anchor", &B::anchor, [](B& b, B* v) { b.anchor = v; }, "TFuzzBlock")
          .Persistent("Pen", [](B& b) { return &b.pen; }, "TFuzzPen")
          .Collection("Items", [](B& b) { return &b.items; }, "TCollection")
          .Persistent("Picture", [](B& b) { return &b.picture; }, "TPicture")
          .Build();
  return *info;
}

class TFuzzRoot : public TComponent {
  PLENOR_CLASS_INFO
};
const TClassInfo& TFuzzRoot::StaticClassInfo() {
  static const auto info = TClassBuilder<TFuzzRoot>("TFuzzRoot", &TComponent::StaticClassInfo()).Build();
  return *info;
}

}  // namespace
}  // namespace plenor

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace plenor;
  // Another root that qualified references ("Other.Target") may name.
  static TFuzzRoot other;
  static bool registered = [] {
    RegisterClass(TFuzzBlock::StaticClassInfo());
    RegisterClass(TFuzzRoot::StaticClassInfo());
    other.SetName("Other");
    other.CreateComponent<TFuzzBlock>()->SetName("Target");
    RegisterFindGlobalComponent(
        [](std::string_view name) -> TComponent* { return SameName(name, "Other") ? &other : nullptr; });
    return true;
  }();
  (void)registered;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    TFuzzRoot root;
    TComponent* keep = root.CreateComponent<TFuzzBlock>();
    keep->SetName("Keep");
    try {
      TStringStream in(bytes);
      TReader reader(in);
      reader.ReadRootComponent(root);
    } catch (const std::exception&) {
      if (root.ComponentCount() != 1 || root.Components(0) != keep || root.IsLoading() || keep->IsLoading())
        std::abort();
    }
  }
  try {
    ObjectBinaryToText(bytes);
  } catch (const std::exception&) {
  }
  try {
    std::string binary = ObjectTextToBinary(bytes);
    TFuzzRoot root;
    TStringStream in(binary);
    TReader reader(in);
    reader.ReadRootComponent(root);
  } catch (const std::exception&) {
  }
  return 0;
}
