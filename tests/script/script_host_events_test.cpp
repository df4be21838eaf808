// What a host sees of a running script: a variable event that is asked on
// every read and store, and an override of CallUserFunction that is called
// for every SUB/FUNC call. Each script's events are listed in the order the
// statements make them: a read asks the event before the engine's lists, a
// store asks it before storing, a call goes through CallUserFunction
// whichever way the engine runs the line. A line that fails, or that the
// direct paths hand to the token reader, shows each access once.

#include <gtest/gtest.h>

#include "script_test_support.h"

namespace plenor::test {
namespace {

// Records every variable event and every call; names beginning with "_f"
// are the host's own (read as "F", stores kept by the host).
class TWatchingEngine : public TBasicInterpreter {
 public:
  std::vector<std::string> events;
  void CallUserFunction(int index, TScriptValue& result) override {
    events.push_back("call " + Program().subs[index].name);
    TBasicInterpreter::CallUserFunction(index, result);
    events.push_back("back " + result.AsText());
  }
};

struct TEventCase {
  const char* name;
  const char* script;
  const char* events;  // one per line
  const char* output;
};

// readerOnly: every statement through the token reader.
std::string RunWatched(const TEventCase& c, bool watchVariables, std::vector<std::string>& events,
                       bool eventLoop = false, bool readerOnly = false) {
  auto dialogs = std::make_shared<TScriptedDialogs>(eventLoop);
  TWatchingEngine engine;
  engine.SetDialogs(dialogs);
  engine.SetDirectPaths(!readerOnly);
  if (watchVariables) {
    engine.OnVariable = [&engine](TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue& value, bool,
                                  bool& handled) {
      // Stored by every run and every body: not listed.
      if (isSet && (name == "_endoncancel" || name == "True" || name == "False" || name == "Empty")) return;
      engine.events.push_back((isSet ? "set " + name + "=" + value.AsText() : "get " + name));
      if (name.rfind("_f", 0) == 0) {
        if (!isSet) value = TScriptValue("F");
        handled = true;
      }
    };
  }
  engine.SetScriptText(c.script, true, false);
  engine.Run(0);
  events = engine.events;
  return JoinLines(dialogs->printed) + JoinLines(dialogs->errors);
}

const TEventCase kCases[] = {
    {"AssignmentReadsThenStores", "x = 1\ny = x + x\nprint y", "set x=1\nget x\nget x\nset y=2\nget y", "2"},
    {"HostVariablesTakenOver", "_fa = 5\nprint _fa; \" \"; _fb", "set _fa=5\nget _fa\nget _fb", "F F"},
    {"ElementNamesAsBuilt", "i = 2\na[i] = 7\nprint a[i + 1]; a[2]",
     "set i=2\nget i\nset a[2]=7\nget i\nget a[3]\nget a[2]", "07"},
    {"LoopCounterAndCondition", "for i = 1 to 2\nn = val(n) + i\nendfor\nwhile n < 4\nn = n + 1\nendwhile",
     "set i=1\nget n\nget i\nset n=1\nget i\nset i=2\nget n\nget i\nset n=3\nget i\nget n\nget n\nset n=4\nget n", ""},
    {"CallStatementAndValue",
     "show(1)\nx = add(2, 3)\nprint x\nend\nsub show(v)\nprint v\nendsub\nfunc add(a, b)\nresult = val(a) + val(b)\n"
     "endfunc",
     "call show\nset v=1\nget v\nget result\nback 0\ncall add\nset a=2\nset b=3\nget a\nget b\nset result=5\n"
     "get result\nback 5\nset x=5\nget x",
     "1\n5"},
    {"CallsInsideExpressionsAndArguments", "x = f(f(1)) + f(2)\nprint x\nend\nfunc f(n)\nresult = n * 2\nendfunc",
     "call f\ncall f\nset n=1\nget n\nset result=2\nget result\nback 2\nset n=2\nget n\nset result=4\n"
     "get result\nback 4\ncall f\nset n=2\nget n\nset result=4\nget result\nback 4\nset x=8\nget x",
     "8"},
    {"ReferenceArgumentWrittenBack", "a = 1\ninc(&a)\nprint a\nend\nsub inc(&p)\np = p + 1\nendsub",
     "set a=1\ncall inc\nget a\nset p=1\nget p\nset p=2\nget result\nget p\nset a=2\nback 0\nget a", "2"},
    {"FailingArgumentTakesDefault", "x = f(1 / 0)\nf(2 / 0)\nprint x\nend\nfunc f(a = \"d\")\nresult = a\nendfunc",
     "call f\nset a=d\nget a\nset result=d\nget result\nback d\nset x=d\ncall f\nset a=d\nget a\nset result=d\n"
     "get result\nback d\nget x",
     "d"},
    {"RepeatedCallsEachSeen", "for i = 1 to 3\ns(i)\nendfor\nend\nsub s(v)\nendsub",
     "set i=1\ncall s\nget i\nset v=1\nget result\nback 0\nget i\nset i=2\ncall s\nget i\nset v=2\nget result\n"
     "back 0\nget i\nset i=3\ncall s\nget i\nset v=3\nget result\nback 0\nget i",
     ""},
    {"StringJoinsInALoop", "s = \"a\"\nfor i = 1 to 2\ns = s + str(i)\nendfor\nprint s",
     "set s=a\nset i=1\nget s\nget i\nset s=a1\nget i\nset i=2\nget s\nget i\nset s=a12\nget i\nget s", "a12"},
    {"GosubBodies", "n = 0\ngosub inc\ngosub inc\nprint n\nend\ninc:\nn = n + 1\nreturn",
     "set n=0\nget n\nset n=1\nget n\nset n=2\nget n", "2"},
    {"HostValuesOnEveryLineKind",
     "x = _fa + _fb\n_fc = x\nif _fa = x\nprint 1\nendif\nwhile _fa < x\nx = \"\"\nendwhile\nprint x; \"|\"",
     "get _fa\nget _fb\nset x=FF\nget x\nset _fc=FF\nget _fa\nget x\nget _fa\nget x\nset x=\nget _fa\nget x\n"
     "get x",
     "|"},
    {"ElementsByNumberAndExpression", "a[1] = 5\ni = 1\nb = a[i] + a[1]\na[i + 1] = b\nprint a[2]",
     "set a[1]=5\nset i=1\nget i\nget a[1]\nget a[1]\nset b=10\nget i\nget b\nset a[2]=10\nget a[2]", "10"},
    {"ConditionReadsEveryComparison", "a = 1\nb = 2\nif a > b or b < 3\nprint \"y\"\nendif",
     "set a=1\nset b=2\nget a\nget b\nget b", "y"},
    // A failing line ends where its evaluation fails: the host sees each of
    // its reads once, and no store.
    {"FailingLineInNoErrorMode", "noerror(1)\n_fa = 1\nx = _fa + y / 0\nprint x; \"|\"; y",
     "set _fa=1\nget _fa\nget y\nget x\nget y", "0|0"},
    // The reader goes on after the failing condition, into the loop's body.
    {"FailingConditionInNoErrorMode", "noerror(1)\nz = 0\nwhile _fa < 1 / z\nz = 1\nendwhile\nprint z",
     "set z=0\nget _fa\nget z\nset z=1\nget z", "1"},
    {"FailingArgumentOfADirectCall", "k = 3\nx = f(k, 1 / 0)\nprint x\nend\nfunc f(a, b)\nresult = a\nendfunc",
     "set k=3\ncall f\nget k\nset a=3\nset b=0\nget a\nset result=3\nget result\nback 3\nset x=3\nget x", "3"},
    {"FailingLineOfADirectBody",
     "noerror(1)\nx = f(2)\nprint x\nend\nfunc f(a)\nresult = a\nresult = _fa + a / 0\nendfunc",
     "call f\nset a=2\nget a\nset result=2\nget _fa\nget a\nget result\nback 2\nset x=2\nget x", "2"},
    // Both sides are read before the comparison fails; the condition does
    // not hold.
    {"IncomparableConditionInNoErrorMode",
     "noerror(1)\na = \"t\"\nn = 1\nif n < a\nprint \"y\"\nelse\nprint \"n\"\nendif\nprint lasterror()",
     "set a=t\nset n=1\nget n\nget a", "n\n[Main] Error: Invalid Comparison on line: 4"},
    {"CounterThatIsNoNumberInNoErrorMode", "noerror(1)\nfor i = 1 to 2\ni = \"x\"\nendfor\nprint i",
     "set i=1\nset i=x\nget i\nget i", "x"},
};

class HostEventTest : public ::testing::TestWithParam<TEventCase> {};

TEST_P(HostEventTest, VariableEventAndCallsSeeEveryAccessInOrder) {
  const TEventCase& c = GetParam();
  std::vector<std::string> events;
  EXPECT_EQ(RunWatched(c, true, events), c.output);
  EXPECT_EQ(JoinLines(events), c.events) << c.script;
}

// The direct paths make the same events, in the same order, as the token
// reader alone, with and without an event loop between statements.
TEST_P(HostEventTest, DirectPathsMakeTheReadersEvents) {
  const TEventCase& c = GetParam();
  std::vector<std::string> reader;
  std::string readerShown = RunWatched(c, true, reader, false, true);
  for (bool eventLoop : {false, true}) {
    std::vector<std::string> direct;
    EXPECT_EQ(RunWatched(c, true, direct, eventLoop), readerShown) << c.script;
    EXPECT_EQ(JoinLines(direct), JoinLines(reader)) << c.script << (eventLoop ? " (event loop)" : "");
  }
}

// Without the variable event the override still sees every call and its
// result, however the engine runs the lines, with and without an event loop.
TEST_P(HostEventTest, CallsSeenWithoutVariableEvent) {
  const TEventCase& c = GetParam();
  std::string calls;
  {
    std::vector<std::string> all;
    RunWatched(c, true, all);
    for (const auto& e : all) {
      if (e.rfind("call ", 0) == 0 || e.rfind("back ", 0) == 0) calls += e + "\n";
    }
  }
  for (bool eventLoop : {false, true}) {
    std::vector<std::string> events;
    RunWatched(c, false, events, eventLoop);
    std::string seen;
    for (const auto& e : events) seen += e + "\n";
    EXPECT_EQ(seen, calls) << c.script << (eventLoop ? " (event loop)" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, HostEventTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TEventCase>& info) { return info.param.name; });

// A host that stops the run while a variable is read: the statement ends
// there, the rest of its reads and stores are not made, and nothing after
// it runs, however the engine runs the line.
TEST(HostEventStopTest, StopInsideAReadEndsTheStatementAsTheReadersDoes) {
  const char* scripts[] = {
      "k = 1\nx = k + halt + k\nprint \"NOPE\"",
      "k = 1\nif halt > k\nprint \"NOPE\"\nendif",
      "k = 1\na[halt] = k\nprint \"NOPE\"",
      "k = 1\nx = f(k, halt, k)\nprint \"NOPE\"\nend\nfunc f(a, b, c)\nresult = a\nendfunc",
      "k = 1\ns(halt, k)\nprint \"NOPE\"\nend\nsub s(a, b)\nb = a\nendsub",
      "k = 1\nx = f(k)\nprint \"NOPE\"\nend\nfunc f(a)\nb = a + halt\nresult = b\nendfunc",
      "for i = 1 to 3\nx = i\nendfor\nfor halt = 1 to 3\nx = 0\nendfor\nprint \"NOPE\"",
      "k = 1\nx = halt\nprint \"NOPE\"",
      "k = 1\nx = length(halt) + k\nprint \"NOPE\"",
      "k = 1\nwhile k < 3 and halt < k\nk = k + 1\nendwhile\nprint \"NOPE\"",
      "k = 1\nx = f(halt, \"t\", k)\nprint \"NOPE\"\nend\nfunc f(a, b, c)\nresult = a + b + c\nendfunc",
      "k = 1\na[k] = 5\na[1] = halt + k\nprint \"NOPE\"",
      // The reader stops reading the name or the condition there: what is
      // left unread is not reported as an error.
      "k = 1\na[halt, k] = 1\nprint \"NOPE\"",
      "k = 1\nif a[halt, k] > 1 then\nprint \"NOPE\"\nendif",
      "k = 1\nx = a[halt] + k + str(halt)\nprint \"NOPE\"",
      // Words of one piece and operators on them: the stop comes inside
      // them.
      "k = 1\nx = halt + str(k)\nprint \"NOPE\"",
      "k = 1\nx = \"ab\" + str(halt) + str(k)\nprint \"NOPE\"",
      "k = 1\nx = val(k) + val(halt)\nprint \"NOPE\"",
      "k = 1\nx = f(str(halt), k)\nprint \"NOPE\"\nend\nfunc f(a, b)\nresult = a\nendfunc",
  };
  for (const char* script : scripts) {
    std::string seen[2];
    for (bool readerOnly : {true, false}) {
      auto dialogs = std::make_shared<TScriptedDialogs>();
      TWatchingEngine engine;
      engine.SetDialogs(dialogs);
      engine.SetDirectPaths(!readerOnly);
      engine.SetClearLocalsAtEnd(false);
      // The loop's counter is read once ENDFOR is reached.
      engine.OnVariable = [&engine](TBasicInterpreter& e, const std::string& name, bool isSet, TScriptValue& value,
                                    bool, bool&) {
        if (isSet && (name == "_endoncancel" || name == "True" || name == "False" || name == "Empty")) return;
        engine.events.push_back((isSet ? "set " + name + "=" + value.AsText() : "get " + name));
        if (!isSet && name == "halt") e.Stop();
      };
      engine.SetScriptText(script, true, false);
      engine.Run(0);
      std::string& out = seen[readerOnly ? 0 : 1];
      out = JoinLines(engine.events) + "\n--\n" + JoinLines(dialogs->printed) + JoinLines(dialogs->errors) + "\n--\n";
      for (int i = 0; i < engine.Locals().Count(); ++i)
        out += engine.Locals().Name(i) + "=" + engine.Locals().Item(i).value.AsText() + "\n";
      EXPECT_EQ(out.find("NOPE"), std::string::npos) << script << "\n" << out;
      EXPECT_EQ(out.find("Error"), std::string::npos) << script << "\n" << out;
    }
    EXPECT_EQ(seen[1], seen[0]) << script;
  }
}

}  // namespace
}  // namespace plenor::test
