// Bounds of the direct paths: long and deep expressions and nested calls
// give the reader's results and errors; the reader itself is the oracle (an
// engine with its direct paths switched off). The lines of scripts are
// checked by the script cases (script_cases_test.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script_test_support.h"

namespace plenor::test {
namespace {

// Expressions made long or deep: past the reader's bounds both ways give
// "Expression too complex" at the line; within them both ways compute the
// same.
TEST(FastPathBounds, LongAndDeepExpressionsAsTheReader) {
  auto chain = [](int terms) {
    std::string text = "1";
    for (int i = 1; i < terms; ++i) text += " + 1";
    return text;
  };
  auto nested = [](int levels) { return std::string(levels, '(') + "1" + std::string(levels, ')'); };
  struct TShape {
    const char* name;
    std::string (*script)(const std::string& expression);
    int errorLine;
  };
  const TShape shapes[] = {
      {"assignment", [](const std::string& e) { return "x = " + e + "\nprint x"; }, 1},
      {"print", [](const std::string& e) { return "print " + e; }, 1},
      {"condition", [](const std::string& e) { return "if " + e + " > 0 then\nprint \"ok\"\nendif"; }, 1},
      {"index", [](const std::string& e) { return "a[" + e + "] = 2\nx = a[" + e + "]\nprint x"; }, 1},
      {"argument", [](const std::string& e) { return "x = str(" + e + ")\nprint x"; }, 1},
      {"call", [](const std::string& e) { return "x = f(" + e + ")\nprint x\nend\nfunc f(a)\nresult = a\nendfunc"; },
       1},
      {"body", [](const std::string& e) { return "x = f(1)\nprint x\nend\nfunc f(a)\nresult = " + e + "\nendfunc"; },
       5},
      {"body_in_expression",
       [](const std::string& e) { return "print 1 + f(1)\nend\nfunc f(a)\nresult = " + e + "\nendfunc"; }, 4},
  };
  struct TSize {
    std::string expression;
    bool fits;
  };
  const TSize sizes[] = {
      {chain(300), true},
      {chain(kMaxExpressionOperators + 1), true},
      {chain(kMaxExpressionOperators + 2), false},
      {chain(30000), false},
      {nested(90), true},
      {nested(5000), false},
  };
  for (const TShape& shape : shapes) {
    for (const TSize& size : sizes) {
      std::string script = shape.script(size.expression);
      std::string label = std::string(shape.name) + " " + std::to_string(size.expression.size());
      TRun fast = RunScriptWith(script, false);
      TRun reader = RunScriptWith(script, true);
      EXPECT_EQ(fast.output, reader.output) << label;
      EXPECT_EQ(fast.error, reader.error) << label;
      EXPECT_EQ(fast.variables, reader.variables) << label;
      if (size.fits) {
        EXPECT_EQ(fast.error, "") << label;
        EXPECT_NE(fast.output, "") << label;
      } else {
        EXPECT_EQ(fast.error, "[Main] Error: Expression too complex on line: " + std::to_string(shape.errorLine))
            << label;
        EXPECT_EQ(fast.output, "") << label;
      }
    }
  }
}

TEST(FastPathBounds, CallsNestAsTheReaderCallsThem) {
  // A body called as the right side of an assignment runs two levels deep
  // in the caller's expression; called as a statement, at no depth.
  std::string body = "\nend\nfunc f(a)\nresult = " + std::string(99, '(') + "1" + std::string(99, ')') + "\nendfunc";
  for (bool readerOnly : {false, true}) {
    TRun assigned = RunScriptWith("x = f(1)\nprint x" + body, readerOnly);
    EXPECT_EQ(assigned.output, "") << readerOnly;
    EXPECT_EQ(assigned.error, "[Main] Error: Expression too complex on line: 5") << readerOnly;
    TRun called = RunScriptWith("f(1)\nprint \"ok\"" + body, readerOnly);
    EXPECT_EQ(called.output, "ok") << readerOnly;
    EXPECT_EQ(called.error, "") << readerOnly;
  }
}

TEST(FastPathBounds, NestingCountsAcrossBodiesCalledInExpressions) {
  // Each call sits six words deep in its caller's expression: twenty
  // nested calls pass the bound that one line alone stays within.
  auto script = [](int calls) {
    std::string call = "f(val(k) + 1)";
    for (int i = 0; i < 6; ++i) call = "mid(" + call + ", 1, 9)";
    return "x = f(1)\nprint x\nend\nfunc f(k)\nif k < " + std::to_string(calls) + " then\nresult = " + call +
           "\nelse\nresult = k\nendif\nendfunc";
  };
  for (bool readerOnly : {false, true}) {
    TRun few = RunScriptWith(script(5), readerOnly);
    EXPECT_EQ(few.output, "5") << readerOnly;
    EXPECT_EQ(few.error, "") << readerOnly;
    TRun many = RunScriptWith(script(20), readerOnly);
    EXPECT_EQ(many.output, "") << readerOnly;
    EXPECT_EQ(many.error, "[Main] Error: Expression too complex on line: 6") << readerOnly;
  }
}

TEST(FastPathCalls, FrameSeenByAnEventLoopInOneLineBodies) {
  // With an event loop between statements the body's frame is there to be
  // looked at: its parameter while the body's line and ENDFUNC take turns.
  class TWatchingDialogs : public TScriptedDialogs {
   public:
    TWatchingDialogs() : TScriptedDialogs(true) {}
    TBasicInterpreter* engine = nullptr;
    std::vector<std::string> seen;
    void DoProcessMessages() override {
      seen.push_back(std::to_string(engine->LineIndex()) + ":" + engine->GetVariable("a", kDefaultMarker).AsText() +
                     ":" + engine->GetVariable("result", kDefaultMarker).AsText());
    }
  };
  auto dialogs = std::make_shared<TWatchingDialogs>();
  TBasicInterpreter engine;
  dialogs->engine = &engine;
  engine.SetDialogs(dialogs);
  engine.SetScriptText("x = f(5)\nprint x\nend\nfunc f(a)\nresult = val(a) * 2\nendfunc", true, false);
  engine.Run(0);
  EXPECT_EQ(JoinLines(dialogs->printed), "10");
  const std::vector<std::string>& seen = dialogs->seen;
  EXPECT_NE(std::find(seen.begin(), seen.end(), "5:5:0"), seen.end()) << JoinLines(seen);   // the body's line
  EXPECT_NE(std::find(seen.begin(), seen.end(), "6:5:10"), seen.end()) << JoinLines(seen);  // its ENDFUNC
}

TEST(FastPathCalls, ConstantsChangedByTheHostArePutBackByACall) {
  // A host writes the constants' values directly; every call stores them
  // again, also a call of a one-line body.
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("spoil");
    engine.OnCommand = [](TBasicInterpreter& e, const std::string&, bool& handled) {
      TVariableList& globals = e.Globals();
      for (const char* name : {"true", "false", "empty"}) globals.Item(globals.IndexOf(name)).value = TScriptValue(9);
      handled = true;
    };
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    engine.SetScriptText(
        "for i = 1 to 2\nspoil\nprint True; False; Empty\nx = f(i)\nprint True; False; Empty; x\nendfor\nend\n"
        "func f(a)\nresult = val(a) + 1\nendfunc",
        true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "999\n1002\n999\n1003") << readerOnly;
  }
}

TEST(FastPathElements, ConstantElementIsNotChanged) {
  // Only a host makes constant elements.
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    engine.SetVariable("K[1]", TScriptValue("7"), true, true);
    engine.SetVariable("L[1]", TScriptValue("8"), false, true);
    engine.SetScriptText(
        "for i = 1 to 3\nk[1] = i\nl[1] = i\nk[i div i] = i\nl[i div i] = i\nx = k[i div i] + l[1]\nendfor\nprint x",
        true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "78") << readerOnly;  // texts join
    EXPECT_EQ(JoinLines(dialogs->errors), "") << readerOnly;
  }
}

TEST(FastPathTexts, SeparatorChangedBetweenStatementsIsSeen) {
  // A host command switches the decimal separator: the next statement reads
  // number literals and makes index texts under the new one.
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  auto run = [&settings](bool readerOnly) {
    settings.DecimalSeparator = '.';
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("comma");
    engine.OnCommand = [&settings](TBasicInterpreter&, const std::string&, bool& handled) {
      settings.DecimalSeparator = ',';
      handled = true;
    };
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    engine.SetScriptText(
        "noerror(1)\nfor i = 1 to 2\nx = 1.5 * i\nb[i mod 10] = i / 4\nc[b[i mod 10]] = i\n"
        "comma\nendfor\nprint x; \" \"; b[2]; \" \"; c[\"0.25\"]; c[\"0,5\"]",
        true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  std::string fast = run(false);
  std::string reader = run(true);
  settings.DecimalSeparator = saved;
  EXPECT_EQ(fast, reader);
  EXPECT_EQ(fast.substr(0, fast.find('|')), "1,5 0,5 12");  // 1.5 is no number under ","
}

// The host stops the engine while it processes messages (a stop button):
// the statement about to run does not run, with or without direct lines.
class TStoppingDialogs : public TScriptedDialogs {
 public:
  TStoppingDialogs() : TScriptedDialogs(true) {}
  TBasicInterpreter* engine = nullptr;
  std::string stopAt;  // the value of n that makes the host stop
  int calls = 0;
  void DoProcessMessages() override {
    ++calls;
    if (engine->IsRunning() && engine->GetVariable("n", kDefaultMarker).AsText() == stopAt) engine->Stop();
  }
};

struct TStopCase {
  const char* name;
  const char* script;
  const char* stopAt;
};

const TStopCase kStopCases[] = {
    {"while_loop", "n = 0\nwhile n < 100\nn = n + 1\nendwhile\nprint n", "7"},
    {"gosub_in_for_loop", "n = 0\nfor i = 1 to 100\ngosub a\nendfor\nprint n\nend\na:\nn = n + 1\nreturn", "4"},
    {"loop_in_sub", "global n\nn = 0\ns()\nprint n\nend\nsub s()\nwhile n < 50\nn = n + 1\nendwhile\nendsub", "9"},
    {"text_building", "n = \"\"\nfor i = 1 to 9\nn = n + \"a\"\nendfor\nprint n", "aaa"},
    {"call_with_direct_body",
     "global n\nn = 0\nfor i = 1 to 100\nbump()\nendfor\nprint n\nend\nsub bump()\nn = n + 1\nm = n\nendsub", "5"},
};

class FastPathStopTest : public ::testing::TestWithParam<TStopCase> {};

TEST_P(FastPathStopTest, StopsBeforeTheNextStatement) {
  const TStopCase& c = GetParam();
  for (bool readerOnly : {false, true}) {
    auto dialogs = std::make_shared<TStoppingDialogs>();
    TBasicInterpreter engine;
    dialogs->engine = &engine;
    dialogs->stopAt = c.stopAt;
    engine.SetDialogs(dialogs);
    engine.SetClearLocalsAtEnd(false);
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    int cancels = 0;
    engine.OnCancel = [&cancels](TBasicInterpreter&) { ++cancels; };
    engine.SetScriptText(c.script, true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), "") << readerOnly;
    EXPECT_EQ(JoinLines(dialogs->errors), "") << readerOnly;
    EXPECT_EQ(engine.GetVariable("n", kDefaultMarker).AsText(), c.stopAt) << readerOnly;
    EXPECT_EQ(cancels, 1) << readerOnly;
    EXPECT_GT(dialogs->calls, 0) << readerOnly;
  }
}

INSTANTIATE_TEST_SUITE_P(Stops, FastPathStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FastPathErrors, ErrorLineIsTheAssignment) {
  TRun fast = RunScriptWith("a = 1\n\nb = \"x\" * 2\nprint a", false);
  EXPECT_NE(fast.error.find("on line: 3"), std::string::npos) << fast.error;
  EXPECT_EQ(fast.error, RunScriptWith("a = 1\n\nb = \"x\" * 2\nprint a", true).error);
}

TEST(FastPathErrors, ProgramChangeReclassifiesWords) {
  // "add" is a variable in the first program and a FUNC in the second.
  auto dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  engine.SetScriptText("add = 2\nx = add + 1\nprint x", true, false);
  engine.Run(0);
  engine.SetScriptText("x = add(1, 2) + 1\nprint x\nend\nfunc add(a, b)\nresult = a + b\nendfunc", true, false);
  engine.Run(0);
  EXPECT_EQ(JoinLines(dialogs->printed), "3\n13");  // arguments arrive as texts
  EXPECT_EQ(JoinLines(dialogs->errors), "");
}

TEST(FastPathErrors, ProgramReplacedInsideACall) {
  // A host command in a SUB body loads another program; the caller goes on
  // with the new lines, direct or not.
  auto run = [](bool readerOnly) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TBasicInterpreter engine;
    engine.SetDialogs(dialogs);
    engine.RegisterCommand("replace");
    engine.OnCommand = [](TBasicInterpreter& e, const std::string&, bool& handled) {
      e.SetScriptText("a = 1\nb = 2\nn = n + a + b\nprint n", true, false);
      handled = true;
    };
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    engine.SetScriptText("n = 5\nwork()\nn = n + 1\nprint \"old\"\nend\nsub work()\nreplace\nendsub", true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  EXPECT_EQ(run(false), run(true));
  EXPECT_EQ(run(false), "5|");  // "a" and "b" are lines the caller has passed
}

TEST(FastPathErrors, ProgramReplacedBetweenLinesOfADirectBody) {
  // The host loads another program while it processes messages before the
  // second line of a body: that line runs, then the body goes on with the
  // new program's lines.
  class TReplacingDialogs : public TScriptedDialogs {
   public:
    TReplacingDialogs() : TScriptedDialogs(true) {}
    TBasicInterpreter* engine = nullptr;
    bool replaced = false;
    void DoProcessMessages() override {
      if (!replaced && engine->LineIndex() == 9) {
        replaced = true;
        engine->SetScriptText("print 0\nprint 1\nprint 2\nprint \"back \"; n; m\nend\n'\n'\n'\n'\nprint \"in \"; n; m\nendsub",
                              true, false);
      }
    }
  };
  auto run = [](bool readerOnly) {
    auto dialogs = std::make_shared<TReplacingDialogs>();
    TBasicInterpreter engine;
    dialogs->engine = &engine;
    engine.SetDialogs(dialogs);
    if (readerOnly) {
      engine.SetDirectPaths(false);
    }
    engine.SetScriptText("n = 5\nfor i = 1 to 3\nwork(i)\nendfor\nprint \"old\"\nend\nsub work(k)\nn = n + k\nm = k\n"
                         "n = n - 1\nendsub",
                         true, false);
    engine.Run(0);
    return JoinLines(dialogs->printed) + "|" + JoinLines(dialogs->errors);
  };
  EXPECT_EQ(run(false), run(true));
  EXPECT_EQ(run(false), "in 011\nback 50|");  // the body's n joins the texts "0" and "1"
}

TEST(FastPathTexts, ArgumentsOfDirectBodiesUnderEitherSeparator) {
  // Whole number arguments are read without parsing; texts and literals
  // follow the separator in force.
  const char* script =
      "for i = 1 to 2\nprint f(12) + f(\"3,5\") + f(\"3.5\") + f(i)\nendfor\nend\nfunc f(a)\nresult = val(a)\nendfunc";
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  for (char separator : {'.', ','}) {
    settings.DecimalSeparator = separator;
    TRun fast = RunScriptWith(script, false);
    TRun reader = RunScriptWith(script, true);
    EXPECT_EQ(fast.output, reader.output) << separator;
    EXPECT_EQ(fast.error, reader.error) << separator;
    EXPECT_EQ(fast.output, separator == '.' ? "16.5\n17.5" : "16,5\n17,5") << separator;
  }
  settings.DecimalSeparator = saved;
}

TEST(FastPathTexts, WholeFloatsMatchGeneralFormat) {
  for (double v : {0.0, -0.0, 1.0, -1.0, 42.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e16,
                   123456789012345.0, 0.5, -2.5, 1e-5, 3.0e14}) {
    EXPECT_EQ(FloatToScriptText(v), FloatToStr(v)) << v;
  }
}

TEST(FastPathTexts, PlainDecimalsReadAsTheFullParserReads) {
  const char* texts[] = {"0", "-0", "+7", "1001", "999999999999999", "1000000000000000", "12345678901234567890",
                         "0.1", "-2.75", "3.14159265358979", "0.000000000000001", "123456.7890123", "0.3",
                         "2.675", "99999999999999.9", "1.", ".5", " 12", "12 ", "1e3", "", "-", "+", "1.2.3",
                         "1,5", "0x10", "--1", "12a"};
  TFormatSettings& settings = FormatSettings();
  char saved = settings.DecimalSeparator;
  for (char separator : {'.', ','}) {
    settings.DecimalSeparator = separator;
    for (const char* text : texts) {
      double quick = -1, full = -1;
      bool quickOk = TryScriptTextToFloat(text, quick);
      std::string trimmed = Trim(text);
      bool fullOk = !trimmed.empty() && TryStrToFloat(trimmed, full);
      EXPECT_EQ(quickOk, fullOk) << separator << " " << text;
      if (quickOk && fullOk) {
        EXPECT_EQ(std::memcmp(&quick, &full, sizeof quick), 0) << separator << " " << text;
      }
    }
  }
  settings.DecimalSeparator = saved;
}

}  // namespace
}  // namespace plenor::test
