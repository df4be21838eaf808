/*
 * Saves diagrams to a component stream, in binary or text form, reads them back into a second
 * diagram, and checks what happens when the stream breaks part way. Sound streams go into a fresh
 * diagram on its own form, which is compared with the source and in places saved again for equal
 * bytes. Broken ones are the same bytes, cut or altered, and the load, paste or undo must throw.
 * Items are counted both in the diagram and among the form's components, so a stray shows up in
 * either. A failed load empties the diagram but keeps its settings; a failed paste changes
 * neither.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/classes/reader.h"
#include "platform/classes/text_form.h"
#include "platform/classes/writer.h"
#include "stream_fixture.h"

namespace plenor::test {
namespace {

class DiagramStreamingTest : public StreamTest {};

TEST_F(DiagramStreamingTest, RegistryDefaultsAndCaseInsensitiveReplacement) {
  TRegDControls list;
  list.RegisterDControl(&TDiagramBlock::StaticClassInfo());
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->ID, "TDiagramBlock");
  EXPECT_EQ(list.Items(0)->Caption, "TDiagramBlock");
  EXPECT_NE(GetClass("TDiagramBlock"), nullptr);

  // The ID differs from the registered one only in case, so this replaces the entry instead of
  // adding one: the count stays 1, and class, caption and category are the new ones.
  list.RegisterDControl(&TStreamBlock::StaticClassInfo(), "tdiagramblock", "Box", "Extra");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindByID("TDIAGRAMBLOCK")->DControlClass, &TStreamBlock::StaticClassInfo());
  EXPECT_EQ(list.Items(0)->Caption, "Box");
  EXPECT_EQ(list.Items(0)->Category, "Extra");
  EXPECT_EQ(list.FindByID("nothing"), nullptr);
  // A null class is ignored without an exception and adds no entry.
  list.RegisterDControl(nullptr);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DiagramStreamingTest, SaveLoadKeepsItemsAndPageButNotView) {
  TStreamBlock* a = AddStreamBlock({10, 20, 110, 70});
  TStreamBlock* b = AddStreamBlock({200, 20, 260, 90});
  a->SetGroupID("12345678");
  b->SetGroupID("12345678");
  TStreamLine* line = diagram->CreateDControl<TStreamLine>();
  diagram->AddDControl(line);
  a->LinkPoints().AddLinkPoint(100, 50);
  line->SourceLinkPoint()->SetAnchor(a);
  line->SourceLinkPoint()->SetAnchorIndex(0);
  diagram->SetPageWidth(8.27f);
  // Zero has to be written like any other value, or the new diagram would keep the margin it was
  // built with. LeftMargin is left alone here and is expected to read 0.5 afterwards.
  diagram->BottomMargin = 0;
  diagram->SetZoom(200);
  const std::string bytes = Save(diagram);

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  // The zoom and ruler size differ from the source's on purpose. The source was saved at zoom 200,
  // so finding 50 and 30 after the load shows that the stream did not touch the view.
  target->SetZoom(50);
  target->TopRuler.SetSize(30);
  TStringStream in(bytes);
  target->LoadFromStream(in);

  ASSERT_EQ(target->DControlCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(target->DControls(i)->Name(), diagram->DControls(i)->Name());
    EXPECT_EQ(target->DControls(i)->ID(), diagram->DControls(i)->ID());
    EXPECT_EQ(target->DControls(i)->GroupID(), diagram->DControls(i)->GroupID());
    EXPECT_EQ(target->DControls(i)->ClassName(), diagram->DControls(i)->ClassName());
  }
  auto* a2 = dynamic_cast<TStreamBlock*>(target->DControls(0));
  ASSERT_NE(a2, nullptr);
  EXPECT_EQ(a2->BoundsRect(), (TRect{10, 20, 110, 70}));
  EXPECT_EQ(target->BlockCount(), 2);
  EXPECT_EQ(target->LinkCount(), 1);
  EXPECT_FLOAT_EQ(target->PageWidth(), 8.27f);
  EXPECT_FLOAT_EQ(target->BottomMargin, 0.0f);
  EXPECT_FLOAT_EQ(target->LeftMargin, 0.5f);
  EXPECT_EQ(target->GetZoom(), 50);
  EXPECT_EQ(target->TopRuler.Size(), 30);
  EXPECT_EQ(target->GroupList().size(), 2u);

  // The anchor is resolved by name before Loaded runs.
  auto* line2 = dynamic_cast<TStreamLine*>(target->DControls(2));
  ASSERT_NE(line2, nullptr);
  EXPECT_EQ(line2->SourceLinkPoint()->Anchor(), a2);
  EXPECT_EQ(line2->loadedAnchorsSeen, 1);

  // Saving the loaded copy gives the same bytes.
  EXPECT_EQ(Save(target), bytes);
  form2.DestroyComponent(target);
}

TEST_F(DiagramStreamingTest, TextFormRoundTripsAndIsAscii) {
  TStreamBlock* a = AddStreamBlock({1, 2, 3, 4});
  // The second character is the single byte 0xE9, outside ASCII. The text form must escape it to
  // pass the character check below, and the conversion back to equal bytes shows that the escape
  // loses nothing.
  a->SetGroupID("G\xE9");
  const std::string bytes = Save(diagram);
  const std::string text = ObjectBinaryToText(bytes);
  EXPECT_EQ(text.rfind("object TqmDiagram\r\n", 0), 0u) << text;
  for (unsigned char ch : text) EXPECT_TRUE(ch == '\r' || ch == '\n' || (ch >= 32 && ch < 127));
  EXPECT_NE(text.find("PageWidth = "), std::string::npos);
  EXPECT_EQ(text.find("Zoom"), std::string::npos);
  EXPECT_EQ(ObjectTextToBinary(text), bytes);
}

TEST_F(DiagramStreamingTest, ItemAndCellFontsTravel) {
  TStreamBlock* a = AddStreamBlock({0, 0, 100, 50});
  a->Font().SetName("Arial");
  // The font size travels as its height, -13; the text is checked below for having no Font.Size,
  // which would be a second source for the same value.
  a->Font().SetHeight(-13);
  a->Font().SetStyle(fsBold | fsItalic);
  // Colours keep red in the low byte, so 0x0000FF is red and the text form names it clRed.
  a->Font().SetColor(0x0000FF);
  a->SetDiagramFont(false);
  TTextCell* cell = a->DefaultTextCell();
  cell->Font().SetName("Courier New");
  cell->Font().SetCharset(222);
  cell->SetDControlFont(false);
  cell->SetText(u"Total: \u0e3f");
  const std::string bytes = Save(diagram);
  const std::string text = ObjectBinaryToText(bytes);
  EXPECT_NE(text.find("Font.Style = [fsBold, fsItalic]"), std::string::npos) << text;
  EXPECT_NE(text.find("Font.Color = clRed"), std::string::npos) << text;
  EXPECT_NE(text.find("Font.Charset = THAI_CHARSET"), std::string::npos) << text;
  EXPECT_EQ(text.find("Font.Size"), std::string::npos) << text;

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TStringStream in(bytes);
  target->LoadFromStream(in);
  auto* a2 = dynamic_cast<TStreamBlock*>(target->DControls(0));
  ASSERT_NE(a2, nullptr);
  EXPECT_FALSE(a2->DiagramFont());
  EXPECT_EQ(a2->Font().Name(), "Arial");
  EXPECT_EQ(a2->Font().Height(), -13);
  EXPECT_EQ(a2->Font().Style(), TFontStyles(fsBold | fsItalic));
  EXPECT_EQ(a2->Font().Color(), 0x0000FF);
  // One cell, as in the source. A load that added the streamed cell to cells already in the block
  // would give more.
  ASSERT_EQ(a2->TextCells().Count(), 1);
  TTextCell* cell2 = a2->TextCells().Items(0);
  EXPECT_FALSE(cell2->DControlFont());
  EXPECT_EQ(cell2->Font().Name(), "Courier New");
  EXPECT_EQ(cell2->Font().Charset(), 222);
  EXPECT_EQ(cell2->Text(), u"Total: \u0e3f");
  EXPECT_EQ(Save(target), bytes);
  form2.DestroyComponent(target);
}

TEST_F(DiagramStreamingTest, WritingOutsideSavingHoldsNoItems) {
  AddStreamBlock({0, 0, 10, 10});
  TMemoryStream s;
  {
    // The writer is used directly, without the diagram's own save call, so the diagram is not in
    // its saving state and writes its properties without its items. The inner scope ends the
    // writer before the stream's memory is read.
    TWriter w(s);
    w.WriteRootComponent(*diagram);
  }
  const std::string text =
      ObjectBinaryToText(std::string(reinterpret_cast<const char*>(s.Memory()), size_t(s.Size())));
  EXPECT_EQ(text.find("TStreamBlock"), std::string::npos) << text;
}

TEST_F(DiagramStreamingTest, AssignCopiesSettingsOnly) {
  AddStreamBlock({0, 0, 10, 10});
  diagram->SetPageHeight(14);
  diagram->TopMargin = 1.25f;
  TComponent form2;
  auto* other = form2.CreateComponent<TqmDiagram>();
  other->Assign(*diagram);
  EXPECT_EQ(other->DControlCount(), 0);
  EXPECT_FLOAT_EQ(other->PageHeight(), 14.0f);
  EXPECT_FLOAT_EQ(other->TopMargin, 1.25f);
  EXPECT_EQ(diagram->DControlCount(), 1);
  // A plain component is not a diagram, so Assign refuses it with an exception rather than copying
  // nothing in silence.
  TComponent notADiagram;
  EXPECT_THROW(other->Assign(notADiagram), EConvertError);
  form2.DestroyComponent(other);
}

class DiagramAssignTest : public StreamTest, public ::testing::WithParamInterface<DiagramSetting> {};

// Runs once for each setting in the fixture's list. The setting is changed on the diagram that has
// an item, then Assign from an untouched diagram must bring back the default while the item stays.
TEST_P(DiagramAssignTest, SettingReturnsToTheSourcesDefault) {
  const DiagramSetting& setting = GetParam();
  AddStreamBlock({0, 0, 10, 10});
  TComponent form2;
  auto* source = form2.CreateComponent<TqmDiagram>();
  const std::string fresh = setting.value(*source);
  setting.change(*diagram);
  const std::string changed = setting.value(*diagram);
  // If the change had no effect, both values would be equal from the start and the checks below
  // would pass without testing anything.
  ASSERT_NE(changed, fresh);

  // A run-time source holds no design-state settings; ours stay.
  diagram->Assign(*source);
  EXPECT_EQ(setting.value(*diagram), setting.designOnly ? changed : fresh);
  // With the source in design state, the design-only settings are copied as well, so from here on
  // every setting must equal the fresh value.
  source->SetDesigning(true);
  diagram->Assign(*source);
  EXPECT_EQ(setting.value(*diagram), fresh);
  EXPECT_EQ(diagram->DControlCount(), 1);
  form2.DestroyComponent(source);
}

// The label becomes the end of the test's name, so each label must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Settings, DiagramAssignTest, ::testing::ValuesIn(ChangedDiagramSettings()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DiagramStreamingTest, UnknownClassFailsAndClosesLoadingBracket) {
  AddStreamBlock({0, 0, 10, 10});
  AddStreamBlock({20, 0, 30, 10});
  std::string text = ObjectBinaryToText(Save(diagram));
  // The second item's class is one nobody registered.
  const size_t second = text.find("TStreamBlock", text.find("TStreamBlock") + 1);
  ASSERT_NE(second, std::string::npos);
  text.replace(second, 12, "TMissingKind");
  TStringStream in(ObjectTextToBinary(text));
  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  EXPECT_THROW(target->LoadFromStream(in), EClassNotFound);
  EXPECT_FALSE(target->IsLoadingDiagram());
  // The item read before the unknown one does not stay.
  EXPECT_EQ(target->DControlCount(), 0);
  // Items are owned by the form, so a count of 1 means that only the target is left and the first
  // block was destroyed, not just taken off the diagram.
  EXPECT_EQ(form2.ComponentCount(), 1);
  form2.DestroyComponent(target);
}

TEST_F(DiagramStreamingTest, UnknownItemPropertyIsSkipped) {
  AddStreamBlock({5, 6, 50, 60});
  std::string text = ObjectBinaryToText(Save(diagram));
  const size_t at = text.find("    Left = 5");
  ASSERT_NE(at, std::string::npos) << text;
  // Two properties the block does not have, a set and a binary value, are put in front of Left.
  // The reader must step over each value by its type to find the next name; if it lost its place,
  // the bounds would not come back as 5, 6, 50, 60.
  text.insert(at, "    FutureThing = [a, b]\r\n    Other = {0102}\r\n");
  TStringStream in(ObjectTextToBinary(text));
  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  target->LoadFromStream(in);
  ASSERT_EQ(target->DControlCount(), 1);
  EXPECT_EQ(dynamic_cast<TCustomDiagramBlock*>(target->DControls(0))->BoundsRect(), (TRect{5, 6, 50, 60}));
  form2.DestroyComponent(target);
}

TEST_F(DiagramStreamingTest, StepReaderStopsEarly) {
  for (int i = 0; i < 3; ++i) AddStreamBlock({i * 20, 0, i * 20 + 10, 10});
  TStringStream in(Save(diagram));
  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TReader reader(in);
  // The steps go in this order: open the root, read its properties, then take one child per call.
  // The page width is therefore known before the first item exists, and AbortRoot ends the read
  // with two of the three blocks still unread.
  reader.BeginRoot(*target);
  reader.ReadRootProperties();
  EXPECT_FLOAT_EQ(target->PageWidth(), 8.5f);
  EXPECT_NE(reader.ReadNextChild(), nullptr);
  EXPECT_EQ(target->DControlCount(), 1);
  reader.AbortRoot();
  form2.DestroyComponent(target);
}

// --- failed loads: no half-read canvas ---

size_t NthOffset(const std::string& bytes, const std::string& what, int n) {
  // n counts from zero, so 1 finds the second occurrence. When there are too few, the test is
  // marked as failed and 0 is returned, which keeps the callers' substr and index calls within the
  // string.
  size_t at = bytes.find(what);
  while (at != std::string::npos && n-- > 0) at = bytes.find(what, at + 1);
  EXPECT_NE(at, std::string::npos) << what;
  return at == std::string::npos ? 0 : at;
}

struct BrokenDiagram {
  const char* label;
  // Breaks a sound stream of two blocks and a line anchored to the first.
  std::function<std::string(const std::string&)> breakIt;
};

// Each entry finds its place by searching the bytes it is given, because the same damage is
// applied to saved streams with different settings and to clipboard contents. A cut 20 bytes after
// the start of "TStreamBlock" falls 8 bytes past the 12-letter name, inside that block's data. The
// entry that drops only the last byte makes the read fail at its very end, when the items have
// been read.
const BrokenDiagram kBrokenDiagrams[] = {
    {"UnknownClassOfTheLine",
     [](const std::string& good) {
       std::string text = ObjectBinaryToText(good);
       // The change is made in the text form because the new name has 12 letters and the old one
       // 11; converting back writes the right length.
       text.replace(NthOffset(text, "TStreamLine", 0), 11, "TMissingKind");
       return ObjectTextToBinary(text);
     }},
    {"CutInsideTheSecondBlock",
     [](const std::string& good) { return good.substr(0, NthOffset(good, "TStreamBlock", 1) + 20); }},
    {"CutInsideTheLinesLinkPoints",
     [](const std::string& good) { return good.substr(0, NthOffset(good, "LinkPoints", 1) + 14); }},
    {"CutBeforeTheEndOfTheItems", [](const std::string& good) { return good.substr(0, good.size() - 1); }},
    {"BadValueTagInTheSecondBlock",
     [](const std::string& good) {
       std::string bytes = good;
       // A property name is stored with its length in front, so the search for byte 3 plus "Top"
       // cannot match TopMargin. The four bytes matched are followed by the value's type tag,
       // which is the byte overwritten here.
       bytes[NthOffset(bytes, std::string("\x03Top", 4), 1) + 4] = '\x7f';
       return bytes;
     }},
};

class FailedDiagramLoadTest : public StreamTest, public ::testing::WithParamInterface<BrokenDiagram> {
 protected:
  // Two grouped blocks and a line from the first.
  static void AddItems(TqmDiagram* d) {
    TStreamBlock* a = AddTo(d, {10, 20, 110, 70});
    TStreamBlock* b = AddTo(d, {200, 20, 260, 90});
    a->SetGroupID("12345678");
    b->SetGroupID("12345678");
    // The link point must exist before the line's anchor index 0 can refer to it.
    a->LinkPoints().AddLinkPoint(100, 50);
    auto* line = d->CreateDControl<TStreamLine>();
    d->AddDControl(line);
    line->SourceLinkPoint()->SetAnchor(a);
    line->SourceLinkPoint()->SetAnchorIndex(0);
    // The group IDs were set after the blocks had joined the diagram, so the group list is built
    // anew; the paste test expects 2 entries in it.
    d->RebuildGroups();
  }
};

TEST_P(FailedDiagramLoadTest, LoadLeavesNoItems) {
  AddItems(diagram);
  const std::string good = Save(diagram);
  TStringStream in(GetParam().breakIt(good));

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  // The target starts with a selected block of its own. It goes too when the load fails, and the
  // selection must not keep pointing at it.
  AddTo(target, {0, 0, 5, 5})->SetSelected(true);
  EXPECT_THROW(target->LoadFromStream(in), Exception);
  EXPECT_EQ(target->DControlCount(), 0);
  EXPECT_EQ(target->BlockCount(), 0);
  EXPECT_EQ(target->LinkCount(), 0);
  EXPECT_EQ(target->SelectedCount(), 0);
  EXPECT_TRUE(target->GroupList().empty());
  EXPECT_EQ(form2.ComponentCount(), 1);
  EXPECT_FALSE(target->IsLoadingDiagram());

  // The diagram takes the sound stream afterwards.
  TStringStream again(good);
  target->LoadFromStream(again);
  ASSERT_EQ(target->DControlCount(), 3);
  auto* line = dynamic_cast<TStreamLine*>(target->DControls(2));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->SourceLinkPoint()->Anchor(), target->DControls(0));
  form2.DestroyComponent(target);
}

TEST_P(FailedDiagramLoadTest, PasteLeavesTheDiagramAsItWas) {
  // With the local clipboard, the copy lands in a memory stream of the diagram, where the test can
  // replace it with damaged bytes.
  diagram->UseLocalClipboard = true;
  AddItems(diagram);
  diagram->SelectAll();
  diagram->CopyToClipboard(true);
  // Takes a copy of the bytes, since the clipboard stream is cleared and refilled below.
  const std::string clip(reinterpret_cast<const char*>(diagram->LocalClipboard().Memory()),
                         size_t(diagram->LocalClipboard().Size()));
  const std::string broken = GetParam().breakIt(clip);
  diagram->LocalClipboard().Clear();
  diagram->LocalClipboard().WriteBuffer(broken.data(), int64_t(broken.size()));

  // From here the diagram is given a state that differs from the one copied: another page width,
  // only the second item selected and an empty undo stack. Anything the failed paste brought in or
  // forgot to put back then shows in the checks.
  diagram->SetPageWidth(5);
  diagram->UnselectAll();
  diagram->DControls(1)->SetSelected(true);
  diagram->ClearUndo();
  int inserted = 0;
  diagram->OnInsertDControl = [&](TqmDiagram*, TDiagramControl*) { ++inserted; };
  std::vector<std::string> names;
  for (int i = 0; i < diagram->DControlCount(); ++i) names.push_back(diagram->DControls(i)->Name());

  EXPECT_THROW(diagram->Paste(), Exception);
  std::vector<std::string> after;
  for (int i = 0; i < diagram->DControlCount(); ++i) after.push_back(diagram->DControls(i)->Name());
  EXPECT_EQ(after, names);
  // The diagram and its three items; pasted items that were created but not destroyed would raise
  // this.
  EXPECT_EQ(form.ComponentCount(), 4);
  EXPECT_FLOAT_EQ(diagram->PageWidth(), 5.0f);
  ASSERT_EQ(diagram->SelectedCount(), 1);
  EXPECT_EQ(diagram->Selecteds(0), diagram->DControls(1));
  EXPECT_EQ(inserted, 0);
  // The undo stack was cleared before the paste, so an empty name shows that the failed paste
  // recorded no undo step.
  EXPECT_EQ(diagram->UndoActionName(), "");
  EXPECT_EQ(diagram->GroupList().size(), 2u);
  EXPECT_FALSE(diagram->IsLoadingDiagram());
}

TEST_P(FailedDiagramLoadTest, LoadKeepsTheSettingsItHad) {
  AddItems(diagram);
  // The stream carries settings that differ from the target's. Root properties are read before the
  // items, so by the time an item fails the target has already taken them, and they must be put
  // back.
  for (const DiagramSetting& setting : ChangedDiagramSettings()) setting.change(*diagram);
  TStringStream in(GetParam().breakIt(Save(diagram)));

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  AddTo(target, {0, 0, 5, 5});
  target->SetPageWidth(7);
  target->Background.SetVisible(true);
  target->Background.Picture().SetGraphic(SmallPicture());
  const std::string settings = Settings(target);
  EXPECT_THROW(target->LoadFromStream(in), Exception);
  EXPECT_EQ(Settings(target), settings);
  // The picture is checked apart from the settings text: the one set before the load must still be
  // there, although the items are gone.
  EXPECT_FALSE(target->Background.Picture().Empty());
  EXPECT_EQ(target->DControlCount(), 0);
  form2.DestroyComponent(target);
}

INSTANTIATE_TEST_SUITE_P(Cuts, FailedDiagramLoadTest, ::testing::ValuesIn(kBrokenDiagrams),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(DiagramStreamingTest, SnapshotThatFailsToReadLeavesNoItems) {
  AddStreamBlock({0, 0, 10, 10});
  diagram->PushUndo("insert");
  AddStreamBlock({20, 0, 30, 10});
  diagram->PushUndo("insert");
  TDiagramUndoStack& stack = diagram->UndoStack();
  const int current = stack.Current();
  TMemoryStream& older = stack.Item(current - 1)->State();
  // Undo goes back to the snapshot before the current one, so that is the one cut short by a byte.
  // The failed read leaves the diagram empty, and the stack position must not move.
  older.SetSize(older.Size() - 1);
  EXPECT_THROW(diagram->Undo(), EReadError);
  EXPECT_EQ(diagram->DControlCount(), 0);
  EXPECT_EQ(form.ComponentCount(), 1);
  EXPECT_EQ(stack.Current(), current);
  EXPECT_FALSE(diagram->IsLoadingDiagram());
}

TEST_F(DiagramStreamingTest, StepReaderFailureTakesBackTheItems) {
  for (int i = 0; i < 3; ++i) AddStreamBlock({i * 20, 0, i * 20 + 10, 10});
  const std::string good = Save(diagram);
  // The cut lies in the third block (index 2), so two children are read whole and the third call
  // throws. After AbortRoot those two must be gone from the diagram and the form, and the target
  // must no longer count as loading.
  TStringStream in(good.substr(0, NthOffset(good, "TStreamBlock", 2) + 20));
  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TReader reader(in);
  reader.BeginRoot(*target);
  reader.ReadRootProperties();
  EXPECT_NE(reader.ReadNextChild(), nullptr);
  EXPECT_NE(reader.ReadNextChild(), nullptr);
  EXPECT_EQ(target->DControlCount(), 2);
  EXPECT_THROW(reader.ReadNextChild(), EReadError);
  reader.AbortRoot();
  EXPECT_EQ(target->DControlCount(), 0);
  EXPECT_EQ(form2.ComponentCount(), 1);
  EXPECT_FALSE(target->IsLoading());
  form2.DestroyComponent(target);
}

TEST_F(DiagramStreamingTest, AnchorOnAnotherFormTravelsAsOwnerAndName) {
  TComponent form1;
  form1.SetName("Form1");
  auto* other = form1.CreateComponent<TqmDiagram>();
  TStreamBlock* far = AddTo(other, {0, 0, 10, 10});
  far->SetName("Block3");
  far->LinkPoints().AddLinkPoint(10, 5);
  // An anchor owned by another form is written as "Form1.Block3", and this callback turns the
  // "Form1" part back into a component during the load. It holds a reference to the local form1,
  // so it must be unregistered before this test returns.
  const int finder = RegisterFindGlobalComponent(
      [&](std::string_view name) -> TComponent* { return SameName(name, "Form1") ? &form1 : nullptr; });
  auto* line = diagram->CreateDControl<TStreamLine>();
  diagram->AddDControl(line);
  line->SourceLinkPoint()->SetAnchor(far);
  line->SourceLinkPoint()->SetAnchorIndex(0);
  const std::string bytes = Save(diagram);
  EXPECT_NE(ObjectBinaryToText(bytes).find("Anchor = Form1.Block3\r\n"), std::string::npos);

  TComponent form2;
  auto* target = form2.CreateComponent<TqmDiagram>();
  TStringStream in(bytes);
  target->LoadFromStream(in);
  UnregisterFindGlobalComponent(finder);
  auto* line2 = dynamic_cast<TStreamLine*>(target->DControls(0));
  ASSERT_NE(line2, nullptr);
  EXPECT_EQ(line2->SourceLinkPoint()->Anchor(), far);
  EXPECT_EQ(line2->loadedAnchorsSeen, 1);
  form2.DestroyComponent(target);
  // The fixture's diagram outlives form1, which owns the anchor block. The line is destroyed here,
  // while its anchor still exists.
  diagram->DestroyDControl(line);
}

}  // namespace
}  // namespace plenor::test
