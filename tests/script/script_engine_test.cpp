// The engine frame and script text: loading files, packed scripts and
// includes, the tokenizer, the run cycle, stopping, events, variables files,
// text templates and the windows a script opens.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>

#include "support/temp_home.h"
#include "script_test_support.h"

namespace plenor::test {
namespace {

// Pairs an engine with scripted windows and logs each error twice: as the host event in
// errorEvents and as the window text in dialogs->errors. Comparing the two shows whether an error
// reached the host, the user or both.
struct TEngineRun {
  std::shared_ptr<TScriptedDialogs> dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  std::vector<std::string> errorEvents;

  // The error handler captures this, so the object has to stay at the address where it was built
  // for as long as the engine can report errors.
  TEngineRun() {
    engine.SetDialogs(dialogs);
    engine.OnError = [this](TBasicInterpreter&, const std::string& module, int line, const std::string& msg) {
      errorEvents.push_back(module + ":" + std::to_string(line) + ":" + msg);
    };
  }
  // The lists behind Output() and Errors() are not cleared between runs, so a test that runs one
  // engine twice expects the texts of both runs joined, in order.
  std::string Output() const { return JoinLines(dialogs->printed); }
  std::string Errors() const { return JoinLines(dialogs->errors); }
};

// compressBound gives the largest size the packed data can need; compress then overwrites size
// with the length really written. Without the resize the stream would be followed by leftover zero
// bytes.
std::string Pack(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           static_cast<uLong>(text.size()));
  out.resize(size);
  return out;
}

// --- tokens

std::vector<std::string> Tokens(std::string_view line) {
  // Splits a text without running it. A new engine per call means no registered host words and no
  // read position left over from an earlier text.
  TBasicInterpreter engine;
  engine.SetScriptText(line, true, false);
  std::vector<std::string> out;
  // The first NextToken comes before the test because TokenKind describes the token read last. The
  // end of the script is not stored, whereas each line end that is read appears as "~".
  for (engine.NextToken(); engine.TokenKind() != TTokenKind::EndOfScript; engine.NextToken()) {
    out.push_back(engine.TokenText());
  }
  return out;
}

TEST(ScriptTokens, DelimitersNumbersAndWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Tokens("a<>b"), (V{"a", "<>", "b", "~"}));
  // "=<" is no joint operator, so it comes back as "=" and "<", unlike "<>" above and ">=" and
  // ">>" below.
  EXPECT_EQ(Tokens("a=<b"), (V{"a", "=", "<", "b", "~"}));
  EXPECT_EQ(Tokens("x>=1>>2"), (V{"x", ">=", "1", ">>", "2", "~"}));
  // An exponent belongs to its number, and both "." and "$" may stand inside a word, so "a.b$c"
  // stays one token.
  EXPECT_EQ(Tokens("3.14 1e5 a.b$c"), (V{"3.14", "1e5", "a.b$c", "~"}));
  EXPECT_EQ(Tokens("a[1,2]&;'"), (V{"a", "[", "1", ",", "2", "]", "&", ";", "'", "~"}));
  // A byte above 127 cannot begin a word but can continue one: at the start "\xE9" stands alone
  // and "x" follows as a second token, while "caf\xE9" stays whole.
  EXPECT_EQ(Tokens("\xE9x caf\xE9"), (V{"\xE9", "x", "caf\xE9", "~"}));
  // A comment line and an empty line yield no token at all, not even a "~"; the first token is the
  // "x" of the third line.
  EXPECT_EQ(Tokens("  ' comment\n\nx"), (V{"x", "~"}));
  // A "~" written inside a line reads as a line end, yet the words after it are still delivered.
  EXPECT_EQ(Tokens("a ~ b"), (V{"a", "~", "b", "~"}));
}

// Besides its text a token has a kind and a code. The first command registered here gets code 31
// and the first function code 102, next to the built-in words. "Start:" is a single Label token,
// since the colon does not come back separately, and "include" is classed as a Function although
// scripts write it as a statement.
TEST(ScriptTokens, KindsAndCodes) {
  TBasicInterpreter engine;
  engine.RegisterCommand("beep");
  engine.RegisterFunction("answer");
  engine.SetScriptText("Print Start: beep answer left include x \"s\"", true, false);
  std::vector<std::pair<TTokenKind, int>> seen;
  for (engine.NextToken(); engine.TokenKind() != TTokenKind::EndOfScript; engine.NextToken()) {
    // Kind and code are state of the engine that the next NextToken replaces, so the pair has to
    // be taken inside the loop.
    seen.emplace_back(engine.TokenKind(), engine.TokenCode());
  }
  std::vector<std::pair<TTokenKind, int>> expected = {
      {TTokenKind::Keyword, 3},   {TTokenKind::Label, 0},    {TTokenKind::Keyword, 31},
      {TTokenKind::Function, 102}, {TTokenKind::Function, 35}, {TTokenKind::Function, 2},
      {TTokenKind::Variable, 0},  {TTokenKind::String, 0},   {TTokenKind::EndOfLine, 21}};
  EXPECT_EQ(seen, expected);
}

TEST(ScriptTokens, LongLinesAreNotCut) {
  std::string text = "x = \"" + std::string(5000, 'a') + "\"\nprint length(x)";
  EXPECT_EQ(RunScript(text).output, "5000");
}

// Nesting has a limit that ends the run with an ordinary script error instead of exhausting the
// stack. Parentheses and nested calls both count towards it, and the 90 levels at the end still
// have to work, so a lower limit would break valid scripts.
TEST(ScriptTokens, DeeplyNestedExpressionIsAnError) {
  std::string text = "x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + "\nprint 2";
  EXPECT_EQ(RunScript(text).error, "[Main] Error: Expression too complex on line: 1");
  std::string calls = "x = ";
  for (int i = 0; i < 1000; ++i) calls += "abs(";
  calls += "1" + std::string(1000, ')');
  EXPECT_EQ(RunScript(calls).error, "[Main] Error: Expression too complex on line: 1");
  EXPECT_EQ(RunScript("print " + std::string(90, '(') + "1" + std::string(90, ')')).output, "1");
}

TEST(ScriptTokens, TooComplexOptionalArgumentIsReported) {
  // Other errors only end an optional argument; this one ends the run.
  std::string terms = "1";
  // The 2000 additions are flat, with no parentheses: a long chain of operators counts as too
  // complex too, not just deep nesting.
  for (int i = 0; i < 2000; ++i) terms += "+1";
  TRunResult r = RunScript("noerror(0)\nx = round(1.5, " + terms + ")\nprint \"no\"");
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.error, "[Main] Error: Expression too complex on line: 2");
  // The same error raised in an argument of a script function also ends the run. 300 levels are
  // too many here, while 90 pass in the test above.
  r = RunScript("x = f(" + std::string(300, '(') + "1" + std::string(300, ')') + ")\nprint \"no\"\nfunc f(a)\nendfunc");
  EXPECT_EQ(r.error, "[Main] Error: Expression too complex on line: 1");
}

// LineRest looks ahead without consuming: after it returned "a + b~" the next token is still "a".
// PutBack makes the following NextToken deliver "a" a second time, after which the rest is "+ b~",
// without the blank that came before it.
TEST(ScriptTokens, LineRestAndPutBack) {
  TBasicInterpreter engine;
  engine.SetScriptText("print a + b", true, false);
  engine.NextToken();
  EXPECT_EQ(engine.LineRest(), "a + b~");
  engine.NextToken();
  engine.PutBack();
  engine.NextToken();
  EXPECT_EQ(engine.TokenText(), "a");
  EXPECT_EQ(engine.LineRest(), "+ b~");
}

// --- files, packed scripts and includes

class ScriptFileTest : public TempHomeTest {
 protected:
  // Nothing is put between folder and name, so this relies on folder() ending in a separator. The
  // result of scriptdir() below is compared with that same form.
  std::string Path(std::string_view name) const { return home.folder() + std::string(name); }
  TEngineRun run;
};

// Three lines are written and two are kept: the "#" line is dropped while loading, and the "\r" of
// each line end does not reach the program lines.
TEST_F(ScriptFileTest, RunsScriptFileAndDropsHashLines) {
  home.write("main.zks", "# header\r\nprint \"one\"\r\nprint scriptdir()\r\n");
  run.engine.SetScriptFile(Path("main.zks"));
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "one\n" + home.folder());
  EXPECT_EQ(run.engine.ProgramLines().size(), 2u);
}

TEST_F(ScriptFileTest, WindowsStyleNameAndCase) {
  home.write("Scripts/Main.ZKS", "print \"found\"\n");
  // The name differs from the real one in three ways that the lookup has to bridge: a drive
  // prefix, a backslash as separator, and the case of "main.zks" against "Main.ZKS".
  run.engine.SetScriptFile("C:" + Path("Scripts\\main.zks"));
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "found");
}

TEST_F(ScriptFileTest, NoFileAndMissingFile) {
  run.engine.SetScriptFile("");
  run.engine.Run(0);
  EXPECT_FALSE(run.engine.IsRunning());
  EXPECT_TRUE(run.engine.ErrorSeen());
  run.engine.SetScriptFile(Path("none.zks"));
  run.engine.Run(0);
  // Load errors carry no module and no line number, because no script line caused them. Both
  // messages are here since the window list keeps growing over the two runs.
  EXPECT_EQ(run.Errors(), "No File Specified.\nCannot Find File: " + Path("none.zks"));
  EXPECT_TRUE(run.engine.ErrorSeen());
  EXPECT_FALSE(run.engine.CheckSyntax());  // not "Syntax OK"
}

TEST_F(ScriptFileTest, FoldersAndFifosAreNoScripts) {
  // A FIFO is never opened: opening it would wait for a writer.
  std::filesystem::create_directories(home.file("dir.zks"));
  ASSERT_EQ(::mkfifo(home.file("fifo.zks").c_str(), 0600), 0);
  for (const char* name : {"dir.zks", "fifo.zks"}) {
    // Each name gets its own engine and windows; with a shared one the second comparison would
    // also find the first message.
    TEngineRun one;
    one.engine.SetScriptFile(Path(name));
    one.engine.Run(0);
    EXPECT_EQ(one.Errors(), "Cannot Find File: " + Path(name));
    EXPECT_TRUE(one.engine.ErrorSeen());
  }
  for (const char* name : {"dir.zks", "fifo.zks"}) {
    TEngineRun one;
    one.engine.SetScriptText("include \"" + Path(name) + "\"\nprint 1", true, false);
    one.engine.Run(0);
    EXPECT_EQ(one.Errors(), "[Main] Error: Include File \"" + Path(name) + "\" not Found on line: 1");
  }
}

// The mark has to go before lines are tested for "#": in lib.zks it stands directly before "#
// header", which would otherwise not be recognised as a line to drop. When editing these strings,
// note that a C++ hex escape swallows any hex digits after it; "\xBFprint" works because "p" is
// none.
TEST_F(ScriptFileTest, ByteOrderMarkIsSkipped) {
  home.write("bom.zks", "\xEF\xBB\xBFprint \"main\"\ninclude \"" + Path("lib.zks") + "\"\nshow()\n");
  home.write("lib.zks", "\xEF\xBB\xBF# header\nsub show()\nprint \"lib\"\nendsub\n");
  run.engine.SetScriptFile(Path("bom.zks"));
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "main\nlib");
  EXPECT_EQ(run.Errors(), "");
}

TEST_F(ScriptFileTest, ErrorLinesCountHashLines) {
  // The line numbers are those of each file, dropped "#" lines included.
  home.write("main.zks",
             "# header\r\n#second\r\ninclude \"" + Path("lib.zks") + "\"\r\nx = 1\r\nshow()\r\nfoo bar\r\n");
  home.write("lib.zks", "# one\n# two\nsub show()\n# three\nprint \"lib\"\nendsub\nsub fail()\nbaz\nendsub\n");
  run.engine.SetScriptFile(Path("main.zks"));
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "lib");
  EXPECT_EQ(run.errorEvents, (std::vector<std::string>{"Main:6:Unknown Command or Symbol"}));
  TEngineRun other;
  home.write("main2.zks", "# header\ninclude \"" + Path("lib.zks") + "\"\nfail()\n");
  other.engine.SetScriptFile(Path("main2.zks"));
  other.engine.Run(0);
  EXPECT_EQ(other.errorEvents, (std::vector<std::string>{Path("lib.zks") + ":8:Unknown Command or Symbol"}));
  EXPECT_EQ(other.Errors(), "[" + Path("lib.zks") + "] Error: Unknown Command or Symbol on line: 8");
}

TEST_F(ScriptFileTest, PackedScriptLoadsTheSameLines) {
  // Packed text already ends its lines with the "~" that the engine puts at the end of source
  // lines, so loading must not add another one.
  std::string text = "print \"packed\"~\r\n# stays~\r\nprint 1 + 1~\r\n";
  home.write("p.zkb", Pack(text));
  run.engine.SetScriptFile(Path("p.zkb"));
  run.engine.Run(0);
  // "#" lines stay in a packed script (and fail as statements).
  EXPECT_EQ(run.Output(), "packed");
  EXPECT_EQ(run.Errors(), "[Main] Error: Unknown Command or Symbol on line: 2");
  EXPECT_EQ(run.engine.ProgramLines(), (std::vector<std::string>{"print \"packed\"~", "# stays~", "print 1 + 1~"}));
}

TEST_F(ScriptFileTest, BadPackedScriptIsReported) {
  home.write("bad.zkb", "not zlib at all");
  run.engine.SetScriptFile(Path("bad.zkb"));
  run.engine.Run(0);
  EXPECT_NE(run.Errors().find("Invalid packed script"), std::string::npos) << run.Errors();
  // Six bytes keep the two-byte zlib header but lose most of the data and the closing checksum, so
  // the failure appears while unpacking and not at the header.
  home.write("cut.zkb", Pack("print 1~\r\n").substr(0, 6));
  run.engine.SetScriptFile(Path("cut.zkb"));
  run.engine.Run(0);
  EXPECT_NE(run.Errors().find("not a valid zlib stream"), std::string::npos) << run.Errors();
}

// The lines of an included file are placed behind those of the main script, and control runs into
// them after the last main line. A second load would therefore print "lib" twice and define
// LibLabel twice.
TEST_F(ScriptFileTest, IncludeTwiceLoadsOnce) {
  home.write("lib.zks", "LibLabel:\nprint \"lib\"\n");
  run.engine.SetScriptText("include \"" + Path("lib.zks") + "\"\ninclude \"" + Path("lib.zks") + "\"", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "lib");
  EXPECT_EQ(run.Errors(), "");
}

// "data.zks" ends with "a.zks", so a check for already loaded files that compares just the end of
// the name would skip the second file and lose its output.
TEST_F(ScriptFileTest, IncludeIsKnownByFullPathNotByName) {
  home.write("a.zks", "print \"a\"\n");
  home.write("data.zks", "print \"data\"\n");
  run.engine.SetIncludeDir(home.folder());
  run.engine.SetScriptText("include \"a.zks\"\ninclude \"data.zks\"", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "a\ndata");
}

TEST_F(ScriptFileTest, IncludeFolderAndNesting) {
  home.write("inc/one.zks", "include \"two.zks\"\nsub fromone()\nprint \"one\"\nendsub\n");
  home.write("inc/two.zks", "sub fromtwo()\nprint \"two\"\nendsub\n");
  run.engine.SetIncludeDir(Path("inc"));
  // The folder given in the script does not exist here; one.zks is found by its bare name in the
  // include folder, and so is two.zks, which one.zks includes itself. END stops the run before
  // control reaches the included lines.
  run.engine.SetScriptText("include \"c:\\elsewhere\\one.zks\"\nfromone()\nfromtwo()\nend", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "one\ntwo");
  EXPECT_EQ(run.Errors(), "");
}

// "main" is printed before the error because the included lines follow the main script's: the run
// passes the PRINT and then falls into "x = 1", "y = 2" and the failing third line of lib.zks.
TEST_F(ScriptFileTest, ErrorInIncludedFileNamesIt) {
  home.write("lib.zks", "x = 1\ny = 2\nfoo bar\n");
  std::string lib = Path("lib.zks");
  run.engine.SetScriptText("include \"" + lib + "\"\nprint \"main\"", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "main");
  EXPECT_EQ(run.Errors(), "[" + lib + "] Error: Unknown Command or Symbol on line: 3");
  EXPECT_EQ(run.errorEvents, (std::vector<std::string>{lib + ":3:Unknown Command or Symbol"}));
}

TEST_F(ScriptFileTest, IncludeSwitchEventsOfNestedCalls) {
  // While debugging, each call and return names the file being entered and
  // the caller's file again, also for a nested call out of an include.
  home.write("lib.zks", "func twice(v)\nresult = val(v) * 2 + inmain(v)\nendfunc\n");
  std::string lib = Path("lib.zks");
  std::vector<std::string> switches;
  // The empty handler is there for its effect: having a line event is what counts as debugging,
  // and the include switches are reported then.
  run.engine.OnLine = [](TBasicInterpreter&, int, const std::string&) {};
  run.engine.OnIncludeSwitch = [&](TBasicInterpreter&, const std::string& file, bool leaving, int base, int) {
    // The base is the index at which the lines of the entered file begin. The main script has
    // seven lines, so lib.zks starts at 7, and main text has base 0.
    switches.push_back((leaving ? "<" : ">") + file + ":" + std::to_string(base));
  };
  run.engine.SetScriptText("include \"" + lib + "\"\nx = twice(3)\nprint x\nend\nfunc inmain(v)\nresult = v\nendfunc",
                           true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "9");
  // inmain lies in no include: it is named by the file of its caller.
  EXPECT_EQ(switches, (std::vector<std::string>{">" + lib + ":7", ">" + lib + ":0", "<" + lib + ":7", "<:0"}));
}

TEST_F(ScriptFileTest, ErrorInThirdLineOfMain) {
  run.engine.SetScriptText("x = 1\ny = 2\nfoo bar", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.errorEvents, (std::vector<std::string>{"Main:3:Unknown Command or Symbol"}));
  // LastError holds the full text as shown in the window, while the event receives module, line
  // and bare message as separate values.
  EXPECT_EQ(run.engine.LastError(), "[Main] Error: Unknown Command or Symbol on line: 3");
}

// Values with line breaks have to stay on one line of the file, or their second half would load as
// a variable of its own.
TEST_F(ScriptFileTest, VariablesFileRoundTrip) {
  std::string file = Path("vars.txt");
  run.engine.SetScriptText("t = \"one\" + chr(13) + chr(10) + \"two\"\nu = \"x\" + chr(10) + \"evil=1\"\n"
                           "print savevars(\"" + file + "\")",
                           true, false);
  run.engine.Run(0);
  std::string saved = home.read("vars.txt");
  // A break is written as "\n\", both for CR LF and for a lone LF. The search text begins and ends
  // with a line end, so it matches whole lines, and "evil=1" remains part of the value of u.
  EXPECT_NE(saved.find("\r\nt=one\\n\\two\r\nu=x\\n\\evil=1\r\n"), std::string::npos) << saved;
  run.engine.SetScriptText("print loadvars(\"" + file + "\")\nprint length(t); \" \"; varexists(\"evil\")\n"
                           "print loadvars(\"" + Path("none.txt") + "\")",
                           true, false);
  run.engine.Run(0);
  // The first "1" comes from SAVEVARS, the second from LOADVARS. The length 8 is 3 + 2 + 3, with
  // both break characters restored, and varexists gives 0 for "evil". The last 0 is the answer for
  // a missing file.
  EXPECT_EQ(run.Output(), "1\n1\n8 0\n0");
}

TEST_F(ScriptFileTest, VariablesFileWithPrefix) {
  // The prefix "AB" matches regardless of case, so abc and Abd are loaded and xyz prints as 0. Of
  // the two abc lines the first one counts, which gives "120" and not "420".
  home.write("vars.txt", "abc=1\r\nAbd=2\r\nxyz=3\r\nabc=4\r\n");
  run.engine.SetScriptText("print loadvars(\"" + Path("vars.txt") + "\", \"AB\")\nprint abc; abd; xyz", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "1\n120");
}

// --- run cycle, events and windows

TEST(ScriptEngine, CheckSyntax) {
  TEngineRun run;
  int starts = 0, ends = 0;
  run.engine.OnStart = [&](TBasicInterpreter&) { ++starts; };
  run.engine.OnEnd = [&](TBasicInterpreter&) { ++ends; };
  run.engine.SetScriptText("x = 1\nif x = 2 then\nprint \"no\"\nendif\nfoo bar", true, false);
  EXPECT_FALSE(run.engine.CheckSyntax());
  EXPECT_EQ(run.errorEvents, (std::vector<std::string>{"Main:5:Unknown Command or Symbol"}));
  // Run normally, the GOTO in this body would loop forever. The check returns because it reads the
  // jump without following it.
  run.engine.SetScriptText("x = 1\nf(2)\nend\nsub f(a)\nlbl:\ngoto lbl\nendsub", true, false);
  EXPECT_TRUE(run.engine.CheckSyntax());
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(ends, 0);
  EXPECT_EQ(run.Output(), "");
  run.engine.SetScriptText("sub f()\nprint 1", true, false);
  EXPECT_FALSE(run.engine.CheckSyntax());
  EXPECT_EQ(run.errorEvents.back(), "Main:2:ENDSUB/ENDFUNC without SUB/FUNC.");
}

TEST(ScriptEngine, CheckSyntaxChecksCaseBodies) {
  const char* head = "x = 1\ncaseof\ncase x = 1\nprint 1\ncase x = 2:\n";
  struct TCase {
    std::string script;
    const char* error;  // "" when the check passes
  } cases[] = {
      {std::string(head) + "print 2\notherwise\nprint 3\nendcase\nprint 4", ""},
      {std::string(head) + "foo bar\notherwise\nprint 3\nendcase", "Main:6:Unknown Command or Symbol"},
      {std::string(head) + "print 2\notherwise\nx = (1\nendcase", "Main:8:Unbalanced \"(\" or \")\""},
      {"caseof\ncase 1 = 1\ncaseof\ncase 2 = 2\n. = 1\nendcase\nendcase", "Main:5:Unknown Command or Symbol"},
  };
  for (const auto& c : cases) {
    TEngineRun run;
    run.engine.SetScriptText(c.script, true, false);
    EXPECT_EQ(run.engine.CheckSyntax(), std::string(c.error).empty()) << c.script;
    EXPECT_EQ(run.errorEvents,
              std::string(c.error).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error})
        << c.script;
  }
}

TEST(ScriptEngine, SyntaxCheckReadsEveryVariableAsOne) {
  TEngineRun run;
  std::string seen;
  run.engine.RegisterCommand("peek");
  run.engine.OnCommand = [&](TBasicInterpreter& e, const std::string& name, bool& handled) {
    // Host commands are called during a syntax check too, and a variable that was never set then
    // reads as 1 instead of the usual default.
    seen = name + "=" + e.GetVariable("never").AsText();
    handled = true;
  };
  run.engine.SetScriptText("peek", true, false);
  EXPECT_TRUE(run.engine.CheckSyntax());
  EXPECT_EQ(seen, "peek=1");
}

TEST(ScriptEngine, EventsOfARun) {
  TEngineRun run;
  std::vector<std::string> events;
  run.engine.OnStart = [&](TBasicInterpreter&) { events.push_back("start"); };
  run.engine.OnEnd = [&](TBasicInterpreter&) { events.push_back("end"); };
  run.engine.OnLine = [&](TBasicInterpreter&, int index, const std::string& text) {
    events.push_back(std::to_string(index) + ":" + text);
  };
  run.engine.SetScriptText("x = 1\n' note\nshow()\nsub show()\ny = 2\nendsub", true, false);
  run.engine.Run(0);
  // The index counts from 0 over the program lines, and the text includes the "~". The comment
  // line and the SUB header cause no event; ENDSUB does, before control goes back to the caller.
  EXPECT_EQ(events, (std::vector<std::string>{"start", "0:x = 1~", "2:show()~", "4:y = 2~", "5:endsub~", "end"}));
}

// Stop acts on a running engine alone: the idle call fires nothing, and the one made from inside a
// command fires OnCancel once and keeps "print 2" from running.
TEST(ScriptEngine, StopFiresCancelOnce) {
  TEngineRun run;
  int cancels = 0;
  run.engine.OnCancel = [&](TBasicInterpreter&) { ++cancels; };
  run.engine.Stop();  // idle: nothing
  EXPECT_EQ(cancels, 0);
  run.engine.RegisterCommand("halt_now");
  run.engine.OnCommand = [&](TBasicInterpreter& e, const std::string&, bool& handled) {
    e.Stop();
    handled = true;
  };
  run.engine.SetScriptText("print 1\nhalt_now\nprint 2", true, false);
  run.engine.Run(0);
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(run.Output(), "1");
}

TEST(ScriptEngine, RequestedStopTakesEffectAtTheNextStatement) {
  // As a signal handler asks for it; the next statement does not run, be it
  // read or run directly, in the main program or in a body.
  const char* scripts[] = {"print 1\nask\nprint 2", "n = 1\nask\nn = 2\nwhile n < 5\nn = n + 1\nendwhile",
                           "s()\nprint \"no\"\nsub s()\nask\nn = 2\nendsub"};
  for (const char* script : scripts) {
    // Each script runs once with direct execution allowed and once with the reader handling all
    // statements, as the request has to be noticed on both paths.
    for (bool readerOnly : {false, true}) {
      TEngineRun run;
      int cancels = 0;
      run.engine.OnCancel = [&](TBasicInterpreter&) { ++cancels; };
      run.engine.RegisterCommand("ask");
      run.engine.OnCommand = [](TBasicInterpreter& e, const std::string&, bool& handled) {
        e.RequestStop();
        handled = true;
      };
      if (readerOnly) {
        run.engine.SetDirectPaths(false);
      }
      // Locals are normally gone after a run; keeping them lets the check below see the value n
      // had when the run stopped.
      run.engine.SetClearLocalsAtEnd(false);
      run.engine.SetScriptText(script, true, false);
      run.engine.Run(0);
      EXPECT_EQ(cancels, 1) << script;
      EXPECT_NE(run.engine.GetVariable("n", kDefaultMarker).AsText(), "2") << script;
      // Just the first script prints before it asks. For the third, the empty output means that a
      // request made in a body also ends the caller, whose "no" does not appear.
      EXPECT_EQ(run.Output(), script[0] == 'p' ? "1" : "") << script;
      EXPECT_EQ(run.Errors(), "") << script;
    }
  }
  // Asked while idle: the next run stops before its first statement.
  TEngineRun run;
  // A request made while idle is kept for the next run and used up by it: that run prints nothing,
  // and the one after it prints 1 from the same text.
  run.engine.RequestStop();
  run.engine.SetScriptText("print 1", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "");
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "1");
}

TEST(ScriptEngine, StopInsideSubStopsTheChild) {
  TEngineRun run;
  run.engine.RegisterCommand("stop_all");
  // Stop is called on the engine the host started, not on the one handed to the handler, while a
  // body is being run. Neither the rest of the body nor the caller's PRINT may run.
  TBasicInterpreter* top = &run.engine;
  run.engine.OnCommand = [&](TBasicInterpreter&, const std::string&, bool& handled) {
    top->Stop();
    handled = true;
  };
  run.engine.SetScriptText("s()\nprint \"after\"\nsub s()\nstop_all\nprint \"in\"\nendsub", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "");
}

TEST(ScriptEngine, LineRestBeforeAContinuedString) {
  TEngineRun run;
  std::string rest;
  run.engine.RegisterCommand("rest");
  run.engine.OnCommand = [&](TBasicInterpreter& e, const std::string&, bool& handled) {
    // The rest covers the current line up to its end mark, so the "\" that joins the next string
    // is visible but "cd" is not.
    rest = e.LineRest();
    // The command took its argument as raw text, so it has to drop it; otherwise the strings would
    // still be waiting to be read after it.
    e.DropLineRest();
    handled = true;
  };
  run.engine.SetScriptText("rest \"ab\"\\\n\"cd\"", true, false);
  run.engine.Run(0);
  EXPECT_EQ(rest, "\"ab\"\\~");
}

// A SUB/FUNC body behaves as a child engine of its caller would.
TEST(ScriptCallFrames, PrintCancelInSubEndsOnlyTheSub) {
  TEngineRun run;
  int cancels = 0;
  run.engine.OnCancel = [&](TBasicInterpreter&) { ++cancels; };
  run.dialogs->printAnswer = false;
  run.engine.SetScriptText("s()\nx = 1\nprint \"after\"\nsub s()\nprint \"in\"\nprint \"lost\"\nendsub", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "in\nafter");  // the caller goes on; its own PRINT is cancelled again
  // Two PRINT windows are cancelled, one in the body and one in the caller, yet the host gets a
  // single cancel event.
  EXPECT_EQ(cancels, 1);
}

TEST(ScriptCallFrames, ErrorInBodyReachesTheHostAndShowsWithMessagesOff) {
  // Also from a body run directly and from one nested in another.
  const char* scripts[] = {
      "s()\nprint \"no\"\nsub s()\ny = 1\nfoo bar\nendsub",
      "x = f(1)\nprint \"no\"\nfunc f(a)\nresult = 1\nb = 1 / 0\nendfunc",
      "s()\nprint \"no\"\nsub s()\nt()\nendsub\nsub t()\nfoo bar\nendsub",
      "s()\nprint \"no\"\nsub s()\ns()\nendsub",  // the call-depth limit, reported once
  };
  const char* expected[] = {"Main:5:Unknown Command or Symbol", "Main:5:Floating point division by zero",
                            "Main:7:Unknown Command or Symbol",
                            "Main:4:Maximum Recursive Level of 20 has been Reached"};
  // scripts and expected are read with the same index, so a script added to one needs its result
  // at the same place in the other. In the last script 20 levels are open when the limit is hit,
  // and still just one event and one window may result.
  for (size_t i = 0; i < std::size(scripts); ++i) {
    for (bool readerOnly : {false, true}) {
      TEngineRun run;
      run.engine.SetMessagesOn(false);
      if (readerOnly) {
        run.engine.SetDirectPaths(false);
      }
      run.engine.SetScriptText(scripts[i], true, false);
      run.engine.Run(0);
      EXPECT_EQ(run.Output(), "") << i;
      EXPECT_EQ(run.errorEvents, std::vector<std::string>{expected[i]}) << i << readerOnly;
      EXPECT_EQ(run.dialogs->errors.size(), 1u) << i << readerOnly;
      EXPECT_TRUE(run.engine.ErrorSeen()) << i << readerOnly;
    }
  }
}

// No-error mode set in the body hides the event and lets the caller go on, but the error still
// counts: ErrorSeen is true after the run.
TEST(ScriptCallFrames, ErrorSeenInBodyUnderNoErrorModeCountsForTheRun) {
  TEngineRun run;
  run.engine.SetScriptText("s()\nprint \"after\"\nsub s()\nnoerror(1)\nfoo bar\nendsub", true, false);
  run.engine.Run(0);
  EXPECT_EQ(run.Output(), "after");
  EXPECT_TRUE(run.errorEvents.empty());
  EXPECT_TRUE(run.engine.ErrorSeen());
}

TEST(ScriptCallFrames, SettingsOfTheBodyStayInTheBody) {
  // No-error mode, the last error and the output mode changed in a body are
  // the caller's old ones again after it.
  TRunResult r = RunScript(
      "noerror(1)\nfoo bar\ns()\nprint lasterror()\nnoerror(0)\nprint \"x\"\nfoo bar\nprint \"no\"\n"
      "sub s()\nbaz qux\noutput(1)\nendsub");
  EXPECT_EQ(r.output, "[Main] Error: Unknown Command or Symbol on line: 2\nx");
  EXPECT_EQ(r.error, "[Main] Error: Unknown Command or Symbol on line: 7");
}

TEST(ScriptCallFrames, ControlStacksBelongToTheBody) {
  TRunResult r = RunScript(
      "for i = 1 to 2\ns()\nendfor\nprint i\nend\nsub s()\nreturn\nendsub", nullptr);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.error, "[Main] Error: RETURN without GOSUB on line: 7");
  // Both loops run at once without disturbing each other. After ENDFOR j still holds its end
  // value, so f(k) returns k and the sum is 1 + 2 + 3 = 6; with j one past the end it would be 9.
  r = RunScript("for i = 1 to 3\nn = val(n) + f(i)\nendfor\nprint n\nend\nfunc f(k)\nfor j = 1 to k\nendfor\nresult = j\nendfunc");
  EXPECT_EQ(r.output, "6");
  EXPECT_EQ(r.error, "");
  r = RunScript("gosub a\nprint \"back\"\nend\na:\ns()\nreturn\nsub s()\nendfor\nendsub");
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.error, "[Main] Error: ENDFOR/EXITFOR without FOR on line: 8");
}

TEST(ScriptCallFrames, LocalsAreFreshAtEveryCall) {
  // seen is set after it is read. If the 10 survived a call, the second result would be 12 instead
  // of 2.
  TRunResult r = RunScript(
      "for i = 1 to 3\nprint f(i)\nendfor\nend\nfunc f(k)\nresult = val(seen) + val(k)\nseen = 10\nendfunc");
  EXPECT_EQ(r.output, "1\n2\n3");  // arguments arrive as texts, seen is new each time
  // With "&" at both the call and the parameter, the body writes to the caller's a and b, so they
  // print as "21".
  r = RunScript("a = 1\nb = 2\nswap(&a, &b)\nprint a; b\nsub swap(&x, &y)\nt = x\nx = y\ny = t\nendsub");
  EXPECT_EQ(r.output, "21");
}

TEST(ScriptCallFrames, BodyLocalsKeepOrderAndCasePerCall) {
  // A host word lists the body's locals as they are at that point.
  TEngineRun run;
  std::vector<std::string> seen;
  run.engine.RegisterCommand("names");
  run.engine.OnCommand = [&](TBasicInterpreter& e, const std::string&, bool& handled) {
    std::string names;
    // The engine passed to the handler is the one whose body is running, so Locals() lists v and
    // the names the body has set so far.
    for (int i = 0; i < e.Locals().Count(); ++i) names += e.Locals().Name(i) + " ";
    seen.push_back(names);
    handled = true;
  };
  run.engine.SetScriptText("s(1)\ns(2)\ns(1)\nend\nsub s(v)\nif v = 1 then\nAbc = 1\nelse\nABC = 2\nq = abc\n"
                           "endif\nnames\nprint q\nendsub",
                           true, false);
  run.engine.Run(0);
  // Parameters come first, then _endoncancel, then names in the order of their first assignment
  // and in the spelling used there. The third call matches the first again, with nothing left from
  // the ABC and q of the second.
  EXPECT_EQ(seen, (std::vector<std::string>{"v _endoncancel Abc ", "v _endoncancel ABC q ", "v _endoncancel Abc "}));
  EXPECT_EQ(run.Output(), "0\n2\n0");
  EXPECT_EQ(run.Errors(), "");
}

// A stamp stands for the sequence of names, with their spelling and order, and not for the values.
// Equal stamps therefore mean that a given name sits at the same index.
TEST(ScriptVariableList, StampsFollowTheNamesInTheirOrder) {
  TVariableList list;
  uint64_t empty = list.Stamp();
  list.Add("Abc", {TScriptValue(1), varInteger, false});
  uint64_t one = list.Stamp();
  list.Add("x", {TScriptValue("t"), varString, false});
  uint64_t two = list.Stamp();
  EXPECT_NE(one, empty);
  EXPECT_NE(two, one);
  list.Clear();
  EXPECT_EQ(list.Stamp(), empty);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.IndexOf("abc"), -1);
  // The same names again: the same stamps, the new fill's values.
  list.Add("Abc", {TScriptValue(2), varInteger, false});
  EXPECT_EQ(list.Stamp(), one);
  EXPECT_EQ(list.Name(0), "Abc");
  EXPECT_EQ(list.Item(0).value.AsInteger(), 2);
  // Written otherwise, a name counts as another: a new stamp, its writing.
  list.Clear();
  list.Add("ABC", {TScriptValue(3), varInteger, false});
  EXPECT_NE(list.Stamp(), one);
  EXPECT_EQ(list.Name(0), "ABC");
  list.Clear();
  list.Add("Abc", {TScriptValue(2), varInteger, false});
  // Another name in second place: a stamp never seen before.
  list.Add("y", {TScriptValue("u"), varString, false});
  uint64_t other = list.Stamp();
  EXPECT_NE(other, two);
  // The earlier "x" may not be found again after Clear, even though it once held this same second
  // place. Lookups ignore case, as "Y" shows, although the stamp does not.
  EXPECT_EQ(list.IndexOf("x"), -1);
  EXPECT_EQ(list.IndexOf("Y"), 1);
  list.Clear();
  list.Add("abc", {});
  list.Add("x", {});
  // The second name is "x" as it was for two, but the first is now written "abc". A stamp thus
  // depends on all names up to that point, not on the last one alone.
  EXPECT_NE(list.Stamp(), two);
  EXPECT_NE(list.Stamp(), other);
  TVariableList second;
  second.Add("abc", {});
  EXPECT_NE(second.Stamp(), one);
  // Longer lists, found through their hash index, kept or not.
  for (int count : {12, 40}) {
    TVariableList big;
    // The second round refills the list after Clear, so an index left from the first fill must
    // still give the right places. Searching with "V" covers case, and the name one past the end
    // must not be found.
    for (int round = 0; round < 2; ++round) {
      big.Clear();
      for (int i = 0; i < count; ++i) big.Add("v" + std::to_string(i), {TScriptValue(i), varInteger, false});
      ASSERT_EQ(big.Count(), count);
      for (int i = 0; i < count; ++i) EXPECT_EQ(big.IndexOf("V" + std::to_string(i)), i) << count << " " << i;
      EXPECT_EQ(big.IndexOf("v" + std::to_string(count)), -1);
    }
  }
}

TEST(ScriptCallFrames, VariableEventSeesParametersAndResult) {
  TEngineRun run;
  std::vector<std::string> seen;
  run.engine.OnVariable = [&](TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue&, bool,
                              bool&) { seen.push_back((isSet ? "set " : "get ") + name); };
  run.engine.SetScriptText("x = f(2)\nfunc f(k)\nendfunc", true, false);
  run.engine.Run(0);
  // Starting the main script sets four names. For the call, k is set before the body's own four,
  // then result is read although the body never assigned it, and x is set last.
  EXPECT_EQ(seen, (std::vector<std::string>{"set _endoncancel", "set True", "set False", "set Empty", "set k",
                                            "set _endoncancel", "set True", "set False", "set Empty",
                                            "get result", "set x"}));
}

TEST(ScriptEngine, RunWhileRunningIsRefused) {
  TEngineRun run;
  // This starts as true, so the false expected below can come only from the refused inner call.
  // The outer run goes on and still prints 2.
  bool again = true;
  run.engine.RegisterCommand("again");
  run.engine.OnCommand = [&](TBasicInterpreter& e, const std::string&, bool& handled) {
    again = e.Run(0);
    handled = true;
  };
  run.engine.SetScriptText("print 1\nagain\nprint 2", true, false);
  EXPECT_TRUE(run.engine.Run(0));
  EXPECT_FALSE(again);
  EXPECT_EQ(run.Output(), "1\n2");
}

// The limit is 20 levels. If both engines shared one counter, the inner would start at 15 and fail
// at its sixth call. The outer one then goes on to level 20, which is still allowed.
TEST(ScriptEngine, SubDepthBelongsToOneEngineChain) {
  // An engine 15 levels deep starts another engine that goes 15 levels deep.
  TEngineRun outer, inner;
  inner.engine.SetScriptText("global d\nd = 0\nrec()\nprint d\nsub rec()\nd = d + 1\nif d < 15 then\nrec()\nendif\nendsub",
                             true, false);
  outer.engine.RegisterCommand("other");
  outer.engine.OnCommand = [&](TBasicInterpreter&, const std::string&, bool& handled) {
    inner.engine.Run(0);
    handled = true;
  };
  outer.engine.SetScriptText(
      "global d\nd = 0\nrec()\nprint d\nend\nsub rec()\nd = d + 1\nif d = 15 then\nother\nendif\n"
      "if d < 20 then\nrec()\nendif\nendsub",
      true, false);
  outer.engine.Run(0);
  EXPECT_EQ(inner.Output(), "15");
  EXPECT_EQ(inner.Errors(), "");
  EXPECT_EQ(outer.Output(), "20");
  EXPECT_EQ(outer.Errors(), "");
}

TEST(ScriptEngine, Version) {
  TBasicInterpreter engine;
  EXPECT_EQ(engine.GetVersion(), "B200");
  std::string words = engine.GetReservedWords();
  // rfind with position 0 tests whether the text starts with these words. Words are set between
  // blanks, so a search with a blank on each side finds whole words.
  EXPECT_EQ(words.rfind(" and or true false empty result mod div  print ", 0), 0u) << words.substr(0, 60);
  EXPECT_NE(words.find(" varexists "), std::string::npos);
}

TEST(ScriptEngine, GlobalsSurviveRunsLocalsDoNot) {
  TEngineRun run;
  run.engine.SetScriptText("global g\ng = 5\nl = 6", true, false);
  run.engine.Run(0);
  run.engine.SetScriptText("print g; l", true, false);
  run.engine.Run(0);
  // This is g = 5 followed by l, which was cleared after the first run and reads as 0.
  EXPECT_EQ(run.Output(), "50");
  // With kDefaultMarker a missing variable gives the default a script would see, "0"; without it
  // the result is an empty text.
  EXPECT_EQ(run.engine.GetVariable("missing", kDefaultMarker).AsText(), "0");
  EXPECT_EQ(run.engine.GetVariable("missing").AsText(), "");
}

TEST(ScriptEngine, HostVariablesComeFirst) {
  TEngineRun run;
  std::vector<std::string> stored;
  run.engine.OnVariable = [&](TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue& value, bool,
                              bool& handled) {
    // Returning with handled unset leaves the name to the engine. _endoncancel begins with "_" too
    // but is the engine's own, so it has to be let through.
    if (name.rfind("_", 0) != 0 || name == "_endoncancel") return;
    if (isSet) stored.push_back(name + "=" + value.AsText());
    else value = TScriptValue("host");
    handled = true;
  };
  run.engine.SetScriptText("_field = 3\nprint _field; _other", true, false);
  run.engine.Run(0);
  // Reading _field gives "host" and not the 3 just assigned: a handled write goes to the host
  // alone. _other was never assigned and is answered the same way.
  EXPECT_EQ(run.Output(), "hosthost");
  EXPECT_EQ(stored, (std::vector<std::string>{"_field=3"}));
}

TEST(ScriptEngine, Template) {
  TBasicInterpreter engine;
  engine.SetVariable("name", TScriptValue("Bob"));
  // Blanks around a name between bars are ignored, and an unknown variable gives "0".
  EXPECT_EQ(engine.ExpandTemplate("Hello |name| and | missing |!"), "Hello Bob and 0!");
  // A bar without a partner vanishes and the text behind it stays; in the next line an empty name
  // between two bars adds nothing.
  EXPECT_EQ(engine.ExpandTemplate("a|b"), "ab");
  EXPECT_EQ(engine.ExpandTemplate("x||y"), "xy");
  EXPECT_EQ(engine.ExpandTemplate("|NAME|"), "Bob");
}

TEST(ScriptWindows, InputAndCancel) {
  auto dialogs = std::make_shared<TScriptedDialogs>();
  // nullopt stands for a cancelled window. The typed text loses its outer blanks before it is
  // stored.
  dialogs->inputs = {std::string("  typed  "), std::nullopt};
  TRunResult r = RunScript("input \"Name?\", n\nprint n\ninput \"Again?\", n\nprint \"not reached\"", dialogs);
  EXPECT_EQ(r.output, "typed");
  // Each entry is the prompt and the value offered: "0" while n is unset, then the text stored by
  // the first INPUT.
  EXPECT_EQ(dialogs->prompts, (std::vector<std::string>{"Name?|0", "Again?|typed"}));
}

// With _endoncancel at 0 a cancelled INPUT leaves its variable as it was and the script goes on.
TEST(ScriptWindows, InputCancelWithEndOnCancelOff) {
  auto dialogs = std::make_shared<TScriptedDialogs>();
  dialogs->inputs = {std::nullopt};
  TRunResult r = RunScript("_endoncancel = 0\nn = \"kept\"\ninput \"Name?\", n\nprint n", dialogs);
  EXPECT_EQ(r.output, "kept");
}

TEST(ScriptWindows, PrintCancelStops) {
  auto dialogs = std::make_shared<TScriptedDialogs>();
  dialogs->printAnswer = false;
  TEngineRun run;
  run.dialogs->printAnswer = false;
  int cancels = 0;
  run.engine.OnCancel = [&](TBasicInterpreter&) { ++cancels; };
  run.engine.SetScriptText("print 1\nprint 2", true, false);
  run.engine.Run(0);
  // The text was already shown when the cancel came, so "1" is in the output and just the second
  // PRINT is lost.
  EXPECT_EQ(run.Output(), "1");
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(run.engine.LastDialogResult(), 0);
}

TEST(ScriptWindows, HeadlessAnswersCancelAndWritesALine) {
  std::vector<std::string> lines;
  auto headless = std::make_shared<THeadlessScriptDialogs>([&](const std::string& l) { lines.push_back(l); });
  TBasicInterpreter engine;
  engine.SetDialogs(headless);
  // Since each window is answered with Cancel, _endoncancel has to be 0 for the script to get past
  // the first one and reach all four.
  engine.SetScriptText("_endoncancel = 0\nprint msgbox(\"Go on?\", 4, 2)\ninput \"Name\", n\nprint \"x\"", true, false);
  engine.Run(0);
  // This has to abort the test on a wrong count, because the lines below index the vector
  // directly.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Error: no display for the script window \"Message\" (answered Cancel): Go on?");
  EXPECT_EQ(lines[1], "Error: no display for the script window \"Print\" (answered Cancel): 0");
  EXPECT_EQ(lines[2], "Error: no display for the script window \"Input\" (answered Cancel): Name");
  EXPECT_EQ(lines[3], "Error: no display for the script window \"Print\" (answered Cancel): x");
}

TEST(ScriptWindows, OnMessageReplacesPrintWindow) {
  TEngineRun run;
  std::vector<std::string> messages;
  run.engine.OnMessage = [&](TBasicInterpreter&, const std::string& text) { messages.push_back(text); };
  run.engine.SetScriptText("print \"hi\"\nfoo bar", true, false);
  run.engine.Run(0);
  // Both PRINT texts and error texts go to this event when it is set, so the scripted windows
  // receive no printed text.
  EXPECT_EQ(messages, (std::vector<std::string>{"hi", "[Main] Error: Unknown Command or Symbol on line: 2"}));
  EXPECT_EQ(run.Output(), "");
}

// --- host functions read their own arguments

// Host functions that read as many arguments as they like: "firstof" one,
// "noargs" none, "allof" every one up to ")", "pick" a second one only when
// its first is "2".
class TReadingHost : public TBasicInterpreter {
 public:
  TReadingHost() {
    // Registering makes the tokenizer treat the words as functions; the work is then done by name
    // in DoFunction below.
    for (const char* word : {"firstof", "noargs", "allof", "pick"}) RegisterFunction(word);
  }
  bool DoFunction(const std::string& name, TScriptValue& result) override {
    if (name == "firstof") {
      result = TScriptValue(ReadArgument());
    } else if (name == "noargs") {
      result = TScriptValue(7);
    } else if (name == "allof") {
      std::string joined;
      // After ReadArgument the current token is the one that ended the argument: a "," means that
      // another follows, anything else ends the loop. At least one argument is read.
      do joined += ReadArgument();
      while (TokenText() == ",");
      result = TScriptValue(joined);
    } else if (name == "pick") {
      std::string first = ReadArgument();
      // The second argument is left unread unless the first is "2", so the place where reading
      // stops depends on a value known only while running.
      result = TScriptValue(first == "2" ? ReadArgument() : first);
    } else {
      // false tells the engine that the name is not one of these four.
      return false;
    }
    return true;
  }
};

// allof joins texts, so "123" + 1 is 124. firstof(4, 5) stops at the comma, and the rest with its
// "+ 1" is not evaluated, leaving 4; noargs(5) likewise gives 7. When the word stops at ")" the
// expression goes on: 4 * 3 + 7 + 12 = 31.
TEST(ScriptHostFunctions, TheExpressionGoesOnWhereTheWordStoppedReading) {
  struct Case {
    const char* script;
    const char* output;
  } cases[] = {
      {"x = allof(1, 2, 3) + 1\nprint x", "124"},
      {"x = firstof(4, 5) + 1\nprint x", "4"},
      {"x = noargs(5) * 2\nprint x", "7"},
      {"x = firstof(4) * 3 + noargs() + allof(1, 2)\nprint x", "31"},
      // The same line read differently as values change, in one run.
      {"for i = 1 to 3\nx = pick(i, 9) + 10\nprint x\nendfor", "1\n19\n3"},
  };
  // In the loop case pick stops at the comma for 1 and 3, giving 1 and 3, but for 2 it reads the 9
  // up to ")" and "+ 10" makes 19. The place to go on from must be found anew on each pass, not
  // remembered from the last one.
  for (const Case& c : cases) {
    auto dialogs = std::make_shared<TScriptedDialogs>();
    TReadingHost engine;
    engine.SetDialogs(dialogs);
    engine.SetScriptText(c.script, true, false);
    engine.Run(0);
    EXPECT_EQ(JoinLines(dialogs->printed), c.output) << c.script;
    EXPECT_EQ(JoinLines(dialogs->errors), "") << c.script;
  }
}

}  // namespace
}  // namespace plenor::test
