// bench_script_watched: runs a script file as plenor-script does, on an
// engine that watches it as the designer's engines do: a variable event that
// sees every access (and handles none) and an override of CallUserFunction
// that sees every SUB/FUNC call. compare.sh measures it beside the plain
// runner, so that watching costs show. With --plenor the script runs on the
// engine class hosts create (TPlenorBasic, no host), whose host variables
// (shared store, block variables) are asked about each name again whenever
// the store's names change. With --reader the script runs on a plain engine
// whose every line takes the token reader and the compiled expressions (no
// direct statements): what the engine costs without them.
//
//   bench_script_watched [--plenor | --reader] FILE

#include <iostream>
#include <memory>
#include <string>

#include "script/basic_interpreter.h"
#include "script/plenor_basic.h"

namespace {

using namespace plenor;

class TPrintingDialogs : public TScriptDialogs {
 public:
  bool ShowPrint(const std::string& text) override {
    std::cout << text << '\n';
    return true;
  }
  bool ShowInput(const std::string&, std::string&) override { return false; }
  bool MessageDialog(const std::string&, int, int) override { return false; }
  void ShowError(const std::string& text) override { std::cerr << text << '\n'; }
  bool SelectDirectory(const std::string&, const std::string&, std::string&) override { return false; }
  bool OpenFile(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  void OpenConsole() override {}
  void CloseConsole() override {}
  void AddConsoleLine(const std::string& text) override { std::cout << text << '\n'; }
};

class TWatchedEngine : public TBasicInterpreter {
 public:
  long calls = 0;
  void CallUserFunction(int index, TScriptValue& result) override {
    ++calls;
    TBasicInterpreter::CallUserFunction(index, result);
  }
};

int RunFile(TBasicInterpreter& engine, const char* file) {
  engine.SetDialogs(std::make_shared<TPrintingDialogs>());
  engine.SetScriptFile(file);
  engine.Run(0);
  return engine.ErrorSeen() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--plenor") {
    TPlenorBasic engine;
    return RunFile(engine, argv[2]);
  }
  if (argc == 3 && std::string(argv[1]) == "--reader") {
    TBasicInterpreter engine;
    engine.SetDirectPaths(false);
    return RunFile(engine, argv[2]);
  }
  if (argc != 2) {
    std::cerr << "usage: bench_script_watched [--plenor | --reader] FILE\n";
    return 2;
  }
  TWatchedEngine engine;
  long accesses = 0;
  engine.OnVariable = [&accesses](TBasicInterpreter&, const std::string&, bool, TScriptValue&, bool, bool&) {
    ++accesses;
  };
  const int status = RunFile(engine, argv[1]);
  std::cerr << accesses << " variable accesses, " << engine.calls << " calls\n";
  return status;
}
