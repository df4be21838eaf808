// Script files with what they must print, report and leave behind: each
// NAME.zks in the cases folder runs on a fresh engine and is compared with
// NAME.expected, which has three sections:
//   --- printed      the printed texts, one per line
//   --- errors       the reported error lines (with their line numbers)
//   --- variables    "name=value" of the globals, then the locals, in list order
// Every script runs four ways that must all give the expected result: a
// plain engine, one whose variable event sees every access (and handles
// none), one with an event loop between statements, and one with line
// events, which must count as many lines as with the variable event.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "script_test_support.h"

namespace plenor::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PLENOR_SCRIPT_CASES)) {
    if (entry.path().extension() == ".zks") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Outcome(const TRun& run) {
  return "--- printed\n" + run.output + (run.output.empty() ? "" : "\n") + "--- errors\n" + run.error +
         (run.error.empty() ? "" : "\n") + "--- variables\n" + run.variables;
}

class ScriptCaseFileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCaseFileTest, RunsAsExpected) {
  const fs::path base = fs::path(PLENOR_SCRIPT_CASES) / GetParam();
  std::string script = ReadText(base.string() + ".zks");
  if (!script.empty() && script.back() == '\n') script.pop_back();  // the file's own line end
  const std::string expected = ReadText(base.string() + ".expected");
  ASSERT_FALSE(expected.empty()) << base;

  EXPECT_EQ(Outcome(RunScriptWith(script, false)), expected) << "plain";
  EXPECT_EQ(Outcome(RunScriptWith(script, true)), expected) << "reader only";
  // A watching host changes nothing and sees the reader's accesses.
  TRun watched = RunScriptWith(script, false, false, false, true);
  EXPECT_EQ(Outcome(watched), expected) << "variable event";
  EXPECT_EQ(watched.events, RunScriptWith(script, true, false, false, true).events) << "variable event";
  EXPECT_EQ(Outcome(RunScriptWith(script, false, false, true)), expected) << "event loop";
  TRun lines = RunScriptWith(script, false, true);
  EXPECT_EQ(Outcome(lines), expected) << "line events";
  EXPECT_EQ(lines.lines, RunScriptWith(script, true, true).lines) << "line events";
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptCaseFileTest, ::testing::ValuesIn(CaseNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace plenor::test
