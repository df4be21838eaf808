// The command library's engine frame.

#include "script/kestrix_basic.h"

namespace plenor {

TKestrixBasic::TKestrixBasic(TKestrixBasic* parent) : TBasicInterpreter(parent) {}

bool TKestrixBasic::DoFunction(const std::string& name, TScriptValue& result) {
  result = TScriptValue("0");
  return TBasicInterpreter::DoFunction(name, result);
}

// Passing this makes the new engine a child; TPlenorBasic overrides the method again so that its
// children keep the form words too.
std::unique_ptr<TBasicInterpreter> TKestrixBasic::CreateChild() { return std::make_unique<TKestrixBasic>(this); }

}  // namespace plenor
