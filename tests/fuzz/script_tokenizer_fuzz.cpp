// Script text of any bytes through the tokenizer, then through a syntax
// check (prescan and one walk over every line, without jumps or effects).
// A text that names INCLUDE is only tokenized: the prescan would load the
// named file from disk.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "script/basic_interpreter.h"
#include "script/script_dialogs.h"
#include "script/script_tokens.h"

namespace {

using namespace plenor;

// Every window answers Cancel at once; nothing is shown or written.
class TSilentDialogs : public TScriptDialogs {
 public:
  bool ShowPrint(const std::string&) override { return false; }
  bool ShowInput(const std::string&, std::string&) override { return false; }
  bool MessageDialog(const std::string&, int, int) override { return false; }
  void ShowError(const std::string&) override {}
  bool SelectDirectory(const std::string&, const std::string&, std::string&) override { return false; }
  bool OpenFile(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  void OpenConsole() override {}
  void CloseConsole() override {}
  void AddConsoleLine(const std::string&) override {}
};

bool NamesInclude(std::string_view text) {
  static constexpr std::string_view kWord = "include";
  for (size_t i = 0; i + kWord.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < kWord.size() && (text[i + k] | 0x20) == kWord[k]) ++k;
    if (k == kWord.size()) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);

  std::vector<std::string> lines = SplitLines(text);
  for (auto& line : lines) line += '~';
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    TLineTokens tokens = LexLine(lines, i);
    // Every token lies in the lines it was cut from; it starts on the line
    // that a continued string began on.
    for (const auto& t : tokens.tokens) {
      int start = t.srcLine - t.extraLines;
      if (start < i || t.srcLine >= static_cast<int>(lines.size())) __builtin_trap();
      if (t.offset > lines[start].size()) __builtin_trap();
    }
  }
  if (NamesInclude(text)) return 0;

  TBasicInterpreter engine;
  engine.SetDialogs(std::make_shared<TSilentDialogs>());
  engine.SetMessagesOn(false);
  engine.SetScriptText(text, true, false);
  engine.CheckSyntax();
  return 0;
}
