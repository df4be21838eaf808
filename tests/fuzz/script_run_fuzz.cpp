// Script text of any bytes run through the token reader alone (its direct
// paths switched off), on the direct paths with an event loop between
// statements, on the direct paths without one, on an engine whose
// CallUserFunction is overridden, and on one whose variable event records
// every access (beside a reader run with that event: the accesses, in
// order, must be the same), and once more with an event that also stops
// the run when a variable named "halt" is read (beside a reader run with
// it: the accesses up to the stop, what was shown and the variables left
// must be the same). All must print, report and leave the same
// variables. A text without GLOBAL (which
// declares into the shared store there) and without form words runs a fifth
// time on the engine class hosts create, with no host: it must do the same.
// Only words that stay in the engine are let through (the word table says
// which): no files, folders, clocks, random numbers, windows or includes. A reader run that takes more than a
// budget of statements or builds texts past a size is not compared.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "script/basic_interpreter.h"
#include "script/plenor_basic.h"
#include "script/script_dialogs.h"
#include "script/script_tokens.h"
#include "script/script_words.h"

namespace {

using namespace plenor;

constexpr int kStatements = 20000;      // the reader run's budget
constexpr size_t kTextBytes = 1 << 20;  // names and texts held by all variables
constexpr int kLooseFactor = 4;         // the direct runs' budgets

// Records what a script shows; with a budget, stops the engine between
// statements once the budget is spent (and then says so).
class TRecordingDialogs : public TScriptDialogs {
 public:
  TRecordingDialogs(TBasicInterpreter* engine, int statements, size_t textBytes)
      : TScriptDialogs(engine != nullptr), engine_(engine), statements_(statements), textBytes_(textBytes) {}
  std::string shown;
  bool exhausted = false;

  bool ShowPrint(const std::string& text) override {
    shown += "print:" + text + "\n";
    return true;
  }
  bool ShowInput(const std::string&, std::string&) override { return false; }
  bool MessageDialog(const std::string&, int, int) override { return false; }
  void ShowError(const std::string& text) override { shown += "error:" + text + "\n"; }
  bool SelectDirectory(const std::string&, const std::string&, std::string&) override { return false; }
  bool OpenFile(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
  void OpenConsole() override {}
  void CloseConsole() override {}
  void AddConsoleLine(const std::string& text) override { shown += "console:" + text + "\n"; }

 protected:
  void DoProcessMessages() override {
    if (exhausted) return;
    // Texts are looked at every turn: one statement can join a text to
    // itself several times over.
    if (++seen_ <= statements_ && TextBytes() <= textBytes_) return;
    exhausted = true;
    engine_->Stop();
  }

 private:
  size_t TextBytes() {
    size_t bytes = 0;
    for (TVariableList* list : {&engine_->Globals(), &engine_->Locals()}) {
      for (int i = 0; i < list->Count(); ++i) bytes += list->Name(i).size() + list->Item(i).value.TextRef().size();
    }
    return bytes;
  }
  TBasicInterpreter* engine_;
  int statements_;
  size_t textBytes_;
  int seen_ = 0;
};

bool OnlyAllowedWords(const std::vector<std::string>& lines) {
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    for (const auto& t : LexLine(lines, i).tokens) {
      if (t.lex == TLex::Word && !WordStaysInEngine(t.lower)) return false;
    }
  }
  return true;
}

// The words that behave otherwise on the hosts' engine class: GLOBAL, the
// words that list the words or tell the version, and the form words it
// registers (its reserved words beyond the bare engine's).
const std::vector<std::string>& HostClassWords() {
  static const std::vector<std::string> words = [] {
    auto split = [](const std::string& text) {
      std::vector<std::string> out;
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
      }
      return out;
    };
    TBasicInterpreter bare;
    TPlenorBasic host;
    std::vector<std::string> bareWords = split(bare.GetReservedWords());
    std::vector<std::string> extra = {"global", "allcommands", "version"};
    for (const std::string& word : split(host.GetReservedWords())) {
      if (std::find(bareWords.begin(), bareWords.end(), word) == bareWords.end()) extra.push_back(word);
    }
    return extra;
  }();
  return words;
}

bool UsesHostClassWords(const std::vector<std::string>& lines) {
  const std::vector<std::string>& words = HostClassWords();
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    for (const auto& t : LexLine(lines, i).tokens) {
      if (t.lex == TLex::Word && std::find(words.begin(), words.end(), t.lower) != words.end()) return true;
    }
  }
  return false;
}

struct TOutcome {
  std::string shown;
  std::string variables;
  std::string events;  // of a watched run
  bool exhausted = false;
};

// A host's override of CallUserFunction that only passes the call on: the
// direct paths then make their calls through it.
class TForwardingEngine : public TBasicInterpreter {
 public:
  void CallUserFunction(int index, TScriptValue& result) override {
    TBasicInterpreter::CallUserFunction(index, result);
  }
};

enum class TEngineKind { Bare, Forwarding, HostClass, Watched, Stopping };

// readerOnly: every statement through the token reader. budget: an event
// loop that stops the run past that many statements (0: no event loop).
// kind: the bare engine, one that overrides CallUserFunction, the hosts'
// engine class, or a bare engine whose variable event records every access.
TOutcome Run(std::string_view text, bool readerOnly, int budget, size_t textBytes, TEngineKind kind = TEngineKind::Bare,
             bool endMarks = true) {
  std::unique_ptr<TBasicInterpreter> owned;
  switch (kind) {
    case TEngineKind::Bare:
    case TEngineKind::Watched:
    case TEngineKind::Stopping: owned = std::make_unique<TBasicInterpreter>(); break;
    case TEngineKind::Forwarding: owned = std::make_unique<TForwardingEngine>(); break;
    case TEngineKind::HostClass: owned = std::make_unique<TPlenorBasic>(); break;
  }
  TBasicInterpreter& engine = *owned;
  auto dialogs = std::make_shared<TRecordingDialogs>(budget > 0 ? &engine : nullptr, budget, textBytes);
  engine.SetDialogs(dialogs);
  if (readerOnly) {
    engine.SetDirectPaths(false);
  }
  TOutcome out;
  if (kind == TEngineKind::Watched || kind == TEngineKind::Stopping) {
    const bool stops = kind == TEngineKind::Stopping;
    engine.OnVariable = [&out, stops](TBasicInterpreter& e, const std::string& name, bool isSet, TScriptValue& value,
                                      bool, bool&) {
      // Bounded like the texts: a long run's accesses are counted only.
      if (out.events.size() < kTextBytes)
        out.events += (isSet ? "set " : "get ") + name + "=" + value.AsText() + "\n";
      else
        out.events += '.';
      if (stops && !isSet && name.size() == 4 && (name[0] | 0x20) == 'h' && (name[1] | 0x20) == 'a' &&
          (name[2] | 0x20) == 'l' && (name[3] | 0x20) == 't') {
        e.Stop();
      }
    };
  }
  engine.SetClearLocalsAtEnd(false);
  engine.SetScriptText(text, endMarks, false);
  engine.Run(0);
  out.shown = dialogs->shown;
  out.exhausted = dialogs->exhausted;
  TVariableList none;
  TVariableList* shared = kind == TEngineKind::HostClass ? &TPlenorBasic::SharedVariables() : &none;
  for (TVariableList* list : {&engine.Globals(), &engine.Locals(), shared}) {
    for (int i = 0; i < list->Count(); ++i) out.variables += list->Name(i) + "=" + list->Item(i).value.AsText() + "\n";
  }
  return out;
}

void Compare(const TOutcome& reader, const TOutcome& direct, const char* which) {
  if (reader.shown == direct.shown && reader.variables == direct.variables) return;
  std::fprintf(stderr, "direct paths (%s) differ from the reader\n--- reader\n%s%s--- direct\n%s%s", which,
               reader.shown.c_str(), reader.variables.c_str(), direct.shown.c_str(), direct.variables.c_str());
  __builtin_trap();
}

void CompareEvents(const TOutcome& reader, const TOutcome& direct, const char* which) {
  if (reader.events == direct.events) return;
  std::fprintf(stderr, "variable events (%s) differ from the reader's\n--- reader\n%s--- direct\n%s", which,
               reader.events.c_str(), direct.events.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = SplitLines(text);
  for (auto& line : lines) line += '~';
  if (!OnlyAllowedWords(lines)) return 0;

  TOutcome reader = Run(text, true, kStatements, kTextBytes);
  if (reader.exhausted) return 0;
  // The direct paths take no more turns than the reader (one per line), so
  // a program the reader finishes cannot spend a budget several times over.
  TOutcome looped = Run(text, false, kStatements * kLooseFactor, kTextBytes * kLooseFactor);
  if (looped.exhausted) {
    std::fprintf(stderr, "direct paths did not end where the reader ended\n");
    __builtin_trap();
  }
  Compare(reader, looped, "with an event loop");
  Compare(reader, Run(text, false, 0, 0), "without an event loop");
  Compare(reader, Run(text, false, 0, 0, TEngineKind::Forwarding), "through an overridden CallUserFunction");
  if (!UsesHostClassWords(lines)) Compare(reader, Run(text, false, 0, 0, TEngineKind::HostClass), "on TPlenorBasic");
  // GLOBAL hands names to the shared store mid-run, where the direct paths
  // may already have remembered them as the engine's own. Its form words
  // make it run another program than the bare engine: a budget of its own.
  TOutcome hostReader = Run(text, true, kStatements, kTextBytes, TEngineKind::HostClass);
  if (!hostReader.exhausted) {
    Compare(hostReader, Run(text, false, kStatements * kLooseFactor, kTextBytes * kLooseFactor, TEngineKind::HostClass),
            "on TPlenorBasic, the reader too");
  }
  TOutcome watched = Run(text, false, 0, 0, TEngineKind::Watched);
  Compare(reader, watched, "with a variable event");
  CompareEvents(Run(text, true, 0, 0, TEngineKind::Watched), watched, "with a variable event");
  TOutcome stoppedReader = Run(text, true, 0, 0, TEngineKind::Stopping);
  TOutcome stopped = Run(text, false, 0, 0, TEngineKind::Stopping);
  Compare(stoppedReader, stopped, "with an event that stops the run");
  CompareEvents(stoppedReader, stopped, "with an event that stops the run");
  // A text without end marks reads as one stream of tokens: expressions and
  // calls may run on into the next line, and such a program need not end.
  TOutcome stream = Run(text, true, kStatements, kTextBytes, TEngineKind::Bare, false);
  if (!stream.exhausted) {
    Compare(stream, Run(text, false, kStatements * kLooseFactor, kTextBytes * kLooseFactor, TEngineKind::Bare, false),
            "without end marks");
  }
  return 0;
}
