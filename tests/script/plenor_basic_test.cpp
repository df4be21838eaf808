// The engine class hosts create: its form words against a recording host,
// the variables that stand for block texts, the store shared by every
// engine of the process, and the form variable files.

#include "script/plenor_basic.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "platform/codepage/ascii_case.h"
#include "script/variable_file.h"
#include "script_test_support.h"
#include "support/temp_home.h"

namespace plenor::test {
namespace {

// Writes numbers as scripts print them, so a recorded 2.0 reads "2" and 1.5 reads "1.5".
// std::to_string would give "2.000000" and the expected call texts would not match.
std::string Num(float v) { return FloatToScriptText(v); }

// Records every slot call as "Slot(arg|arg|...)" and keeps a few blocks
// (found without regard to case) whose texts ScriptObjectValue reads and
// writes. Slots that answer something answer fixed texts.
class TRecordingHost : public TPlenorHostSlots {
 public:
  // In call order, one entry for each slot call. Tests that make several runs clear it in between,
  // or they would compare against calls of an earlier run.
  std::vector<std::string> calls;
  // Keys must be entered in lower case: ScriptObjectValue lower-cases the name it is asked for, so
  // a key such as "Total" would not be found.
  std::map<std::string, std::string> blocks;  // lower-case name -> text
  std::vector<std::string> designBlocks;      // ScriptFormFieldList's answer
  std::string failWith;                       // every slot throws this when set

  void ScriptShowObject(const std::string& name, bool hide) override {
    Record("ShowObject(" + name + "|" + (hide ? "1" : "0") + ")");
  }
  bool ScriptLoadForm(const std::string& fileName, const std::string& printerName, int copies) override {
    Record("LoadForm(" + fileName + "|" + printerName + "|" + std::to_string(copies) + ")");
    return true;
  }
  void ScriptMoveSizeObject(const std::string& layer, const std::string& name, char mode, float x, float y) override {
    Record("MoveSizeObject(" + layer + "|" + name + "|" + mode + "|" + Num(x) + "|" + Num(y) + ")");
  }
  float ScriptObjectDimension(const std::string& layer, const std::string& name, char what) override {
    Record("ObjectDimension(" + layer + "|" + name + "|" + what + ")");
    return 2.5f;
  }
  // The size arrives even when the script gives none: for addobj the word table expects 10000 as
  // both width and height, while addobjex passes its own numbers.
  void ScriptAddObject(const std::string& layer, const std::string& kind, const std::string& name,
                       const std::string& text, float left, float top, float width, float height,
                       std::string& newName) override {
    Record("AddObject(" + layer + "|" + kind + "|" + name + "|" + text + "|" + Num(left) + "|" + Num(top) + "|" +
           Num(width) + "|" + Num(height) + ")");
    newName = "Block7";
  }
  bool ScriptDeleteObject(const std::string& name) override {
    Record("DeleteObject(" + name + ")");
    return true;
  }
  void ScriptSetObjectProperty(const std::string& name, const std::string& property, const std::string& value,
                               std::string& result) override {
    Record("SetObjectProperty(" + name + "|" + property + "|" + value + ")");
    result = "set";
  }
  // Answers false for an unknown block and leaves value as it was. The engine depends on that
  // answer: after a false it treats an underscore name as its own variable, and getobjval gives 0.
  bool ScriptObjectValue(bool isSet, const std::string& name, TScriptValue& value) override {
    Record("ObjectValue(" + std::string(isSet ? "1|" : "0|") + name + (isSet ? "|" + value.AsText() : "") + ")");
    auto it = blocks.find(AsciiLowerCase(name));
    if (it == blocks.end()) return false;
    if (isSet) {
      it->second = value.AsText();
    } else {
      value = TScriptValue(it->second);
    }
    return true;
  }
  void ScriptPdfProperty(bool isSet, const std::string& name, TScriptValue& value) override {
    Record("PdfProperty(" + std::string(isSet ? "1|" : "0|") + name + (isSet ? "|" + value.AsText() : "") + ")");
    // Only a read changes value; after a write the caller still holds what it passed in.
    if (!isSet) value = TScriptValue("pdf");
  }
  void ScriptSystemValue(const std::string& specifier, std::string& text) override {
    Record("SystemValue(" + specifier + ")");
    text = "sys";
  }
  // One slot serves many words, among them spoolercmd, loadfpk and words a test registers itself.
  // Places the word has no argument for come as empty strings, so a call without arguments is
  // recorded as "(stampit|||)".
  void ScriptExtendedCommand(const std::string& word, const std::string& argument, const std::string& property,
                             const std::string& value, std::string& result) override {
    Record("ExtendedCommand(" + word + "|" + argument + "|" + property + "|" + value + ")");
    result = "ext";
  }
  bool ScriptFormFieldList(const std::string& layer, std::vector<std::string>& list) override {
    Record("FormFieldList(" + layer + ")");
    list = designBlocks;
    return true;
  }
  void ScriptFormCommand(const std::string& command, const std::string& argument1, const std::string& argument2,
                         const std::string& argument3, std::string& result) override {
    Record("FormCommand(" + command + "|" + argument1 + "|" + argument2 + "|" + argument3 + ")");
    result = "cmd";
  }

 private:
  // Records first and throws second, so a failing call still shows in the list. Every slot calls
  // this before doing anything else, so a throw also means that no block was changed and no answer
  // was given.
  void Record(std::string call) {
    calls.push_back(std::move(call));
    if (!failWith.empty()) throw Exception(failWith);
  }
};

// Installs the host (or none) for one test and leaves the process as it
// found it: no host, an empty shared store.
class PlenorBasicTest : public ::testing::Test {
 protected:
  // The slots are set on the class and not on one engine, so engines a test creates later use this
  // host as well.
  void SetUp() override { TPlenorBasic::SetHostSlots(&host); }
  void TearDown() override {
    // Has to happen here: host is a member of the fixture and is destroyed after TearDown, which
    // would leave the class holding a pointer to a dead object.
    TPlenorBasic::SetHostSlots(nullptr);
    TPlenorBasic::SharedVariables().Clear();
  }

  // Runs text on engine (locals kept); answers what it printed and
  // reported.
  TRunResult Run(TPlenorBasic& engine, std::string_view text) {
    // New dialogs for each run, so the returned output and errors belong to this run alone even
    // when the engine is reused.
    auto dialogs = std::make_shared<TScriptedDialogs>();
    engine.SetDialogs(dialogs);
    // Keeps the variables after the script ends. Tests read them through GetVariable and Locals,
    // and a later run on the same engine can still see them.
    engine.SetClearLocalsAtEnd(false);
    engine.SetScriptText(text, true, false);
    engine.Run(0);
    return {JoinLines(dialogs->printed), JoinLines(dialogs->errors)};
  }
  TRunResult Run(std::string_view text) { return Run(engine, text); }

  // Declared before engine, so the engine is destroyed first and the host outlives it.
  TRecordingHost host;
  TPlenorBasic engine;
};

struct TWordCase {
  const char* line;
  const char* calls;   // one per line
  const char* output;  // what "print" of the word's result shows
};

// For each form word a line that calls it and the slot call it makes: block
// names stripped of one "_", the layer as written, lower-cased commands.
const TWordCase kWordCases[] = {
    {"print showfield(\"_Total\")", "ShowObject(Total|0)", ""},
    {"print hidefield(\"_Total\")", "ShowObject(Total|1)", ""},
    {"print hidefield(\"__Total\")", "ShowObject(__Total|1)", ""},
    {"print showobj(\"_a__b\")", "ShowObject(_a__b|0)", ""},
    {"print hideobj(\"Plain\")", "ShowObject(Plain|1)", ""},
    {"print getformname()", "SystemValue(formname)", "sys"},
    {"print plenorvar(\"queuef\")", "SystemValue(QUEUEF)", "sys"},
    {"print plenordir()", "SystemValue(SPOOLER)", "sys"},
    {"print plenordir(\"Images\")", "SystemValue(Images)", "sys"},
    {"print moveobj(\"d\", \"_Box\", 1.5, 2)", "MoveSizeObject(d|Box|M|1.5|2)", ""},
    {"print sizeobj(\"T\", \"Box\", \"3\", 0.25)", "MoveSizeObject(T|Box|S|3|0.25)", ""},
    {"print addobj(\"Text\", \"_N\", \"hello\", 1, 2)", "AddObject(D|Text|_N|hello|1|2|10000|10000)", "Block7"},
    {"print addobjex(\"t\", \"Line\", \"N\", \"\", 1, 2, 3, 4)", "AddObject(t|Line|N||1|2|3|4)", "Block7"},
    {"print deleteobj(\"_Box\")", "DeleteObject(_Box)", "1"},
    {"print getobjdim(\"T\", \"_Box\", \"\")", "ObjectDimension(T|Box|L)", "2.5"},
    {"print getobjdim(\"D\", \"Box\", \"width\")", "ObjectDimension(D|Box|w)", "2.5"},
    {"print setobjprop(\"_Box\", \"Color\", \"red\")", "SetObjectProperty(Box|Color|red)", "set"},
    {"print getobjval(\"_Box\")", "ObjectValue(0|Box)", "in box"},
    {"print getobjval(\"NoSuch\")", "ObjectValue(0|NoSuch)", "0"},
    {"print setobjval(\"_Box\", \"new\")", "ObjectValue(1|Box|new)", "1"},
    {"print getobjpropex(\"_Box\", \"Font\")", "ExtendedCommand(getobjpropex|Box|Font|)", "ext"},
    {"print setobjpropex(\"_Box\", \"Font\", \"Arial\")", "ExtendedCommand(setobjpropex|Box|Font|Arial)", "1"},
    {"print loadform(\"Forms/A.fom\", 2)", "LoadForm(Forms/A.fom||2)", "True"},
    {"print loadform(\"b.fom\")", "LoadForm(b.fom||0)", "True"},
    {"print setpdfprop(\"Title\", \"T\")", "PdfProperty(1|Title|T)", "1"},
    {"print getpdfprop(\"Title\")", "PdfProperty(0|Title)", "pdf"},
    {"print spoolercmd(\"STOP\")", "ExtendedCommand(spoolercmd|stop||)", "ext"},
    {"print toqueuename(\"Q1\", \"Two\")", "ExtendedCommand(toqueuename|Q1|Two|)", "ext"},
    {"print addrpcsstatus(\"a\", \"\", \"b\", \"c\")", "ExtendedCommand(addrpcsstatus|a,b,c||)", "ext"},
    {"print addrpcsstatus(\"only\")", "ExtendedCommand(addrpcsstatus|only||)", "ext"},
    {"print clearrpcsstatus()", "ExtendedCommand(clearrpcsstatus|||)", "ext"},
    {"print loadfpk(\"Fonts/Corp.FPK\")", "ExtendedCommand(loadfpk|Fonts/Corp.FPK||)", "ext"},
    {"print formcmd(\"Save\", \"x\")", "FormCommand(save|x||)", "cmd"},
    {"print formcmd(\"ALIGN\", \"1\", \"2\", \"3\")", "FormCommand(align|1|2|3)", "cmd"},
};

// The rows share one engine and one set of blocks, so their order counts: the getobjval row
// expects "in box" and has to come before the setobjval row, which rewrites that block to "new".
TEST_F(PlenorBasicTest, EachFormWordCallsItsSlot) {
  host.blocks["box"] = "in box";
  for (const TWordCase& c : kWordCases) {
    SCOPED_TRACE(c.line);
    host.calls.clear();
    TRunResult run = Run(c.line);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(JoinLines(host.calls), c.calls);
    EXPECT_EQ(run.output, c.output);
  }
}

// The kind is compared as well as the text, because text "0" and integer 0 print alike.
// getformname answers the first without a host, deleteobj the second.
struct TInitialCase {
  const char* call;
  TValueKind kind;
  const char* text;
};

// With no host every word reads its arguments and answers its initial
// result.
const TInitialCase kInitialCases[] = {
    {"showfield(\"a\")", TValueKind::Text, ""},
    {"hidefield(\"a\")", TValueKind::Text, ""},
    {"loadformvars()", TValueKind::Text, "0"},
    {"saveformvars(\"f.mem\", \"p\")", TValueKind::Text, "0"},
    {"getformname()", TValueKind::Text, "0"},
    {"plenorvar(\"S\")", TValueKind::Text, ""},
    {"moveobj(\"D\", \"a\", 1, 2)", TValueKind::Text, ""},
    {"sizeobj(\"D\", \"a\", 1, 2)", TValueKind::Text, ""},
    {"addobj(\"Text\", \"a\", \"t\", 1, 2)", TValueKind::Text, ""},
    {"addobjex(\"D\", \"Text\", \"a\", \"t\", 1, 2, 3, 4)", TValueKind::Text, ""},
    {"deleteobj(\"a\")", TValueKind::Integer, "0"},
    {"getobjdim(\"D\", \"a\", \"W\")", TValueKind::Float, "0"},
    {"setobjprop(\"a\", \"p\", \"v\")", TValueKind::Integer, "0"},
    {"getobjval(\"a\")", TValueKind::Integer, "0"},
    {"setobjval(\"a\", \"v\")", TValueKind::Integer, "1"},
    {"getobjpropex(\"a\", \"p\")", TValueKind::Integer, "1"},
    {"setobjpropex(\"a\", \"p\", \"v\")", TValueKind::Integer, "1"},
    {"showobj(\"a\")", TValueKind::Text, ""},
    {"hideobj(\"a\")", TValueKind::Text, ""},
    {"loadform(\"a.fom\", 1)", TValueKind::Integer, "0"},
    {"plenordir()", TValueKind::Text, ""},
    {"setpdfprop(\"n\", \"v\")", TValueKind::Integer, "1"},
    {"getpdfprop(\"n\")", TValueKind::Text, ""},
    {"spoolercmd(\"start\")", TValueKind::Text, "0"},
    {"toqueuename(\"a\", \"b\")", TValueKind::Text, ""},
    {"addrpcsstatus(\"a\", \"b\")", TValueKind::Text, "0"},
    {"clearrpcsstatus()", TValueKind::Text, "0"},
    {"loadfpk(\"a.fpk\")", TValueKind::Text, "0"},
    {"formcmd(\"save\")", TValueKind::Text, "0"},
};

TEST_F(PlenorBasicTest, WithoutHostEveryWordAnswersItsInitialResult) {
  // Takes away the host that SetUp installed. The object itself stays alive, so its empty call
  // list can be checked at the end.
  TPlenorBasic::SetHostSlots(nullptr);
  // Makes adding or removing a row a deliberate change, since this number has to change with it.
  ASSERT_EQ(std::size(kInitialCases), 29u);
  for (const TInitialCase& c : kInitialCases) {
    SCOPED_TRACE(c.call);
    // Storing the result in x lets the test see its kind, which printing would hide. The "done"
    // line shows that the script went on after the word, so its arguments were read completely.
    TRunResult run = Run(std::string("x = ") + c.call + "\nprint \"done\"");
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.output, "done");
    TScriptValue x = engine.GetVariable("x");
    EXPECT_EQ(x.Kind(), c.kind);
    EXPECT_EQ(x.AsText(), c.text);
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlenorBasicTest, SyntaxCheckReadsArgumentsAndCallsNothing) {
  // The script reads a block, calls a slot, writes a block variable and saves a file. A syntax
  // check has to parse all four and still leave the host alone, the assignment to _Box included.
  engine.SetScriptText("x = getobjval(\"_Box\")\nhidefield(\"a\")\n_Box = 3\nsaveformvars()", true, false);
  EXPECT_TRUE(engine.CheckSyntax());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlenorBasicTest, UnhandledHostWordGoesToExtendedCommand) {
  // Registering makes the name a callable word without giving it any behaviour, so the call falls
  // through to ScriptExtendedCommand. The first argument arrives in lower case, the second and
  // third as written, and the fourth is accepted but not passed on.
  engine.RegisterFunction("stampit");
  TRunResult run = Run("print stampit(\"Mixed Case\", \"B\", \"C\", \"D\")\nprint stampit()");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "ext\next");
  EXPECT_EQ(JoinLines(host.calls), "ExtendedCommand(stampit|mixed case|B|C)\nExtendedCommand(stampit|||)");

  host.calls.clear();
  engine.SetScriptText("x = stampit(1)", true, false);
  EXPECT_TRUE(engine.CheckSyntax());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlenorBasicTest, UnhandledHostWordWithoutHostIsNotHandled) {
  TPlenorBasic::SetHostSlots(nullptr);
  engine.RegisterFunction("stampit");
  // Starts with a recognisable value to show that DoFunction overwrites the result with "0" even
  // when it answers false. A caller cannot count on its old value being kept.
  TScriptValue result("untouched");
  EXPECT_FALSE(engine.DoFunction("stampit", result));
  EXPECT_EQ(result.AsText(), "0");
}

TEST_F(PlenorBasicTest, FailingSlotIsReportedAsScriptErrorAndTheWordHandled) {
  host.failWith = "No block named Box";
  TRunResult run = Run("hidefield(\"Box\")\nprint \"after\"");
  // Without noerror the first failure ends the run, so "after" is not printed. The slot's
  // exception text is wrapped with the routine name and the line.
  EXPECT_EQ(run.error, "[Main] Error: No block named Box on line: 1");
  EXPECT_EQ(run.output, "");

  // With errors only recorded the run goes on after the word.
  TRunResult lenient = Run("noerror(1)\nx = getobjdim(\"D\", \"Box\", \"W\")\nprint \"after \"; x");
  // The slot threw before it could answer 2.5, so x holds the word's initial result, 0.
  EXPECT_EQ(lenient.output, "after 0");
  EXPECT_EQ(engine.LastError(), "[Main] Error: No block named Box on line: 2");

  // A number the host cannot take is reported the same way, the host untouched.
  host.failWith.clear();
  host.calls.clear();
  // "left" cannot be turned into a coordinate. The conversion fails while the arguments are read,
  // before the slot is called, which is why the call list stays empty.
  TRunResult badNumber = Run("moveobj(\"D\", \"Box\", \"left\", 1)\nprint \"after\"");
  EXPECT_EQ(badNumber.error.rfind("[Main] Error: ", 0), 0u) << badNumber.error;
  EXPECT_EQ(badNumber.output, "");
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(PlenorBasicTest, UnderscoreVariablesAreBlockTexts) {
  host.blocks["total"] = "12";
  TRunResult run = Run("print _Total\n_Total = \"15\"\nprint _TOTAL");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(run.output, "12\n15");
  EXPECT_EQ(host.blocks["total"], "15");
  // Index 0 is the read made by the first print, so the write comes second. The name reaches the
  // host without its underscore and in the script's case.
  EXPECT_EQ(host.calls[1], "ObjectValue(1|Total|15)");
  // The text lives in the block alone. A local copy would go stale as soon as the host changed the
  // block.
  EXPECT_EQ(engine.Locals().IndexOf("_Total"), -1);
}

TEST_F(PlenorBasicTest, BlockVariablesAndSharedValuesReachSubBodies) {
  host.blocks["total"] = "12";
  // Goes into the shared store, so this name is answered there and not by the host, also inside
  // the function body.
  TPlenorBasic::SetSharedVariable("_PrinterTitle", TScriptValue("HP"));
  TRunResult run =
      Run("print twice(); _PrinterTitle\nend\nfunc twice()\n_Total = _Total * 2\n"
          "_PrinterTitle = \"PDF File\"\nresult = _Total\nendfunc");
  EXPECT_EQ(run.error, "");
  // The print items are evaluated from left to right. twice() turns 12 into 24 and changes the
  // title on the way, so the second item already shows "PDF File" and not "HP".
  EXPECT_EQ(run.output, "24PDF File");
  EXPECT_EQ(host.blocks["total"], "24");
}

// A call's arguments are read once, also when the body that is computed
// straight from them fails and runs again in its frame to report it.
TEST_F(PlenorBasicTest, BlockReadOnceAsArgumentOfAFailingBody) {
  const char* script =
      "noerror(1)\nx = f(_Total, 2)\nprint x; \"|\"; lasterror()\nend\nfunc f(a, b)\nresult = a * b + \"z\"\nendfunc";
  // Runs the script with direct paths on and off, and both must behave alike. The body fails on
  // adding "z" to a number, so x becomes 0. A second evaluation of the argument would show as a
  // second ObjectValue call.
  for (bool direct : {true, false}) {
    host.blocks["total"] = "12";
    host.calls.clear();
    // A new engine for each setting, so neither x nor a recorded error carries over from the first
    // pass.
    TPlenorBasic fresh;
    fresh.SetDirectPaths(direct);
    TRunResult run = Run(fresh, script);
    EXPECT_EQ(run.output, "0|") << direct;
    EXPECT_EQ(host.calls, std::vector<std::string>{"ObjectValue(0|Total)"}) << direct;
  }
}

TEST_F(PlenorBasicTest, HostFunctionEventComesBeforeTheFormWords) {
  // The event is asked before the built-in words. Setting handled keeps hidefield from the host;
  // returning without touching it lets showfield go on to its slot. The event has to read its
  // argument from the engine itself.
  engine.OnFunction = [](TBasicInterpreter& e, const std::string& name, TScriptValue& result, bool& handled) {
    if (name != "hidefield") return;
    result = TScriptValue("event " + e.ReadArgument());
    handled = true;
  };
  EXPECT_EQ(Run("print hidefield(\"a\"); showfield(\"b\")").output, "event a");
  EXPECT_EQ(JoinLines(host.calls), "ShowObject(b|0)");
}

TEST_F(PlenorBasicTest, UnderscoreVariableWithoutBlockIsAnEngineVariable) {
  TRunResult run = Run("_Missing = 3\nprint _Missing");
  EXPECT_EQ(run.output, "3");
  // The host is asked on each access, the second time too, although the first answer was false. A
  // block that appears later under this name would therefore be used.
  EXPECT_EQ(JoinLines(host.calls), "ObjectValue(1|Missing|3)\nObjectValue(0|Missing)");
  // After the host declines, the value is kept as a local under the full name, underscore
  // included.
  EXPECT_GE(engine.Locals().IndexOf("_Missing"), 0);
}

TEST_F(PlenorBasicTest, EngineOwnUnderscoreNamesAndElementsNeverReachTheHost) {
  // Each name gets a block of its own, so a lookup that wrongly reached the host would succeed and
  // print "block" in place of the engine's value.
  for (const char* name : {"chkdest", "sktimeout", "endoncancel", "end", "x[2]", "x"}) host.blocks[name] = "block";
  TRunResult run =
      Run("_chkdest = 1\n_SkTimeout = 20\n_end = 4\n_x[2] = 5\nprint _chkdest; _SkTimeout; _end; _x[2]; "
          "_endoncancel");
  // The pieces are 1, 20, 4, 5 and 1. The last is _endoncancel, which the script does not assign,
  // so it shows the engine's own preset.
  EXPECT_EQ(run.output, "120451");
  for (const std::string& call : host.calls) EXPECT_EQ(call.find("ObjectValue"), std::string::npos) << call;
}

TEST_F(PlenorBasicTest, SharedStoreComesBeforeBlocks) {
  host.blocks["total"] = "block";
  TPlenorBasic::SetSharedVariable("_Total", TScriptValue("shared"));
  // The lookup ignores case: _total finds the entry stored as _Total. Both the read and the write
  // stop at the store, so the block of the same name keeps its text.
  TRunResult run = Run("print _total\n_Total = \"changed\"\nprint _Total");
  EXPECT_EQ(run.output, "shared\nchanged");
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(host.blocks["total"], "block");
}

TEST_F(PlenorBasicTest, GlobalIsSharedBetweenEngines) {
  TPlenorBasic device;
  EXPECT_EQ(Run("global Count\nCount = 7\nprint count").output, "7");
  // The other engine finds the value without declaring it GLOBAL, in its main text and in a
  // function body alike: 7, then 7 * 2 = 14.
  EXPECT_EQ(Run(device, "print Count; \" \"; twice()\nend\nfunc twice()\nresult = count * 2\nendfunc").output, "7 14");
  // A store in the other engine changes the one value.
  Run(device, "count = 9");
  EXPECT_EQ(Run("print count").output, "9");

  // Clearing through one engine empties the store for both. The other engine then prints 0, since
  // its earlier assignment of 9 went to the store and left no local behind.
  engine.ClearGlobals();
  EXPECT_EQ(TPlenorBasic::SharedVariables().Count(), 0);
  EXPECT_EQ(Run(device, "print count").output, "0");
}

TEST_F(PlenorBasicTest, DestroyingATopLevelEngineEmptiesTheSharedStore) {
  TPlenorBasic::SetSharedVariable("_PrinterTitle", TScriptValue("P"));
  engine.SetFormFileName("/forms/Invoice.fom");
  {
    // A child takes over the form file name of its parent. Destroying it must leave the shared
    // store alone, as children come and go while a script runs.
    std::unique_ptr<TBasicInterpreter> child = engine.CreateChild();
    auto* plenorChild = dynamic_cast<TPlenorBasic*>(child.get());
    ASSERT_NE(plenorChild, nullptr);
    EXPECT_EQ(plenorChild->FormFileName(), "/forms/Invoice.fom");
  }
  EXPECT_EQ(TPlenorBasic::SharedVariables().Count(), 1);
  { TPlenorBasic temporary; }
  // The temporary was a top-level engine, so its end emptied the store although the fixture's
  // engine is still alive. Shared values a test needs must be read before such an engine goes out
  // of scope.
  EXPECT_EQ(TPlenorBasic::SharedVariables().Count(), 0);
}

TEST_F(PlenorBasicTest, SharedVariablesAreSetAndDeleted) {
  TPlenorBasic::SetSharedVariable("_A", TScriptValue("1"));
  TPlenorBasic::SetSharedVariable("_B", TScriptValue("2"));
  TPlenorBasic::SetSharedVariable("_C", TScriptValue("3"));
  // Replaces the value of _B instead of adding a fourth entry, since names match without regard to
  // case.
  TPlenorBasic::SetSharedVariable("_b", TScriptValue("two"));
  TPlenorBasic::DeleteSharedVariable("_a");
  // Deleting an unknown name has no effect. Deleting _A before it must not disturb the entries
  // behind it, which the script reads next.
  TPlenorBasic::DeleteSharedVariable("_none");
  EXPECT_EQ(Run("print _A; _B; _C").output, "0two3");
  // Once _A has left the store, its underscore makes it a block name again, so the host is asked
  // and the result is 0. The other two are still answered by the store.
  EXPECT_EQ(JoinLines(host.calls), "ObjectValue(0|A)");
}

// Scripts whose names the shared store or the blocks take over, or give
// back, while they run: every access must reach the store or the host as it
// does when each statement is read token by token (direct paths off), also
// where a line was run before and its places were remembered. The host words
// share(name, value) and unshare(name) change the store mid-run.
struct TClaimCase {
  const char* name;
  const char* script;
  const char* output;
};

// In the first case n goes 5, 6, 7, is then shared as 100 and ends at 102 after two more rounds.
// In the parameter case the argument is written to the shared a, so "6 58" is the sum 6, then a as
// 5, then 7 + 1. In the last case GLOBAL starts n afresh, so one more round gives 1.
const TClaimCase kClaimCases[] = {
    {"a variable becomes shared inside a loop",
     "n = 5\nfor i = 1 to 4\nn = n + 1\nif i = 2\nx = share(\"n\", \"100\")\nendif\nendfor\nprint n; \" \"; i",
     "102 4"},
    {"a counter becomes shared",
     "for i = 1 to 5\nif i = 2\nx = share(\"i\", \"4\")\nendif\nk = k + 1\nendfor\n"
     "print i; \" \"; k",
     "5 3"},
    {"a shared variable given back",
     "x = share(\"v\", \"7\")\nfor i = 1 to 2\nv = v + 1\nprint v\nendfor\nx = unshare(\"v\")\nfor i = 1 to 2\n"
     "v = v + 1\nprint v\nendfor",
     "8\n9\n1\n2"},
    {"a block counted on in a loop", "for i = 1 to 3\n_Total = val(_Total) + i\nendfor\nprint _Total; \" \"; _total",
     "16 16"},
    {"a block as a loop counter", "for _Total = 1 to 3\nk = k + 1\nendfor\nprint k; \" \"; _Total", "3 3"},
    {"a parameter of a shared name",
     "y = add(1, 2)\nx = share(\"a\", \"1\")\nfor i = 1 to 2\ny = add(5, i)\nprint y; \" \"; a; add(7, 1)\nendfor\n"
     "end\nfunc add(a, b)\nresult = val(a) + val(b)\nendfunc",
     "6 58\n7 58"},
    {"a shared result",
     "y = twice(1)\nx = share(\"Result\", \"r\")\ny = twice(4)\nprint y; \" \"; result\nend\n"
     "func twice(a)\nresult = val(a) * 2\nendfunc",
     "8 8"},
    {"a shared element",
     "arr[1] = \"a\"\narr[2] = \"b\"\nx = share(\"arr[2]\", \"s\")\nfor i = 1 to 2\nprint arr[i]\n"
     "arr[i] = arr[i] + \"!\"\nendfor\nprint arr[2]",
     "a\ns\ns!"},
    {"a shared constant", "x = share(\"True\", \"yes\")\nprint true; \" \"; f()\nend\nfunc f()\nresult = true\nendfunc",
     "yes 1"},
    {"a name shared by GLOBAL in a loop",
     "n = 3\nfor i = 1 to 3\nn = n + 1\nif i = 2\nglobal n\nendif\nendfor\nprint n", "1"},
};

// What one run leaves behind, flattened to text so that two runs can be compared field by field.
// The store is written as "name=value;" entries in store order, so a difference in order counts
// too.
struct TClaimRun {
  std::string output, error, calls, store;
};

TEST_F(PlenorBasicTest, NamesTakenOverOrGivenBackMidRunReachTheirOwner) {
  // Resets the store, the calls and the block to the same start each time. Without that the second
  // run would begin with names the first one had shared, and the comparison would mean nothing.
  auto runOnce = [this](const char* script, bool directPaths) {
    TPlenorBasic::SharedVariables().Clear();
    host.calls.clear();
    host.blocks = {{"total", "10"}};
    TPlenorBasic run;
    run.SetDirectPaths(directPaths);
    run.RegisterFunction("share");
    run.RegisterFunction("unshare");
    run.OnFunction = [](TBasicInterpreter& e, const std::string& name, TScriptValue& result, bool& handled) {
      if (name != "share" && name != "unshare") return;
      // Arguments are read in script order, and the name comes as quoted text, so this yields the
      // variable's name and not its value. The value is read only for share, because unshare has
      // no second argument.
      std::string variable = e.ReadArgument();
      if (name == "share") {
        TPlenorBasic::SetSharedVariable(variable, TScriptValue(e.ReadArgument()));
      } else {
        TPlenorBasic::DeleteSharedVariable(variable);
      }
      // The scripts call these words as "x = share(...)", so the word needs a result even though
      // nothing uses it.
      result = TScriptValue(1);
      handled = true;
    };
    TRunResult printed = Run(run, script);
    TClaimRun out{printed.output, printed.error, JoinLines(host.calls), ""};
    // Copied out while run still exists, because the destructor of a top-level engine empties the
    // store.
    const TVariableList& store = TPlenorBasic::SharedVariables();
    for (int i = 0; i < store.Count(); ++i) out.store += store.Name(i) + "=" + store.Item(i).value.AsText() + ";";
    return out;
  };
  for (const TClaimCase& c : kClaimCases) {
    SCOPED_TRACE(c.name);
    TClaimRun direct = runOnce(c.script, true);
    TClaimRun reader = runOnce(c.script, false);
    EXPECT_EQ(direct.error, "");
    EXPECT_EQ(direct.output, c.output);
    // The token-by-token run is measured against the direct one. This also covers host calls and
    // the final store, for which the table has no expected text.
    EXPECT_EQ(direct.output, reader.output);
    EXPECT_EQ(direct.error, reader.error);
    EXPECT_EQ(direct.calls, reader.calls);
    EXPECT_EQ(direct.store, reader.store);
  }
}

// A host that watches every access still sees the names the store answers,
// and the store still answers them.
TEST_F(PlenorBasicTest, WatchingHostSeesSharedAndOwnNames) {
  TPlenorBasic::SetSharedVariable("s", TScriptValue("4"));
  std::vector<std::string> seen;
  // Only records. It changes none of its reference parameters, so each access goes on to the store
  // or the locals as usual.
  engine.OnVariable = [&seen](TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue&, bool, bool&) {
    seen.push_back((isSet ? "set " : "get ") + name);
  };
  EXPECT_EQ(Run("n = s + 1\ns = n\nprint s").output, "5");
  // The first four entries are values the engine presets before the script's first line. Then "n =
  // s + 1" gives get s and set n, "s = n" gives get n and set s, and print gives the last get.
  EXPECT_EQ(JoinLines(seen), "set _endoncancel\nset True\nset False\nset Empty\nget s\nset n\nget n\nset s\nget s");
  EXPECT_EQ(TPlenorBasic::SharedVariables().Item(0).value.AsText(), "5");
  // The assignment changed the shared value from 4 to 5 and did not create a local s that would
  // hide it.
  EXPECT_EQ(engine.Locals().IndexOf("s"), -1);
}

TEST_F(PlenorBasicTest, VersionAndFormFile) {
  // rfind with start position 0 is a prefix test, so the part after the dot may change freely.
  EXPECT_EQ(engine.GetVersion().rfind("p105.", 0), 0u);
  EXPECT_EQ(engine.FormFileName(), "default.fom");
  engine.SetFormFileName("Forms/x.fom");
  EXPECT_EQ(engine.FormFileName(), "Forms/x.fom");
}

class FormVarsTest : public PlenorBasicTest {
 protected:
  void SetUp() override {
    PlenorBasicTest::SetUp();
    // The order here is the line order of the saved file, not the alphabetical order of the block
    // map. The empty name stands for a block without a name and must not produce a line.
    host.designBlocks = {"Name", "Address", "", "Other"};
    host.blocks = {{"name", "Ann"}, {"address", "1 Road\r\nTown"}, {"other", "o"}};
    engine.SetFormFileName(home.folder() + "Forms/MyForm.FOM");
    // The variable file is written beside the form, so its folder has to exist even though the
    // form file itself is not created.
    std::filesystem::create_directories(home.file("Forms"));
  }
  // Uses "-" and not an empty text, so a block that was skipped can be told from one loaded with
  // an empty value.
  void WipeBlocks() {
    for (auto& [name, text] : host.blocks) text = "-";
  }
  TempHome home;
};

TEST_F(FormVarsTest, SavedBlocksComeBackBesideTheForm) {
  TRunResult saved = Run("print saveformvars()");
  EXPECT_EQ(saved.output, "1");
  // The form file's own name with ".mem", in its case.
  EXPECT_EQ(ReadFile(home.file("Forms/MyForm.mem")), "Name=Ann\r\nAddress=1 Road\\n\\Town\r\nOther=o\r\n");
  // The block names are asked for first, and the texts are read afterwards one block at a time.
  EXPECT_EQ(host.calls.front(), "FormFieldList(D)");

  WipeBlocks();
  TRunResult loaded = Run("print loadformvars()");
  EXPECT_EQ(loaded.output, "1");
  EXPECT_EQ(host.blocks["name"], "Ann");
  EXPECT_EQ(host.blocks["address"], "1 Road\r\nTown");
  EXPECT_EQ(host.blocks["other"], "o");
}

TEST_F(FormVarsTest, PrefixSelectsBlocksAndFileKeepsItsCase) {
  std::string file = home.folder() + "Vars/Some.Mem";
  std::filesystem::create_directories(home.file("Vars"));
  // The prefix is compared without regard to case: "a" selects Address and leaves out Name and
  // Other.
  EXPECT_EQ(Run("print saveformvars(\"" + file + "\", \"a\")").output, "1");
  EXPECT_EQ(ReadFile(home.file("Vars/Some.Mem")), "Address=1 Road\\n\\Town\r\n");
  EXPECT_FALSE(std::filesystem::exists(home.file("VARS/SOME.MEM")));

  // Two lines are unusable, one without "=" and one without a name. They are passed over, and the
  // load still answers 1.
  WriteFile(home.file("Vars/Some.Mem"), "Name=Bob\r\nAddress=2 Lane\\n\\City\r\nnoequals\r\n=x\r\n");
  WipeBlocks();
  EXPECT_EQ(Run("print loadformvars(\"" + file + "\", \"Add\")").output, "1");
  EXPECT_EQ(host.blocks["address"], "2 Lane\r\nCity");
  // Bob is in the file, but Name does not begin with "Add", so the block keeps its wiped text
  // until the load without a prefix below.
  EXPECT_EQ(host.blocks["name"], "-");
  EXPECT_EQ(Run("print loadformvars(\"" + file + "\")").output, "1");
  EXPECT_EQ(host.blocks["name"], "Bob");
}

TEST_F(FormVarsTest, NothingToSaveOrLoad) {
  // No block name begins with "zz", so the answer is 0 and no empty file is left beside the form.
  // The two loads that follow therefore have no file to read.
  EXPECT_EQ(Run("print saveformvars(\"\", \"zz\")").output, "0");
  EXPECT_FALSE(std::filesystem::exists(home.file("Forms/MyForm.mem")));
  EXPECT_EQ(Run("print loadformvars()").output, "0");
  EXPECT_EQ(Run("print loadformvars(\"" + home.folder() + "none.mem\")").output, "0");
}

TEST_F(FormVarsTest, OverlongLineIsRefusedBeforeAnythingIsLoaded) {
  std::string text = "Name=Bob\r\nOther=" + std::string(kMaxVariableFileLine, 'x') + "\r\n";
  WriteFile(home.file("Forms/MyForm.mem"), text);
  WipeBlocks();
  TRunResult run = Run("print loadformvars()");
  EXPECT_NE(run.error.find("MyForm.mem: line 2 is longer than"), std::string::npos) << run.error;
  EXPECT_EQ(host.blocks["name"], "-");
}

TEST(VariableFileTest, LinesAndBreaks) {
  TempHome home;
  // Mixes the three line endings and adds a blank line, which is dropped, leaving a, b, c and d.
  // The break inside b is the escape sequence for a line break, not a real one.
  WriteFile(home.file("v.txt"), "a=1\nb=x\\n\\y\rc=\r\n\r\nd=e=f");
  std::vector<TVariableFileLine> lines = ReadVariableFile(home.folder() + "v.txt");
  ASSERT_EQ(lines.size(), 4u);
  // The escape is read back as "\r\n", whatever kind of break the value had when it was escaped.
  EXPECT_EQ(lines[1].value, "x\r\ny");
  EXPECT_EQ(lines[2].name, "c");
  EXPECT_EQ(lines[2].value, "");
  EXPECT_EQ(lines[3].name, "d");
  // Only the first "=" separates name from value; later ones belong to the value.
  EXPECT_EQ(lines[3].value, "e=f");
  // A "\r\n" pair counts as one break, and a lone "\n" or "\r" gets the same escape, so a value
  // stays on one line of the file.
  EXPECT_EQ(EscapeVariableValue("a\r\nb\nc\rd"), "a\\n\\b\\n\\c\\n\\d");
}

}  // namespace
}  // namespace plenor::test
