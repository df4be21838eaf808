#pragma once
// Helpers for the script engine's tests: a scripted stand-in for the script
// windows and a one-call runner that answers what a script printed and which
// error line it reported.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/basic_interpreter.h"

namespace plenor::test {

// Records PRINT texts, console lines and error boxes; answers INPUT and
// message boxes from queues (an empty queue answers Cancel).
class TScriptedDialogs : public TScriptDialogs {
 public:
  // handlesMessages: DoProcessMessages runs between statements.
  explicit TScriptedDialogs(bool handlesMessages = false) : TScriptDialogs(handlesMessages) {}
  std::vector<std::string> printed;
  std::vector<std::string> errors;
  std::vector<std::string> prompts;
  std::deque<std::optional<std::string>> inputs;  // nullopt: Cancel
  std::deque<bool> answers;                       // message boxes
  bool printAnswer = true;
  bool consoleOpen = false;

  bool ShowPrint(const std::string& text) override {
    printed.push_back(text);
    return printAnswer;
  }
  bool ShowInput(const std::string& prompt, std::string& value) override {
    prompts.push_back(prompt + "|" + value);
    if (inputs.empty() || !inputs.front()) {
      if (!inputs.empty()) inputs.pop_front();
      return false;
    }
    value = *inputs.front();
    inputs.pop_front();
    return true;
  }
  bool MessageDialog(const std::string& text, int type, int buttons) override {
    prompts.push_back(text + "|" + std::to_string(type) + "|" + std::to_string(buttons));
    if (answers.empty()) return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  bool SelectDirectory(const std::string&, const std::string&, std::string&) override { return false; }
  bool OpenFile(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  void OpenConsole() override { consoleOpen = true; }
  void CloseConsole() override { consoleOpen = false; }
  void AddConsoleLine(const std::string& text) override { printed.push_back("console:" + text); }
};

struct TRunResult {
  std::string output;  // printed texts, one per line
  std::string error;   // reported error lines, one per line
};

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Runs script text (lines separated by "\n") on a fresh engine.
inline TRunResult RunScript(std::string_view text, std::shared_ptr<TScriptedDialogs> dialogs = nullptr) {
  if (!dialogs) dialogs = std::make_shared<TScriptedDialogs>();
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  engine.SetScriptText(text, true, false);
  engine.Run(0);
  return {JoinLines(dialogs->printed), JoinLines(dialogs->errors)};
}

// One run of a script with its locals kept, and what it left behind.
struct TRun {
  std::string output, error;
  int lines = 0;                    // line events seen
  std::vector<std::string> events;  // variable events: "get NAME" or "set NAME=VALUE"
  std::string variables;            // "name=value" of the globals, then the locals, in list order
};

inline std::string ListVariables(TBasicInterpreter& engine) {
  std::string out;
  for (TVariableList* list : {&engine.Globals(), &engine.Locals()}) {
    for (int i = 0; i < list->Count(); ++i) out += list->Name(i) + "=" + list->Item(i).value.AsText() + "\n";
  }
  return out;
}

// readerOnly: every statement takes the token reader; lineEvents: line events are counted; eventLoop:
// the dialogs process messages between statements; watched: a variable event that handles nothing records
// every access.
inline TRun RunScriptWith(const std::string& text, bool readerOnly, bool lineEvents = false, bool eventLoop = false,
                          bool watched = false) {
  auto dialogs = std::make_shared<TScriptedDialogs>(eventLoop);
  TBasicInterpreter engine;
  engine.SetDialogs(dialogs);
  TRun run;
  if (readerOnly) {
    engine.SetDirectPaths(false);
  }
  if (lineEvents) engine.OnLine = [&run](TBasicInterpreter&, int, const std::string&) { ++run.lines; };
  if (watched) {
    engine.OnVariable = [&run](TBasicInterpreter&, const std::string& name, bool isSet, TScriptValue& value, bool,
                               bool&) {
      run.events.push_back(isSet ? "set " + name + "=" + value.AsText() : "get " + name);
    };
  }
  engine.SetClearLocalsAtEnd(false);
  engine.SetScriptText(text, true, false);
  engine.Run(0);
  run.variables = ListVariables(engine);
  run.output = JoinLines(dialogs->printed);
  run.error = JoinLines(dialogs->errors);
  return run;
}

// A table row: a script and what it must print and report.
struct TScriptCase {
  const char* name;
  const char* script;
  const char* output;
  const char* error;  // "" when the script must run without error
};

inline void PrintTo(const TScriptCase& c, std::ostream* os) { *os << c.name; }

}  // namespace plenor::test
