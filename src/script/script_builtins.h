#pragma once
// Internal: the built-in function words, one table per family. Each word
// reads its arguments through the engine's argument readers, leaves its
// initial result in a syntax check and reports bad kinds or modes through
// RaiseError; other failures are exceptions that the statement loop reports.

#include <cstdint>
#include <string>
#include <vector>

#include "script/basic_interpreter.h"

namespace plenor {

using TBuiltinFn = void (*)(TBasicInterpreter& engine, TScriptValue& result);

struct TBuiltinRow {
  uint8_t code;
  TBuiltinFn fn;
};

// A word that only computes a value from its argument texts (no effects,
// no optional arguments): its argument count, its result before the
// arguments are read (0: 0, 1: empty text, 2: 0.0) and the computation from
// the texts args[0..argCount), which may throw on a bad argument and then
// leaves result as it was.
struct TPureBuiltin {
  uint8_t code;
  int argCount;
  int initial;
  void (*compute)(const std::string* const* args, TScriptValue& result);
  // One-argument words whose result is a floating number: that number
  // straight from the argument's value when no text work is needed (false:
  // compute from the text). May be null.
  bool (*quickFloat)(const TScriptValue& arg, double& result) = nullptr;
};
// Null for every other word.
const TPureBuiltin* PureBuiltin(uint8_t code);

// val's quick answer: the digits of a whole number (at most 15 characters)
// read as exactly that number under any format settings, no parse.
[[gnu::always_inline]] inline bool QuickValOf(const TScriptValue& v, double& r) { return v.ShortWholeNumber(r); }

const std::vector<TBuiltinRow>& TextBuiltins();
const std::vector<TBuiltinRow>& FileBuiltins();
const std::vector<TBuiltinRow>& EngineBuiltins();

// Argument texts as numbers (conversion errors are exceptions).
int64_t ArgInteger(const std::string& text);
double ArgFloat(const std::string& text);

}  // namespace plenor
