// Components through the stream writer and reader: default rules, save and
// reload, references and Loaded order, the step-by-step reader, ownership
// and names, concatenated streams, failed loads and qualified references.

#include <gtest/gtest.h>

#include <functional>

#include "platform/classes/text_form.h"
#include "platform/codepage/codepage.h"
#include "test_classes.h"

namespace plenor::test {
namespace {

// Saves component trees to the binary form, loads them into other containers and compares the two,
// with the text form used both as a readable check and as a way to write input streams. Populate
// supplies the tree for the round trips; the parameterized fixtures further down derive from this
// one and share its setup. Later tests break a load partway or point references at other roots,
// and check that a failed load is taken back and that a reference finds its target or becomes nil
// with a warning. The ownership tests work on components directly and use no fixture.
class ComponentStreamingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestClasses();
    EventLog().clear();
  }
  // The stream code page outlives a test, so it is put back even when an assertion ends the test
  // early. Left at Thai, later loads would decode eight-bit strings as Thai.
  void TearDown() override { SetStreamCodePage(kCodePageWestern); }

  // Three blocks with a bit of everything set.
  static void Populate(TTestContainer& root) {
    auto* a = root.CreateComponent<TTestBlock>();
    a->SetName("Paragraph1");
    a->SetTag(9899);
    a->left = 10;
    a->top = -20;
    // Neither 0.1 nor 0.3f is exact in binary, so a text form with too few digits would show up
    // when the bytes are compared.
    a->angle = 0.1;
    a->pageWidth = 0.3f;
    a->hint = "Caf\xe9 \"quoted\" 'x'";
    a->caption = u"Total \u20ac\r\nNet";
    a->kind = 2;
    a->color = clBtnFace;
    a->cursor = -21;
    a->restrictions = 0b011;
    a->font.name = "Arial";
    a->font.style = 0b1001;
    a->lines = {"FormDesc=Invoice", "Password="};
    auto* cell = a->cells.ItemAs<TTestCell>(a->cells.Add()->Index());
    cell->text = u"Total:";
    cell->frame.pen.color = 0x808080;
    a->cells.Add();
    a->dcontrolId = "Paragraph";
    a->binData = std::string("\x00\x01\x02", 3);
    a->samples = {1.0 / 3.0, -0.0};
    auto g = std::make_unique<TTestGraphic>();
    g->bytes = "\xff\xd8\xff\xe0JFIF";
    a->picture.SetGraphic(std::move(g));
    a->thumb.bytes = "THUMB";
    auto* b = root.CreateComponent<TTestBlock>();
    b->SetName("Block2");
    b->note = std::string(700, 'n');
    b->big = -(int64_t{1} << 50);
    // The two blocks refer to each other, so whichever is read first names one that does not exist
    // yet.
    a->anchor = b;
    b->anchor = a;
    root.CreateComponent<TTestBlock>()->SetName("Block3");
  }
};

TEST_F(ComponentStreamingTest, SaveLoadSaveIsIdentical) {
  TTestContainer root;
  Populate(root);
  std::string first = SaveBinary(root);
  TTestContainer copy;
  EXPECT_TRUE(LoadBinary(first, copy).empty());
  EXPECT_EQ(SaveBinary(copy), first);

  // Equal bytes alone would not show a property the writer drops on both saves, so the loaded
  // values are checked too.
  TTestBlock* a = BlockNamed(copy, "Paragraph1");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->hint, "Caf\xe9 \"quoted\" 'x'");
  EXPECT_EQ(a->caption, u"Total \u20ac\r\nNet");
  EXPECT_EQ(a->angle, 0.1);
  EXPECT_EQ(a->pageWidth, 0.3f);
  EXPECT_EQ(a->anchor, BlockNamed(copy, "Block2"));
  EXPECT_EQ(BlockNamed(copy, "Block2")->anchor, a);
  EXPECT_EQ(a->samples[0], 1.0 / 3.0);
  EXPECT_EQ(dynamic_cast<TTestGraphic*>(a->picture.Graphic())->bytes, "\xff\xd8\xff\xe0JFIF");
  EXPECT_EQ(a->thumb.bytes, "THUMB");
  ASSERT_EQ(copy.ComponentCount(), 3);
  EXPECT_EQ(copy.Components(2)->Name(), "Block3");

  // Through the text form and back: the same bytes, and ASCII text.
  std::string text = ObjectBinaryToText(first);
  for (unsigned char c : text) ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c <= 126)) << int(c);
  EXPECT_EQ(ObjectTextToBinary(text), first);
}

TEST_F(ComponentStreamingTest, DefaultRules) {
  TTestContainer root;
  root.zoom = 250;
  root.CreateComponent<TTestBlock>()->SetName("B");
  std::string text = ObjectBinaryToText(SaveBinary(root));
  // The whole text is compared, so a property written without need fails as surely as a missing
  // one. Left is 0 and left out, while Height is 0 and written.
  EXPECT_EQ(text,
            "object TTestContainer\r\n"
            "  PageWidth = 8.5s\r\n"
            "  PageHeight = 11.0s\r\n"
            "  object B: TTestBlock\r\n"
            "    Width = 50\r\n"   // differs from the declared default
            "    Height = 0\r\n"   // no declared default: always written
            "    Ratio = 2.0\r\n"
            "    Font.Height = -11\r\n"
            "    Font.Name = 'MS Sans Serif'\r\n"
            "    Font.Style = []\r\n"
            "    Pen.Style = psClear\r\n"
            "  end\r\n"
            "end\r\n");
}

TEST_F(ComponentStreamingTest, ValueOfDeclaredDefaultThatDiffersFromConstructorIsWritten) {
  // A pen set to solid (the declared default) must not come back clear, and a
  // width set to 0 must not come back as the constructor's 50.
  TTestContainer root;
  auto* b = root.CreateComponent<TTestBlock>();
  b->SetName("B");
  b->pen.style = 0;
  b->width = 0;
  b->ratio = 0;
  std::string binary = SaveBinary(root);
  std::string text = ObjectBinaryToText(binary);
  EXPECT_NE(text.find("Pen.Style = psSolid"), std::string::npos) << text;
  EXPECT_NE(text.find("Width = 0"), std::string::npos);
  EXPECT_NE(text.find("Ratio = 0.0"), std::string::npos);
  TTestContainer copy;
  LoadBinary(binary, copy);
  // The copy's block starts with the constructor's psClear, 50 and 2.0, so zeros here can only
  // have come from the stream.
  EXPECT_EQ(BlockNamed(copy, "B")->pen.style, 0);
  EXPECT_EQ(BlockNamed(copy, "B")->width, 0);
  EXPECT_EQ(BlockNamed(copy, "B")->ratio, 0);
}

TEST_F(ComponentStreamingTest, ReferencesResolveBeforeLoadedWhichRunsInReadOrder) {
  TTestContainer root;
  Populate(root);
  std::string binary = SaveBinary(root);
  TTestContainer copy;
  // Drops what Populate and the save may have logged, leaving only the load.
  EventLog().clear();
  LoadBinary(binary, copy);
  // Every child is read before any Loaded runs; then the root comes first and the children follow
  // in stream order.
  EXPECT_EQ(EventLog(), (std::vector<std::string>{"readstate Paragraph1", "readstate Block2", "readstate Block3",
                                                  "loaded root", "loaded Paragraph1", "loaded Block2",
                                                  "loaded Block3"}));
  // Paragraph1 refers forward to Block2: resolved before Loaded ran.
  EXPECT_EQ(BlockNamed(copy, "Paragraph1")->anchorAtLoaded, BlockNamed(copy, "Block2"));
  for (int i = 0; i < copy.ComponentCount(); ++i) EXPECT_FALSE(copy.Components(i)->IsLoading());
  EXPECT_FALSE(copy.IsLoading());
}

TEST_F(ComponentStreamingTest, UnresolvedReferenceBecomesNil) {
  std::string text = "object TTestContainer\r\n  object A: TTestBlock\r\n    Anchor = Nowhere\r\n  end\r\nend\r\n";
  TTestContainer root;
  // A name that matches nothing is no error: the load finishes, the property stays null and one
  // warning carries the name.
  std::vector<std::string> warnings = LoadBinary(ObjectTextToBinary(text), root);
  EXPECT_EQ(BlockNamed(root, "A")->anchor, nullptr);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Nowhere"), std::string::npos);
}

TEST_F(ComponentStreamingTest, StepReaderStopsEarly) {
  TStringStream in(ReadFixture("three_blocks.bin"));
  TTestContainer root;
  TReader reader(in);
  // The step-by-step calls go in a fixed order: BeginRoot flags the root as loading,
  // ReadRootProperties fills its own properties, each ReadNextChild reads one child with its
  // nested ones, and EndRoot finishes the load.
  reader.BeginRoot(root);
  EXPECT_TRUE(root.IsLoading());
  reader.ReadRootProperties();
  EXPECT_EQ(root.pageWidth, 8.5f);
  EXPECT_EQ(root.pageHeight, 11.0f);
  EXPECT_EQ(root.ComponentCount(), 0);
  TComponent* first = reader.ReadNextChild();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Name(), "A");
  EXPECT_EQ(root.ComponentCount(), 1);  // B and C are never built
  // EndRoot may be called with children still unread; it finishes those that were read, clearing
  // their loading flag.
  reader.EndRoot();
  EXPECT_FALSE(first->IsLoading());
}

TEST_F(ComponentStreamingTest, StepReaderReachesTheEndOfTheList) {
  TStringStream in(ReadFixture("three_blocks.bin"));
  TTestContainer root;
  TReader reader(in);
  reader.BeginRoot(root);
  reader.ReadRootProperties();
  std::vector<std::string> names;
  while (TComponent* c = reader.ReadNextChild()) names.push_back(c->Name());
  reader.EndRoot();
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ComponentStreamingTest, RootCreatedByClassName) {
  TStringStream in(ReadFixture("three_blocks.bin"));
  TReader reader(in);
  // No root is passed in: the reader builds one from the class name in the stream, so the class
  // must be registered, and the caller owns the result.
  std::unique_ptr<TComponent> root = reader.ReadRootComponent();
  ASSERT_TRUE(dynamic_cast<TTestContainer*>(root.get()));
  EXPECT_EQ(root->ComponentCount(), 3);
}

TEST_F(ComponentStreamingTest, ConcatenatedStreamsAreSplitByParsing) {
  // The first stream holds the bytes of the second root's class name.
  TTestContainer first;
  // A splitter that searched for the signature or the class name would cut inside this string.
  first.CreateComponent<TTestBlock>()->hint = "TTestContainer TPF0";
  TTestContainer second;
  second.pageWidth = 4.25f;
  std::string file = SaveBinary(first) + SaveBinary(second);
  TStringStream in(file);
  TTestContainer a, b;
  {
    TReader reader(in);
    reader.ReadRootComponent(a);
  }
  {
    TReader reader(in);
    reader.ReadRootComponent(b);
  }
  EXPECT_EQ(a.ComponentCount(), 1);
  EXPECT_EQ(b.pageWidth, 4.25f);
  EXPECT_EQ(in.Position(), static_cast<int64_t>(file.size()));
}

TEST_F(ComponentStreamingTest, StreamCodePageDecodesEightBitStrings) {
  ASSERT_TRUE(SetStreamCodePage(kCodePageThai));
  // Byte 161 (0xA1) is U+0E01 in the Thai code page; in the Western one it would be an inverted
  // exclamation mark.
  std::string text = "object TTestContainer\r\n  object A: TTestBlock\r\n    Caption = 'x'#161\r\n  end\r\nend\r\n";
  TTestContainer root;
  LoadBinary(ObjectTextToBinary(text), root);
  EXPECT_EQ(BlockNamed(root, "A")->caption, u"x\u0e01");
  EXPECT_FALSE(SetStreamCodePage(12345));
}

TEST_F(ComponentStreamingTest, RootNameIsMadeUniqueInItsOwner) {
  TComponent form;
  auto* other = form.CreateComponent<TTestContainer>();
  other->SetName("Diagram");
  auto* target = form.CreateComponent<TTestContainer>();
  // The owner already has a Diagram, so the loaded root is renamed with a suffix. A child whose
  // name is taken fails the load instead.
  std::string stream = ObjectTextToBinary("object Diagram: TTestContainer\r\nend\r\n");
  LoadBinary(stream, *target);
  EXPECT_EQ(target->Name(), "Diagram_1");
}

TEST(ComponentOwnershipTest, NamesAreUniquePerOwnerWithoutCase) {
  TComponent owner;
  auto* a = owner.CreateComponent<TTestBlock>();
  a->SetName("Block1");
  auto* b = owner.CreateComponent<TTestBlock>();
  EXPECT_THROW(b->SetName("BLOCK1"), EComponentError);
  try {
    b->SetName("1abc");
  } catch (const EComponentError& e) {
    EXPECT_STREQ(e.what(), "'1abc' is not a valid component name");
  }
  b->SetName("Block2");
  EXPECT_EQ(owner.FindComponent("block2"), b);
  a->SetName("block1");  // a change of case only
  EXPECT_EQ(owner.FindComponent("BLOCK1"), a);
  // An empty name is allowed and takes the component out of lookups by name.
  b->SetName("");
  EXPECT_EQ(owner.FindComponent("Block2"), nullptr);
  TComponent unowned;
  unowned.SetName("Block1");  // other owners do not matter
}

TEST(ComponentOwnershipTest, OwnerFreesAndNotifies) {
  auto owner = std::make_unique<TComponent>();
  auto* a = owner->CreateComponent<TTestBlock>();
  auto* b = owner->CreateComponent<TTestBlock>();
  a->SetName("A");
  b->anchor = a;

  struct Watcher : TComponent {
    TComponent* removed = nullptr;
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == TOperation::opRemove) removed = c;
    }
  } watcher;
  a->FreeNotification(&watcher);
  owner->DestroyComponent(a);
  // a is freed by now, so only its address is compared.
  EXPECT_EQ(watcher.removed, a);
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(owner->FindComponent("A"), nullptr);

  std::unique_ptr<TComponent> taken = owner->RemoveComponent(b);
  EXPECT_EQ(taken.get(), b);
  EXPECT_EQ(b->Owner(), nullptr);
  EXPECT_EQ(owner->ComponentCount(), 0);
  owner->InsertComponent(std::move(taken));
  EXPECT_EQ(b->Owner(), owner.get());
  owner.reset();  // frees b; no leak under the sanitizer
}

TEST(ComponentOwnershipTest, AssignAndCopy) {
  TTestFont font;
  TTestPen pen;
  try {
    font.Assign(pen);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TTestPen to a TTestFont");
  }
  TTestBlock a, b;
  a.left = 5;
  a.font.name = "Courier";
  a.cells.Add();
  a.lines = {"x"};
  // The first argument is the source. The checks cover a plain value, a nested object, a
  // collection and a list of strings.
  CopyPublishedProperties(a, b);
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.font.name, "Courier");
  EXPECT_EQ(b.cells.Count(), 1);
  EXPECT_EQ(b.lines, a.lines);
}

TEST(ComponentOwnershipTest, PropertyTableServesTheInspector) {
  const TClassInfo& info = TTestBlock::StaticClassInfo();
  ASSERT_GE(info.Properties().size(), 3u);
  EXPECT_EQ(info.Properties()[0]->name, "Name");  // ancestors first
  EXPECT_EQ(info.Properties()[1]->name, "Tag");
  const TPropInfo* color = info.FindProperty("COLOR");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->typeName, "TColor");
  TTestBlock b;
  color->setOrd(b, 0xFF);
  EXPECT_EQ(b.color, 0xFF);
  int64_t v = 0;
  EXPECT_TRUE(ColorIdents().IdentToValue("clbtnface", v));
  EXPECT_EQ(ColorToRGB(static_cast<int32_t>(v)), 0xC8D0D4u);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  EXPECT_THROW(FindClass("TNope"), EClassNotFound);

  // Dotted paths and value names, as the inspector and scripts use them.
  TPersistent* target = nullptr;
  // target is set to the object that holds the last property of the path, here the block's font,
  // because the property entry alone does not say which object to act on.
  const TPropInfo* style = FindPropertyPath(b, "font.style", target);
  ASSERT_TRUE(style);
  EXPECT_EQ(target, &b.font);
  int64_t mask = 0;
  // Names match without case and their order does not matter: fsItalic is bit 1 and fsBold bit 0,
  // giving 0b11. Going back, the names come out in bit order.
  EXPECT_TRUE(TextToOrdinal(*style, "[fsItalic, FSBOLD]", mask));
  EXPECT_EQ(mask, 0b11);
  EXPECT_EQ(OrdinalToText(*style, mask), "[fsBold, fsItalic]");
  EXPECT_FALSE(TextToOrdinal(*style, "[fsNone]", mask));
  EXPECT_EQ(OrdinalToText(*color, 0x0000FF), "clRed");
  EXPECT_EQ(OrdinalToText(*color, 0x123456), "1193046");
  EXPECT_TRUE(TextToOrdinal(*color, "255", v));
  EXPECT_EQ(v, 255);
  EXPECT_EQ(FindPropertyPath(b, "Font.Nope", target), nullptr);
  EXPECT_EQ(FindPropertyPath(b, "Left.X", target), nullptr);
}

// --- failed loads ---

// A block whose Loaded refuses, as a setter that meets a broken form would.
class TRefusingBlock : public TTestBlock {
  PLENOR_CLASS_INFO
 public:
  void Loaded() override {
    // The base runs first, so the throw comes only after the block has been read and its inherited
    // Loaded is done; the load must still be undone as a whole.
    TTestBlock::Loaded();
    throw Exception("refused");
  }
};
const TClassInfo& TRefusingBlock::StaticClassInfo() {
  static const auto info = TClassBuilder<TRefusingBlock>("TRefusingBlock", &TTestBlock::StaticClassInfo()).Build();
  return *info;
}

// Three children, the second with a nested one and a reference forward.
const char* const kThreeChildren =
    "object Streamed: TTestContainer\r\n"
    "  PageWidth = 4.000000000000000000s\r\n"
    "  object A: TTestBlock\r\n    Left = 1\r\n    Anchor = C\r\n  end\r\n"
    "  object B: TTestBlock\r\n    Left = 2\r\n    Top = 3\r\n"
    "    object Inner: TTestBlock\r\n      Left = 4\r\n    end\r\n  end\r\n"
    "  object C: TTestBlock\r\n    Left = 5\r\n  end\r\n"
    "end\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  // Replaces the first match only. A pattern that is not found marks the test as failed, since the
  // unchanged text would load and break nothing.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Offset of the n-th (0-based) occurrence of what in bytes.
size_t NthOffset(const std::string& bytes, const std::string& what, int n) {
  // Counting starts at 0. In the stream of kThreeChildren the matches of "Left" belong to A, B,
  // Inner and C, so 3 is the one in C.
  size_t at = bytes.find(what);
  while (at != std::string::npos && n-- > 0) at = bytes.find(what, at + 1);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? 0 : at;
}

// bytes is a function so that the conversion runs inside the test, after the classes are
// registered, and not while the static table is set up.
struct BrokenStream {
  const char* label;
  std::function<std::string()> bytes;
  const char* message;
};

class FailedLoadTest : public ComponentStreamingTest, public ::testing::WithParamInterface<BrokenStream> {
 protected:
  void SetUp() override {
    ComponentStreamingTest::SetUp();
    // Without this registration the LoadedRaises case would stop at an unknown class and not reach
    // Loaded.
    RegisterClass(TRefusingBlock::StaticClassInfo());
  }
};

std::string Good() { return ObjectTextToBinary(kThreeChildren); }

// The cuts are placed by counting. Two bytes past the start of Top leave "To", while the length
// before it promises 3. Five past Left in Inner leave the name and the value's tag but no value.
// Dropping the last byte removes the zero that closes the root's children.
const BrokenStream kBrokenStreams[] = {
    {"UnknownClassOfTheLastChild",
     [] { return ObjectTextToBinary(Replaced(kThreeChildren, "C: TTestBlock", "C: TNoSuchBlock")); },
     "Class TNoSuchBlock not found"},
    {"UnknownClassOfANestedChild",
     [] { return ObjectTextToBinary(Replaced(kThreeChildren, "Inner: TTestBlock", "Inner: TNoSuchBlock")); },
     "Class TNoSuchBlock not found"},
    {"CutInsideAPropertyNameOfTheSecondChild", [] { return Good().substr(0, NthOffset(Good(), "Top", 0) + 2); },
     "exceeds the 2 bytes left"},
    {"CutInsideTheNestedChild", [] { return Good().substr(0, NthOffset(Good(), "Left", 2) + 5); },
     "Unexpected end of stream"},
    {"CutBeforeTheEndOfTheChildren", [] { return Good().substr(0, Good().size() - 1); }, "Unexpected end of stream"},
    {"BadValueTagInTheLastChild",
     [] {
       std::string b = Good();
       // Four past the start of Left is the tag that follows the name; 0x7F is not a valid one.
       b[NthOffset(b, "Left", 3) + 4] = '\x7f';
       return b;
     },
     "Invalid value tag"},
    {"LoadedRaises", [] { return ObjectTextToBinary(Replaced(kThreeChildren, "C: TTestBlock", "C: TRefusingBlock")); },
     "refused"},
};

TEST_P(FailedLoadTest, LeavesNothingHalfRead) {
  TTestContainer root;
  root.SetName("Before");
  auto* keep = root.CreateComponent<TTestBlock>();
  keep->SetName("Keep");
  // Built outside the try, so a failure to make the stream is not taken for the expected error.
  const std::string bytes = GetParam().bytes();
  try {
    LoadBinary(bytes, root);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find(GetParam().message), std::string::npos) << e.Message();
  }
  // Only what was there before stays, under its old names and flags.
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), keep);
  EXPECT_FALSE(keep->IsLoading());
  EXPECT_EQ(keep->anchor, nullptr);
  EXPECT_FALSE(root.IsLoading());
  EXPECT_FALSE(root.IsReading());
  // The stream calls its root Streamed; a failed load must not leave that name behind.
  EXPECT_EQ(root.Name(), "Before");

  // The root takes a sound stream afterwards.
  LoadBinary(Good(), root);
  // Keep, A, B, Inner and C: a nested block is owned by the root as well, not by B.
  EXPECT_EQ(root.ComponentCount(), 5);
  EXPECT_EQ(BlockNamed(root, "A")->anchor, BlockNamed(root, "C"));
}

// The label becomes part of the test name, so it may hold only letters, digits and underscores,
// and no two may be equal.
INSTANTIATE_TEST_SUITE_P(Cuts, FailedLoadTest, ::testing::ValuesIn(kBrokenStreams),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ComponentStreamingTest, StepReaderTakesBackWhatItReadWhenAborted) {
  const std::string bytes = ObjectTextToBinary(kThreeChildren);
  TTestContainer root;
  {
    // The stream ends just before the name Left in C, so A and B are whole and the third child
    // fails.
    TStringStream in(bytes.substr(0, NthOffset(bytes, "Left", 3)));
    TReader reader(in);
    reader.BeginRoot(root);
    reader.ReadRootProperties();
    EXPECT_NE(reader.ReadNextChild(), nullptr);
    EXPECT_NE(reader.ReadNextChild(), nullptr);
    // Two children read, three components: B brought Inner along.
    EXPECT_EQ(root.ComponentCount(), 3);
    EXPECT_THROW(reader.ReadNextChild(), EReadError);
    // After the throw, AbortRoot removes the children read so far and clears the loading flag.
    reader.AbortRoot();
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_FALSE(root.IsLoading());
  }
  {
    // A reader dropped with its root still open aborts it.
    TStringStream in(bytes);
    TReader reader(in);
    reader.BeginRoot(root);
    reader.ReadRootProperties();
    EXPECT_NE(reader.ReadNextChild(), nullptr);
  }
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_FALSE(root.IsLoading());
}

// --- references to components of other owners and roots ---

// Registers a finder for the test's other roots and removes it again.
class GlobalRoots {
 public:
  explicit GlobalRoots(std::vector<TComponent*> roots) : roots_(std::move(roots)) {
    // The lambda holds this, so the object must stay where it is until the destructor unregisters
    // the finder. With copying deleted, no second object can unregister the same handle.
    handle_ = RegisterFindGlobalComponent([this](std::string_view name) -> TComponent* {
      for (TComponent* r : roots_)
        if (SameName(r->Name(), name)) return r;
      return nullptr;
    });
  }
  ~GlobalRoots() { UnregisterFindGlobalComponent(handle_); }
  GlobalRoots(const GlobalRoots&) = delete;
  GlobalRoots& operator=(const GlobalRoots&) = delete;

 private:
  std::vector<TComponent*> roots_;
  int handle_;
};

struct QualifiedReference {
  const char* label;
  const char* reference;
  const char* expected;  // path of the expected target, "" for nil
};

class QualifiedReferenceTest : public ComponentStreamingTest,
                               public ::testing::WithParamInterface<QualifiedReference> {};

// The last three find nothing, so each must give a null reference and one warning. An empty owner
// name is not ignored: .Sub does not fall back to Sub.
const QualifiedReference kQualifiedReferences[] = {
    {"PlainName", "Sub", "Main.Sub"},
    {"OwnedByAComponentOfTheScope", "Sub.Inner", "Main.Sub.Inner"},
    {"TwoLevelsDown", "Sub.Inner.Deep", "Main.Sub.Inner.Deep"},
    {"QualifiedByTheRootsOwnName", "Main.Sub", "Main.Sub"},
    {"ComponentOfAnotherRoot", "Form2.Target", "Form2.Target"},
    {"AnotherRootIgnoringCase", "FORM2.target", "Form2.Target"},
    {"BelowAComponentOfAnotherRoot", "Form2.Target.Part", "Form2.Target.Part"},
    {"MissingInAnotherRoot", "Form2.Missing", ""},
    {"UnknownRoot", "Form3.Target", ""},
    {"EmptyOwnerName", ".Sub", ""},
};

TEST_P(QualifiedReferenceTest, Resolves) {
  TComponent form2;
  form2.SetName("Form2");
  auto* target = form2.CreateComponent<TTestBlock>();
  target->SetName("Target");
  target->CreateComponent<TTestBlock>()->SetName("Part");
  // Declared after form2, so the finder is unregistered before form2 is destroyed.
  GlobalRoots roots({&form2});

  // The root has no name yet; Main comes from the stream, so Main.Sub can only resolve once the
  // root's name has been read.
  TTestContainer root;
  auto* sub = root.CreateComponent<TTestBlock>();
  sub->SetName("Sub");
  auto* inner = sub->CreateComponent<TTestBlock>();
  inner->SetName("Inner");
  inner->CreateComponent<TTestBlock>()->SetName("Deep");
  // The reference goes into the binary form as it is, whatever the text
  // form would accept.
  std::string bytes = ObjectTextToBinary(
      "object Main: TTestContainer\r\n  object A: TTestBlock\r\n    Anchor = Placeholder\r\n  end\r\nend\r\n");
  const std::string reference = GetParam().reference;
  // Placeholder has 11 letters and a length byte before it, so 12 bytes are replaced by the new
  // length and text: Main.Sub goes in as 8 and its eight characters.
  bytes.replace(NthOffset(bytes, "Placeholder", 0) - 1, 12, char(reference.size()) + reference);
  std::vector<std::string> warnings = LoadBinary(bytes, root);

  const std::string expected = GetParam().expected;
  TComponent* want = nullptr;
  if (!expected.empty()) {
    // The part before the first dot picks the tree and the rest is the path in it: Main.Sub.Inner
    // looks for Sub.Inner below root.
    const size_t dot = expected.find('.');
    TComponent& top = expected.substr(0, dot) == "Main" ? static_cast<TComponent&>(root) : form2;
    want = FindNestedComponent(top, expected.substr(dot + 1));
    // Checks the table itself: without it a wrong expected path would give null and pass for nil.
    ASSERT_NE(want, nullptr) << expected;
  }
  TTestBlock* a = BlockNamed(root, "A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->anchor, want);
  EXPECT_EQ(warnings.size(), want ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, QualifiedReferenceTest, ::testing::ValuesIn(kQualifiedReferences),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ComponentStreamingTest, ReferencesOutsideTheScopeAreWrittenQualified) {
  TComponent form2;
  form2.SetName("Form2");
  auto* target = form2.CreateComponent<TTestBlock>();
  target->SetName("Target");
  GlobalRoots roots({&form2});

  TTestContainer root;
  auto* sub = root.CreateComponent<TTestBlock>();
  sub->SetName("Sub");
  auto* inner = sub->CreateComponent<TTestBlock>();
  inner->SetName("Inner");
  auto* deep = inner->CreateComponent<TTestBlock>();
  deep->SetName("Deep");
  auto* a = root.CreateComponent<TTestBlock>();
  a->SetName("A");
  // deep is owned by inner, not by the root, so its bare name would not find it from the root and
  // the path of owners is written.
  a->anchor = deep;
  auto* b = root.CreateComponent<TTestBlock>();
  b->SetName("B");
  b->anchor = target;
  const std::string bytes = SaveBinary(root);
  const std::string text = ObjectBinaryToText(bytes);
  EXPECT_NE(text.find("Anchor = Sub.Inner.Deep\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Anchor = Form2.Target\r\n"), std::string::npos) << text;

  // Read elsewhere, the reference into the other root comes back.
  TTestContainer copy;
  // The finder is still registered here; without it Form2 could not be found and B's anchor would
  // be null.
  LoadBinary(bytes, copy);
  EXPECT_EQ(BlockNamed(copy, "B")->anchor, target);
}

}  // namespace
}  // namespace plenor::test
