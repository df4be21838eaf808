// Plain assignment lines and ENDFOR lines run without the token reader; the
// reader itself is the oracle: an engine with a variable event that never
// handles anything takes the reader for every statement, so both runs must
// print and report exactly the same.

#include <gtest/gtest.h>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"
#include "script_test_support.h"

namespace plenor::test {
namespace {

struct TRun {
  std::string output, error;
  int lines = 0;  // line events seen
};

TRun RunScriptWith(const std::string& text, bool readerOnly, bool lineEvents = false) {
  auto dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  TRun run;
  if (readerOnly) {
    engine.OnVariable = [](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {};
  }
  if (lineEvents) engine.OnLine = [&run](TBasicInterpreter&, int, const std::string&) { ++run.lines; };
  engine.SetScriptText(text, true, false);
  engine.Run(0);
  run.output = JoinLines(dialogs->printed);
  run.error = JoinLines(dialogs->errors);
  return run;
}

struct TFastCase {
  const char* name;
  const char* script;
  const char* expected;  // output of the run
};

const TFastCase kCases[] = {
    {"number_literal_makes_float", "x = 7\ny = x + 1\nz = 2 * 3\nprint x; \" \"; y; \" \"; z", "7 8 6"},
    {"text_joins_and_converts", "a = \"1\"\nb = a + \"2\"\nc = a + 2\nd = \"x\" + a\nprint b; \" \"; c; \" \"; d",
     "12 3 x1"},
    {"operators_and_precedence", "a = 7\nb = 2\nc = a mod b + a div b * 10 - -b ^ 2\nd = (a + b) / 2\nprint c; \" \"; d",
     "27 4.5"},
    {"parentheses_and_unary", "a = 3\nb = -(a - 5) * +2\nc = -a ^ 2\nprint b; \" \"; c", "4 9"},
    {"missing_variable_reads_zero", "a = b + 1\nc = b\nprint a; \" \"; c", "1 0"},
    {"constant_is_not_changed", "True = 5\nx = True + 0\nprint x", "1"},
    {"upper_case_word_is_no_operator", "a = 7\nb = a MOD 2\nprint b", ""},
    {"counter_text_across_digits", "for i = 8 to 101\nendfor\nprint i; \"|\"; i + \"x\"", "101|101x"},
    {"counter_negative_start", "for i = -3 to 2\nn = n + i\nendfor\nprint n; \" \"; i", "0-3-2-1012 2"},  // texts join
    {"counter_changed_in_loop", "for i = 1 to 20\nif i = 5\ni = \"0010\"\nendif\nk = k + 1\nendfor\nprint i; \" \"; k",
     "20 15"},
    {"type_error_reported", "a = \"x\"\nb = a * 2\nprint \"not here\"", ""},
    {"type_error_without_stop", "noerror(1)\na = \"x\"\nb = a * 2 + c\nprint \"after\"; b", "after0"},
    {"division_by_zero", "a = 1 / 0\nprint a", ""},
    {"element_names_keep_reader", "a[1] = 5\nb = a[1] + 1\nprint b", "6"},
    {"global_prefix", "_globalx = 4\ny = _globalx * 2\nprint y", "8"},
    {"string_continuation", "a = \"ab\"\\\n  \"cd\"\nb = a + \"e\"\nprint b", "abcde"},
};

class FastPathTest : public ::testing::TestWithParam<TFastCase> {};

TEST_P(FastPathTest, SameAsTokenReader) {
  const TFastCase& c = GetParam();
  TRun fast = RunScriptWith(c.script, false);
  TRun reader = RunScriptWith(c.script, true);
  EXPECT_EQ(fast.output, reader.output);
  EXPECT_EQ(fast.error, reader.error);
  EXPECT_EQ(fast.output, c.expected);
  TRun withLines = RunScriptWith(c.script, false, true);
  TRun readerWithLines = RunScriptWith(c.script, true, true);
  EXPECT_EQ(withLines.output, readerWithLines.output);
  EXPECT_EQ(withLines.lines, readerWithLines.lines);
}

INSTANTIATE_TEST_SUITE_P(Lines, FastPathTest, ::testing::ValuesIn(kCases),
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

TEST(FastPathTexts, WholeFloatsMatchGeneralFormat) {
  for (double v : {0.0, -0.0, 1.0, -1.0, 42.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15, 1e16,
                   123456789012345.0, 0.5, -2.5, 1e-5, 3.0e14}) {
    EXPECT_EQ(FloatToScriptText(v), FloatToStr(v)) << v;
  }
}

}  // namespace
}  // namespace plenor::test
