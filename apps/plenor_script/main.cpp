// plenor-script: runs a script file headless and prints its output.
//
//   plenor-script [--check] [--include DIR] [--set NAME=VALUE]... FILE
//
// PRINT lines and console lines go to standard output, error lines to
// standard error. INPUT reads a line from standard input (end of input
// answers Cancel); message boxes with a choice read "y"/"yes"/"ok" for OK or
// Yes. The exit code is 0 when no script error was reported, 1 otherwise,
// 2 for a bad command line.

#include <iostream>
#include <string>
#include <vector>

#include "platform/rtl/sysutils.h"
#include "script/basic_interpreter.h"

namespace {

using namespace plenor;

class TConsoleDialogs : public TScriptDialogs {
 public:
  bool ShowPrint(const std::string& text) override {
    std::cout << text << '\n';
    return true;
  }
  bool ShowInput(const std::string& prompt, std::string& value) override {
    std::cout << prompt << ' ' << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    value = line;
    return true;
  }
  bool MessageDialog(const std::string& text, int, int buttons) override {
    std::cout << text << '\n';
    if (buttons == 0) return true;
    std::cout << (buttons == 2 ? "[y/n] " : "[ok/cancel] ") << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    line = AnsiLowerCase(Trim(line));
    return line == "y" || line == "yes" || line == "ok";
  }
  void ShowError(const std::string& text) override { std::cerr << text << '\n'; }
  bool SelectDirectory(const std::string&, const std::string& title, std::string& folder) override {
    return ShowInput(title + ":", folder);
  }
  bool OpenFile(const std::string&, const std::string&, const std::string&, std::string& chosen) override {
    return ShowInput("Select a File:", chosen);
  }
  void OpenConsole() override {}
  void CloseConsole() override {}
  void AddConsoleLine(const std::string& text) override { std::cout << text << '\n'; }
};

int Usage() {
  std::cerr << "usage: plenor-script [--check] [--include DIR] [--set NAME=VALUE]... FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  std::string includeDir, file;
  std::vector<std::pair<std::string, std::string>> values;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--check") {
      check = true;
    } else if (arg == "--include" && i + 1 < argc) {
      includeDir = argv[++i];
    } else if (arg == "--set" && i + 1 < argc) {
      std::string pair = argv[++i];
      size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0) return Usage();
      values.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    } else if (!arg.empty() && arg[0] != '-' && file.empty()) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  TBasicInterpreter engine;
  engine.SetDialogs(std::make_shared<TConsoleDialogs>());
  engine.SetIncludeDir(includeDir);
  for (const auto& [name, value] : values) engine.SetVariable(name, TScriptValue(value), true);
  engine.SetScriptFile(file);
  bool failed = false;
  engine.OnError = [&failed](TBasicInterpreter&, const std::string&, int, const std::string&) { failed = true; };
  if (check) {
    failed = !engine.CheckSyntax();
    if (!failed) std::cout << "Syntax OK\n";
  } else {
    engine.Run(0);
    failed = failed || engine.ErrorSeen();
  }
  return failed ? 1 : 0;
}
