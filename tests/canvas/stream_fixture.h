#pragma once
// Item classes with streamed link points and a fixture that registers them,
// for the streaming, undo and clipboard tests.

#include <gtest/gtest.h>

#include "canvas/diagram.h"
#include "canvas/diagram_registry.h"
#include "canvas/diagram_undo.h"
#include "canvas_fixture.h"

namespace plenor::test {

class TStreamBlock : public TCustomDiagramBlock {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<TStreamBlock>("TStreamBlock", &TCustomDiagramBlock::StaticClassInfo())
            .Collection("LinkPoints", [](TStreamBlock& b) { return &b.LinkPoints(); }, "TLinkPoints")
            .Collection("TextCells", [](TStreamBlock& b) { return &b.TextCells(); }, "TTextCells")
            .Persistent("Font", [](TStreamBlock& b) { return b.FontProperties(); }, "TFont")
            .Stored([](const TStreamBlock& b) { return !b.DiagramFont(); })
            .Bool("DiagramFont", &TStreamBlock::DiagramFont, &TStreamBlock::SetDiagramFont)
            .Default(1)
            .Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

class TStreamLine : public TCustomDiagramLine {
 public:
  static const TClassInfo& StaticClassInfo() {
    static const std::unique_ptr<TClassInfo> info =
        TClassBuilder<TStreamLine>("TStreamLine", &TCustomDiagramLine::StaticClassInfo())
            .Collection("LinkPoints", [](TStreamLine& l) { return &l.LinkPoints(); }, "TLinkPoints")
            .Build();
    return *info;
  }
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  int loadedAnchorsSeen = -1;
  void Loaded() override {
    TCustomDiagramLine::Loaded();
    loadedAnchorsSeen = SourceLinkPoint() && SourceLinkPoint()->Anchor() ? 1 : 0;
  }
};

class StreamTest : public CanvasTest {
 protected:
  void SetUp() override {
    RegisterDControl(&TStreamBlock::StaticClassInfo());
    RegisterDControl(&TStreamLine::StaticClassInfo());
    CanvasTest::SetUp();
  }
  TStreamBlock* AddStreamBlock(TRect r) { return AddTo(diagram, r); }
  static TStreamBlock* AddTo(TqmDiagram* d, TRect r) {
    auto* b = d->CreateDControl<TStreamBlock>();
    d->AddDControl(b);
    b->SetBoundsRect(r);
    return b;
  }
  static std::string Save(TqmDiagram* d) {
    TMemoryStream s;
    d->SaveToStream(s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size()));
  }
};

}  // namespace plenor::test
